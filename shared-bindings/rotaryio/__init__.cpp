// The rotaryio module: quadrature encoders.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

static const ks_rom_map_elem_t rotaryio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_rotaryio)},
    {KS_ROM_QSTR(KS_QSTR_IncrementalEncoder), KS_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
static KS_DEFINE_CONST_DICT(rotaryio_module_globals, rotaryio_module_globals_table);

extern const ks_obj_module_t rotaryio_module;
const ks_obj_module_t rotaryio_module = {{&ks_type_module}, (ks_obj_dict_t *)&rotaryio_module_globals};
KS_REGISTER_MODULE(KS_QSTR_rotaryio, rotaryio_module);
