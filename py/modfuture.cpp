// The __future__ module: annotations is always on.
#include "py/obj.h"
#include "py/builtin.h"

// Publishes a constant True under the name annotations, so importing it from __future__ succeeds
// without changing any state; the module is registered as non-extensible.
static const ks_rom_map_elem_t future_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR___future__)},
    {KS_ROM_QSTR(KS_QSTR_annotations), KS_ROM_TRUE},
};
static KS_DEFINE_CONST_DICT(future_module_globals, future_module_globals_table);

const ks_obj_module_t ks_module___future__ = {{&ks_type_module}, &future_module_globals};
KS_REGISTER_MODULE(KS_QSTR___future__, ks_module___future__);
