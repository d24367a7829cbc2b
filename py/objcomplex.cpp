// The complex type: a record of two single-precision floats. Powers use the
// polar form; division by a purely real or imaginary divisor divides directly.
#include <math.h>

#include "py/objfloat.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/parsenum.h"
#include "py/formatfloat.h"

// Complex values are never changed after construction: each operation reads the parts, computes in
// local floats and allocates a new record, or hands back the same object where the value stays the
// same. Binary operators go through one routine that takes the left operand as two floats and
// widens a real right operand to imaginary part 0.
ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag) {
    ks_obj_complex_t *o = ks_obj_malloc(ks_obj_complex_t, &ks_type_complex);
    o->real = real;
    o->imag = imag;
    return KS_OBJ_FROM_PTR(o);
}

void ks_obj_complex_get(ks_obj_t self_in, ks_float_t *real, ks_float_t *imag) {
    const ks_obj_complex_t *o = (const ks_obj_complex_t *)KS_OBJ_TO_PTR(self_in);
    *real = o->real;
    *imag = o->imag;
}

// A real part of positive zero is left out, so 2j prints as 2j. Negative zero is kept, since
// dropping it would lose its sign, and takes the parenthesised form, as 1+2j does in (1+2j).
static void complex_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    const ks_obj_complex_t *o = (const ks_obj_complex_t *)KS_OBJ_TO_PTR(o_in);
    char buf[32];
    if (o->real == 0 && !signbit(o->real)) {
        int n = ks_format_float(o->imag, buf, sizeof(buf), 'g', 99, 0);
        print->print_strn(print->data, buf, n);
        print->print_strn(print->data, "j", 1);
        return;
    }
    print->print_strn(print->data, "(", 1);
    int n = ks_format_float(o->real, buf, sizeof(buf), 'g', 99, 0);
    print->print_strn(print->data, buf, n);
    // The '+' makes a non-negative imaginary part print its sign, which is what separates it from
    // the real part.
    n = ks_format_float(o->imag, buf, sizeof(buf), 'g', 99, '+');
    print->print_strn(print->data, buf, n);
    print->print_strn(print->data, "j)", 2);
}

static void complex_parts_of(ks_obj_t o, ks_float_t *re, ks_float_t *im) {
    if (ks_obj_is_type(o, &ks_type_complex)) {
        ks_obj_complex_get(o, re, im);
    } else {
        *re = ks_obj_get_float(o);
        *im = 0;
    }
}

static ks_obj_t complex_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return ks_obj_new_complex(0, 0);
    }
    if (n_args == 1) {
        ks_obj_t arg = args[0];
        if (ks_obj_is_str(arg)) {
            GET_STR_DATA_LEN(arg, data, len);
            return ks_parse_num_decimal((const char *)data, len, true, true, NULL);
        }
        // Sharing the argument is enough, as no code here alters a finished complex.
        if (ks_obj_is_type(arg, &ks_type_complex)) {
            return arg;
        }
        ks_float_t re, im;
        ks_obj_get_complex(arg, &re, &im);
        return ks_obj_new_complex(re, im);
    }
    // complex(a, b) = a + b*j with either part itself complex.
    ks_float_t are, aim, bre, bim;
    // With a = 1+2j and b = 3+4j, b*j is -4+3j, so the result is (1-4) + (2+3)j = -3+5j.
    complex_parts_of(args[0], &are, &aim);
    complex_parts_of(args[1], &bre, &bim);
    return ks_obj_new_complex(are - bim, aim + bre);
}

// A null result means the operator is not supported.
static ks_obj_t complex_unary_op(ks_unary_op_t op, ks_obj_t o_in) {
    const ks_obj_complex_t *o = (const ks_obj_complex_t *)KS_OBJ_TO_PTR(o_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(o->real != 0 || o->imag != 0);
        case KS_UNARY_OP_HASH:
            return KS_OBJ_NEW_SMALL_INT(ks_float_hash(o->real) ^ (ks_float_hash(o->imag) * 1000003));
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_COMPLEX_MAYBE:
            return o_in;
        case KS_UNARY_OP_NEGATIVE:
            return ks_obj_new_complex(-o->real, -o->imag);
        case KS_UNARY_OP_ABS:
            // The magnitude is a plain float: abs(3+4j) is 5.0.
            return ks_obj_new_float(hypotf(o->real, o->imag));
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t complex_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    const ks_obj_complex_t *l = (const ks_obj_complex_t *)KS_OBJ_TO_PTR(lhs_in);
    return ks_obj_complex_binary_op(op, l->real, l->imag, rhs_in);
}

// Taking the left side as bare floats lets a caller with a real left operand pass 0 for lhs_imag
// without building a complex first. A right operand that is not complex, float, int or bool gives
// null, meaning unsupported.
ks_obj_t ks_obj_complex_binary_op(ks_binary_op_t op, ks_float_t lhs_real, ks_float_t lhs_imag, ks_obj_t rhs_in) {
    ks_float_t rr, ri;
    if (ks_obj_is_type(rhs_in, &ks_type_complex)) {
        ks_obj_complex_get(rhs_in, &rr, &ri);
    } else if (ks_obj_is_float(rhs_in) || ks_obj_is_int(rhs_in) || ks_obj_is_bool(rhs_in)) {
        rr = ks_obj_get_float(rhs_in);
        ri = 0;
    } else {
        return KS_OBJ_NULL;
    }
    // In-place operators are shifted onto their plain counterparts, which works only while both
    // groups of the enum keep the same order. The result is still a new object.
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case KS_BINARY_OP_ADD:
            lhs_real += rr;
            lhs_imag += ri;
            break;
        case KS_BINARY_OP_SUBTRACT:
            lhs_real -= rr;
            lhs_imag -= ri;
            break;
        case KS_BINARY_OP_MULTIPLY: {
            // Held in a temporary because the next line still needs the old lhs_real.
            // (1+2j)*(3+4j) gives 3-8 = -5 and 4+6 = 10.
            ks_float_t re = lhs_real * rr - lhs_imag * ri;
            lhs_imag = lhs_real * ri + lhs_imag * rr;
            lhs_real = re;
            break;
        }
        case KS_BINARY_OP_FLOOR_DIVIDE:
            // No break is needed: the raise does not return.
            ks_raise_TypeError(KS_ERROR_TEXT("can't truncate-divide a complex number"));
        case KS_BINARY_OP_TRUE_DIVIDE:
            // A real divisor just scales both parts; zero is rejected first.
            if (ri == 0) {
                if (rr == 0) {
                    ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("complex divide by zero"));
                }
                lhs_real /= rr;
                lhs_imag /= rr;
            } else if (rr == 0) {
                // Dividing by ri*j swaps the parts and negates the new imaginary one: (4+6j)/2j is
                // 3-2j.
                ks_float_t re = lhs_imag / ri;
                lhs_imag = -lhs_real / ri;
                lhs_real = re;
            } else {
                // Multiplies through by the conjugate of the divisor: for (1+2j)/(3+4j), den is 25
                // and the result 11/25 + (2/25)j, or 0.44+0.08j.
                ks_float_t den = rr * rr + ri * ri;
                ks_float_t re = (lhs_real * rr + lhs_imag * ri) / den;
                lhs_imag = (lhs_imag * rr - lhs_real * ri) / den;
                lhs_real = re;
            }
            break;
        case KS_BINARY_OP_POWER:
            // Zero has no logarithm, so it cannot take the polar path. 0**0 is 1, a positive real
            // exponent gives 0, and a negative or non-real one raises.
            if (lhs_real == 0 && lhs_imag == 0) {
                if (ri == 0 && rr >= 0) {
                    lhs_real = rr == 0 ? 1 : 0;
                    lhs_imag = 0;
                } else {
                    ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("0.0 to a complex power"));
                }
            } else {
                // z**w = exp(w * log z) in polar form.
                ks_float_t ln_abs = logf(hypotf(lhs_real, lhs_imag));
                ks_float_t theta = atan2f(lhs_imag, lhs_real);
                // The exponent of e is the real part of w * log z, and the angle its imaginary
                // part. For 1j**2, ln_abs is 0 and theta pi/2, so mag is 1 and ang pi: the result
                // is -1, with a tiny imaginary part left by rounding.
                ks_float_t mag = expf(rr * ln_abs - theta * ri);
                ks_float_t ang = rr * theta + ri * ln_abs;
                lhs_real = mag * cosf(ang);
                lhs_imag = mag * sinf(ang);
            }
            break;
        // A real right operand has ri = 0, so 2+0j equals 2. Ordering comparisons fall to the
        // default and are unsupported.
        case KS_BINARY_OP_EQUAL:
            return ks_obj_new_bool(lhs_real == rr && lhs_imag == ri);
        default:
            return KS_OBJ_NULL;
    }
    return ks_obj_new_complex(lhs_real, lhs_imag);
}

// An unknown name leaves dest as it was, which marks it as not found. Both parts come back as new
// float objects.
static void complex_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // read-only
    }
    const ks_obj_complex_t *o = (const ks_obj_complex_t *)KS_OBJ_TO_PTR(self_in);
    if (attr == KS_QSTR_real) {
        dest[0] = ks_obj_new_float(o->real);
    } else if (attr == KS_QSTR_imag) {
        dest[0] = ks_obj_new_float(o->imag);
    }
}

// Equality is not reflexive because a NaN part makes a value unequal to itself, so identity cannot
// stand in for comparing the parts.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_complex, KS_QSTR_complex, KS_TYPE_FLAG_EQ_NOT_REFLEXIVE | KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, complex_make_new,
    print, complex_print,
    unary_op, complex_unary_op,
    binary_op, complex_binary_op,
    attr, complex_attr);
