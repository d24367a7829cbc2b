// The record of rotaryio.IncrementalEncoder on this port: two GPIO callback records
// that lead back to the encoder, and the decoder state updated in interrupt context.
#pragma once

#include <zephyr/drivers/gpio.h>

#include "common-hal/microcontroller/Pin.h"

struct _rotaryio_incrementalencoder_obj_t;

typedef struct {
    struct gpio_callback callback;
    struct _rotaryio_incrementalencoder_obj_t *encoder;
} rotaryio_pin_callback_t;

typedef struct _rotaryio_incrementalencoder_obj_t {
    ks_obj_base_t base;
    const mcu_pin_obj_t *pin_a;  // null once deinitialised
    const mcu_pin_obj_t *pin_b;
    rotaryio_pin_callback_t callback_a;
    rotaryio_pin_callback_t callback_b;
    uint8_t state;  // A << 1 | B
    int8_t sub_count;
    int8_t divisor;
    volatile ks_int_t position;
} rotaryio_incrementalencoder_obj_t;
