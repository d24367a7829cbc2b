// map(fun, *iterables): calls fun with one item of each iterable.
#include "py/runtime.h"

// Applies a callable lazily across several iterators in lockstep: construction keeps the callable
// and one iterator per remaining argument in a trailing array, and each step gathers one item from
// every iterator before making the call.
typedef struct _ks_obj_map_t {
    ks_obj_base_t base;
    size_t n_iters;
    ks_obj_t fun;
    ks_obj_t iters[];
} ks_obj_map_t;

static ks_obj_t map_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, KS_OBJ_FUN_ARGS_MAX, false);
    ks_obj_map_t *o = ks_obj_malloc_var(ks_obj_map_t, iters, ks_obj_t, n_args - 1, type);
    o->n_iters = n_args - 1;
    o->fun = args[0];
    for (size_t i = 0; i < n_args - 1; i++) {
        o->iters[i] = ks_getiter(args[i + 1], nullptr);
    }
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t map_iternext(ks_obj_t self_in) {
    ks_obj_map_t *self = (ks_obj_map_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_t *nextses = m_new(ks_obj_t, self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        ks_obj_t next = ks_iternext(self->iters[i]);
        // The shortest iterable ends the map. Items already taken in this step are dropped, so
        // with lengths 3 and 2 the first iterator has given up its third item.
        if (next == KS_OBJ_STOP_ITERATION) {
            m_del(ks_obj_t, nextses, self->n_iters);
            return KS_OBJ_STOP_ITERATION;
        }
        nextses[i] = next;
    }
    return ks_call_function_n_kw(self->fun, self->n_iters, 0, nextses);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_map, KS_QSTR_map, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    make_new, map_make_new,
    iter, (const void *)map_iternext);
