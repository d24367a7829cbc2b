// The `object` type: the root of every class. Its members are the defaults a
// class falls back to: __init__ that does nothing, __new__ that makes a bare
// instance of a user class, and __setattr__/__delattr__ that write the
// instance's member map directly, bypassing any override in the class.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/weakstub_obj.h"
#include "py/objtype.h"

static ks_obj_t object_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 0, false);
    ks_obj_base_t *o = ks_obj_malloc(ks_obj_base_t, type);
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t object___init__(ks_obj_t self) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

static bool is_user_type(ks_obj_t o) {
    return ks_obj_is_exact_type(o, &ks_type_type)
        && (((const ks_obj_type_t *)KS_OBJ_TO_PTR(o))->flags & KS_TYPE_FLAG_INSTANCE_TYPE);
}

static ks_obj_t object___new__(ks_obj_t cls) {
    if (!is_user_type(cls)) {
        ks_raise_TypeError(KS_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const ks_obj_type_t *native_base;
    return ks_obj_new_instance((const ks_obj_type_t *)KS_OBJ_TO_PTR(cls), &native_base);
}
static KS_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
static KS_DEFINE_CONST_STATICMETHOD_OBJ(object___new___obj, KS_ROM_PTR(&object___new___fun_obj));

// The member map of a user-class instance, and the name as an interned key.
static ks_map_t *instance_members_for(ks_obj_t self_in, ks_obj_t attr, ks_obj_t *key) {
    if (!(ks_obj_get_type(self_in)->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
        ks_raise_TypeError(KS_ERROR_TEXT("arg must be user-type"));
    }
    if (!ks_obj_is_str(attr)) {
        ks_raise_TypeError(nullptr);
    }
    *key = KS_OBJ_NEW_QSTR(ks_obj_str_get_qstr(attr));
    return &((ks_instance_layout_t *)KS_OBJ_TO_PTR(self_in))->members;
}

static ks_obj_t object___setattr__(ks_obj_t self_in, ks_obj_t attr, ks_obj_t value) {
    ks_obj_t key;
    ks_map_t *members = instance_members_for(self_in, attr, &key);
    ks_map_elem_t *elem = ks_map_lookup(members, key, KS_MAP_LOOKUP);
    if (elem == nullptr) {
        elem = ks_obj_instance_add_member(self_in, KS_OBJ_QSTR_VALUE(key));
    }
    elem->value = value;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static ks_obj_t object___delattr__(ks_obj_t self_in, ks_obj_t attr) {
    ks_obj_t key;
    ks_map_t *members = instance_members_for(self_in, attr, &key);
    if (ks_map_lookup(members, key, KS_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        ks_raise_AttributeError(KS_ERROR_TEXT("no such attribute"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

static const ks_rom_map_elem_t object_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR___init__), KS_ROM_PTR(&object___init___obj)},
    {KS_ROM_QSTR(KS_QSTR___new__), KS_ROM_PTR(&object___new___obj)},
    {KS_ROM_QSTR(KS_QSTR___setattr__), KS_ROM_PTR(&object___setattr___obj)},
    {KS_ROM_QSTR(KS_QSTR___delattr__), KS_ROM_PTR(&object___delattr___obj)},
};
static KS_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_object, KS_QSTR_object, KS_TYPE_FLAG_NONE,
    make_new, object_make_new, locals_dict, &object_locals_dict);
