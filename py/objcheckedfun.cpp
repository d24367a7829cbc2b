// The checked function: a built-in method read from its class (str.upper),
// which verifies that its first argument is of exactly that class before
// calling the method with all arguments.
#include "py/runtime.h"
#include "py/objtype.h"

static ks_obj_t checked_fun_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_checked_fun_t *self = (ks_obj_checked_fun_t *)KS_OBJ_TO_PTR(self_in);
    if (n_args > 0) {
        const ks_obj_type_t *arg0_type = ks_obj_get_type(args[0]);
        if (arg0_type != self->type) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)KS_QSTR_self,
                (qstr)self->type->name, (qstr)arg0_type->name);
        }
    }
    return ks_call_function_n_kw(self->fun, n_args, n_kw, args);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_checked_fun, KS_QSTR_function, KS_TYPE_FLAG_BINDS_SELF,
    call, checked_fun_call);

ks_obj_t ks_obj_new_checked_fun(const ks_obj_type_t *type, ks_obj_t fun) {
    ks_obj_checked_fun_t *o = ks_obj_malloc(ks_obj_checked_fun_t, &ks_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return KS_OBJ_FROM_PTR(o);
}
