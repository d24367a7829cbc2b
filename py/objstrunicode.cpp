// The str type record and what counts code points: indexing and slicing walk
// the UTF-8 data, len counts the bytes that are not continuation bytes, and
// iteration yields one-character strings (interned when possible).
#include <string.h>

#include "py/objstr.h"
#include "py/runtime.h"
#include "py/sequence.h"

// For a type other than str the index is a plain byte offset; for str it counts code points, so
// the data has to be walked. With the bytes 61 C3 A9, index 1 gives offset 1, and so does -1.
// Index 2 reaches the end: a slice gets the end pointer, a plain index raises.
const uint8_t *ks_str_index_to_ptr(const ks_obj_type_t *type, const uint8_t *self_data, size_t self_len,
    ks_obj_t index, bool is_slice) {
    if (type != &ks_type_str) {
        return self_data + ks_get_index(type, self_len, index, is_slice);
    }
    ks_int_t i;
    // i is filled in here only when the index is not a small int; small ints skip the conversion
    // and are decoded below.
    if (!ks_obj_is_small_int(index) && !ks_obj_get_int_maybe(index, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("string indices must be integers, not %s"), ks_obj_get_type_str(index));
    }
    i = ks_obj_is_small_int(index) ? KS_OBJ_SMALL_INT_VALUE(index) : i;
    const uint8_t *top = self_data + self_len;
    const uint8_t *s;
    if (i < 0) {
        // Count code points back from the end.
        for (s = top; s > self_data && i < 0;) {
            s--;
            // Only a lead byte moves i towards zero, so the walk stops at the start of a character
            // and not inside it.
            if (!UTF8_IS_CONT(*s)) {
                i++;
            }
        }
        // The data ran out before the count did. A slice clamps to the start, so "ab"[-5:] begins
        // at the first byte.
        if (i < 0) {
            if (is_slice) {
                return self_data;
            }
            ks_raise_IndexError(KS_ERROR_TEXT("string index out of range"));
        }
        return s;
    }
    for (s = self_data; s < top && i > 0; i--) {
        s = *s < 0x80 ? s + 1 : utf8_next_char(s);
        // A step can land beyond the data when the last sequence is cut short; pulling s back
        // keeps the result within the string.
        if (s > top) {
            s = top;
        }
    }
    if (!is_slice && s >= top) {
        ks_raise_IndexError(KS_ERROR_TEXT("string index out of range"));
    }
    return s;
}

// Encodes one code point as UTF-8, six payload bits per continuation byte. For example 0xE9
// becomes C3 A9, as 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
ks_obj_t ks_str_chr(ks_int_t c) {
    if (c < 0 || c > 0x10FFFF) {
        ks_raise_ValueError(KS_ERROR_TEXT("chr() arg not in range(0x110000)"));
    }
    // Four bytes fit the longest form. No terminator is written, so the length must travel with
    // the buffer.
    char buf[4];
    size_t n;
    if (c < 0x80) {
        buf[0] = (char)c;
        n = 1;
    } else if (c < 0x800) {
        buf[0] = (char)(0xC0 | (c >> 6));
        buf[1] = (char)(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        buf[0] = (char)(0xE0 | (c >> 12));
        buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        buf[2] = (char)(0x80 | (c & 0x3F));
        n = 3;
    } else {
        buf[0] = (char)(0xF0 | (c >> 18));
        buf[1] = (char)(0x80 | ((c >> 12) & 0x3F));
        buf[2] = (char)(0x80 | ((c >> 6) & 0x3F));
        buf[3] = (char)(0x80 | (c & 0x3F));
        n = 4;
    }
    return ks_obj_new_str_via_qstr(buf, n);
}

static ks_obj_t uni_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    GET_STR_DATA_LEN(self_in, data, len);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(len != 0);
        // Counts code points by scanning the data, so len() takes time proportional to the byte
        // length, while the truth test needs only the stored length.
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(utf8_charlen(data, len));
        case KS_UNARY_OP_HASH: {
            GET_STR_HASH(self_in, h);
            // A zero hash is taken to mean that none is available yet, so it is computed from the
            // bytes.
            if (h == 0) {
                h = qstr_compute_hash(data, len);
            }
            return KS_OBJ_NEW_SMALL_INT(h);
        }
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t uni_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    // The sentinel marks a load; a store or delete gets KS_OBJ_NULL, meaning unsupported.
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;
    }
    GET_STR_DATA_LEN(self_in, data, len);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_obj_slice_t *sl = (ks_obj_slice_t *)KS_OBJ_TO_PTR(index);
        if (sl->step != ks_const_none && !(ks_obj_is_small_int(sl->step) && KS_OBJ_SMALL_INT_VALUE(sl->step) == 1)) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        const uint8_t *a = data, *b = data + len;
        if (sl->start != ks_const_none) {
            a = ks_str_index_to_ptr(&ks_type_str, data, len, sl->start, true);
        }
        if (sl->stop != ks_const_none) {
            b = ks_str_index_to_ptr(&ks_type_str, data, len, sl->stop, true);
        }
        // With start behind stop, as in "abc"[2:1], b - a would be negative; moving b up to a
        // yields an empty string.
        if (b < a) {
            b = a;
        }
        return ks_obj_new_str_valid((const char *)a, b - a);  // cut at code points
    }
    // This call raises for an index at or past the end, an empty string included, so p points at a
    // real byte below.
    const uint8_t *p = ks_str_index_to_ptr(&ks_type_str, data, len, index, false);
    const uint8_t *q = utf8_next_char(p);
    if (q > data + len) {
        q = data + len;
    }
    return ks_obj_new_str_via_qstr((const char *)p, q - p);
}

// The iterator keeps a byte position in the seq-iterator record.
static ks_obj_t str_it_iternext(ks_obj_t self_in) {
    ks_obj_seq_iter_t *it = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(self_in);
    GET_STR_DATA_LEN(it->seq, data, len);
    if (it->cur >= len) {
        return KS_OBJ_STOP_ITERATION;
    }
    const uint8_t *p = data + it->cur;
    const uint8_t *q = utf8_next_char(p);
    if (q > data + len) {
        q = data + len;
    }
    // The position advances by the character's byte length: for 61 C3 A9 it goes 0, 1, 3, and at 3
    // the iteration stops.
    it->cur = q - data;
    return ks_obj_new_str_via_qstr((const char *)p, q - p);
}

static ks_obj_t str_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    return ks_seq_iter_new(iter_buf, str_it_iternext, self_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_str, KS_QSTR_str, KS_TYPE_FLAG_PRINT_JSON,
    make_new, ks_obj_str_make_new,
    print, ks_str_uni_print,
    unary_op, uni_unary_op,
    binary_op, ks_obj_str_binary_op,
    subscr, uni_subscr,
    iter, (const void *)str_getiter,
    buffer, ks_str_get_buffer,
    locals_dict, &ks_str_locals_dict);
