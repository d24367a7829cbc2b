// The tuple type: a fixed array of object words inline after the length. The
// empty tuple is one shared constant. Tuple-like types (named tuples, attribute
// tuples, classes derived from tuple) reuse these slots.
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/objtuple.h"

// Goes through ks_obj_native instead of a bare cast, because the slots below also serve classes
// derived from tuple.
static ks_obj_tuple_t *tuple_self(ks_obj_t o) {
    return (ks_obj_tuple_t *)ks_obj_native(o, &ks_type_tuple);
}

void ks_obj_tuple_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_tuple_t *o = tuple_self(o_in);
    const char *item_separator = ", ";
    if (kind == PRINT_JSON) {
        // The print extension is read only for JSON output, where the caller chooses the
        // separator.
        item_separator = KS_PRINT_GET_EXT(print)->item_separator;
        ks_print_str(print, "[");
    } else {
        ks_print_str(print, "(");
        // Items print in repr form even under str(), so strings inside a tuple keep their quotes.
        kind = PRINT_REPR;
    }
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ks_print_str(print, item_separator);
        }
        ks_obj_print_helper(print, o->items[i], kind);
    }
    if (kind == PRINT_JSON) {
        ks_print_str(print, "]");
    } else {
        // A single item needs the trailing comma, as in (1,), to differ from a parenthesised
        // value; an empty tuple prints as ().
        if (o->len == 1) {
            ks_print_str(print, ",");
        }
        ks_print_str(print, ")");
    }
}

static ks_obj_t tuple_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ks_const_empty_tuple;
    }
    // A tuple cannot change, so the argument itself can be returned without a copy.
    if (ks_obj_is_type(args[0], &ks_type_tuple)) {
        return args[0];
    }
    // Collect the items in a buffer that starts at 4 slots and doubles.
    size_t alloc = 4;
    size_t len = 0;
    ks_obj_t *items = m_new(ks_obj_t, alloc);
    ks_obj_t iterable = ks_getiter(args[0], nullptr);
    ks_obj_t item;
    while ((item = ks_iternext(iterable)) != KS_OBJ_STOP_ITERATION) {
        if (len >= alloc) {
            // m_renew is given both the old and the new size, so alloc may change only afterwards.
            // The fifth item grows the buffer from 4 to 8 slots, the ninth to 16.
            items = m_renew(ks_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    // ks_obj_new_tuple copies the items, which is why the buffer can be released next. An iterable
    // without items yields the shared empty tuple.
    ks_obj_t tuple = ks_obj_new_tuple(len, items);
    m_del(ks_obj_t, items, alloc);
    return tuple;
}

// Whether rhs may be compared with a tuple: tuple-like, or a class derived from tuple.
static ks_obj_tuple_t *tuple_compatible(ks_obj_t o) {
    if (ks_obj_is_tuple_compatible(o)) {
        return tuple_self(o);
    }
    // An instance of a derived class is first cast to its native tuple part. Anything else ends in
    // nullptr, which callers turn into an unsupported operation.
    if (ks_obj_is_obj(o) && ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(ks_obj_get_type(o)), KS_OBJ_FROM_PTR(&ks_type_tuple))) {
        return tuple_self(ks_obj_cast_to_native_base(o, KS_OBJ_FROM_PTR(&ks_type_tuple)));
    }
    return nullptr;
}

// Handles equality and the four orderings together by passing op on to the sequence comparison.
// The KS_OBJ_NULL result says this type has no answer for the operand.
static ks_obj_t tuple_cmp_helper(ks_binary_op_t op, ks_obj_t self_in, ks_obj_t another_in) {
    ks_obj_tuple_t *self = tuple_self(self_in);
    ks_obj_tuple_t *another = tuple_compatible(another_in);
    if (another == nullptr) {
        return KS_OBJ_NULL;
    }
    return ks_obj_new_bool(ks_seq_cmp_objs(op, self->items, self->len, another->items, another->len));
}

ks_obj_t ks_obj_tuple_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_tuple_t *self = tuple_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_HASH: {
            // a fixed seed plus the items' hashes, wrapping in a machine word
            ks_uint_t hash = (ks_uint_t)&ks_const_empty_tuple_obj;
            for (size_t i = 0; i < self->len; i++) {
                // Addition ignores order, so (1, 2) and (2, 1) hash alike; equality has to tell
                // them apart. An empty tuple hashes to the seed alone.
                hash += KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, self->items[i]));
            }
            return KS_OBJ_NEW_SMALL_INT(hash);
        }
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(self->len);
        default:
            return KS_OBJ_NULL;
    }
}

// The in-place forms share the code of the plain ones: a tuple is immutable, so += and *= also
// produce a result instead of changing lhs.
ks_obj_t ks_obj_tuple_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_tuple_t *o = tuple_self(lhs);
    switch (op) {
        case KS_BINARY_OP_ADD:
        case KS_BINARY_OP_INPLACE_ADD: {
            ks_obj_tuple_t *p = tuple_compatible(rhs);
            if (p == nullptr) {
                return KS_OBJ_NULL;
            }
            // Passing nullptr leaves the slots unset for ks_seq_cat to fill. If both sides are
            // empty, s is the shared constant, and there are no items to copy into it.
            ks_obj_tuple_t *s = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(o->len + p->len, nullptr));
            ks_seq_cat(s->items, o->items, o->len, p->items, p->len, ks_obj_t);
            return KS_OBJ_FROM_PTR(s);
        }
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_INPLACE_MULTIPLY: {
            ks_int_t n;
            if (!ks_obj_get_int_maybe(rhs, &n)) {
                return KS_OBJ_NULL;
            }
            // Zero and negative counts give the empty tuple, and only a positive n goes on to the
            // length calculation.
            if (n <= 0) {
                return ks_const_empty_tuple;
            }
            // Two items times 3 give a length of 6; the slots are then filled by repeating the
            // source items.
            size_t new_len = ks_seq_multiply_len(o->len, n);
            ks_obj_tuple_t *s = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(new_len, nullptr));
            ks_seq_multiply(o->items, sizeof(*o->items), o->len, n, s->items);
            return KS_OBJ_FROM_PTR(s);
        }
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL:
            return tuple_cmp_helper(op, lhs, rhs);
        default:
            return KS_OBJ_NULL;
    }
}

ks_obj_t ks_obj_tuple_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;  // stores and deletes are unsupported
    }
    ks_obj_tuple_t *self = tuple_self(self_in);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_bound_slice_t slice;
        if (!ks_seq_get_fast_slice_indexes(self->len, index, &slice)) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // Copies the selected range: [1:3] of a four-item tuple takes 2 items starting at items +
        // 1. An empty range returns the shared empty tuple.
        return ks_obj_new_tuple(slice.stop - slice.start, self->items + slice.start);
    }
    // The false argument asks for strict indexing, not the clamping used for slices, so the result
    // can be used directly as an array index.
    size_t index_value = ks_get_index(self->base.type, self->len, index, false);
    return self->items[index_value];
}

static ks_obj_t tuple_count(ks_obj_t self_in, ks_obj_t value) {
    ks_obj_tuple_t *self = tuple_self(self_in);
    return ks_seq_count_obj(self->items, self->len, value);
}
static KS_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);

// Takes the tuple, the value to find and up to two optional bounds, hence the limits 2 and 4 in
// the definition below.
static ks_obj_t tuple_index(size_t n_args, const ks_obj_t *args) {
    ks_obj_tuple_t *self = tuple_self(args[0]);
    return ks_seq_index_obj(self->items, self->len, n_args, args);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

static const ks_rom_map_elem_t tuple_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&tuple_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&tuple_index_obj)},
};
KS_DEFINE_CONST_DICT(ks_obj_tuple_locals_dict, tuple_locals_dict_table);

// cur is the index of the next item and moves only when one is returned, so an exhausted iterator
// keeps giving KS_OBJ_STOP_ITERATION.
static ks_obj_t tuple_it_iternext(ks_obj_t self_in) {
    ks_obj_seq_iter_t *self = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_tuple_t *tuple = tuple_self(self->seq);
    if (self->cur < tuple->len) {
        return tuple->items[self->cur++];
    }
    return KS_OBJ_STOP_ITERATION;
}

ks_obj_t ks_obj_tuple_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf) {
    return ks_seq_iter_new(iter_buf, tuple_it_iternext, o_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_tuple, KS_QSTR_tuple, KS_TYPE_FLAG_PRINT_JSON,
    make_new, tuple_make_new,
    print, ks_obj_tuple_print,
    unary_op, ks_obj_tuple_unary_op,
    binary_op, ks_obj_tuple_binary_op,
    subscr, ks_obj_tuple_subscr,
    iter, (const void *)ks_obj_tuple_getiter,
    locals_dict, &ks_obj_tuple_locals_dict);

// Creates a plain tuple whatever type the source had. With items null, the caller must fill all n
// slots before anything else reads the tuple. With n zero there is no allocation, so the result
// may be the shared constant and must not be written to.
ks_obj_t ks_obj_new_tuple(size_t n, const ks_obj_t *items) {
    if (n == 0) {
        return ks_const_empty_tuple;
    }
    // The items sit inline after the header, so one block holds both: the offset of items plus n
    // object words.
    ks_obj_tuple_t *o = (ks_obj_tuple_t *)ks_seq_obj_malloc(offsetof(ks_obj_tuple_t, items) + n * sizeof(ks_obj_t), &ks_type_tuple);
    o->len = n;
    if (items) {
        for (size_t i = 0; i < n; i++) {
            o->items[i] = items[i];
        }
    }
    return KS_OBJ_FROM_PTR(o);
}

// Hands out a pointer into the tuple itself, not a copy. It is usable only as long as the tuple
// exists, and writing through it would change the tuple.
void ks_obj_tuple_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_tuple_t *self = tuple_self(self_in);
    *len = self->len;
    *items = &self->items[0];
}

// Frees the tuple's block but not the objects it refers to. The tuple must come from the heap and
// have no other users, which rules out the shared empty tuple.
void ks_obj_tuple_del(ks_obj_t self_in) {
    ks_obj_tuple_t *self = tuple_self(self_in);
    m_free(self);
}

// Unwraps the small int made by the hash operation, so both routes give the same value.
ks_int_t ks_obj_tuple_hash(ks_obj_t self_in) {
    return KS_OBJ_SMALL_INT_VALUE(ks_obj_tuple_unary_op(KS_UNARY_OP_HASH, self_in));
}
