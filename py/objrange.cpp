// range: start, stop and step as machine integers. Its length and items are
// computed in 64-bit arithmetic, so a range whose length does not fit a
// machine word raises OverflowError instead of wrapping.
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/for_iter_steps.h"

// Represents an arithmetic progression by three integers and derives the rest on demand. One
// 64-bit length helper underlies truth, len(), equality, indexing, slicing and iteration with a
// step other than 1. It divides by step, so code that creates a range must keep step non-zero, as
// the constructor does. Iteration copies the start, the step and a count of items left into its
// own record and does not consult the range again.
typedef struct _ks_obj_range_t {
    ks_obj_base_t base;
    ks_int_t start;
    ks_int_t stop;
    ks_int_t step;
} ks_obj_range_t;

// max(0, ceil((stop - start) / step)), in 64 bits.
static long long range_len_wide(ks_obj_range_t *self) {
    // Adding step and then moving one back towards zero turns truncating division into rounding
    // up. For range(0, 10, 3), 10 + 3 - 1 = 12 and 12 / 3 = 4 items; for range(10, 0, -3), -10 - 3
    // + 1 = -12 and -12 / -3 = 4.
    long long len = (long long)self->stop - self->start + self->step;
    if (self->step > 0) {
        len -= 1;
    } else {
        len += 1;
    }
    len = len / self->step;
    // A range that runs the wrong way comes out negative: range(5, 0) gives -5 and is clamped to
    // 0.
    return len < 0 ? 0 : len;
}

static ks_obj_t range_it_iternext(ks_obj_t o_in) {
    return ks_range_it_step((ks_obj_range_it_t *)KS_OBJ_TO_PTR(o_in));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_range_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    iter, (const void *)range_it_iternext);

static ks_obj_t range_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ks_obj_range_it_t) <= sizeof(ks_obj_iter_buf_t), "fits the caller's buffer");
    ks_obj_range_t *r = (ks_obj_range_t *)KS_OBJ_TO_PTR(o_in);
    ks_obj_range_it_t *o = (ks_obj_range_it_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_range_it;
    o->cur = r->start;
    if (r->step == 1) {  // the commonest step: no division
        // Subtracting as unsigned avoids signed overflow when start is very negative and stop very
        // large; the comparison first ensures that the difference is positive.
        o->left = r->stop > r->start ? (ks_uint_t)r->stop - (ks_uint_t)r->start : 0;
    } else {
        o->left = (ks_uint_t)range_len_wide(r);
    }
    o->step = r->step;
    return KS_OBJ_FROM_PTR(o);
}

static void range_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_range_t *self = (ks_obj_range_t *)KS_OBJ_TO_PTR(self_in);
    ks_printf(print, "range(%d, %d", (int)self->start, (int)self->stop);
    if (self->step == 1) {
        ks_print_str(print, ")");
    } else {
        ks_printf(print, ", %d)", (int)self->step);
    }
}

static ks_obj_t range_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 3, false);
    ks_obj_range_t *o = ks_obj_malloc(ks_obj_range_t, type);
    o->start = 0;
    o->step = 1;
    if (n_args == 1) {
        o->stop = ks_obj_get_int(args[0]);
    } else {
        o->start = ks_obj_get_int(args[0]);
        o->stop = ks_obj_get_int(args[1]);
        if (n_args == 3) {
            o->step = ks_obj_get_int(args[2]);
            if (o->step == 0) {
                ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), KS_QSTR_range);
            }
        }
    }
    return KS_OBJ_FROM_PTR(o);
}

static ks_int_t range_len(ks_obj_range_t *self) {
    long long len = range_len_wide(self);
    // The length is handed out as a small int, and indexing and slicing go through this same
    // limit.
    if (len > KS_SMALL_INT_MAX) {
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("range too large"));
    }
    return (ks_int_t)len;
}

static ks_obj_t range_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_range_t *self = (ks_obj_range_t *)KS_OBJ_TO_PTR(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            // Uses the wide length, so a range too long for len() can still be tested for truth.
            return ks_obj_new_bool(range_len_wide(self) > 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(range_len(self));
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t range_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    if (!ks_obj_is_type(rhs_in, &ks_type_range) || op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    ks_obj_range_t *lhs = (ks_obj_range_t *)KS_OBJ_TO_PTR(lhs_in);
    ks_obj_range_t *rhs = (ks_obj_range_t *)KS_OBJ_TO_PTR(rhs_in);
    long long lhs_len = range_len_wide(lhs);
    long long rhs_len = range_len_wide(rhs);
    // Ranges are equal when they produce the same items. range(0, 3, 2) and range(0, 4, 2) both
    // give 0 and 2, so they match although their stops differ. Empty ranges match whatever their
    // fields, and with a single item the step is irrelevant.
    return ks_obj_new_bool(lhs_len == rhs_len &&
        (lhs_len == 0 || (lhs->start == rhs->start && (lhs_len == 1 || lhs->step == rhs->step))));
}

static ks_obj_t range_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    // The sentinel marks a load; a store or delete is declined.
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;
    }
    ks_obj_range_t *self = (ks_obj_range_t *)KS_OBJ_TO_PTR(self_in);
    ks_int_t len = range_len(self);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_bound_slice_t slice;
        ks_obj_slice_indices(index, len, &slice);
        ks_obj_range_t *o = ks_obj_malloc(ks_obj_range_t, &ks_type_range);
        // Slice bounds are positions and have to be turned into values. For range(10, 20, 2)[1:3],
        // start is 10 + 1 * 2 = 12 and stop is 10 + 3 * 2 = 16, which gives 12 and 14.
        long long start = (long long)self->start + (long long)slice.start * self->step;
        long long stop = (long long)self->start + (long long)slice.stop * self->step;
        long long step = (long long)slice.step * self->step;
        // A value that changes when narrowed does not fit the field.
        if (start != (ks_int_t)start || stop != (ks_int_t)stop || step != (ks_int_t)step) {
            ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("range too large"));
        }
        o->start = (ks_int_t)start;
        o->stop = (ks_int_t)stop;
        o->step = (ks_int_t)step;
        return KS_OBJ_FROM_PTR(o);
    }
    size_t index_val = ks_get_index(self->base.type, len, index, false);
    return ks_obj_new_int_from_ll((long long)self->start + (long long)index_val * self->step);
}

static void range_attr(ks_obj_t o_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // not load attribute
    }
    ks_obj_range_t *o = (ks_obj_range_t *)KS_OBJ_TO_PTR(o_in);
    if (attr == KS_QSTR_start) {
        dest[0] = ks_obj_new_int(o->start);
    } else if (attr == KS_QSTR_stop) {
        dest[0] = ks_obj_new_int(o->stop);
    } else if (attr == KS_QSTR_step) {
        dest[0] = ks_obj_new_int(o->step);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_range, KS_QSTR_range, KS_TYPE_FLAG_NONE,
    make_new, range_make_new,
    attr, range_attr,
    print, range_print,
    unary_op, range_unary_op,
    binary_op, range_binary_op,
    subscr, range_subscr,
    iter, (const void *)range_getiter);
