// zip(*iterables): yields tuples until any iterator ends.
#include "py/runtime.h"

// Steps a fixed row of iterators together: construction turns each argument into an iterator, and
// each step takes one item from each, left to right, into a new tuple.
typedef struct _ks_obj_zip_t {
    ks_obj_base_t base;
    size_t n_iters;
    ks_obj_t iters[];
} ks_obj_zip_t;

static ks_obj_t zip_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, KS_OBJ_FUN_ARGS_MAX, false);
    ks_obj_zip_t *o = ks_obj_malloc_var(ks_obj_zip_t, iters, ks_obj_t, n_args, type);
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = ks_getiter(args[i], nullptr);
    }
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t zip_iternext(ks_obj_t self_in) {
    ks_obj_zip_t *self = (ks_obj_zip_t *)KS_OBJ_TO_PTR(self_in);
    // Without this test, zip() would yield empty tuples forever, as no iterator could end it.
    if (self->n_iters == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_tuple_t *tuple = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(self->n_iters, nullptr));
    for (size_t i = 0; i < self->n_iters; i++) {
        ks_obj_t next = ks_iternext(self->iters[i]);
        if (next == KS_OBJ_STOP_ITERATION) {
            // Items already taken from earlier iterators in this step are lost: zip([1, 2], [3])
            // has consumed the 2 when it ends.
            ks_obj_tuple_del(KS_OBJ_FROM_PTR(tuple));
            return KS_OBJ_STOP_ITERATION;
        }
        tuple->items[i] = next;
    }
    return KS_OBJ_FROM_PTR(tuple);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_zip, KS_QSTR_zip, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    make_new, zip_make_new,
    iter, (const void *)zip_iternext);
