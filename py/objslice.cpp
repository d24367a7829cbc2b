// slice objects (start, stop, step as objects, None when omitted) and their
// resolution against a sequence length.
#include "py/runtime.h"

// Builds slice objects, exposes their three fields and turns them into plain integer bounds for a
// sequence of known length. Construction from script code goes through slice_make_new into
// ks_obj_new_slice, which stores the operands unchecked, so a bad bound or a zero step shows up
// only when the slice is resolved. Resolution is done by ks_obj_slice_indices, which the
// script-level indices method also uses. The slice itself is not modified by being resolved, so
// one object can serve sequences of different lengths.
static void slice_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_slice_t *o = (ks_obj_slice_t *)KS_OBJ_TO_PTR(o_in);
    ks_print_str(print, "slice(");
    ks_obj_print_helper(print, o->start, PRINT_REPR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, o->stop, PRINT_REPR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, o->step, PRINT_REPR);
    ks_print_str(print, ")");
}

static ks_obj_t slice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (type != &ks_type_slice) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Cannot subclass slice"));
    }
    ks_arg_check_num(n_args, n_kw, 1, 3, false);
    ks_obj_t start = ks_const_none, stop = ks_const_none, step = ks_const_none;
    // A single argument is the stop, not the start: slice(5) gives (None, 5, None), while slice(1,
    // 5) gives (1, 5, None).
    if (n_args == 1) {
        stop = args[0];
    } else {
        start = args[0];
        stop = args[1];
        if (n_args == 3) {
            step = args[2];
        }
    }
    return ks_obj_new_slice(start, stop, step);
}

static ks_obj_t slice_indices(ks_obj_t self_in, ks_obj_t length_obj) {
    ks_int_t length = ks_obj_get_int(length_obj);
    ks_bound_slice_t bound_indices;
    ks_obj_slice_indices(self_in, length, &bound_indices);
    ks_obj_t results[3] = {
        KS_OBJ_NEW_SMALL_INT(bound_indices.start),
        KS_OBJ_NEW_SMALL_INT(bound_indices.stop),
        KS_OBJ_NEW_SMALL_INT(bound_indices.step),
    };
    return ks_obj_new_tuple(3, results);
}
static KS_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

static void slice_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    // A non-null dest[0] on entry means a store or delete; returning with dest untouched leaves it
    // unhandled. An unknown name likewise leaves dest[0] null.
    if (dest[0] != KS_OBJ_NULL) {
        return;  // not load attribute
    }
    ks_obj_slice_t *self = (ks_obj_slice_t *)KS_OBJ_TO_PTR(self_in);
    if (attr == KS_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == KS_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == KS_QSTR_step) {
        dest[0] = self->step;
    } else if (attr == KS_QSTR_indices) {
        // Function and self are returned as a pair, which makes a bound method without allocating
        // one.
        dest[0] = KS_OBJ_FROM_PTR(&slice_indices_obj);
        dest[1] = self_in;
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_slice, KS_QSTR_slice, KS_TYPE_FLAG_NONE,
    make_new, slice_make_new,
    print, slice_print,
    attr, slice_attr);

ks_obj_t ks_obj_new_slice(ks_obj_t ostart, ks_obj_t ostop, ks_obj_t ostep) {
    ks_obj_slice_t *o = ks_obj_malloc(ks_obj_slice_t, &ks_type_slice);
    o->start = ostart;
    o->stop = ostop;
    o->step = ostep;
    return KS_OBJ_FROM_PTR(o);
}

// A slice bound as an integer; small ints (the usual case) are read directly.
static inline ks_int_t slice_bound(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        return KS_OBJ_SMALL_INT_VALUE(o);
    }
    return ks_obj_get_int(o);
}

// Bounds are resolved by the sign of the step, because the defaults and the clamping range differ.
// The result may describe an empty range with stop before start, which callers must handle.
void ks_obj_slice_indices(ks_obj_t self_in, ks_int_t length, ks_bound_slice_t *result) {
    ks_obj_slice_t *self = (ks_obj_slice_t *)KS_OBJ_TO_PTR(self_in);
    ks_int_t start, stop, step;
    if (self->step == ks_const_none) {
        step = 1;
    } else {
        step = slice_bound(self->step);
        if (step == 0) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), KS_QSTR_slice);
        }
    }
    if (step > 0) {
        // positive step: defaults 0 and length, both clamped into 0 .. length
        if (self->start == ks_const_none) {
            start = 0;
        } else {
            start = slice_bound(self->start);
            if (start < 0) {
                start += length;
            }
            // For length 5, start -3 becomes 2, -9 becomes -4 and then 0, and 9 becomes 5.
            start = start < 0 ? 0 : (start > length ? length : start);
        }
        if (self->stop == ks_const_none) {
            stop = length;
        } else {
            stop = slice_bound(self->stop);
            if (stop < 0) {
                stop += length;
            }
            stop = stop < 0 ? 0 : (stop > length ? length : stop);
        }
    } else {
        // negative step: defaults length - 1 and -1
        if (self->start == ks_const_none) {
            // For length 5 a full reversal gives start 4 and stop -1, visiting 4 down to 0. With
            // length 0 both are -1, so nothing is visited.
            start = length - 1;
        } else {
            start = slice_bound(self->start);
            if (start < 0) {
                start += length;
                if (start < 0) {
                    // Still negative after adding the length means before the first item. It
                    // becomes -1, not 0, or a downward walk would wrongly visit item 0.
                    start = -1;
                }
            }
            if (start >= length) {
                start = length - 1;
            }
        }
        if (self->stop == ks_const_none) {
            // This -1 is a final position just before item 0. A stop of -1 written by the user has
            // the length added instead and means the last item.
            stop = -1;
        } else {
            stop = slice_bound(self->stop);
            if (stop < 0) {
                stop += length;
                if (stop < 0) {
                    stop = -1;
                }
            }
            if (stop >= length) {
                stop = length - 1;
            }
        }
    }
    result->start = start;
    result->stop = stop;
    result->step = step;
}
