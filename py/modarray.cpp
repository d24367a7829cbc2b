// The array module: the registration of the typed-array type.
#include "py/obj.h"
#include "py/builtin.h"

// Publishes a module named array whose constant globals hold its name and the array type, then
// registers it as extensible under that same name.
static const ks_rom_map_elem_t array_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_array)},
    {KS_ROM_QSTR(KS_QSTR_array), KS_ROM_PTR(&ks_type_array)},
};
static KS_DEFINE_CONST_DICT(array_module_globals, array_module_globals_table);

const ks_obj_module_t ks_module_array = {{&ks_type_module}, &array_module_globals};
KS_REGISTER_EXTENSIBLE_MODULE(KS_QSTR_array, ks_module_array);
