// property(fget, fset, fdel, doc): three accessors (positional only) kept in
// one record; getter/setter/deleter return a copy with one accessor replaced.
#include "py/runtime.h"
#include "py/objtype.h"

// Keeps the getter, setter and deleter of a property in a three-item array, where positions 0, 1
// and 2 carry those meanings throughout. The constructor fills the array, with None for an
// accessor that was not given. The three decorator-style methods share one copying helper, so they
// leave the property they are called on unchanged.
static ks_obj_t property_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    enum { ARG_fget, ARG_fset, ARG_fdel, ARG_doc };
    // The rows must stay in the order of the enum above, which indexes vals.
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_doc, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed_args), allowed_args, vals);
    ks_obj_property_t *o = ks_obj_malloc(ks_obj_property_t, type);
    o->proxy[0] = vals[ARG_fget].u_obj;
    o->proxy[1] = vals[ARG_fset].u_obj;
    o->proxy[2] = vals[ARG_fdel].u_obj;
    // doc is accepted and discarded
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t property_replace(ks_obj_t self_in, size_t which, ks_obj_t fn) {
    // The type given here is provisional: the assignment that follows copies the whole record from
    // self, its type included.
    ks_obj_property_t *p = ks_obj_malloc(ks_obj_property_t, &ks_type_property);
    *p = *(ks_obj_property_t *)KS_OBJ_TO_PTR(self_in);
    p->proxy[which] = fn;
    return KS_OBJ_FROM_PTR(p);
}

static ks_obj_t property_getter(ks_obj_t self_in, ks_obj_t getter) {
    return property_replace(self_in, 0, getter);
}
static KS_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);

static ks_obj_t property_setter(ks_obj_t self_in, ks_obj_t setter) {
    return property_replace(self_in, 1, setter);
}
static KS_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);

static ks_obj_t property_deleter(ks_obj_t self_in, ks_obj_t deleter) {
    return property_replace(self_in, 2, deleter);
}
static KS_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const ks_rom_map_elem_t property_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_getter), KS_ROM_PTR(&property_getter_obj)},
    {KS_ROM_QSTR(KS_QSTR_setter), KS_ROM_PTR(&property_setter_obj)},
    {KS_ROM_QSTR(KS_QSTR_deleter), KS_ROM_PTR(&property_deleter_obj)},
};
static KS_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_property, KS_QSTR_property, KS_TYPE_FLAG_NONE,
    make_new, property_make_new,
    locals_dict, &property_locals_dict);

const ks_obj_t *ks_obj_property_get(ks_obj_t self_in, size_t *n_proxy) {
    *n_proxy = 3;
    // This points into the property itself, so it must not outlive the object. An accessor that
    // was not given reads as None, not as null.
    return ((ks_obj_property_t *)KS_OBJ_TO_PTR(self_in))->proxy;
}
