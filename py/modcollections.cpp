// The collections module: registrations of the container types.
#include "py/obj.h"
#include "py/builtin.h"
#include "py/objtuple.h"

// Gathers container types implemented elsewhere into one constant name table, wraps it as the
// collections globals, and registers the module as extensible, so help("modules") finds it through
// the extensible module map and not the plain one.
static const ks_rom_map_elem_t collections_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_collections)},
    {KS_ROM_QSTR(KS_QSTR_deque), KS_ROM_PTR(&ks_type_deque)},
    {KS_ROM_QSTR(KS_QSTR_namedtuple), KS_ROM_PTR(&ks_namedtuple_obj)},
    {KS_ROM_QSTR(KS_QSTR_OrderedDict), KS_ROM_PTR(&ks_type_ordereddict)},
};
static KS_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);

const ks_obj_module_t ks_module_collections = {{&ks_type_module}, &collections_module_globals};
KS_REGISTER_EXTENSIBLE_MODULE(KS_QSTR_collections, ks_module_collections);
