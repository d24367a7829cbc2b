// digitalio.DigitalInOut and the operations below it, also used by the supervisor
// (status LED) and by modules that take a chip-select or control pin.
#pragma once

#include "common-hal/digitalio/DigitalInOut.h"
#include "py/obj.h"

typedef enum { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 } digitalio_direction_t;
typedef enum { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 } digitalio_drive_mode_t;
typedef enum { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 } digitalio_pull_t;
typedef enum { DIGITALINOUT_OK, DIGITALINOUT_PIN_BUSY, DIGITALINOUT_INIT_FAILED } digitalinout_result_t;

extern const ks_obj_type_t digitalio_digitalinout_type;
extern const ks_obj_type_t digitalio_direction_type;
extern const ks_obj_type_t digitalio_drive_mode_type;
extern const ks_obj_type_t digitalio_pull_type;

digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
    const mcu_pin_obj_t *pin);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
// False when the pull cannot be configured.
bool common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self, digitalio_pull_t pull);
void common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self, bool value,
    digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
    digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self, digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);

// A private DigitalInOut for a module that takes a pin (None when allowed gives
// None). From the supervisor heap when use_port_allocation, else the collected heap.
digitalio_digitalinout_obj_t *digitalinout_protocol_from_pin(ks_obj_t pin_or_none, qstr arg_name, bool allow_none,
    bool use_port_allocation, bool *owns_pin);
