// struct formats: an optional layout character ('<' little-endian, '>' or '!'
// big-endian, '@' native with alignment, '=' accepted but every code then
// fails), then items of an optional count and a code. For 's' the count is the
// field length; for other codes it repeats the code.
#include "py/runtime.h"
#include "py/binary.h"
#include "py/parsenum.h"
#include "shared-module/struct/__init__.h"

// Measures, reads and writes binary records described by a format string. The entry points first
// take off the layout character here; a missing one means '@' and leaves the pointer on the first
// item. calc_size_items then runs over the whole format to find the byte size and the number of
// values. It works on a copy of the pointer, so packing and unpacking can walk the same items
// again with next_item. The bounds check sits between the two passes, so both must agree on the
// size of the items.
static char get_fmt_type(const char **fmt) {
    char t = **fmt;
    switch (t) {
        case '!':
            t = '>';
            break;
        case '@':
        case '=':
        case '<':
        case '>':
            break;
        default:
            return '@';
    }
    (*fmt)++;
    return t;
}

// *p must point at a digit, since scanning starts with the second character. For 12h this returns
// 12 and leaves *p on the h.
static ks_uint_t get_fmt_num(const char **p) {
    const char *num = *p;
    size_t len = 1;
    while (unichar_isdigit(*++num)) {
        len++;
    }
    ks_uint_t val = (ks_uint_t)ks_obj_get_int(ks_parse_num_integer(*p, len, 10, nullptr));
    *p = num;
    return val;
}

// Reads the next item: its count and code. Returns false at the end.
static bool next_item(const char **fmt, ks_uint_t *count, char *code) {
    if (**fmt == '\0') {
        return false;
    }
    *count = 1;
    if (unichar_isdigit(**fmt)) {
        *count = get_fmt_num(fmt);
    }
    *code = **fmt;
    (*fmt)++;
    return true;
}

// Returns the number of values and stores the byte size. Pad bytes add size but no value, and an
// 's' field is one value whatever its length. With a 4-byte aligned i, the format bi takes 1 byte,
// rounds up to 4 and ends at 8, for 2 values; ib ends at 5, as nothing is added at the end.
static size_t calc_size_items(const char *fmt, size_t *total_sz, char fmt_type) {
    size_t total_cnt = 0;
    size_t size = 0;
    ks_uint_t cnt;
    char code;
    while (next_item(&fmt, &cnt, &code)) {
        if (code == 's') {
            total_cnt += 1;
            size += cnt;
        } else {
            if (code != 'x') {
                total_cnt += cnt;
            }
            size_t align;
            size_t sz = ks_binary_get_size(fmt_type, code, &align);
            while (cnt--) {
                // The mask rounds up correctly only when align is a power of two.
                size = (size + align - 1) & ~(align - 1);
                size += sz;
            }
        }
    }
    *total_sz = size;
    return total_cnt;
}

size_t common_hal_struct_calcsize(ks_obj_t fmt_in) {
    const char *fmt = ks_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    size_t size;
    calc_size_items(fmt, &size, fmt_type);
    return size;
}

ks_obj_t common_hal_struct_unpack_from(ks_obj_t fmt_in, uint8_t *p, uint8_t *end_p, bool exact_size) {
    const char *fmt = ks_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    size_t size;
    size_t num_items = calc_size_items(fmt, &size, fmt_type);
    if (exact_size && (size_t)(end_p - p) != size) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer size must match format"));
    }
    if (p + size > end_p) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer too small"));
    }
    ks_obj_tuple_t *res = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(num_items, nullptr));
    // Alignment is measured from the start of the record, in line with the offsets that
    // calc_size_items computes.
    uint8_t *p_base = p;
    size_t i = 0;
    ks_uint_t cnt;
    char code;
    while (next_item(&fmt, &cnt, &code)) {
        if (code == 's') {
            // Takes the full field length, so padding zeros stay in the result.
            res->items[i++] = ks_obj_new_bytes(p, cnt);
            p += cnt;
        } else if (code == 'x') {
            size_t align;
            ks_binary_get_size(fmt_type, code, &align);
            p += cnt;
        } else {
            while (cnt--) {
                res->items[i++] = ks_binary_get_val(fmt_type, code, p_base, &p);
            }
        }
    }
    return KS_OBJ_FROM_PTR(res);
}

void common_hal_struct_pack_into(ks_obj_t fmt_in, uint8_t *p, uint8_t *end_p, size_t n_args, const ks_obj_t *args) {
    const char *fmt = ks_obj_str_get_str(fmt_in);
    char fmt_type = get_fmt_type(&fmt);
    size_t size;
    size_t num_items = calc_size_items(fmt, &size, fmt_type);
    if (p + size > end_p) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
    }
    uint8_t *p_base = p;
    size_t i = 0;
    ks_uint_t cnt;
    char code;
    while (next_item(&fmt, &cnt, &code)) {
        // Handled before the check for remaining values, so pad bytes right after the last value
        // are still zeroed.
        if (code == 'x') {
            size_t align;
            ks_binary_get_size(fmt_type, code, &align);
            memset(p, 0, cnt);
            p += cnt;
            continue;
        }
        if (i >= n_args) {
            break;  // values ran out: the remaining fields are not written
        }
        if (code == 's') {
            ks_buffer_info_t bufinfo;
            ks_get_buffer_raise(args[i++], &bufinfo, KS_BUFFER_READ);
            // 3s with abcd stores abc, and 5s with ab stores ab followed by three zeros.
            ks_uint_t to_copy = cnt < bufinfo.len ? cnt : bufinfo.len;
            memcpy(p, bufinfo.buf, to_copy);
            memset(p + to_copy, 0, cnt - to_copy);
            p += cnt;
        } else {
            while (cnt-- && i < n_args) {
                ks_binary_set_val(fmt_type, code, args[i++], p_base, &p);
            }
        }
    }
    // Checked last, so with a wrong number of values the fields that had one are already written
    // when the error is raised.
    if (n_args != num_items) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), KS_QSTR_values, (int)num_items);
    }
}
