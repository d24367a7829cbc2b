// IncrementalEncoder over Zephyr GPIO edge interrupts on both lines (inputs with
// pull-up). Each interrupt reads both lines and feeds the decoder.
#include <errno.h>
#include <zephyr/irq.h>

#include "shared-bindings/rotaryio/IncrementalEncoder.h"

// Turns edges on two input lines into a position count kept in the encoder record. Construction
// configures both lines and then takes a first reading; after that each interrupt passes the pair
// of levels, packed with A in bit 1 and B in bit 0, to the shared decoder. The callback finds its
// encoder by a cast that holds only while the GPIO callback stays the first member of its record.
// A null pin_a marks a released encoder, for which the callback does nothing.
static void pin_changed(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins) {
    rotaryio_incrementalencoder_obj_t *self = ((rotaryio_pin_callback_t *)cb)->encoder;
    if (self->pin_a == nullptr) return;
    int a = gpio_pin_get_raw(self->pin_a->port, self->pin_a->number);
    int b = gpio_pin_get_raw(self->pin_b->port, self->pin_b->number);
    if (a < 0 || b < 0) return;
    shared_module_softencoder_state_update(self, (uint8_t)(a << 1 | b));
}

static int set_up_line(rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin, rotaryio_pin_callback_t *cb) {
    if (!device_is_ready(pin->port)) return -ENODEV;
    int rc = gpio_pin_configure(pin->port, pin->number, GPIO_INPUT | GPIO_PULL_UP);
    if (rc) return rc;
    // The back pointer is set before the callback is registered, because pin_changed follows it
    // from its first call.
    cb->encoder = self;
    gpio_init_callback(&cb->callback, pin_changed, BIT(pin->number));
    rc = gpio_add_callback(pin->port, &cb->callback);
    if (rc) return rc;
    return gpio_pin_interrupt_configure(pin->port, pin->number, GPIO_INT_EDGE_BOTH);
}

int common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
    const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->divisor = 4;
    self->sub_count = 0;
    self->position = 0;
    // Null handlers tell release_line that a line was not registered yet, so a failure on line A
    // can be undone without removing a callback that was not added for B.
    self->callback_a.callback.handler = nullptr;
    self->callback_b.callback.handler = nullptr;
    int rc = set_up_line(self, pin_a, &self->callback_a);
    if (rc == 0) rc = set_up_line(self, pin_b, &self->callback_b);
    if (rc != 0) {
        common_hal_rotaryio_incrementalencoder_deinit(self);
        return rc;
    }
    // Edges on line A may already have run the decoder while B was being set up. With interrupts
    // masked, the present levels become the starting state and the counts return to zero; A high
    // and B low gives state 2.
    unsigned key = irq_lock();
    int a = gpio_pin_get_raw(pin_a->port, pin_a->number);
    int b = gpio_pin_get_raw(pin_b->port, pin_b->number);
    self->state = (uint8_t)(((a > 0) << 1) | (b > 0));
    self->sub_count = 0;
    self->position = 0;
    irq_unlock(key);
    return 0;
}

static void release_line(const mcu_pin_obj_t *pin, rotaryio_pin_callback_t *cb) {
    if (pin == nullptr || !device_is_ready(pin->port)) return;
    // The interrupt goes off before its callback is removed, and the cleared handler makes a
    // second release skip the removal.
    gpio_pin_interrupt_configure(pin->port, pin->number, GPIO_INT_DISABLE);
    if (cb->callback.handler) gpio_remove_callback(pin->port, &cb->callback);
    cb->callback.handler = nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (self->pin_a == nullptr) return;
    release_line(self->pin_a, &self->callback_a);
    release_line(self->pin_b, &self->callback_b);
    self->pin_a = nullptr;
    self->pin_b = nullptr;
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

ks_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->position;
}
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, ks_int_t position) {
    self->position = position;
}
ks_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->divisor;
}
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, ks_int_t divisor) {
    self->divisor = (int8_t)divisor;
}
