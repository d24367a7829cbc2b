// The int type record and what does not depend on the big-integer
// representation: construction from text and floats, printing and text
// conversion, the byte conversions' argument handling, bit_length, and the
// small-int floor division helpers used by the runtime's fast path.
#include <string.h>
#include <math.h>

#include "py/objint.h"
#include "py/runtime.h"
#include "py/parsenum.h"

// ---------------------------------------------------------------------------
// Small-int helpers (floor semantics).

// A positive power-of-two divisor needs no division: the arithmetic shift
// rounds toward -inf and the mask gives the non-negative remainder.
static inline bool is_pow2_divisor(ks_int_t d) {
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // The sign test comes first, so zero and negative divisors never reach the subtraction.
    return d > 0 && (d & (d - 1)) == 0;
}

// C division truncates toward zero, so when the signs differ the numerator is first pushed away
// from zero by |denom| - 1 and truncation then lands on the floor. For 7 / -2 the numerator
// becomes 8 and the result is -4; for -7 / 3 it becomes -9 and the result is -3. The caller must
// rule out a zero denom, and num - denom must fit ks_int_t.
ks_int_t ks_small_int_floor_divide(ks_int_t num, ks_int_t denom) {
    if (is_pow2_divisor(denom)) {
        return num >> __builtin_ctz((unsigned)denom);
    }
    if (num >= 0) {
        if (denom < 0) {
            num += -denom - 1;
        }
    } else {
        if (denom >= 0) {
            num += -denom + 1;
        }
    }
    return num / denom;
}

// The result takes the sign of the divisor, which keeps it consistent with
// ks_small_int_floor_divide. C gives -7 % 3 as -1, corrected to 2, and 7 % -3 as 1, corrected to
// -2; a zero remainder needs no correction. The divisor must not be zero.
ks_int_t ks_small_int_modulo(ks_int_t dividend, ks_int_t divisor) {
    if (is_pow2_divisor(divisor)) {
        return dividend & (divisor - 1);
    }
    dividend %= divisor;
    if ((dividend < 0 && divisor > 0) || (dividend > 0 && divisor < 0)) {
        dividend += divisor;
    }
    return dividend;
}

// Multiplies in the wider type and checks that narrowing loses nothing: 65536 * 65536 is 2**32,
// which narrows to 0 and so reports overflow. A false result means only that the product fits
// ks_int_t, not that it fits a small int.
bool ks_small_int_mul_overflow(ks_int_t x, ks_int_t y) {
    long long p = (long long)x * (long long)y;
    return p != (long long)(ks_int_t)p;
}

// ---------------------------------------------------------------------------
// Text.

static const uint8_t log_base2_floor[] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};

// Gives an upper bound, not the exact length. Rounding log2(base) down overestimates the digits,
// and the final 3 covers the digit lost by the division, a sign and the terminating NUL. With 32
// bits in base 10 and no prefix or comma, that is 32 / 3 + 3 = 13.
size_t ks_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    // Also keeps the table index in range and avoids the zero entry that base 1 would divide by.
    if (base < 2 || base > 16) {
        base = 2;  // the widest case; other bases only come from the mpz parser
    }
    size_t num_digits = num_bits / log_base2_floor[base - 1];
    size_t num_commas = comma ? (base == 10 ? (num_digits + 1) / 3 : (num_digits + 1) / 4) : 0;
    size_t prefix_len = prefix ? strlen(prefix) : 0;
    return num_digits + num_commas + prefix_len + 3;
}

// Writes into the caller's buffer when it is large enough; otherwise *buf and *buf_size are
// replaced by a new heap block. The old buffer is not freed here, so the caller must remember it
// and free the new one when *buf has changed.
char *ks_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ks_const_obj_t self_in,
    int base, const char *prefix, char base_char, char comma) {
    if (!ks_obj_is_int(self_in)) {
        self_in = ks_obj_new_int(ks_obj_get_int(self_in));
    }
    if (!ks_obj_is_small_int(self_in)) {
        const mpz_t *z = &((const ks_obj_int_t *)self_in)->mpz;
        size_t needed = ks_int_format_size(mpz_max_num_bits(z), base, prefix, comma);
        if (needed > *buf_size) {
            *buf = (char *)m_malloc(needed);
            *buf_size = needed;
        }
        *fmt_size = mpz_as_str_inpl(z, base, prefix, base_char, comma, *buf);
        return *buf;
    }
    ks_int_t v = KS_OBJ_SMALL_INT_VALUE(self_in);
    size_t needed = ks_int_format_size(sizeof(ks_int_t) * 8, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = (char *)m_malloc(needed);
        *buf_size = needed;
    }
    char *s = *buf;
    // Negating after the cast to unsigned also works for the most negative value, whose magnitude
    // has no signed representation.
    ks_uint_t u = v < 0 ? -(ks_uint_t)v : (ks_uint_t)v;
    unsigned group = base == 10 ? 3 : 4;
    size_t ndig = 0;
    // Digits come out lowest first, so the text is built backwards; testing at the end makes zero
    // produce one digit. A comma is written only when another digit follows: 1234567 is stored as
    // 765,432,1.
    do {
        if (comma && ndig > 0 && ndig % group == 0) {
            *s++ = comma;
        }
        unsigned d = u % base;
        *s++ = d < 10 ? (char)('0' + d) : (char)(base_char + d - 10);
        u /= base;
        ndig++;
    } while (u != 0);
    if (prefix) {
        // The prefix goes in back to front and the sign after it, so that the reversal below
        // yields text such as -0xff.
        for (size_t pl = strlen(prefix); pl > 0;) {
            *s++ = prefix[--pl];
        }
    }
    if (v < 0) {
        *s++ = '-';
    }
    // Reverses the text before the NUL is added, which therefore stays at the end and is not
    // counted in *fmt_size.
    for (char *a = *buf, *b = s - 1; a < b; a++, b--) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    *s = '\0';
    *fmt_size = s - *buf;
    return *buf;
}

void ks_obj_int_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = ks_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, NULL, '\0', '\0');
    print->print_strn(print->data, str, fmt_size);
    // A changed pointer is the sign that the formatter outgrew the stack buffer and left a heap
    // block to release.
    if (buf != stack_buf) {
        m_free(buf);
    }
}

// ---------------------------------------------------------------------------
// Construction.

ks_obj_t ks_obj_int_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    ks_obj_t arg = args[0];
    if (n_args == 1) {
        // Int records never change once made, so the argument itself can be returned instead of a
        // copy.
        if (ks_obj_is_int(arg)) {
            return arg;
        }
        if (ks_obj_is_float(arg)) {
            return ks_obj_new_int_from_float(ks_obj_float_get(arg));
        }
        if (ks_obj_is_str(arg) || ks_obj_is_type(arg, &ks_type_bytes)) {
            GET_STR_DATA_LEN(arg, data, len);
            return ks_parse_num_integer((const char *)data, len, 10, NULL);
        }
        // A null result means the object offers no integer conversion of its own, and the attempts
        // below go on.
        ks_obj_t r = ks_unary_op(KS_UNARY_OP_INT_MAYBE, arg);
        if (r != KS_OBJ_NULL) {
            return r;
        }
        ks_buffer_info_t info;
        // This form reports failure instead of raising, which leaves ks_obj_get_int as the last
        // resort.
        if (ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
            return ks_parse_num_integer((const char *)info.buf, info.len, 10, NULL);
        }
        return ks_obj_new_int(ks_obj_get_int(arg));
    }
    ks_int_t base = ks_obj_get_int(args[1]);
    // Base 0 is exempt from the range check and is handed to the parser as it is.
    if (base != 0) {
        ks_arg_validate_int_range(base, 2, 36, KS_QSTR_base);
    }
    if (ks_obj_is_str(arg) || ks_obj_is_type(arg, &ks_type_bytes)) {
        GET_STR_DATA_LEN(arg, data, len);
        return ks_parse_num_integer((const char *)data, len, base, NULL);
    }
    ks_buffer_info_t info;
    // An explicit base makes sense only for text, so a number passed along with a base ends here
    // with an exception: int has no buffer slot.
    ks_get_buffer_raise(arg, &info, KS_BUFFER_READ);
    return ks_parse_num_integer((const char *)info.buf, info.len, base, NULL);
}

// ---------------------------------------------------------------------------
// Methods.

static bool int_byteorder_is_big(ks_obj_t order) {
    if (order == KS_OBJ_NEW_QSTR(KS_QSTR_big)) {
        return true;
    }
    if (order == KS_OBJ_NEW_QSTR(KS_QSTR_little)) {
        return false;
    }
    // The comparisons above match only the interned words. A string built at run time can have the
    // same text in another object, so it is looked up as a qstr and compared again.
    if (ks_obj_is_str(order)) {
        qstr q = ks_obj_str_get_qstr(order);
        if (q == KS_QSTR_big) {
            return true;
        }
        if (q == KS_QSTR_little) {
            return false;
        }
    }
    // Does not return: every other value, string or not, is rejected here.
    ks_arg_error_invalid(KS_QSTR_byteorder);
}

static ks_obj_t int_from_bytes(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bytes, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_byteorder, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_big)}},
        {KS_QSTR_signed, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    // pos_args[0] is the class.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    if (args[ARG_signed].u_bool) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q=%q"), KS_QSTR_signed, KS_QSTR_True);
    }
    bool big = int_byteorder_is_big(args[ARG_byteorder].u_obj);
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[ARG_bytes].u_obj, &info, KS_BUFFER_READ);
    return ks_obj_int_from_bytes_impl(big, info.len, (const uint8_t *)info.buf);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 2, int_from_bytes);
// The classmethod wrapper is what puts the class in pos_args[0], and the minimum of 2 arguments
// above counts it.
static KS_DEFINE_CONST_CLASSMETHOD_OBJ(int_from_bytes_obj, KS_ROM_PTR(&int_from_bytes_fun_obj));

static ks_obj_t int_to_bytes(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_length, KS_ARG_INT, {.u_int = 1}},
        {KS_QSTR_byteorder, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_big)}},
        {KS_QSTR_signed, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t self = pos_args[0];
    ks_int_t len = args[ARG_length].u_int;
    if (len < 0) {
        nlr_jump(ks_obj_new_exception(&ks_type_ValueError));
    }
    bool big = int_byteorder_is_big(args[ARG_byteorder].u_obj);
    bool is_signed = args[ARG_signed].u_bool;
    // Range check through the integer operations: unsigned 0 <= v < 2**(8*len),
    // signed -2**(8*len-1) <= v < 2**(8*len-1); zero always fits.
    int sign = ks_obj_int_sign(self);
    // Zero skips the check because it fits even in length 0, where the signed case would compute
    // -1 bits and refuse it.
    if (sign != 0) {
        // For one signed byte this is 7, so the limit is 128: 127 and -128 pass, 128 and -129 do
        // not.
        ks_int_t bits = len * 8 - (is_signed ? 1 : 0);
        bool fits;
        if (!is_signed && sign < 0) {
            fits = false;
        } else if (bits < 0) {
            fits = false;
        } else {
            // The limit can be far wider than a machine word, hence the int operators instead of C
            // arithmetic.
            ks_obj_t limit = ks_binary_op(KS_BINARY_OP_LSHIFT, KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NEW_SMALL_INT(bits));
            if (sign > 0) {
                fits = ks_binary_op(KS_BINARY_OP_LESS, self, limit) == ks_const_true;
            } else {
                ks_obj_t neg_limit = ks_unary_op(KS_UNARY_OP_NEGATIVE, limit);
                fits = ks_binary_op(KS_BINARY_OP_MORE_EQUAL, self, neg_limit) == ks_const_true;
            }
        }
        if (!fits) {
            ks_raise_OverflowError_varg(KS_ERROR_TEXT("value must fit in %d byte(s)"), (int)len);
        }
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    memset(vstr.buf, 0, len);
    ks_obj_int_to_bytes_impl(self, big, len, (uint8_t *)vstr.buf);
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

static ks_obj_t int_bit_length(ks_obj_t self_in) {
    // Shift right until zero; |x| has as many bits as the shifts needed.
    ks_obj_t x = ks_unary_op(KS_UNARY_OP_ABS, self_in);
    // The form of x does not follow from its size: abs of a negative value stays a record even
    // when it would fit a small int. For -5 the record branch below runs and counts 3 bits, so
    // both branches must handle small values.
    if (ks_obj_is_small_int(x)) {
        ks_uint_t u = KS_OBJ_SMALL_INT_VALUE(x);
        int n = 0;
        while (u) {
            n++;
            u >>= 1;
        }
        return KS_OBJ_NEW_SMALL_INT(n);
    }
    const mpz_t *z = &((ks_obj_int_t *)x)->mpz;
    size_t n = 0;
    // Zero has no digits, and without this test len - 1 would wrap around.
    if (z->len) {
        // Each digit below the top one counts in full, and only the top one is measured. 65536 has
        // the digits 0 and 1, giving 16 + 1 = 17. This relies on the top digit being non-zero.
        n = (z->len - 1) * MPZ_DIG_SIZE;
        for (mpz_dig_t d = z->dig[z->len - 1]; d; d >>= 1) {
            n++;
        }
    }
    return ks_obj_new_int_from_uint(n);
}
static KS_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

static const ks_rom_map_elem_t int_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_from_bytes), KS_ROM_PTR(&int_from_bytes_obj)},
    {KS_ROM_QSTR(KS_QSTR_to_bytes), KS_ROM_PTR(&int_to_bytes_obj)},
    {KS_ROM_QSTR(KS_QSTR_bit_length), KS_ROM_PTR(&int_bit_length_obj)},
};
static KS_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_int, KS_QSTR_int, KS_TYPE_FLAG_EQ_OTHER_TYPES | KS_TYPE_FLAG_PRINT_JSON,
    make_new, ks_obj_int_make_new,
    print, ks_obj_int_print,
    unary_op, ks_obj_int_unary_op,
    binary_op, ks_obj_int_binary_op,
    locals_dict, &int_locals_dict);

// The lowest digit comes first: 0x7FFF << 16 | 0xFFFF is 2147483647.
static const mpz_dig_t maxsize_dig[2] = {0xFFFF, 0x7FFF};
// The cast only matches the field's type; the digits are constant and must not be written through
// this record.
const ks_obj_int_t ks_sys_maxsize_obj = {{&ks_type_int}, {0, 1, 2, 2, (mpz_dig_t *)maxsize_dig}};
