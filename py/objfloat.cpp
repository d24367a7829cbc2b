// The float type: single-precision values packed into the object word.
// Arithmetic is single precision; floor division and modulo follow Python's
// rounding toward -inf; hashes agree with the hashes of equal integers.
#include <math.h>

#include "py/objfloat.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/parsenum.h"

// Implements hashing, rounding, division, construction, printing and operators for
// single-precision floats. The type's binary slot unpacks the left operand and calls
// ks_obj_float_binary_op, which converts the right operand to a float or hands the work to the
// complex code. Floor division and divmod share ks_float_divmod, while modulo makes the same sign
// adjustment without computing a quotient. An unsupported operator or operand type yields
// KS_OBJ_NULL instead of raising here.
ks_int_t ks_float_hash(ks_float_t f) {
    if (f != f) {
        return 0;  // NaN equals nothing, so any fixed value will do
    }
    if (isinf(f)) {
        return f > 0 ? 314159 : -314159;
    }
    // Dropping the fraction lets 2.0 hash like the integer 2; 2.75 also hashes to 2, a collision
    // that equality resolves.
    ks_float_t t = truncf(f);
    if (t > -2147483648.0f && t < 2147483648.0f) {
        return (ks_int_t)t;
    }
    // |t| >= 2**31: like an int record, the low 32 bits of the magnitude,
    // negated for negative values. t = mant * 2**shift with shift >= 8.
    int bexp;
    // frexpf returns m in [0.5, 1), so scaling by 2**24 captures the whole 24-bit mantissa
    // exactly.
    ks_float_t m = frexpf(fabsf(t), &bexp);
    uint32_t mant = (uint32_t)ldexpf(m, 24);
    int shift = bexp - 24;
    // Shifting a 32-bit value by 32 or more is undefined, and the low bits are then all zero
    // anyway. For 2**32 + 512, mant is 8388609 and shift is 9, so low becomes 512.
    uint32_t low = shift >= 32 ? 0 : mant << shift;
    return t < 0 ? -(ks_int_t)low : (ks_int_t)low;
}

ks_obj_t ks_float_round(ks_float_t x, ks_obj_t n_in) {
    if (n_in == KS_OBJ_NULL || n_in == ks_const_none) {
        return ks_obj_new_int_from_float(nearbyintf(x));
    }
    ks_int_t n = ks_obj_get_int(n_in);
    if (!isfinite(x) || x == 0) {
        return ks_obj_new_float(x);
    }
    if (n < -45) {
        // Every float is below half of 10**45: rounds to a signed zero.
        return ks_obj_new_float(copysignf(0.0f, x));
    }
    if (n > 60) {
        return ks_obj_new_float(x);  // finer than any float's last digit
    }
    // The scale is a power of ten with a non-negative exponent for either sign of n, and the
    // limits above keep the product well inside double range. For round(1234.0, -2), y is 12.34,
    // which rounds to 12 and scales back to 1200.
    double scale = pow(10.0, (double)(n < 0 ? -n : n));
    double y = n < 0 ? (double)x / scale : (double)x * scale;
    if (fabs(y) >= 4503599627370496.0) {
        return ks_obj_new_float(x);  // already integral at that scale
    }
    double r = nearbyint(y);
    r = n < 0 ? r * scale : r / scale;
    return ks_obj_new_float((ks_float_t)r);
}

void ks_float_divmod(ks_float_t *x, ks_float_t *y) {
    ks_float_t a = *x, b = *y;
    // fmodf gives a remainder with the sign of a, so a remainder whose sign differs from b is
    // moved by one b and the quotient lowered by one. For -7 and 2, mod is -1 and div is -3, which
    // become 1 and -4.
    ks_float_t mod = fmodf(a, b);
    ks_float_t div = (a - mod) / b;
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) {
            mod += b;
            div -= 1.0f;
        }
    } else {
        // A zero remainder takes the divisor's sign, so 6.0 % -3.0 is -0.0.
        mod = copysignf(0.0f, b);
    }
    ks_float_t floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        // The division may round to just under a whole number; a gap above one half means floorf
        // went one too low.
        if (div - floordiv > 0.5f) {
            floordiv += 1.0f;
        }
    } else {
        // A zero quotient keeps the sign of the true quotient, so -0.0 // 2.0 stays -0.0.
        floordiv = copysignf(0.0f, a / b);
    }
    *x = floordiv;
    *y = mod;
}

void ks_obj_float_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_print_float(print, ks_obj_float_get(o_in), 'g', PF_FLAG_FORCE_POINT, '\0', 0, 99);
}

static ks_obj_t float_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ks_obj_new_float(0);
    }
    ks_obj_t arg = args[0];
    if (ks_obj_is_float(arg)) {
        return arg;
    }
    if (ks_obj_is_str(arg) || ks_obj_is_type(arg, &ks_type_bytes)) {
        GET_STR_DATA_LEN(arg, data, len);
        return ks_parse_num_decimal((const char *)data, len, false, false, NULL);
    }
    ks_buffer_info_t info;
    // Ints and bools go straight to the numeric conversion below; other objects with a readable
    // buffer are parsed as text, as bytes are.
    if (!ks_obj_is_int(arg) && !ks_obj_is_bool(arg) && ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
        return ks_parse_num_decimal((const char *)info.buf, info.len, false, false, NULL);
    }
    return ks_obj_new_float(ks_obj_get_float(arg));
}

static ks_obj_t float_unary_op(ks_unary_op_t op, ks_obj_t o_in) {
    ks_float_t f = ks_obj_float_get(o_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(f != 0);
        case KS_UNARY_OP_HASH:
            return KS_OBJ_NEW_SMALL_INT(ks_float_hash(f));
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_FLOAT_MAYBE:
            return o_in;
        case KS_UNARY_OP_NEGATIVE:
            return ks_obj_new_float(-f);
        case KS_UNARY_OP_ABS:
            // The sign bit is tested because -0.0 < 0 is false, yet abs(-0.0) must give 0.0.
            if (signbit(f)) {
                return ks_obj_new_float(-f);
            }
            return o_in;
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t float_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    return ks_obj_float_binary_op(op, ks_obj_float_get(lhs_in), rhs_in);
}

ks_obj_t ks_obj_float_binary_op(ks_binary_op_t op, ks_float_t lhs_val, ks_obj_t rhs_in) {
    ks_float_t rhs_val;
    if (ks_obj_is_float(rhs_in)) {
        rhs_val = ks_obj_float_get(rhs_in);
    } else if (ks_obj_is_int(rhs_in)) {
        rhs_val = ks_obj_int_as_float_impl(rhs_in);
    } else if (ks_obj_is_bool(rhs_in)) {
        rhs_val = rhs_in == ks_const_true ? 1.0f : 0.0f;
    } else if (ks_obj_is_type(rhs_in, &ks_type_complex)) {
        return ks_obj_complex_binary_op(op, lhs_val, 0, rhs_in);
    } else {
        return KS_OBJ_NULL;
    }
    // One constant offset maps each in-place operator to its plain form, so both enum ranges must
    // list the operators in the same order.
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case KS_BINARY_OP_ADD:
            lhs_val += rhs_val;
            break;
        case KS_BINARY_OP_SUBTRACT:
            lhs_val -= rhs_val;
            break;
        case KS_BINARY_OP_MULTIPLY:
            lhs_val *= rhs_val;
            break;
        case KS_BINARY_OP_TRUE_DIVIDE:
            if (rhs_val == 0) {
                ks_raise_ZeroDivisionError();
            }
            lhs_val /= rhs_val;
            break;
        case KS_BINARY_OP_FLOOR_DIVIDE:
            if (rhs_val == 0) {
                ks_raise_ZeroDivisionError();
            }
            ks_float_divmod(&lhs_val, &rhs_val);
            break;
        case KS_BINARY_OP_MODULO: {
            if (rhs_val == 0) {
                ks_raise_ZeroDivisionError();
            }
            // For 5.0 % -3.0, fmodf gives 2; the signs differ, so adding -3 gives -1.
            ks_float_t mod = fmodf(lhs_val, rhs_val);
            if (mod == 0) {
                mod = copysignf(0.0f, rhs_val);
            } else if ((mod < 0) != (rhs_val < 0)) {
                mod += rhs_val;
            }
            lhs_val = mod;
            break;
        }
        case KS_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                ks_raise_ZeroDivisionError();
            }
            ks_float_divmod(&lhs_val, &rhs_val);
            ks_obj_t items[2] = {ks_obj_new_float(lhs_val), ks_obj_new_float(rhs_val)};
            return ks_obj_new_tuple(2, items);
        }
        case KS_BINARY_OP_POWER:
            // An exponent of minus infinity is let through, since powf defines zero to that power
            // as infinity.
            if (lhs_val == 0 && rhs_val < 0 && !isinf(rhs_val)) {
                ks_raise_ZeroDivisionError();
            }
            // A negative base with a fractional exponent has no real result: (-8.0) ** 0.5 turns
            // complex, while (-8.0) ** 3.0 stays real.
            if (lhs_val < 0 && rhs_val != floorf(rhs_val) && !isinf(rhs_val)) {
                return ks_obj_complex_binary_op(KS_BINARY_OP_POWER, lhs_val, 0, ks_obj_new_complex(rhs_val, 0));
            }
            lhs_val = powf(lhs_val, rhs_val);
            break;
        case KS_BINARY_OP_LESS:
            return ks_obj_new_bool(lhs_val < rhs_val);
        case KS_BINARY_OP_MORE:
            return ks_obj_new_bool(lhs_val > rhs_val);
        case KS_BINARY_OP_EQUAL:
            return ks_obj_new_bool(lhs_val == rhs_val);
        case KS_BINARY_OP_LESS_EQUAL:
            return ks_obj_new_bool(lhs_val <= rhs_val);
        case KS_BINARY_OP_MORE_EQUAL:
            return ks_obj_new_bool(lhs_val >= rhs_val);
        default:
            return KS_OBJ_NULL;
    }
    return ks_obj_new_float(lhs_val);
}

// NaN == NaN is false, hence the non-reflexive flag; floats can also equal ints, bools and complex
// values, hence the other-types flag.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_float, KS_QSTR_float,
    KS_TYPE_FLAG_EQ_NOT_REFLEXIVE | KS_TYPE_FLAG_EQ_OTHER_TYPES | KS_TYPE_FLAG_PRINT_JSON,
    make_new, float_make_new,
    print, ks_obj_float_print,
    unary_op, float_unary_op,
    binary_op, float_binary_op);
