// enumerate(iterable, start=0): yields (count, item) tuples.
#include "py/runtime.h"

// Pairs the items of another iterator with a running counter. Construction obtains that iterator
// and stores the start value; each step pulls one item and returns it with the count in a new
// tuple.
typedef struct _ks_obj_enumerate_t {
    ks_obj_base_t base;
    ks_obj_t iter;
    ks_int_t cur;
} ks_obj_enumerate_t;

static ks_obj_t enumerate_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_iterable, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_start, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed_args), allowed_args, vals);
    ks_obj_enumerate_t *o = ks_obj_malloc(ks_obj_enumerate_t, type);
    o->iter = ks_getiter(vals[0].u_obj, nullptr);
    o->cur = vals[1].u_int;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t enumerate_iternext(ks_obj_t self_in) {
    ks_obj_enumerate_t *self = (ks_obj_enumerate_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_t next = ks_iternext(self->iter);
    // Tested before the counter moves, so reaching the end uses up no number.
    if (next == KS_OBJ_STOP_ITERATION) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t items[] = {ks_obj_new_int(self->cur++), next};
    return ks_obj_new_tuple(2, items);
}

// The flag says that the iter slot holds the step function, so an enumerate object serves as its
// own iterator.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_enumerate, KS_QSTR_enumerate, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    make_new, enumerate_make_new,
    iter, (const void *)enumerate_iternext);
