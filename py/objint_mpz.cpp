// int operations on the big-integer representation. A small-int operand is
// wrapped in a two-digit mpz on the machine stack, so mixed operations only
// allocate their result; results that fit a small int are demoted at once.
#include <string.h>
#include <math.h>

#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/gc.h"

ks_obj_int_t *ks_obj_int_new_mpz(void) {
    ks_obj_int_t *o = ks_obj_malloc(ks_obj_int_t, &ks_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

// Heap memory for an int record or its digits, straight from the collector
// (its quick one-block case inline).
static inline void *int_block_alloc(size_t n_bytes, unsigned int gc_flags) {
    void *p = gc_alloc_quick(&ks_state_ctx.mem, KS_STATE_THREAD(gc_lock_depth), n_bytes, gc_flags);
    if (p != NULL) {
        return p;
    }
    p = gc_alloc(n_bytes, gc_flags);
    if (p == NULL) {
        m_malloc_fail(n_bytes);
    }
    return p;
}

// A new int record with room for ndig digits (at least two). Records never
// change after they are made. The digits are a separate block of raw data that
// the collector does not scan; the record itself is one block, scanned so
// that it keeps its digits alive.
static ks_obj_int_t *int_record_alloc(size_t ndig) {
    if (ndig < 2) {
        ndig = 2;
    }
    mpz_dig_t *dig = (mpz_dig_t *)int_block_alloc(ndig * sizeof(mpz_dig_t), GC_ALLOC_FLAG_DO_NOT_COLLECT);
    ks_obj_int_t *o = (ks_obj_int_t *)int_block_alloc(sizeof(ks_obj_int_t), 0);
    o->base.type = &ks_type_int;
    o->mpz.neg = 0;
    o->mpz.fixed_dig = 0;
    o->mpz.alloc = ndig;
    o->mpz.len = 0;
    o->mpz.dig = dig;
    return o;
}

static ks_obj_t int_record_copy(const mpz_t *z) {
    ks_obj_int_t *o = int_record_alloc(z->len);
    if (z->len) {
        memcpy(o->mpz.dig, z->dig, z->len * sizeof(mpz_dig_t));
    }
    o->mpz.len = z->len;
    o->mpz.neg = z->neg;
    return KS_OBJ_FROM_PTR(o);
}

// A record holding the magnitude u (non-zero) with the given sign.
static KS_NOINLINE ks_obj_t int_record_from_u64(uint64_t u, bool neg) {
    ks_obj_int_t *o = int_record_alloc(MPZ_NUM_DIG_FOR_LL);
    uint32_t lo = (uint32_t)u, hi = (uint32_t)(u >> 32);
    mpz_dig_t *d = o->mpz.dig;
    d[0] = (mpz_dig_t)lo;
    d[1] = (mpz_dig_t)(lo >> MPZ_DIG_SIZE);
    d[2] = (mpz_dig_t)hi;
    d[3] = (mpz_dig_t)(hi >> MPZ_DIG_SIZE);
    o->mpz.len = hi ? (hi >> MPZ_DIG_SIZE ? 4 : 3) : (lo >> MPZ_DIG_SIZE ? 2 : 1);
    o->mpz.neg = neg;
    return KS_OBJ_FROM_PTR(o);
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
    return int_record_copy(z);
}

// Turns a temporary (the result of an operation) into an int and releases its
// digits: a small int when the value fits.
static ks_obj_t int_from_result(mpz_t *z) {
    ks_int_t v;
    ks_obj_t o;
    if (mpz_as_int_checked(z, &v) && ks_small_int_fits(v)) {
        o = KS_OBJ_NEW_SMALL_INT(v);
    } else {
        o = int_record_copy(z);
    }
    mpz_deinit(z);
    return o;
}

// Keeps the record even when the value would fit (divmod, unary -, ~, abs).
static ks_obj_t int_record_from_result(mpz_t *z) {
    ks_obj_t o = int_record_copy(z);
    mpz_deinit(z);
    return o;
}

static inline bool record_as_i64(ks_const_obj_t o, int64_t *value) {
    const mpz_t *z = &((const ks_obj_int_t *)o)->mpz;
    size_t n = z->len;
    const mpz_dig_t *d = z->dig;
    uint64_t u;
    if (n <= 2) {
        uint32_t w = n == 0 ? 0 : n == 1 ? d[0] : (d[0] | (uint32_t)d[1] << MPZ_DIG_SIZE);
        *value = z->neg ? -(int64_t)w : (int64_t)w;
        return true;
    }
    // At most 63 bits of magnitude, so that the negation cannot overflow.
    if (n > 4 || (n == 4 && (d[3] & 0x8000))) {
        return false;
    }
    u = (uint64_t)d[2] << 32 | (uint32_t)(d[0] | (uint32_t)d[1] << MPZ_DIG_SIZE);
    if (n == 4) {
        u |= (uint64_t)d[3] << 48;
    }
    *value = z->neg ? -(int64_t)u : (int64_t)u;
    return true;
}

bool ks_obj_int_record_as_i64(ks_const_obj_t o, int64_t *value) {
    return record_as_i64(o, value);
}

// An int word's value when it fits 64 bits (see ks_obj_int_as_i64).
static inline bool int_as_i64(ks_const_obj_t o, int64_t *value) {
    if (ks_obj_is_small_int(o)) {
        *value = KS_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    return ks_obj_is_exact_type(o, &ks_type_int) && record_as_i64(o, value);
}

// A 64-bit result as an int: a small int when it fits, else a record.
static inline ks_obj_t int_from_i64(int64_t v) {
    if (v >= KS_SMALL_INT_MIN && v <= KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT((ks_int_t)v);
    }
    return int_record_from_u64(v < 0 ? -(uint64_t)v : (uint64_t)v, v < 0);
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
    return int_from_i64(val);
}

ks_obj_t ks_obj_new_int_from_ull(unsigned long long val) {
    if (val <= (unsigned long long)KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT((ks_int_t)val);
    }
    return int_record_from_u64(val, false);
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

// Operands that fit 64 bits (with the magnitude below 2^63) are combined in
// machine arithmetic; the result is the same value the digit loops give. Null
// when the operation is not one done here or its result would not fit.
static inline __attribute__((always_inline)) ks_obj_t int_binary_op_i64(ks_binary_op_t op, int64_t x, int64_t y) {
    int64_t r;
    switch (op) {
        case KS_BINARY_OP_LESS:
            return ks_obj_new_bool(x < y);
        case KS_BINARY_OP_MORE:
            return ks_obj_new_bool(x > y);
        case KS_BINARY_OP_EQUAL:
            return ks_obj_new_bool(x == y);
        case KS_BINARY_OP_LESS_EQUAL:
            return ks_obj_new_bool(x <= y);
        case KS_BINARY_OP_MORE_EQUAL:
            return ks_obj_new_bool(x >= y);
        case KS_BINARY_OP_ADD:
            if (__builtin_add_overflow(x, y, &r)) {
                return KS_OBJ_NULL;
            }
            break;
        case KS_BINARY_OP_SUBTRACT:
            if (__builtin_sub_overflow(x, y, &r)) {
                return KS_OBJ_NULL;
            }
            break;
        case KS_BINARY_OP_MULTIPLY:
            if (x == (int32_t)x && y == (int32_t)y) {
                // Two word-sized factors: one widening multiply, never an overflow.
                r = (int64_t)(int32_t)x * (int32_t)y;
            } else if (__builtin_mul_overflow(x, y, &r)) {
                return KS_OBJ_NULL;
            }
            break;
        case KS_BINARY_OP_AND:
            r = x & y;
            break;
        case KS_BINARY_OP_OR:
            r = x | y;
            break;
        case KS_BINARY_OP_XOR:
            r = x ^ y;
            break;
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_MODULO: {
            if (y == 0) {
                ks_raise_ZeroDivisionError();
            }
            int64_t q, m;
            if (y > 0 && y == (int32_t)y && (y & (y - 1)) == 0) {
                // A word-sized power of two: the arithmetic shift rounds toward
                // -inf and the mask gives the non-negative remainder.
                uint32_t mask = (uint32_t)y - 1;
                if (op == KS_BINARY_OP_MODULO) {
                    return KS_OBJ_NEW_SMALL_INT((ks_int_t)((uint32_t)x & mask));
                }
                r = x >> __builtin_ctz((uint32_t)y);
                break;
            }
            if (x == (int32_t)x && y == (int32_t)y && x != INT32_MIN) {
                // Word-sized division is much cheaper than the 64-bit helper.
                q = (int32_t)x / (int32_t)y;
                m = (int32_t)x % (int32_t)y;
            } else {
                // Neither operand is -2^63, so the quotient cannot overflow.
                q = x / y;
                m = x % y;
            }
            if (m != 0 && ((m < 0) != (y < 0))) {
                q -= 1;
                m += y;
            }
            r = op == KS_BINARY_OP_FLOOR_DIVIDE ? q : m;
            break;
        }
        default:
            return KS_OBJ_NULL;
    }
    return int_from_i64(r);
}

// The general case on digit arrays (both operands ints, op not in-place).
static __attribute__((noinline)) ks_obj_t int_binary_op_mpz(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);

ks_obj_t ks_obj_int_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    if ((op == KS_BINARY_OP_MODULO || op == KS_BINARY_OP_INPLACE_MODULO) && ks_obj_is_small_int(rhs_in)
        && ks_obj_is_exact_type(lhs_in, &ks_type_int)) {
        // A record modulo a power of two up to one digit (parity tests, masks):
        // the lowest digit decides, and a negative value counts down from it.
        ks_int_t m = KS_OBJ_SMALL_INT_VALUE(rhs_in);
        if (m > 0 && m <= (1 << MPZ_DIG_SIZE) && (m & (m - 1)) == 0) {
            const mpz_t *z = &((const ks_obj_int_t *)lhs_in)->mpz;
            ks_int_t r = z->len == 0 ? 0 : (ks_int_t)(z->dig[0] & (mpz_dig_t)(m - 1));
            return KS_OBJ_NEW_SMALL_INT(z->neg && r != 0 ? m - r : r);
        }
    }
    int64_t x, y;
    if (int_as_i64(lhs_in, &x) && int_as_i64(rhs_in, &y)) {
        // Two ints that fit 64 bits: the commonest case, taken first. A small
        // right operand gets its own copy of the steps, in which the tests on
        // its width fold away.
        if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
            op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
        }
        ks_obj_t res = ks_obj_is_small_int(rhs_in)
            ? int_binary_op_i64(op, x, (int64_t)KS_OBJ_SMALL_INT_VALUE(rhs_in))
            : int_binary_op_i64(op, x, y);
        return res != KS_OBJ_NULL ? res : int_binary_op_mpz(op, lhs_in, rhs_in);
    }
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
    if (int_as_i64(lhs_in, &x) && int_as_i64(rhs_in, &y)) {
        ks_obj_t res = int_binary_op_i64(op, x, y);
        if (res != KS_OBJ_NULL) {
            return res;
        }
    }
    return int_binary_op_mpz(op, lhs_in, rhs_in);
}

static ks_obj_t int_binary_op_mpz(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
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
