// Generic member-table methods that expose a type's subscript and containment
// slots as __getitem__, __setitem__, __delitem__ and __contains__.
#include "py/runtime.h"
#include "py/objtype.h"

// The type whose slots serve self: for an instance of a class derived from a
// native type, that native type (its slots accept the instance itself), so
// that a subclass's own __getitem__ calling the base's does not recurse.
static const ks_obj_type_t *slot_type(ks_obj_t self_in) {
    const ks_obj_type_t *type = ks_obj_get_type(self_in);
    if (type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
        const ks_obj_type_t *native = ks_obj_instance_native_base(type);
        if (native != NULL) {
            return native;
        }
    }
    return type;
}

static ks_obj_t op_getitem(ks_obj_t self_in, ks_obj_t key_in) {
    const ks_obj_type_t *type = slot_type(self_in);
    return KS_OBJ_TYPE_GET_SLOT(type, subscr)(self_in, key_in, KS_OBJ_SENTINEL);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_op_getitem_obj, op_getitem);

static ks_obj_t op_setitem(ks_obj_t self_in, ks_obj_t key_in, ks_obj_t value_in) {
    const ks_obj_type_t *type = slot_type(self_in);
    return KS_OBJ_TYPE_GET_SLOT(type, subscr)(self_in, key_in, value_in);
}
KS_DEFINE_CONST_FUN_OBJ_3(ks_op_setitem_obj, op_setitem);

static ks_obj_t op_delitem(ks_obj_t self_in, ks_obj_t key_in) {
    const ks_obj_type_t *type = slot_type(self_in);
    return KS_OBJ_TYPE_GET_SLOT(type, subscr)(self_in, key_in, KS_OBJ_NULL);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_op_delitem_obj, op_delitem);

static ks_obj_t op_contains(ks_obj_t lhs_in, ks_obj_t rhs_in) {
    const ks_obj_type_t *type = slot_type(lhs_in);
    if (type != ks_obj_get_type(lhs_in)) {
        // The native binary operators work on the native part.
        lhs_in = ((ks_obj_instance_t *)KS_OBJ_TO_PTR(lhs_in))->subobj[0];
    }
    return KS_OBJ_TYPE_GET_SLOT(type, binary_op)(KS_BINARY_OP_CONTAINS, lhs_in, rhs_in);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_op_contains_obj, op_contains);
