// reversed(seq): seq.__reversed__() when it exists, else indices len-1 .. 0
// through subscription.
#include "py/runtime.h"

// Walks a sequence backwards by counting an index down from its length, unless the argument has
// its own __reversed__, whose result is returned in place of this object.
typedef struct _ks_obj_reversed_t {
    ks_obj_base_t base;
    ks_obj_t seq;
    ks_uint_t cur_index;  // one past the next item to return
} ks_obj_reversed_t;

static ks_obj_t reversed_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_t dest[2];
    ks_load_method_maybe(args[0], KS_QSTR___reversed__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        return ks_call_method_n_kw(0, 0, dest);
    }
    ks_obj_reversed_t *o = ks_obj_malloc(ks_obj_reversed_t, type);
    o->seq = args[0];
    // The length is read once, so items appended later are not visited, and a sequence that
    // shrinks may be asked for an index past its end.
    o->cur_index = ks_obj_get_int(ks_obj_len(args[0]));
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t reversed_iternext(ks_obj_t self_in) {
    ks_obj_reversed_t *self = (ks_obj_reversed_t *)KS_OBJ_TO_PTR(self_in);
    if (self->cur_index == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    // Moving first means that if the subscript raises, the next call goes on to the item below.
    self->cur_index -= 1;
    return ks_obj_subscr(self->seq, KS_OBJ_NEW_SMALL_INT(self->cur_index), KS_OBJ_SENTINEL);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_reversed, KS_QSTR_reversed, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    make_new, reversed_make_new,
    iter, (const void *)reversed_iternext);
