// GPIO driver interface: line configuration, raw and logical levels, edge interrupts
// with callback records. Controllers of the virtual board are "gpio@0" and "gpio@1";
// callbacks run in interrupt context.
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <zephyr/device.h>

// Inline wrappers turn pin operations into calls through a controller's function table, and the
// polarity of each line is handled here instead of in the table's functions. gpio_pin_configure
// records it in the controller's invert mask and strips it from the flags; gpio_pin_get and
// gpio_pin_set then use that mask to translate between logical and physical levels, so a line must
// be configured first. The raw calls and the toggle bypass the mask.
typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_pins_t;
typedef uint32_t gpio_port_value_t;

#define BIT(n) (1u << (n))

#define GPIO_ACTIVE_LOW (1u << 0)
#define GPIO_SINGLE_ENDED (1u << 1)
#define GPIO_LINE_OPEN_DRAIN (1u << 2)
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
// Open source is the single-ended bit alone, so a test for GPIO_SINGLE_ENDED matches open drain
// too; GPIO_LINE_OPEN_DRAIN tells them apart.
#define GPIO_OPEN_SOURCE (GPIO_SINGLE_ENDED)
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
#define GPIO_OUTPUT_INIT_LOGICAL (1u << 20)
#define GPIO_OUTPUT_LOW (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW)
#define GPIO_OUTPUT_HIGH (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH)
#define GPIO_OUTPUT_INACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_LOGICAL)
#define GPIO_OUTPUT_ACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH | GPIO_OUTPUT_INIT_LOGICAL)
// No bit is set, so this can't be detected with a mask test, only by the absence of the input and
// output bits.
#define GPIO_DISCONNECTED 0u

#define GPIO_INT_DISABLE (1u << 21)
#define GPIO_INT_ENABLE (1u << 22)
#define GPIO_INT_LEVELS_LOGICAL (1u << 23)
#define GPIO_INT_EDGE (1u << 24)
#define GPIO_INT_LOW_0 (1u << 25)
#define GPIO_INT_HIGH_1 (1u << 26)
#define GPIO_INT_EDGE_RISING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_FALLING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0)
#define GPIO_INT_EDGE_BOTH (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1)

struct gpio_callback;
typedef void (*gpio_callback_handler_t)(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins);

struct gpio_callback {
    struct gpio_callback *next;
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};

// First member of every controller's data: the lines configured active-low.
struct gpio_driver_data {
    // Bit n stands for pin n. The wrappers cast port->data straight to this struct, so a member
    // placed ahead of it in a controller's data would be taken for the mask.
    gpio_port_pins_t invert;
};

struct gpio_driver_api {
    int (*pin_configure)(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*port_get_raw)(const struct device *port, gpio_port_value_t *value);
    int (*port_set_masked_raw)(const struct device *port, gpio_port_pins_t mask, gpio_port_value_t value);
    int (*pin_interrupt_configure)(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
    // Null on a controller without interrupt callbacks.
    int (*manage_callback)(const struct device *port, struct gpio_callback *cb, bool set);
};

#define GPIO_API(dev) ((const struct gpio_driver_api *)(dev)->api)

// With GPIO_OUTPUT_ACTIVE | GPIO_ACTIVE_LOW, the XOR clears INIT_HIGH and sets INIT_LOW, so the
// driver is asked for a physical low.
static inline int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    struct gpio_driver_data *data = (struct gpio_driver_data *)port->data;
    if (flags & GPIO_ACTIVE_LOW) data->invert |= BIT(pin);
    else data->invert &= ~BIT(pin);
    // A logical initial level of an active-low line is the opposite physical level.
    if ((flags & GPIO_OUTPUT_INIT_LOGICAL) && (flags & (GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH)) &&
        (flags & GPIO_ACTIVE_LOW))
        flags ^= GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH;
    return GPIO_API(port)->pin_configure(port, pin, flags & ~(GPIO_ACTIVE_LOW | GPIO_OUTPUT_INIT_LOGICAL));
}
static inline int gpio_port_get_raw(const struct device *port, gpio_port_value_t *value) {
    return GPIO_API(port)->port_get_raw(port, value);
}
static inline int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin) {
    gpio_port_value_t v;
    int rc = gpio_port_get_raw(port, &v);
    // v is read only after success, since a failed call may leave it unset. A port value of 0x90
    // gives 1 for pin 4.
    return rc < 0 ? rc : (int)((v >> pin) & 1);
}
static inline int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    int v = gpio_pin_get_raw(port, pin);
    // Errors must leave before the XOR, which would change them: -5 ^ 1 is -6.
    if (v < 0) return v;
    return v ^ (int)((((struct gpio_driver_data *)port->data)->invert >> pin) & 1);
}
static inline int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value) {
    // Any nonzero value means high, and the mask limits the write to this one pin.
    return GPIO_API(port)->port_set_masked_raw(port, BIT(pin), value ? BIT(pin) : 0);
}
static inline int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    if ((((struct gpio_driver_data *)port->data)->invert >> pin) & 1) value = !value;
    return gpio_pin_set_raw(port, pin, value);
}
// Polarity plays no part: inverting the physical level inverts the logical one as well.
static inline int gpio_pin_toggle(const struct device *port, gpio_pin_t pin) {
    int v = gpio_pin_get_raw(port, pin);
    return v < 0 ? v : gpio_pin_set_raw(port, pin, !v);
}
static inline int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    // The flags pass unchanged; the invert mask isn't applied to the requested edge here.
    return GPIO_API(port)->pin_interrupt_configure(port, pin, flags);
}
// Clears the link, so call it before gpio_add_callback and not on a record that is still
// registered.
static inline void gpio_init_callback(struct gpio_callback *cb, gpio_callback_handler_t handler, gpio_port_pins_t mask) {
    cb->next = 0;
    cb->handler = handler;
    cb->pin_mask = mask;
}
static inline int gpio_add_callback(const struct device *port, struct gpio_callback *cb) {
    if (!GPIO_API(port)->manage_callback) return -88;  // ENOSYS
    return GPIO_API(port)->manage_callback(port, cb, true);
}
static inline int gpio_remove_callback(const struct device *port, struct gpio_callback *cb) {
    if (!GPIO_API(port)->manage_callback) return -88;
    return GPIO_API(port)->manage_callback(port, cb, false);
}
