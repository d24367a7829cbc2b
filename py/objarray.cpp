// array, bytearray and memoryview. Element storage is raw data that the
// collector does not scan. append grows by 8 elements; extend grows to exactly
// the needed size. Comparisons are bytewise between buffers whose codes agree
// (unsigned codes treated as signed, the bytearray code as 'b').
#include "py/runtime.h"
#include "py/binary.h"
#include "py/sequence.h"
#include "py/objarray.h"
#include "py/objstr.h"

// Implements one element-buffer struct, ks_obj_array_t, behind three Python types, with the
// handlers choosing their behaviour from the base type. For array and bytearray, free counts spare
// slots after len; for a memoryview the same field is the offset of its first element from items,
// so code that grows storage must not touch a view. Constructors go through array_new for owned,
// zeroed storage, or through ks_obj_new_memoryview to share another object's storage. Operators,
// iteration and other buffer users then reach elements through array_bytes and array_get_buffer,
// which apply the offset. A view's typecode may also carry a writable flag, so the mask has to be
// applied before the code is used as a type letter.
#define TYPECODE_MASK (0x7f)

static ks_obj_array_t *array_self(ks_obj_t o) {
    return (ks_obj_array_t *)KS_OBJ_TO_PTR(o);
}

// Returns the type letter without the writable flag that memoryviews may carry. Passing the raw
// field to the ks_binary_* helpers would hand them a different code for a writable view.
static char array_code(ks_obj_array_t *o) {
    return (char)(o->typecode & TYPECODE_MASK);
}

// Size in bytes of one element, using native ('@') sizes. len and free count elements, so both
// must be multiplied by this before any byte arithmetic.
static size_t array_item_size(ks_obj_array_t *o) {
    return ks_binary_get_size('@', array_code(o), nullptr);
}

// Address of element 0. For a view, free is an element offset: with a 2-byte code and free 3, the
// result is items + 6. For the owning types free is spare capacity and must not shift the pointer.
static uint8_t *array_bytes(ks_obj_array_t *o) {
    uint8_t *p = (uint8_t *)o->items;
    if (o->base.type == &ks_type_memoryview) {
        p += o->free * array_item_size(o);
    }
    return p;
}

// Used by array and bytearray but not memoryview, which is why it can read items and typecode
// directly, with no offset or flag to handle. An empty array prints as array('h'), a filled one as
// array('h', [1, 2]).
static void array_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_array_t *o = array_self(o_in);
    if (o->typecode == BYTEARRAY_TYPECODE) {
        ks_print_str(print, "bytearray(b");
        ks_str_print_quoted(print, (const uint8_t *)o->items, o->len, true);
    } else {
        ks_printf(print, "array('%c'", o->typecode);
        if (o->len > 0) {
            ks_print_str(print, ", [");
            for (size_t i = 0; i < o->len; i++) {
                if (i > 0) {
                    ks_print_str(print, ", ");
                }
                ks_obj_print_helper(print, ks_binary_get_val_array(o->typecode, o->items, i), PRINT_REPR);
            }
            ks_print_str(print, "]");
        }
    }
    ks_print_str(print, ")");
}

// Allocates an object with exactly n zeroed elements and no spare room. The bytearray code selects
// the bytearray type and every other accepted code gives a plain array, so callers choose the
// result type through the typecode alone. The zeroing matters: ks_obj_new_bytearray_of_zeros and
// array_construct both rely on it.
static ks_obj_array_t *array_new(char typecode, size_t n) {
    int typecode_size = ks_binary_get_size('@', typecode, nullptr);
    if (typecode == 'x' || typecode == 'e') {
        ks_raise_ValueError(KS_ERROR_TEXT("bad typecode"));
    }
    ks_obj_array_t *o = ks_obj_malloc(ks_obj_array_t, typecode == BYTEARRAY_TYPECODE ? &ks_type_bytearray : &ks_type_array);
    o->typecode = typecode;
    o->free = 0;
    o->len = n;
    o->items = m_malloc_without_collect(typecode_size * n);
    if (o->items != nullptr) {
        memset(o->items, 0, typecode_size * n);
    }
    return o;
}

// Builds an array from an initializer in one of two ways: a raw byte copy for buffers, or
// element-by-element conversion for other iterables.
static ks_obj_t array_construct(char typecode, ks_obj_t initializer) {
    // bytes and bytearray (and, for bytearray, any buffer) are copied as a buffer
    ks_buffer_info_t bufinfo;
    // A bytearray built from an array, list or tuple is kept off the raw copy path so that each
    // element becomes one byte. An array of two 2-byte elements therefore gives a bytearray of
    // length 2, not 4.
    if (((ks_obj_is_type(initializer, &ks_type_bytes) || ks_obj_is_type(initializer, &ks_type_bytearray)) ||
         (typecode == BYTEARRAY_TYPECODE && ks_obj_is_obj(initializer) && !ks_obj_is_type(initializer, &ks_type_array) &&
          !ks_obj_is_type(initializer, &ks_type_list) && !ks_obj_is_type(initializer, &ks_type_tuple))) &&
        ks_get_buffer(initializer, &bufinfo, KS_BUFFER_READ)) {
        size_t sz = ks_binary_get_size('@', typecode, nullptr);
        // The bytes are reinterpreted as elements, so they must divide evenly. With a 2-byte code,
        // 4 bytes give 2 elements, while 3 bytes raise ValueError.
        if (bufinfo.len % sz) {
            ks_raise_ValueError(KS_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        size_t len = bufinfo.len / sz;
        ks_obj_array_t *o = array_new(typecode, len);
        memcpy(o->items, bufinfo.buf, len * sz);
        return KS_OBJ_FROM_PTR(o);
    }
    size_t len;
    ks_obj_t len_in = ks_obj_len_maybe(initializer);
    // A length that is not available counts as 0, and the loop below then appends every item. A
    // known length lets the storage be allocated once, up front.
    len = len_in == KS_OBJ_NULL ? 0 : KS_OBJ_SMALL_INT_VALUE(len_in);
    ks_obj_array_t *array = array_new(typecode, len);
    ks_obj_t iterable = ks_getiter(initializer, nullptr);
    ks_obj_t item;
    size_t i = 0;
    while ((item = ks_iternext(iterable)) != KS_OBJ_STOP_ITERATION) {
        // The reported length is only a hint. If it was 3 and a fourth item arrives, i is 3 and
        // len is 3, so the item is appended and len becomes 4, keeping the test true for later
        // items. If fewer items arrive, the remaining slots stay zero.
        if (len_in == KS_OBJ_NULL || i >= array->len) {
            ks_obj_array_append(KS_OBJ_FROM_PTR(array), item);
        } else {
            ks_binary_set_val_array(typecode, array->items, i, item);
        }
        i++;
    }
    return KS_OBJ_FROM_PTR(array);
}

static ks_obj_t array_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 2, false);
    const char *typecode = ks_obj_str_get_str(args[0]);
    // The typecode must be exactly one character: the first test rejects an empty string, the
    // second anything longer, such as "hh".
    if (typecode[0] == 0 || typecode[1] != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("bad typecode"));
    }
    if (n_args == 1) {
        return KS_OBJ_FROM_PTR(array_new(*typecode, 0));
    }
    return array_construct(*typecode, args[1]);
}

// Picks the meaning from the first argument: none gives an empty bytearray, a string is copied, a
// small integer is a length, and other objects go to array_construct. The string and integer tests
// must come first, since array_construct would treat its argument as a buffer or iterable.
static ks_obj_t bytearray_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return KS_OBJ_FROM_PTR(array_new(BYTEARRAY_TYPECODE, 0));
    }
    if (ks_obj_is_str(args[0])) {
        // An encoding argument must be present, but its value is not examined: the string's stored
        // bytes are copied as they are.
        if (n_args < 2) {
            ks_raise_TypeError(KS_ERROR_TEXT("string argument without an encoding"));
        }
        GET_STR_DATA_LEN(args[0], str_data, str_len);
        ks_obj_array_t *o = array_new(BYTEARRAY_TYPECODE, str_len);
        memcpy(o->items, str_data, str_len);
        return KS_OBJ_FROM_PTR(o);
    }
    if (ks_obj_is_small_int(args[0])) {
        if (n_args > 1) {
            ks_raise_TypeError(KS_ERROR_TEXT("wrong number of arguments"));
        }
        ks_int_t len = KS_OBJ_SMALL_INT_VALUE(args[0]);
        if (len < 0) {
            ks_raise_ValueError(nullptr);
        }
        return ks_obj_new_bytearray_of_zeros(len);
    }
    return array_construct(BYTEARRAY_TYPECODE, args[0]);
}

// Creates a view that shares the argument's storage; no elements are copied. The buffer length is
// in bytes, so it is divided by the item size to get the element count.
static ks_obj_t memoryview_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(args[0], &bufinfo, KS_BUFFER_READ);
    size_t sz = ks_binary_get_size('@', bufinfo.typecode, nullptr);
    ks_obj_array_t *self = array_self(ks_obj_new_memoryview(bufinfo.typecode, bufinfo.len / sz, bufinfo.buf));
    // a view of a view keeps the inner offset (the buffer already points at it)
    if (ks_get_buffer(args[0], &bufinfo, KS_BUFFER_RW)) {
        self->typecode |= KS_OBJ_ARRAY_TYPECODE_FLAG_RW;
    }
    return KS_OBJ_FROM_PTR(self);
}

// Reinterprets the same bytes under another element code without copying. A view of 8 one-byte
// elements cast to a 2-byte code has 4 elements; with 7 elements it raises TypeError.
static ks_obj_t memoryview_cast(ks_obj_t self_in, ks_obj_t typecode_in) {
    ks_obj_array_t *self = array_self(self_in);
    const char *typecode = ks_obj_str_get_str(typecode_in);
    size_t new_sz = ks_binary_get_size('@', typecode[0], nullptr);
    size_t old_sz = array_item_size(self);
    size_t bytelen = self->len * old_sz;
    if (bytelen % new_sz != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    ks_obj_array_t *result = array_self(ks_obj_new_memoryview(typecode[0], bytelen / new_sz, array_bytes(self)));
    // Carries the writable flag over, so casting a read-only view cannot produce a writable one.
    result->typecode |= self->typecode & KS_OBJ_ARRAY_TYPECODE_FLAG_RW;
    return KS_OBJ_FROM_PTR(result);
}
static KS_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

static ks_obj_t array_unary_op(ks_unary_op_t op, ks_obj_t o_in) {
    ks_obj_array_t *o = array_self(o_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(o->len != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(o->len);
        default:
            return KS_OBJ_NULL;
    }
}

// Codes agree for comparison after treating unsigned as signed and the
// bytearray code as 'b'; floats never compare bytewise.
static int compare_code(int code) {
    switch (code) {
        case BYTEARRAY_TYPECODE:
        case 'B':
            return 'b';
        case 'H':
            return 'h';
        case 'I':
        case 'L':
        case 'l':
            return 'i';
        case 'Q':
            return 'q';
        default:
            return code;
    }
}

static ks_obj_t array_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_array_t *lhs = array_self(lhs_in);
    switch (op) {
        case KS_BINARY_OP_ADD: {
            ks_buffer_info_t lhs_bufinfo;
            ks_buffer_info_t rhs_bufinfo;
            ks_get_buffer_raise(lhs_in, &lhs_bufinfo, KS_BUFFER_READ);
            ks_get_buffer_raise(rhs_in, &rhs_bufinfo, KS_BUFFER_READ);
            size_t sz = ks_binary_get_size('@', lhs_bufinfo.typecode, nullptr);
            // The left operand's code decides the result type and item size. The right side
            // contributes whole items only: 2 two-byte elements plus a 6-byte buffer give 2 + 3 =
            // 5 elements, and an odd trailing byte would be left out.
            ks_obj_array_t *res = array_new(lhs_bufinfo.typecode & TYPECODE_MASK, lhs->len + rhs_bufinfo.len / sz);
            memcpy(res->items, lhs_bufinfo.buf, lhs->len * sz);
            memcpy((uint8_t *)res->items + lhs->len * sz, rhs_bufinfo.buf, (rhs_bufinfo.len / sz) * sz);
            return KS_OBJ_FROM_PTR(res);
        }
        case KS_BINARY_OP_INPLACE_ADD: {
            // A view cannot grow, because its free field is an offset rather than spare room.
            if (lhs->base.type == &ks_type_memoryview) {
                return KS_OBJ_NULL;
            }
            ks_obj_array_extend(lhs_in, rhs_in);
            return lhs_in;
        }
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_INPLACE_MULTIPLY: {
            ks_int_t n;
            if (!ks_obj_get_int_maybe(rhs_in, &n)) {
                return KS_OBJ_NULL;
            }
            // A negative repeat count acts as zero and gives an empty result.
            if (n < 0) {
                n = 0;
            }
            size_t sz = array_item_size(lhs);
            size_t new_len = ks_seq_multiply_len(lhs->len, n);
            ks_obj_array_t *res = array_new(array_code(lhs), new_len);
            ks_seq_multiply(array_bytes(lhs), sz, lhs->len, n, res->items);
            // The in-place form moves the new storage into the existing object, so other
            // references to that object see the change. free is reset because the new block is
            // exactly full. A memoryview instead gets a new array object as the result.
            if (op == KS_BINARY_OP_INPLACE_MULTIPLY && lhs->base.type != &ks_type_memoryview) {
                lhs->items = res->items;
                lhs->len = res->len;
                lhs->free = 0;
                return lhs_in;
            }
            return KS_OBJ_FROM_PTR(res);
        }
        case KS_BINARY_OP_CONTAINS: {
            if (lhs->typecode == BYTEARRAY_TYPECODE) {
                ks_buffer_info_t rhs_bufinfo;
                if (ks_get_buffer(rhs_in, &rhs_bufinfo, KS_BUFFER_READ)) {
                    // a sub-sequence search
                    uint8_t *hay = array_bytes(lhs);
                    if (rhs_bufinfo.len == 0) {
                        return ks_const_true;
                    }
                    // Adding on the left avoids unsigned wraparound when the needle is longer than
                    // the data. With 5 bytes sought in 3, 0 + 5 <= 3 fails at once, whereas 3 - 5
                    // would wrap to a huge bound.
                    for (size_t i = 0; i + rhs_bufinfo.len <= lhs->len; i++) {
                        if (memcmp(hay + i, rhs_bufinfo.buf, rhs_bufinfo.len) == 0) {
                            return ks_const_true;
                        }
                    }
                    return ks_const_false;
                }
                ks_int_t v;
                if (ks_obj_get_int_maybe(rhs_in, &v)) {
                    // memchr looks only at the low byte of its argument, so the range test is
                    // needed as well. A value of 353 would match a stored 97, yet must give false.
                    return ks_obj_new_bool(memchr(array_bytes(lhs), (int)v, lhs->len) != nullptr && v >= 0 && v < 256);
                }
                return KS_OBJ_NULL;
            }
            ks_buffer_info_t rhs_bufinfo;
            if (ks_get_buffer(rhs_in, &rhs_bufinfo, KS_BUFFER_READ)) {
                return ks_const_false;
            }
            ks_raise_NotImplementedError(nullptr);
        }
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL: {
            ks_buffer_info_t lhs_bufinfo;
            ks_buffer_info_t rhs_bufinfo;
            ks_get_buffer_raise(lhs_in, &lhs_bufinfo, KS_BUFFER_READ);
            if (!ks_get_buffer(rhs_in, &rhs_bufinfo, KS_BUFFER_READ)) {
                // Equality with an object that has no buffer is simply false; ordering against one
                // is reported as unsupported.
                return op == KS_BINARY_OP_EQUAL ? ks_const_false : KS_OBJ_NULL;
            }
            int lcode = compare_code(lhs_bufinfo.typecode & TYPECODE_MASK);
            int rcode = compare_code(rhs_bufinfo.typecode & TYPECODE_MASK);
            // Bytewise equality does not suit floats: 0.0 and -0.0 are equal but have different
            // bytes.
            if (lcode != rcode || lcode == 'f' || lcode == 'd') {
                ks_raise_NotImplementedError(nullptr);
            }
            // Ordering is limited to one-byte codes because multi-byte values need not sort by
            // their stored bytes. On a little-endian machine 256 is stored as 00 01 and 1 as 01
            // 00, so a bytewise test would put 256 first.
            if (op != KS_BINARY_OP_EQUAL && lcode != 'b') {
                ks_raise_NotImplementedError(nullptr);
            }
            return ks_obj_new_bool(ks_seq_cmp_bytes(op, (const uint8_t *)lhs_bufinfo.buf, lhs_bufinfo.len,
                (const uint8_t *)rhs_bufinfo.buf, rhs_bufinfo.len));
        }
        default:
            return KS_OBJ_NULL;
    }
}

// Adds one element in place. Starting from an empty array, the first append makes room for 8
// elements and leaves free at 7; the ninth finds free at 0 and reallocates for 16.
ks_obj_t ks_obj_array_append(ks_obj_t self_in, ks_obj_t arg) {
    ks_obj_array_t *self = array_self(self_in);
    size_t item_sz = array_item_size(self);
    if (self->free == 0) {
        // grow by 8 elements
        self->items = m_renew(uint8_t, self->items, item_sz * self->len, item_sz * (self->len + 8));
        self->free = 8;
    }
    ks_binary_set_val_array(array_code(self), self->items, self->len, arg);
    // The counters move only after the value is stored, so if the conversion raises, len still
    // covers just the valid elements and the new slot stays spare.
    self->len++;
    self->free--;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(array_append_obj, ks_obj_array_append);

// Appends all elements of a buffer in one copy, or the items of any other iterable one at a time.
// Buffer bytes are taken as raw elements of this array's size without comparing typecodes, and a
// trailing partial element is not copied.
ks_obj_t ks_obj_array_extend(ks_obj_t self_in, ks_obj_t arg_in) {
    ks_obj_array_t *self = array_self(self_in);
    ks_buffer_info_t arg_bufinfo;
    if (!ks_get_buffer(arg_in, &arg_bufinfo, KS_BUFFER_READ)) {
        ks_obj_t iter = ks_getiter(arg_in, nullptr);
        ks_obj_t item;
        while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
            ks_obj_array_append(self_in, item);
        }
        return ks_const_none;
    }
    size_t sz = array_item_size(self);
    size_t len = arg_bufinfo.len / sz;  // taken before growing: arg may be self
    if (self->free < len) {
        // the buffer of arg may move if it is self, so copy from the new place
        bool is_self = arg_bufinfo.buf == self->items;
        // The old size passed here must include the spare slots, since they are part of the
        // allocated block. With len 10, free 6 and 8 new elements, the block goes from 16 to 18
        // elements and free becomes 0.
        self->items = m_renew(uint8_t, self->items, (self->len + self->free) * sz, (self->len + len) * sz);
        self->free = 0;
        if (is_self) {
            arg_bufinfo.buf = self->items;
        }
    } else {
        self->free -= len;
    }
    memmove((uint8_t *)self->items + self->len * sz, arg_bufinfo.buf, len * sz);
    self->len += len;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(array_extend_obj, ks_obj_array_extend);

// Handles loads and stores for both indexes and slices. A value of KS_OBJ_SENTINEL means load,
// KS_OBJ_NULL means delete, and anything else is the value to store.
static ks_obj_t array_subscr(ks_obj_t self_in, ks_obj_t index_in, ks_obj_t value) {
    ks_obj_array_t *o = array_self(self_in);
    bool is_view = o->base.type == &ks_type_memoryview;
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // item deletion is unsupported
    }
    size_t sz = array_item_size(o);
    if (ks_obj_is_type(index_in, &ks_type_slice)) {
        ks_bound_slice_t slice;
        if (!ks_seq_get_fast_slice_indexes(o->len, index_in, &slice)) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        if (value != KS_OBJ_SENTINEL) {
            // slice assignment
            if (is_view && !(o->typecode & KS_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
                return KS_OBJ_NULL;
            }
            size_t src_len;
            void *src_items;
            if (ks_obj_is_obj(value) && (ks_obj_get_type(value) == &ks_type_array ||
                    ks_obj_get_type(value) == &ks_type_bytearray || ks_obj_get_type(value) == &ks_type_memoryview)) {
                ks_obj_array_t *src = array_self(value);
                // Only the item sizes have to match, not the codes, because the elements are
                // copied as raw bytes.
                if (array_item_size(src) != sz) {
                    ks_raise_ValueError(KS_ERROR_TEXT("lhs and rhs should be compatible"));
                }
                src_len = src->len;
                src_items = array_bytes(src);
            } else if (ks_obj_is_type(value, &ks_type_bytes) && sz == 1) {
                ks_buffer_info_t bufinfo;
                ks_get_buffer_raise(value, &bufinfo, KS_BUFFER_READ);
                src_len = bufinfo.len;
                src_items = bufinfo.buf;
            } else {
                ks_raise_NotImplementedError(KS_ERROR_TEXT("array/bytes required on right side"));
            }
            size_t old_len = slice.stop - slice.start;
            // A view may only be overwritten with the same number of elements. This also keeps the
            // resizing code below from changing free, which holds the view's offset.
            if (is_view && src_len != old_len) {
                ks_raise_NotImplementedError(nullptr);
            }
            // copy the source first: it may be this array
            uint8_t *copy = (uint8_t *)m_malloc_without_collect(src_len * sz + 1);
            memcpy(copy, src_items, src_len * sz);
            if (src_len > old_len) {
                size_t grow = src_len - old_len;
                if (o->free < grow) {
                    o->items = m_renew(uint8_t, o->items, (o->len + o->free) * sz, (o->len + grow) * sz);
                    o->free = 0;
                } else {
                    o->free -= grow;
                }
            }
            // Must be computed after the possible m_renew, which can move the storage.
            uint8_t *items = array_bytes(o);
            // Shifts the tail to its new place before the gap is filled. Replacing [1:4] of 6
            // elements with one element moves the two from index 4 to index 2. The old and new
            // ranges can overlap, hence memmove.
            memmove(items + (slice.start + src_len) * sz, items + slice.stop * sz, (o->len - slice.stop) * sz);
            memcpy(items + slice.start * sz, copy, src_len * sz);
            if (src_len < old_len) {
                o->free += old_len - src_len;
                // Clears the vacated slots at the end, which now count as spare. This uses the old
                // len, so len is updated afterwards: in the 6-element example, slots 4 and 5 are
                // zeroed, free rises by 2 and len becomes 4.
                memset(items + (o->len - (old_len - src_len)) * sz, 0, (old_len - src_len) * sz);
            }
            o->len = o->len - old_len + src_len;
            m_free(copy);
            return ks_const_none;
        }
        if (is_view) {
            // Slicing a view gives another view on the same storage, and offsets add up: a view at
            // offset 2 sliced with [3:7] has offset 5 and length 4. Offsets of 2^24 elements or
            // more are refused.
            size_t offset = o->free + slice.start;
            if (offset >= (1u << 24)) {
                ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("memoryview offset too large"));
            }
            ks_obj_array_t *res = ks_obj_malloc(ks_obj_array_t, &ks_type_memoryview);
            *res = *o;
            res->free = offset;
            res->len = slice.stop - slice.start;
            return KS_OBJ_FROM_PTR(res);
        }
        ks_obj_array_t *res = array_new(array_code(o), slice.stop - slice.start);
        memcpy(res->items, array_bytes(o) + slice.start * sz, (slice.stop - slice.start) * sz);
        return KS_OBJ_FROM_PTR(res);
    }
    size_t index = ks_get_index(o->base.type, o->len, index_in, false);
    uint8_t *items = array_bytes(o);
    if (value == KS_OBJ_SENTINEL) {
        return ks_binary_get_val_array(array_code(o), items, index);
    }
    if (is_view && !(o->typecode & KS_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return KS_OBJ_NULL;  // writing through a read-only view is unsupported
    }
    ks_binary_set_val_array(array_code(o), items, index, value);
    return ks_const_none;
}

// Exposes the elements to other code as raw memory. It returns 1 to refuse write access through a
// read-only view and 0 on success. The length is in bytes, and the typecode is given without the
// writable flag.
static int array_get_buffer(ks_obj_t o_in, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    ks_obj_array_t *o = array_self(o_in);
    if ((flags & KS_BUFFER_WRITE) && o->base.type == &ks_type_memoryview &&
        !(o->typecode & KS_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return 1;
    }
    bufinfo->buf = array_bytes(o);
    bufinfo->len = o->len * array_item_size(o);
    bufinfo->typecode = array_code(o);
    return 0;
}

static ks_obj_t array_it_iternext(ks_obj_t self_in) {
    ks_obj_seq_iter_t *self = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_array_t *array = array_self(self->seq);
    // Length and element address are read afresh on each step, so elements appended during
    // iteration are visited too, even if the storage has moved.
    if (self->cur < array->len) {
        return ks_binary_get_val_array(array_code(array), array_bytes(array), self->cur++);
    }
    return KS_OBJ_STOP_ITERATION;
}

static ks_obj_t array_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf) {
    return ks_seq_iter_new(iter_buf, array_it_iternext, o_in);
}

static const ks_rom_map_elem_t array_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&array_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&array_extend_obj)},
};
static KS_DEFINE_CONST_DICT(array_locals_dict, array_locals_dict_table);

// append and extend are left out because they treat free as spare capacity, while a view uses it
// as its offset.
static const ks_rom_map_elem_t memoryview_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_cast), KS_ROM_PTR(&memoryview_cast_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&ks_bytes_hex_obj)},
};
static KS_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

// bytearray: append and extend, then the byte-string methods shared with bytes.
static const ks_rom_map_elem_t bytearray_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&array_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&array_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&ks_bytes_hex_obj)},
    {KS_ROM_QSTR(KS_QSTR_fromhex), KS_ROM_PTR(&ks_bytes_fromhex_obj)},
    {KS_ROM_QSTR(KS_QSTR_decode), KS_ROM_PTR(&ks_str_decode_obj)},
    KS_STR_BYTES_SHARED_METHODS,
};
static KS_DEFINE_CONST_DICT(bytearray_locals_dict, bytearray_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_array, KS_QSTR_array, KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, array_make_new,
    print, array_print,
    iter, (const void *)array_getiter,
    unary_op, array_unary_op,
    binary_op, array_binary_op,
    subscr, array_subscr,
    buffer, array_get_buffer,
    locals_dict, &array_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytearray, KS_QSTR_bytearray, KS_TYPE_FLAG_EQ_OTHER_TYPES | KS_TYPE_FLAG_STACK_SLICE,
    make_new, bytearray_make_new,
    print, array_print,
    iter, (const void *)array_getiter,
    unary_op, array_unary_op,
    binary_op, array_binary_op,
    subscr, array_subscr,
    buffer, array_get_buffer,
    locals_dict, &bytearray_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_memoryview, KS_QSTR_memoryview, KS_TYPE_FLAG_EQ_OTHER_TYPES | KS_TYPE_FLAG_STACK_SLICE,
    make_new, memoryview_make_new,
    iter, (const void *)array_getiter,
    unary_op, array_unary_op,
    binary_op, array_binary_op,
    subscr, array_subscr,
    buffer, array_get_buffer,
    locals_dict, &memoryview_locals_dict);

// Copies n bytes from items into storage of its own, so the caller's buffer is not needed
// afterwards.
ks_obj_t ks_obj_new_bytearray(size_t n, const void *items) {
    ks_obj_array_t *o = array_new(BYTEARRAY_TYPECODE, n);
    memcpy(o->items, items, n);
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_bytearray_of_zeros(size_t n) {
    return KS_OBJ_FROM_PTR(array_new(BYTEARRAY_TYPECODE, n));
}

// Wraps the caller's memory without copying, so it must stay valid for as long as the bytearray
// uses it, and writes on either side are visible to the other.
ks_obj_t ks_obj_new_bytearray_by_ref(size_t n, void *items) {
    ks_obj_array_t *o = ks_obj_malloc(ks_obj_array_t, &ks_type_bytearray);
    o->typecode = BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    o->items = items;
    return KS_OBJ_FROM_PTR(o);
}

// Wraps existing memory as a view with offset 0. nitems counts elements, not bytes. The typecode
// is stored as given, so the view is read-only unless the writable flag is included or added
// later, as memoryview_make_new and memoryview_cast do.
ks_obj_t ks_obj_new_memoryview(uint8_t typecode, size_t nitems, void *items) {
    ks_obj_array_t *self = ks_obj_malloc(ks_obj_array_t, &ks_type_memoryview);
    self->typecode = typecode;
    self->free = 0;
    self->len = nitems;
    self->items = items;
    return KS_OBJ_FROM_PTR(self);
}
