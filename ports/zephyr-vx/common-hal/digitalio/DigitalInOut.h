// The record of digitalio.DigitalInOut on this port.
#pragma once

#include "common-hal/microcontroller/Pin.h"

typedef struct {
    ks_obj_base_t base;
    const mcu_pin_obj_t *pin;  // null once deinitialised
    uint8_t direction;         // 0 input, 1 output
    bool value;                // the last value written
    uint8_t drive_mode;        // 0 push-pull, 1 open drain
    uint8_t pull;              // 0 none, 1 up, 2 down
} digitalio_digitalinout_obj_t;
