// GPIO controllers of the virtual board ("gpio@0", "gpio@1", 32 lines each). Every
// line combines what the firmware configured (direction, pull, open drain, output
// value) with what the world drives on it; a change of the resulting level is traced
// and fires the edge interrupts the firmware enabled, in interrupt context. All line
// state is guarded by the interrupt lock, so models and firmware see one order.
#include <errno.h>
#include <stdio.h>
#include <zephyr/drivers/gpio.h>

#include "vx/host.h"
#include "vx/sim.h"

namespace {

struct line_state {
    gpio_flags_t flags = GPIO_INPUT;  // configuration (without active-low)
    int out = 0;                       // output value written
    int drive = VX_LEVEL_FLOAT;        // what the world drives
    gpio_flags_t irq = 0;              // interrupt configuration
    int level = 0;                     // resulting level
};

struct controller {
    gpio_driver_data data{};  // first: the active-low lines
    int index;
    line_state lines[32];
    gpio_callback *callbacks = nullptr;
    device *dev;
};

int resolve(const line_state &l) {
    bool output = l.flags & GPIO_OUTPUT;
    bool open_drain = (l.flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN;
    if (output && !(open_drain && l.out)) return l.out;  // driven by the board
    if (l.drive != VX_LEVEL_FLOAT) return l.drive;
    if (l.flags & GPIO_PULL_UP) return 1;
    if (l.flags & GPIO_PULL_DOWN) return 0;
    return open_drain && output ? 1 : 0;  // open drain released: the board's pull-up
}

controller ctl[2];

// Recomputes a line (interrupt lock held) and reports a change.
void update(controller &c, int pin) {
    line_state &l = c.lines[pin];
    int now = resolve(l);
    if (now == l.level) return;
    l.level = now;
    char name[8];
    vx_pin_name(c.index, pin, name);
    vx_trace("gpio %s %d", name, now);
    bool fire = (l.irq & GPIO_INT_ENABLE) && (l.irq & GPIO_INT_EDGE) &&
                ((now && (l.irq & GPIO_INT_HIGH_1)) || (!now && (l.irq & GPIO_INT_LOW_0)));
    if (!fire) return;
    bool nested = k_is_in_isr();
    if (!nested) vx_isr_enter();
    for (gpio_callback *cb = c.callbacks; cb; cb = cb->next)
        if (cb->pin_mask & BIT(pin)) cb->handler(c.dev, cb, BIT(pin));
    if (!nested) vx_isr_exit();
}

controller &of(const device *dev) { return *static_cast<controller *>(dev->data); }

int pin_configure(const device *dev, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= 32) return -EINVAL;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) return -ENOTSUP;
    controller &c = of(dev);
    unsigned key = irq_lock();
    line_state &l = c.lines[pin];
    l.flags = flags & ~(GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH);
    if (flags & GPIO_OUTPUT_INIT_HIGH) l.out = 1;
    if (flags & GPIO_OUTPUT_INIT_LOW) l.out = 0;
    update(c, pin);
    irq_unlock(key);
    return 0;
}

int port_get_raw(const device *dev, gpio_port_value_t *value) {
    controller &c = of(dev);
    unsigned key = irq_lock();
    gpio_port_value_t v = 0;
    for (int i = 0; i < 32; i++) v |= gpio_port_value_t(c.lines[i].level) << i;
    irq_unlock(key);
    *value = v;
    return 0;
}

int port_set_masked_raw(const device *dev, gpio_port_pins_t mask, gpio_port_value_t value) {
    controller &c = of(dev);
    unsigned key = irq_lock();
    for (int i = 0; i < 32; i++) {
        if (!(mask & BIT(i))) continue;
        c.lines[i].out = (value >> i) & 1;
        update(c, i);
    }
    irq_unlock(key);
    return 0;
}

int pin_interrupt_configure(const device *dev, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= 32) return -EINVAL;
    if ((flags & GPIO_INT_ENABLE) && !(flags & GPIO_INT_EDGE)) return -ENOTSUP;  // edges only
    controller &c = of(dev);
    unsigned key = irq_lock();
    c.lines[pin].irq = (flags & GPIO_INT_DISABLE) ? 0 : flags;
    irq_unlock(key);
    return 0;
}

int manage_callback(const device *dev, gpio_callback *cb, bool set) {
    controller &c = of(dev);
    unsigned key = irq_lock();
    gpio_callback **p = &c.callbacks;
    while (*p && *p != cb) p = &(*p)->next;
    if (*p) *p = cb->next;
    if (set) {
        cb->next = c.callbacks;
        c.callbacks = cb;
    }
    irq_unlock(key);
    return 0;
}

const gpio_driver_api api = {pin_configure, port_get_raw, port_set_masked_raw, pin_interrupt_configure,
                             manage_callback};

bool valid(int port, int line) { return port >= 0 && port < 2 && line >= 0 && line < 32; }

}  // namespace

struct device vx_dt_gpio0 = {"gpio@0", &api, &ctl[0], true, nullptr};
struct device vx_dt_gpio1 = {"gpio@1", &api, &ctl[1], true, nullptr};

namespace {
struct registrar {
    registrar() {
        device *devs[2] = {&vx_dt_gpio0, &vx_dt_gpio1};
        for (int i = 0; i < 2; i++) {
            ctl[i].index = i;
            ctl[i].dev = devs[i];
            vx_device_register(devs[i]);
        }
    }
} registered;
}  // namespace

void vx_gpio_drive(int port, int line, int level) {
    if (!valid(port, line)) return;
    unsigned key = irq_lock();
    ctl[port].lines[line].drive = level;
    update(ctl[port], line);
    irq_unlock(key);
}

int vx_gpio_level(int port, int line) {
    if (!valid(port, line)) return 0;
    unsigned key = irq_lock();
    int v = ctl[port].lines[line].level;
    irq_unlock(key);
    return v;
}

bool vx_gpio_is_output(int port, int line) {
    if (!valid(port, line)) return false;
    unsigned key = irq_lock();
    bool out = ctl[port].lines[line].flags & GPIO_OUTPUT;
    irq_unlock(key);
    return out;
}

const char *vx_gpio_mode(int port, int line) {
    if (!valid(port, line)) return "none";
    unsigned key = irq_lock();
    gpio_flags_t f = ctl[port].lines[line].flags;
    irq_unlock(key);
    if (f & GPIO_OUTPUT) return (f & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN ? "output open-drain" : "output";
    if (f & GPIO_PULL_UP) return "input pull-up";
    if (f & GPIO_PULL_DOWN) return "input pull-down";
    return "input";
}

void vx_pin_name(int port, int line, char out[8]) { snprintf(out, 8, "P%d_%02d", port & 7, line & 63); }
