// digitalio.Direction, digitalio.Pull and digitalio.DriveMode.
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/util/enum_value.h"

// Creates the constant Python objects for pin direction, pull and drive mode, each tying a name to
// its C enum number. DigitalInOut.cpp converts them with enum_value_get and enum_value_find, so
// names and numbers have to stay paired here.
ENUM_VALUE(direction_input_obj, digitalio_direction_type, KS_QSTR_digitalio, KS_QSTR_INPUT, DIRECTION_INPUT);
ENUM_VALUE(direction_output_obj, digitalio_direction_type, KS_QSTR_digitalio, KS_QSTR_OUTPUT, DIRECTION_OUTPUT);
static const ks_rom_map_elem_t direction_table[] = {
    {KS_ROM_QSTR(KS_QSTR_INPUT), KS_ROM_PTR(&direction_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_OUTPUT), KS_ROM_PTR(&direction_output_obj)},
};
static KS_DEFINE_CONST_DICT(direction_dict, direction_table);
KS_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, KS_QSTR_Direction, KS_TYPE_FLAG_NONE, print, enum_value_print,
    locals_dict, &direction_dict);

// PULL_NONE has no member here: pull_of() in DigitalInOut.cpp maps Python's None to it instead.
ENUM_VALUE(pull_up_obj, digitalio_pull_type, KS_QSTR_digitalio, KS_QSTR_UP, PULL_UP);
ENUM_VALUE(pull_down_obj, digitalio_pull_type, KS_QSTR_digitalio, KS_QSTR_DOWN, PULL_DOWN);
static const ks_rom_map_elem_t pull_table[] = {
    {KS_ROM_QSTR(KS_QSTR_UP), KS_ROM_PTR(&pull_up_obj)},
    {KS_ROM_QSTR(KS_QSTR_DOWN), KS_ROM_PTR(&pull_down_obj)},
};
static KS_DEFINE_CONST_DICT(pull_dict, pull_table);
// None of the three enum types has a make_new entry; scripts use the ready-made members from the
// locals table.
KS_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, KS_QSTR_Pull, KS_TYPE_FLAG_NONE, print, enum_value_print,
    locals_dict, &pull_dict);

ENUM_VALUE(push_pull_obj, digitalio_drive_mode_type, KS_QSTR_digitalio, KS_QSTR_PUSH_PULL, DRIVE_MODE_PUSH_PULL);
ENUM_VALUE(open_drain_obj, digitalio_drive_mode_type, KS_QSTR_digitalio, KS_QSTR_OPEN_DRAIN, DRIVE_MODE_OPEN_DRAIN);
static const ks_rom_map_elem_t drive_mode_table[] = {
    {KS_ROM_QSTR(KS_QSTR_PUSH_PULL), KS_ROM_PTR(&push_pull_obj)},
    {KS_ROM_QSTR(KS_QSTR_OPEN_DRAIN), KS_ROM_PTR(&open_drain_obj)},
};
static KS_DEFINE_CONST_DICT(drive_mode_dict, drive_mode_table);
// The print entry is the shared enum printer, as for the other two types.
KS_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, KS_QSTR_DriveMode, KS_TYPE_FLAG_NONE, print, enum_value_print,
    locals_dict, &drive_mode_dict);
