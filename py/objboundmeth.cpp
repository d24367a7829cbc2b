// Bound methods: a function and the object it is bound to. Calling one calls
// the function with the object prepended (the argument array comes from the
// Python stack); attribute loads are the function's.
#include "py/runtime.h"
#include "py/objtype.h"

static ks_obj_t bound_meth_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_bound_meth_t *self = (ks_obj_bound_meth_t *)KS_OBJ_TO_PTR(self_in);
    return ks_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

static void bound_meth_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // no stores
    }
    ks_obj_bound_meth_t *self = (ks_obj_bound_meth_t *)KS_OBJ_TO_PTR(self_in);
    ks_load_method_maybe(self->meth, attr, dest);
}

static ks_obj_t bound_meth_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_bound_meth_t *self = (ks_obj_bound_meth_t *)KS_OBJ_TO_PTR(self_in);
    if (op == KS_UNARY_OP_HASH) {
        return KS_OBJ_NEW_SMALL_INT((ks_uint_t)self->meth ^ (ks_uint_t)self->self);
    }
    return KS_OBJ_NULL;
}

static ks_obj_t bound_meth_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    if (op != KS_BINARY_OP_EQUAL || !ks_obj_is_exact_type(rhs_in, &ks_type_bound_meth)) {
        return KS_OBJ_NULL;
    }
    ks_obj_bound_meth_t *lhs = (ks_obj_bound_meth_t *)KS_OBJ_TO_PTR(lhs_in);
    ks_obj_bound_meth_t *rhs = (ks_obj_bound_meth_t *)KS_OBJ_TO_PTR(rhs_in);
    return ks_obj_new_bool(lhs->meth == rhs->meth && lhs->self == rhs->self);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bound_meth, KS_QSTR_bound_method, KS_TYPE_FLAG_NONE,
    call, bound_meth_call,
    unary_op, bound_meth_unary_op,
    binary_op, bound_meth_binary_op,
    attr, bound_meth_attr);

ks_obj_t ks_obj_new_bound_meth(ks_obj_t meth, ks_obj_t self) {
    ks_obj_bound_meth_t *o = ks_obj_malloc(ks_obj_bound_meth_t, &ks_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return KS_OBJ_FROM_PTR(o);
}
