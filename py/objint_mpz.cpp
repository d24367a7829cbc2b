// int operations on the big-integer representation. A small-int operand is
// wrapped in a two-digit mpz on the machine stack, so mixed operations only
// allocate their result; results that fit a small int are demoted at once.
#include <string.h>
#include <math.h>

#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"

ks_obj_int_t *ks_obj_int_new_mpz(void) {
    ks_obj_int_t *o = ks_obj_malloc(ks_obj_int_t, &ks_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

const mpz_t *ks_obj_int_as_mpz(ks_const_obj_t o, mpz_t *temp, mpz_dig_t *temp_dig) {
    if (ks_obj_is_small_int(o)) {
        mpz_init_fixed_from_int(temp, temp_dig, MPZ_NUM_DIG_FOR_INT, KS_OBJ_SMALL_INT_VALUE(o));
        return temp;
    }
    return &((const ks_obj_int_t *)o)->mpz;
}

ks_obj_t ks_obj_new_int_from_mpz(const mpz_t *z) {
    ks_int_t v;
    if (mpz_as_int_checked(z, &v) && ks_small_int_fits(v)) {
        return KS_OBJ_NEW_SMALL_INT(v);
    }
    ks_obj_int_t *o = ks_obj_int_new_mpz();
    mpz_set(&o->mpz, z);
    return KS_OBJ_FROM_PTR(o);
}

// Takes over a temporary's digits (the result of an operation) or demotes it.
static ks_obj_t int_from_result(mpz_t *z) {
    ks_int_t v;
    if (mpz_as_int_checked(z, &v) && ks_small_int_fits(v)) {
        mpz_deinit(z);
        return KS_OBJ_NEW_SMALL_INT(v);
    }
    ks_obj_int_t *o = ks_obj_malloc(ks_obj_int_t, &ks_type_int);
    o->mpz = *z;
    return KS_OBJ_FROM_PTR(o);
}

// Keeps the record even when the value would fit (divmod, unary -, ~, abs).
static ks_obj_t int_record_from_result(mpz_t *z) {
    ks_obj_int_t *o = ks_obj_malloc(ks_obj_int_t, &ks_type_int);
    o->mpz = *z;
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_int(ks_int_t value) {
    if (ks_small_int_fits(value)) {
        return KS_OBJ_NEW_SMALL_INT(value);
    }
    return ks_obj_new_int_from_ll(value);
}

ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value) {
    if (ks_small_uint_fits(value)) {
        return KS_OBJ_NEW_SMALL_INT(value);
    }
    return ks_obj_new_int_from_ull(value);
}

ks_obj_t ks_obj_new_int_from_ll(long long val) {
    if (val >= KS_SMALL_INT_MIN && val <= KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT((ks_int_t)val);
    }
    ks_obj_int_t *o = ks_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, val, true);
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_int_from_ull(unsigned long long val) {
    if (val <= (unsigned long long)KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT((ks_int_t)val);
    }
    ks_obj_int_t *o = ks_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, (long long)val, false);
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    mpz_t z;
    mpz_init_zero(&z);
    size_t n = mpz_set_from_str(&z, *str, len, neg, base);
    *str += n;
    return int_from_result(&z);
}

ks_obj_t ks_obj_new_int_from_float(ks_float_t val) {
    if (val != val) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (isinf(val)) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    if (val > -1073741824.0f && val < 1073741824.0f) {
        return KS_OBJ_NEW_SMALL_INT((ks_int_t)val);
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_float(&z, val);
    return int_from_result(&z);
}

ks_int_t ks_obj_int_get_truncated(ks_const_obj_t self_in) {
    if (ks_obj_is_small_int(self_in)) {
        return KS_OBJ_SMALL_INT_VALUE(self_in);
    }
    return mpz_as_int_truncated(&((const ks_obj_int_t *)self_in)->mpz);
}

ks_int_t ks_obj_int_get_checked(ks_const_obj_t self_in) {
    if (ks_obj_is_small_int(self_in)) {
        return KS_OBJ_SMALL_INT_VALUE(self_in);
    }
    ks_int_t v;
    if (!mpz_as_int_checked(&((const ks_obj_int_t *)self_in)->mpz, &v)) {
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return v;
}

ks_float_t ks_obj_int_as_float_impl(ks_obj_t self_in) {
    if (ks_obj_is_small_int(self_in)) {
        return (ks_float_t)KS_OBJ_SMALL_INT_VALUE(self_in);
    }
    return mpz_as_float(&((ks_obj_int_t *)self_in)->mpz);
}

int ks_obj_int_sign(ks_obj_t self_in) {
    if (ks_obj_is_small_int(self_in)) {
        ks_int_t v = KS_OBJ_SMALL_INT_VALUE(self_in);
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    const mpz_t *z = &((ks_obj_int_t *)self_in)->mpz;
    return z->len == 0 ? 0 : z->neg ? -1 : 1;
}

ks_int_t ks_obj_int_hash(ks_const_obj_t self_in) {
    if (ks_obj_is_small_int(self_in)) {
        return KS_OBJ_SMALL_INT_VALUE(self_in);
    }
    return mpz_hash(&((const ks_obj_int_t *)self_in)->mpz);
}

ks_obj_t ks_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf) {
    // Short inputs are accumulated in a machine word.
    ks_uint_t value = 0;
    size_t i = 0;
    for (; i < len && value < (1u << 22); i++) {
        value = (value << 8) | (big_endian ? buf[i] : buf[len - 1 - i]);
    }
    if (i == len) {
        return ks_obj_new_int_from_uint(value);
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_bytes(&z, big_endian, len, buf);
    return int_from_result(&z);
}

void ks_obj_int_to_bytes_impl(ks_obj_t self_in, bool big_endian, size_t len, uint8_t *buf) {
    mpz_t temp;
    mpz_dig_t temp_dig[MPZ_NUM_DIG_FOR_INT];
    mpz_as_bytes(ks_obj_int_as_mpz(self_in, &temp, temp_dig), big_endian, len, buf);
}

// ---------------------------------------------------------------------------
// Operators.

ks_obj_t ks_obj_int_unary_op(ks_unary_op_t op, ks_obj_t o_in) {
    mpz_t temp;
    mpz_dig_t temp_dig[MPZ_NUM_DIG_FOR_INT];
    const mpz_t *z = ks_obj_int_as_mpz(o_in, &temp, temp_dig);
    mpz_t r;
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(z->len != 0);
        case KS_UNARY_OP_HASH:
            return KS_OBJ_NEW_SMALL_INT(mpz_hash(z));
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_INT_MAYBE:
            return o_in;
        case KS_UNARY_OP_FLOAT_MAYBE:
            return ks_obj_new_float(mpz_as_float(z));
        case KS_UNARY_OP_NEGATIVE:
            mpz_init_zero(&r);
            mpz_neg_inpl(&r, z);
            return int_record_from_result(&r);
        case KS_UNARY_OP_INVERT:
            mpz_init_zero(&r);
            mpz_not_inpl(&r, z);
            return int_record_from_result(&r);
        case KS_UNARY_OP_ABS:
            if (!z->neg) {
                return o_in;
            }
            mpz_init_zero(&r);
            mpz_abs_inpl(&r, z);
            return int_record_from_result(&r);
        default:
            return KS_OBJ_NULL;
    }
}

static bool type_uses_str_binary_op(const ks_obj_type_t *t) {
    return KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, binary_op) == ks_obj_str_binary_op;
}

ks_obj_t ks_obj_int_binary_op_extra_cases(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    if (rhs_in == ks_const_false || rhs_in == ks_const_true) {
        return ks_obj_int_binary_op(op, lhs_in, KS_OBJ_NEW_SMALL_INT(rhs_in == ks_const_true));
    }
    if (ks_obj_is_float(rhs_in)) {
        return ks_obj_float_binary_op(op, ks_obj_int_as_float_impl(lhs_in), rhs_in);
    }
    if (ks_obj_is_type(rhs_in, &ks_type_complex)) {
        return ks_obj_complex_binary_op(op, ks_obj_int_as_float_impl(lhs_in), 0, rhs_in);
    }
    if (op == KS_BINARY_OP_MULTIPLY || op == KS_BINARY_OP_INPLACE_MULTIPLY) {
        if (ks_obj_is_str(rhs_in) || ks_obj_is_type(rhs_in, &ks_type_tuple) || ks_obj_is_type(rhs_in, &ks_type_list)
            || (ks_obj_is_obj(rhs_in) && type_uses_str_binary_op(ks_obj_get_type(rhs_in)))) {
            return ks_binary_op(KS_BINARY_OP_MULTIPLY, rhs_in, lhs_in);
        }
    }
    return KS_OBJ_NULL;
}

ks_obj_t ks_obj_int_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    if (lhs_in == ks_const_false || lhs_in == ks_const_true) {
        lhs_in = KS_OBJ_NEW_SMALL_INT(lhs_in == ks_const_true);
    }
    if (!ks_obj_is_int(lhs_in)) {
        return KS_OBJ_NULL;
    }
    if (!ks_obj_is_int(rhs_in)) {
        return ks_obj_int_binary_op_extra_cases(op, lhs_in, rhs_in);
    }
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    mpz_t ltemp, rtemp;
    mpz_dig_t ltemp_dig[MPZ_NUM_DIG_FOR_INT], rtemp_dig[MPZ_NUM_DIG_FOR_INT];
    const mpz_t *a = ks_obj_int_as_mpz(lhs_in, &ltemp, ltemp_dig);
    const mpz_t *b = ks_obj_int_as_mpz(rhs_in, &rtemp, rtemp_dig);
    mpz_t r;
    mpz_init_zero(&r);
    switch (op) {
        case KS_BINARY_OP_LESS:
            return ks_obj_new_bool(mpz_cmp(a, b) < 0);
        case KS_BINARY_OP_MORE:
            return ks_obj_new_bool(mpz_cmp(a, b) > 0);
        case KS_BINARY_OP_EQUAL:
            return ks_obj_new_bool(mpz_cmp(a, b) == 0);
        case KS_BINARY_OP_LESS_EQUAL:
            return ks_obj_new_bool(mpz_cmp(a, b) <= 0);
        case KS_BINARY_OP_MORE_EQUAL:
            return ks_obj_new_bool(mpz_cmp(a, b) >= 0);
        case KS_BINARY_OP_ADD:
            mpz_add_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_SUBTRACT:
            mpz_sub_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_MULTIPLY:
            mpz_mul_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_AND:
            mpz_and_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_OR:
            mpz_or_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_XOR:
            mpz_xor_inpl(&r, a, b);
            break;
        case KS_BINARY_OP_LSHIFT:
        case KS_BINARY_OP_RSHIFT: {
            if (b->neg) {
                ks_raise_ValueError(KS_ERROR_TEXT("negative shift count"));
            }
            ks_int_t n;
            if (!mpz_as_int_checked(b, &n)) {
                if (op == KS_BINARY_OP_RSHIFT) {
                    // Every bit shifted out: 0, or -1 for negative values.
                    return KS_OBJ_NEW_SMALL_INT(a->neg ? -1 : 0);
                }
                ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("overflow converting long int to machine word"));
            }
            if (op == KS_BINARY_OP_LSHIFT) {
                mpz_shl_inpl(&r, a, n);
            } else {
                mpz_shr_inpl(&r, a, n);
            }
            break;
        }
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_MODULO:
        case KS_BINARY_OP_DIVMOD: {
            if (b->len == 0) {
                ks_raise_ZeroDivisionError();
            }
            if (op == KS_BINARY_OP_FLOOR_DIVIDE) {
                mpz_divmod_inpl(&r, NULL, a, b);
                break;
            }
            if (op == KS_BINARY_OP_MODULO) {
                mpz_divmod_inpl(NULL, &r, a, b);
                break;
            }
            mpz_t rem;
            mpz_init_zero(&rem);
            mpz_divmod_inpl(&r, &rem, a, b);
            ks_obj_t items[2] = {int_record_from_result(&r), KS_OBJ_NULL};
            items[1] = int_record_from_result(&rem);
            return ks_obj_new_tuple(2, items);
        }
        case KS_BINARY_OP_TRUE_DIVIDE:
            if (b->len == 0) {
                ks_raise_ZeroDivisionError();
            }
            return ks_obj_new_float(mpz_as_float(a) / mpz_as_float(b));
        case KS_BINARY_OP_POWER:
            if (b->neg) {
                return ks_obj_float_binary_op(KS_BINARY_OP_POWER, mpz_as_float(a), rhs_in);
            }
            mpz_pow_inpl(&r, a, b);
            break;
        default:
            return KS_OBJ_NULL;
    }
    return int_from_result(&r);
}
