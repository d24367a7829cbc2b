// Enumeration members: printing, lookup by number and argument checking.
#include "shared-bindings/util/enum_value.h"

#include "py/runtime.h"

// Prints enumeration members and converts between member and number. Names come from the member
// itself, except the class name, which comes from its type.
void enum_value_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    const enum_value_obj_t *e = (const enum_value_obj_t *)KS_OBJ_TO_PTR(self);
    ks_printf(print, "%q.%q.%q", (qstr)e->module, (qstr)e->base.type->name, (qstr)e->name);
}

// Scans every allocated slot; the type test skips empty slots and methods in the same table. The
// first match wins.
ks_obj_t enum_value_find(const ks_obj_type_t *type, int value) {
    const ks_map_t *map = &KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
    for (size_t i = 0; i < map->alloc; i++) {
        ks_obj_t v = map->table[i].value;
        if (ks_obj_is_obj(v) && ks_obj_get_type(v) == type && ((const enum_value_obj_t *)KS_OBJ_TO_PTR(v))->value == value) {
            return v;
        }
    }
    return ks_const_none;
}

// The type must match exactly, so a plain int is refused.
int enum_value_get(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name) {
    if (!ks_obj_is_obj(obj) || ks_obj_get_type(obj) != type) {
        ks_arg_error_invalid(arg_name);
    }
    return ((const enum_value_obj_t *)KS_OBJ_TO_PTR(obj))->value;
}
