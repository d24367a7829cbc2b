// The digitalio module: one pin driven or read at a time.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// Publishes the pin type and the three enum types used by its properties as one constant module,
// registered under the name digitalio.
static const ks_rom_map_elem_t digitalio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_digitalio)},
    {KS_ROM_QSTR(KS_QSTR_DigitalInOut), KS_ROM_PTR(&digitalio_digitalinout_type)},
    {KS_ROM_QSTR(KS_QSTR_Direction), KS_ROM_PTR(&digitalio_direction_type)},
    {KS_ROM_QSTR(KS_QSTR_DriveMode), KS_ROM_PTR(&digitalio_drive_mode_type)},
    {KS_ROM_QSTR(KS_QSTR_Pull), KS_ROM_PTR(&digitalio_pull_type)},
};
static KS_DEFINE_CONST_DICT(digitalio_module_globals, digitalio_module_globals_table);

// Without this earlier extern declaration, the const definition that follows would have internal
// linkage in C++.
extern const ks_obj_module_t digitalio_module;
const ks_obj_module_t digitalio_module = {{&ks_type_module}, (ks_obj_dict_t *)&digitalio_module_globals};
KS_REGISTER_MODULE(KS_QSTR_digitalio, digitalio_module);
