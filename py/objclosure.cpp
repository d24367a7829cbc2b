// Closures: a function plus the cells it captured. Calling one passes the cells
// as leading positional arguments, which is where the compiler numbered the
// free variables. Small calls build the combined argument array on the machine
// stack; larger ones take it from the heap for the duration of the call.
#include "py/objfun.h"

#define CLOSURE_STACK_ARGS (5)

static ks_obj_t closure_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_closure_t *self = (ks_obj_closure_t *)KS_OBJ_TO_PTR(self_in);
    size_t n_closed = self->n_closed;
    size_t n_total = n_closed + n_args + 2 * n_kw;
    if (n_total <= CLOSURE_STACK_ARGS) {
        ks_obj_t args2[CLOSURE_STACK_ARGS];
        memcpy(args2, self->closed, n_closed * sizeof(ks_obj_t));
        memcpy(args2 + n_closed, args, (n_args + 2 * n_kw) * sizeof(ks_obj_t));
        return ks_call_function_n_kw(self->fun, n_closed + n_args, n_kw, args2);
    }
    ks_obj_t *args2 = m_new(ks_obj_t, n_total);
    memcpy(args2, self->closed, n_closed * sizeof(ks_obj_t));
    memcpy(args2 + n_closed, args, (n_args + 2 * n_kw) * sizeof(ks_obj_t));
    ks_obj_t res = ks_call_function_n_kw(self->fun, n_closed + n_args, n_kw, args2);
    m_del(ks_obj_t, args2, n_total);
    return res;
}

static void closure_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    // Attributes are those of the function.
    ks_obj_closure_t *self = (ks_obj_closure_t *)KS_OBJ_TO_PTR(self_in);
    const ks_obj_type_t *type = ks_obj_get_type(self->fun);
    if (KS_OBJ_TYPE_HAS_SLOT(type, attr)) {
        KS_OBJ_TYPE_GET_SLOT(type, attr)(self->fun, attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_closure, KS_QSTR_function, KS_TYPE_FLAG_BINDS_SELF,
    call, closure_call, print, ks_obj_fun_bc_print, attr, closure_attr);

ks_obj_t ks_obj_new_closure(ks_obj_t fun, size_t n_closed, const ks_obj_t *closed) {
    ks_obj_closure_t *o = ks_obj_malloc_var(ks_obj_closure_t, closed, ks_obj_t, n_closed, &ks_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    memcpy(o->closed, closed, n_closed * sizeof(ks_obj_t));
    return KS_OBJ_FROM_PTR(o);
}
