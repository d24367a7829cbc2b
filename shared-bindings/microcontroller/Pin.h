// microcontroller.Pin and the pin checks every module that takes pins uses.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

extern const ks_obj_type_t mcu_pin_type;

const mcu_pin_obj_t *validate_obj_is_pin(ks_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin(ks_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ks_obj_t obj, qstr arg_name);
void assert_pin_free(const mcu_pin_obj_t *pin);
// The pin's name: its first board name, else its chip name; *module is board or
// microcontroller.pin's qstr path.
qstr common_hal_mcu_pin_name(const mcu_pin_obj_t *pin, bool *on_board);

bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
void claim_pin(const mcu_pin_obj_t *pin);
void reset_pin(const mcu_pin_obj_t *pin);
void reset_all_pins(void);
