// The chip's 64 GPIO lines as constant Pin records: P0_00 ... P0_31 on controller
// gpio@0 and P1_00 ... P1_31 on gpio@1.
#pragma once

#include <zephyr/drivers/gpio.h>

#include "py/obj.h"

// Describes a GPIO line as a constant object that pairs a controller device with a line number on
// it. Code that drives a line passes both fields to the Zephyr GPIO calls, as DigitalInOut does,
// and the board table publishes the addresses of these records under board names. The declarations
// only name the records; each needs exactly one definition elsewhere.
typedef struct {
    // Kept first so that a pointer to the record can serve as an object pointer.
    ks_obj_base_t base;
    // DigitalInOut checks that this device is ready before it configures the line.
    const struct device *port;
    gpio_pin_t number;
} mcu_pin_obj_t;

// Declared extern because a const object would otherwise be private to each C++ source file; this
// way every user takes the address of the same record.
extern const mcu_pin_obj_t pin_P0_00;
extern const mcu_pin_obj_t pin_P0_01;
extern const mcu_pin_obj_t pin_P0_02;
extern const mcu_pin_obj_t pin_P0_03;
extern const mcu_pin_obj_t pin_P0_04;
extern const mcu_pin_obj_t pin_P0_05;
extern const mcu_pin_obj_t pin_P0_06;
extern const mcu_pin_obj_t pin_P0_07;
extern const mcu_pin_obj_t pin_P0_08;
extern const mcu_pin_obj_t pin_P0_09;
extern const mcu_pin_obj_t pin_P0_10;
extern const mcu_pin_obj_t pin_P0_11;
extern const mcu_pin_obj_t pin_P0_12;
extern const mcu_pin_obj_t pin_P0_13;
extern const mcu_pin_obj_t pin_P0_14;
extern const mcu_pin_obj_t pin_P0_15;
extern const mcu_pin_obj_t pin_P0_16;
extern const mcu_pin_obj_t pin_P0_17;
extern const mcu_pin_obj_t pin_P0_18;
extern const mcu_pin_obj_t pin_P0_19;
extern const mcu_pin_obj_t pin_P0_20;
extern const mcu_pin_obj_t pin_P0_21;
extern const mcu_pin_obj_t pin_P0_22;
extern const mcu_pin_obj_t pin_P0_23;
extern const mcu_pin_obj_t pin_P0_24;
extern const mcu_pin_obj_t pin_P0_25;
extern const mcu_pin_obj_t pin_P0_26;
extern const mcu_pin_obj_t pin_P0_27;
extern const mcu_pin_obj_t pin_P0_28;
extern const mcu_pin_obj_t pin_P0_29;
extern const mcu_pin_obj_t pin_P0_30;
extern const mcu_pin_obj_t pin_P0_31;
// Line numbers start again from 0 here, so a number alone does not identify a pin; the port is
// needed too.
extern const mcu_pin_obj_t pin_P1_00;
extern const mcu_pin_obj_t pin_P1_01;
extern const mcu_pin_obj_t pin_P1_02;
extern const mcu_pin_obj_t pin_P1_03;
extern const mcu_pin_obj_t pin_P1_04;
extern const mcu_pin_obj_t pin_P1_05;
extern const mcu_pin_obj_t pin_P1_06;
extern const mcu_pin_obj_t pin_P1_07;
extern const mcu_pin_obj_t pin_P1_08;
extern const mcu_pin_obj_t pin_P1_09;
extern const mcu_pin_obj_t pin_P1_10;
extern const mcu_pin_obj_t pin_P1_11;
extern const mcu_pin_obj_t pin_P1_12;
extern const mcu_pin_obj_t pin_P1_13;
extern const mcu_pin_obj_t pin_P1_14;
extern const mcu_pin_obj_t pin_P1_15;
extern const mcu_pin_obj_t pin_P1_16;
extern const mcu_pin_obj_t pin_P1_17;
extern const mcu_pin_obj_t pin_P1_18;
extern const mcu_pin_obj_t pin_P1_19;
extern const mcu_pin_obj_t pin_P1_20;
extern const mcu_pin_obj_t pin_P1_21;
extern const mcu_pin_obj_t pin_P1_22;
extern const mcu_pin_obj_t pin_P1_23;
extern const mcu_pin_obj_t pin_P1_24;
extern const mcu_pin_obj_t pin_P1_25;
extern const mcu_pin_obj_t pin_P1_26;
extern const mcu_pin_obj_t pin_P1_27;
extern const mcu_pin_obj_t pin_P1_28;
extern const mcu_pin_obj_t pin_P1_29;
extern const mcu_pin_obj_t pin_P1_30;
extern const mcu_pin_obj_t pin_P1_31;

// The members of microcontroller.pin, in chip order.
extern ks_obj_dict_t mcu_pin_globals;
