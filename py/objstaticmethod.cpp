// staticmethod(f) and classmethod(f): wrappers whose meaning is given by the
// member conversion of attribute lookup (f unbound, or bound to the class).
#include "py/runtime.h"
#include "py/objtype.h"

static ks_obj_t static_class_method_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw,
    const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_static_class_method_t *o = ks_obj_malloc(ks_obj_static_class_method_t, type);
    o->fun = args[0];
    return KS_OBJ_FROM_PTR(o);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_staticmethod, KS_QSTR_staticmethod, KS_TYPE_FLAG_NONE,
    make_new, static_class_method_make_new);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_classmethod, KS_QSTR_classmethod, KS_TYPE_FLAG_NONE,
    make_new, static_class_method_make_new);
