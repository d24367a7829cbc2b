// Sequence helpers: repetition with overflow check, slice resolution for the
// fast (step 1) path, lexicographic comparison of bytes and of object arrays,
// index()/count() by equality, and the polymorphic iterator constructor.
#include "py/runtime.h"
#include "py/sequence.h"

// Works on raw item arrays so that different sequence types can share the code. For repetition,
// the size is computed with the overflow check here, and ks_seq_multiply then fills a buffer
// without checking anything. Slice extraction expects bounds that are already resolved. Both
// comparisons first reduce "less" to "more" through seq_swap_less, then let the first difference
// or, failing that, the length decide.
size_t ks_seq_multiply_len(size_t item_sz, size_t len) {
    size_t new_len;
    if (__builtin_mul_overflow(item_sz, len, &new_len)) {
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("small int overflow"));
    }
    return new_len;
}

// dest must have room for item_sz * len * times bytes and must not overlap items, because memcpy
// is used.
void ks_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest) {
    for (size_t i = 0; i < times; i++) {
        size_t copy_sz = item_sz * len;
        memcpy(dest, items, copy_sz);
        dest = (char *)dest + copy_sz;
    }
}

ks_obj_t ks_seq_extract_slice(ks_obj_t *seq, ks_bound_slice_t *indexes) {
    ks_int_t start = indexes->start, stop = indexes->stop;
    ks_int_t step = indexes->step;
    // The number of items is known: the new list is made at its size.
    size_t n = 0;
    // With a negative step, stop is the lowest index that may still be taken. For [4:1:-1] it is
    // 2, so n is 4 - 2 + 1 = 3: items 4, 3 and 2.
    if (step == -1) {  // the commonest extended slice: no division
        n = start >= stop ? (size_t)(start - stop) + 1 : 0;
    } else if (step < 0 && start >= stop) {
        // Subtracting from zero as size_t gives the step's magnitude even for the most negative
        // integer, where a signed negation would overflow.
        n = (size_t)(start - stop) / (0 - (size_t)step) + 1;
    } else if (step > 0 && start < stop) {
        // Rounds up without overshooting: start 0, stop 7, step 3 gives 6 / 3 + 1 = 3, for items
        // 0, 3 and 6.
        n = (size_t)(stop - start - 1) / (size_t)step + 1;
    }
    ks_obj_t res = ks_obj_new_list(n, nullptr);
    ks_obj_t *items = ((ks_obj_list_t *)KS_OBJ_TO_PTR(res))->items;
    for (size_t i = 0; i < n; i++, start += step) {
        items[i] = seq[start];
    }
    return res;
}

// LESS and LESS_EQUAL become MORE and MORE_EQUAL with the operands swapped.
template <typename T>
static void seq_swap_less(ks_uint_t *op, const T **a, size_t *la, const T **b, size_t *lb) {
    // Afterwards op is no longer a "less" form, so the callers treat a greater first operand as
    // true.
    if (*op == KS_BINARY_OP_LESS || *op == KS_BINARY_OP_LESS_EQUAL) {
        const T *t = *a;
        *a = *b;
        *b = t;
        size_t tl = *la;
        *la = *lb;
        *lb = tl;
        *op = *op == KS_BINARY_OP_LESS ? KS_BINARY_OP_MORE : KS_BINARY_OP_MORE_EQUAL;
    }
}

bool ks_seq_cmp_bytes(ks_uint_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2) {
    if (op == KS_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    seq_swap_less(&op, &data1, &len1, &data2, &len2);
    size_t min_len = len1 < len2 ? len1 : len2;
    int res = memcmp(data1, data2, min_len);
    if (op == KS_BINARY_OP_EQUAL) {
        return res == 0;
    }
    if (res < 0) {
        return false;
    }
    if (res > 0) {
        return true;
    }
    if (len1 != len2) {
        // the longer one is the greater
        return len1 > len2;
    }
    // Equal contents and lengths satisfy EQUAL and MORE_EQUAL but not MORE.
    return op != KS_BINARY_OP_MORE;
}

bool ks_seq_cmp_objs(ks_uint_t op, const ks_obj_t *items1, size_t len1, const ks_obj_t *items2, size_t len2) {
    if (op == KS_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    seq_swap_less(&op, &items1, &len1, &items2, &len2);
    size_t len = len1 < len2 ? len1 : len2;
    for (size_t i = 0; i < len; i++) {
        // Only the first unequal pair is ordered; its operands are already swapped to match op.
        if (!ks_obj_equal(items1[i], items2[i])) {
            if (op == KS_BINARY_OP_EQUAL) {
                return false;
            }
            // Compared by identity, so a result other than the true object counts as false.
            return ks_binary_op((ks_binary_op_t)op, items1[i], items2[i]) == ks_const_true;
        }
    }
    if (len1 != len2) {
        return len1 > len2;
    }
    return op != KS_BINARY_OP_MORE;
}

// index(value[, start[, stop]]): args[0] is the sequence itself.
ks_obj_t ks_seq_index_obj(const ks_obj_t *items, size_t len, size_t n_args, const ks_obj_t *args) {
    const ks_obj_type_t *type = ks_obj_get_type(args[0]);
    ks_obj_t value = args[1];
    size_t start = 0;
    size_t stop = len;
    if (n_args >= 3) {
        start = ks_get_index(type, len, args[2], true);
        if (n_args >= 4) {
            stop = ks_get_index(type, len, args[3], true);
        }
    }
    // An instance of a list or tuple subclass is searched through its native part.
    ks_obj_t seq = args[0];
    if (type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
        ks_obj_t native = ks_obj_cast_to_native_base(seq, &ks_type_list);
        seq = native != KS_OBJ_NULL ? native : ks_obj_cast_to_native_base(seq, &ks_type_tuple);
    }
    // The sequence may shrink while __eq__ runs: re-read its length on every step.
    for (size_t i = start; i < stop; i++) {
        size_t cur_len;
        ks_obj_t *cur_items;
        ks_obj_get_array(seq, &cur_len, &cur_items);
        if (i >= cur_len) {
            break;
        }
        if (ks_obj_equal(cur_items[i], value)) {
            return KS_OBJ_NEW_SMALL_INT(i);
        }
    }
    ks_raise_ValueError(KS_ERROR_TEXT("object not in sequence"));
}

ks_obj_t ks_seq_count_obj(const ks_obj_t *items, size_t len, ks_obj_t value) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        if (ks_obj_equal(items[i], value)) {
            n++;
        }
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}

// When iter_buf is given, the iterator lives inside it and must not be used after that buffer is
// gone.
ks_obj_t ks_seq_iter_new(ks_obj_iter_buf_t *iter_buf, ks_fun_1_t iternext, ks_obj_t seq) {
    static_assert(sizeof(ks_obj_seq_iter_t) <= sizeof(ks_obj_iter_buf_t), "iterator fits the caller's buffer");
    ks_obj_seq_iter_t *o = (ks_obj_seq_iter_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_polymorph_iter;
    o->iternext = iternext;
    o->seq = seq;
    o->cur = 0;
    return KS_OBJ_FROM_PTR(o);
}
