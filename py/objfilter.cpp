// filter(fun, iterable): the items for which fun(item), or the item itself
// when fun is None, is true.
#include "py/runtime.h"

// Wraps an iterable and a test function in a lazy iterator. Construction stores the function and
// obtains the source iterator, and each step then pulls items until one passes. The position is
// held only in that source iterator, so advancing it elsewhere also advances the filter.
typedef struct _ks_obj_filter_t {
    ks_obj_base_t base;
    ks_obj_t fun;
    ks_obj_t iter;
} ks_obj_filter_t;

static ks_obj_t filter_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    ks_obj_filter_t *o = ks_obj_malloc(ks_obj_filter_t, type);
    o->fun = args[0];
    o->iter = ks_getiter(args[1], nullptr);
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t filter_iternext(ks_obj_t self_in) {
    ks_obj_filter_t *self = (ks_obj_filter_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_t next;
    while ((next = ks_iternext(self->iter)) != KS_OBJ_STOP_ITERATION) {
        ks_obj_t val;
        if (self->fun != ks_const_none) {
            val = ks_call_function_n_kw(self->fun, 1, 0, &next);
        } else {
            val = next;
        }
        // The test result only decides; the original item is returned, so filter(len, ["", "a"])
        // yields "a", not 1.
        if (ks_obj_is_true(val)) {
            return next;
        }
    }
    return KS_OBJ_STOP_ITERATION;
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_filter, KS_QSTR_filter, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    make_new, filter_make_new,
    iter, (const void *)filter_iternext);
