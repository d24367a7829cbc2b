// The kestrow module: const(x) returns x (the compiler also folds it).
#include "py/obj.h"
#include "py/builtin.h"

static KS_DEFINE_CONST_FUN_OBJ_1(kestrow_const_obj, ks_identity);

static const ks_rom_map_elem_t kestrow_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_kestrow)},
    {KS_ROM_QSTR(KS_QSTR_const), KS_ROM_PTR(&kestrow_const_obj)},
};
static KS_DEFINE_CONST_DICT(kestrow_module_globals, kestrow_module_globals_table);

const ks_obj_module_t ks_module_kestrow = {{&ks_type_module}, &kestrow_module_globals};
KS_REGISTER_MODULE(KS_QSTR_kestrow, ks_module_kestrow);
