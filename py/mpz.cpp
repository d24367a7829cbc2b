// Arbitrary-precision integer arithmetic on 16-bit digits. The mpn_* helpers
// work on bare magnitudes (digit arrays with lengths); the mpz_* operations add
// signs, allocation and aliasing rules on top. Products and quotient estimates
// use 32-bit intermediates; long division is the normalised schoolbook method.
#include <string.h>
#include <math.h>

#include "py/mpz.h"
#include "py/misc.h"

// Integer results here are built in one of two ways. Copies, shifts and sums size the destination
// with mpz_need_dig and write into it, while products, quotients and bitwise results go into a
// fresh array that mpz_adopt hands over once the operands have been read. Both orders let a
// destination be one of its own operands. Lengths are trimmed through mpn_norm, and mpn_cmp and
// the sign logic depend on that, since a zero must have length 0 and no sign. Power is composed
// from the multiply and shift operations, and bitwise not from negate and subtract.
#define DIG_BASE ((mpz_dbl_dig_t)1 << MPZ_DIG_SIZE)

// ---------------------------------------------------------------------------
// Magnitudes.

static size_t mpn_norm(const mpz_dig_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        len--;
    }
    return len;
}

// Deciding on length first is valid only for normalised inputs: with a zero top digit, a longer
// array could hold the smaller value. Equal lengths are compared from the most significant digit
// down.
static int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    while (alen-- > 0) {
        if (a[alen] != b[alen]) {
            return a[alen] < b[alen] ? -1 : 1;
        }
    }
    return 0;
}

// out = a + b, alen >= blen; out may alias a or b; returns the length.
static size_t mpn_add(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        // At most 0xFFFF + 0xFFFF + 1, so the carry passed to the next digit is 0 or 1.
        carry += (mpz_dbl_dig_t)a[i] + b[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    for (; i < alen; i++) {
        carry += a[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    // A final carry writes one digit past alen, so out needs room for alen + 1 digits.
    if (carry) {
        out[i++] = (mpz_dig_t)carry;
    }
    return i;
}

// out = a - b, a >= b; out may alias a or b; returns the normalised length.
static size_t mpn_sub(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_signed_t borrow = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        // The running value is signed: 0 - 1 gives -1, which stores 0xFFFF and, shifted right by
        // 16, stays -1 as the borrow for the next digit. Because a >= b, no borrow is left at the
        // end.
        borrow += (mpz_dbl_dig_signed_t)a[i] - b[i];
        out[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    for (; i < alen; i++) {
        borrow += a[i];
        out[i] = (mpz_dig_t)borrow;
        borrow >>= MPZ_DIG_SIZE;
    }
    return mpn_norm(out, alen);
}

// out (zeroed, alen + blen digits, no aliasing) = a * b; returns the length.
static size_t mpn_mul(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    for (size_t i = 0; i < alen; i++) {
        mpz_dbl_dig_t carry = 0;
        for (size_t j = 0; j < blen; j++) {
            // The worst case just fits in 32 bits: 0xFFFF * 0xFFFF plus the old digit and the
            // carry, each at most 0xFFFF, is exactly 0xFFFFFFFF.
            carry += (mpz_dbl_dig_t)out[i + j] + (mpz_dbl_dig_t)a[i] * b[j];
            out[i + j] = (mpz_dig_t)carry;
            carry >>= MPZ_DIG_SIZE;
        }
        // A plain store is enough, because no earlier row has reached position i + blen yet.
        out[i + blen] = (mpz_dig_t)carry;
    }
    return mpn_norm(out, alen + blen);
}

// ---------------------------------------------------------------------------
// Storage.

static void mpz_need_dig(mpz_t *z, size_t need) {
    if (need < 2) {
        need = 2;
    }
    if (z->alloc < need) {
        if (z->fixed_dig) {
            // A caller-owned array is left alone: the value moves to the heap.
            mpz_dig_t *d = (mpz_dig_t *)m_malloc(need * sizeof(mpz_dig_t));
            // A zero may have no array behind it, so nothing is copied when the length is 0.
            if (z->len) {
                memcpy(d, z->dig, z->len * sizeof(mpz_dig_t));
            }
            z->dig = d;
        } else {
            z->dig = (mpz_dig_t *)m_realloc(z->dig, need * sizeof(mpz_dig_t));
        }
        z->fixed_dig = 0;
        z->alloc = need;
    }
}

// Gives z the digits (ownership passes); the old array is released.
static void mpz_adopt(mpz_t *z, mpz_dig_t *dig, size_t alloc, size_t len, bool neg) {
    if (!z->fixed_dig && z->dig != NULL) {
        m_free(z->dig);
    }
    z->dig = dig;
    z->alloc = alloc;
    z->fixed_dig = 0;
    z->len = len;
    z->neg = (len != 0 && neg) ? 1 : 0;
}

// Returns zeroed digits, which mpn_mul needs because it accumulates into its output, and which the
// division relies on when it adds one to an empty quotient.
static mpz_dig_t *mpz_new_dig(size_t n) {
    if (n < 2) {
        n = 2;
    }
    mpz_dig_t *d = (mpz_dig_t *)m_malloc(n * sizeof(mpz_dig_t));
    memset(d, 0, n * sizeof(mpz_dig_t));
    return d;
}

// Leaves z as a zero without storage; the first mpz_need_dig allocates, since alloc is 0.
void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = NULL;
}

void mpz_init_from_int(mpz_t *z, ks_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, ks_int_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = alloc;
    z->len = 0;
    z->dig = dig;
    // Negating after the conversion to unsigned keeps the most negative value well defined, as its
    // magnitude has no signed counterpart.
    ks_uint_t u = val < 0 ? -(ks_uint_t)val : (ks_uint_t)val;
    z->neg = val < 0;
    while (u != 0) {
        z->dig[z->len++] = (mpz_dig_t)u;
        u >>= MPZ_DIG_SIZE;
    }
}

// A caller-owned array is not freed. Only dig is cleared, so alloc and len keep their old values
// and z has to be initialised again before it is reused.
void mpz_deinit(mpz_t *z) {
    if (z != NULL && !z->fixed_dig && z->dig != NULL) {
        m_free(z->dig);
        z->dig = NULL;
    }
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    if (src->len) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

// With is_signed false, the bits of val are taken as an unsigned 64-bit magnitude. Space is
// reserved for a full long long whatever the value, so the digit loop needs no bounds check.
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    unsigned long long u = (unsigned long long)val;
    bool neg = false;
    if (is_signed && val < 0) {
        u = -u;
        neg = true;
    }
    mpz_need_dig(z, MPZ_NUM_DIG_FOR_LL);
    z->len = 0;
    while (u != 0) {
        z->dig[z->len++] = (mpz_dig_t)u;
        u >>= MPZ_DIG_SIZE;
    }
    z->neg = neg && z->len;
}

void mpz_set_from_int(mpz_t *z, ks_int_t val) {
    mpz_set_from_ll(z, val, true);
}

// Takes the IEEE single-precision fields apart and rebuilds the integer part as a 24-bit mantissa
// shifted by the exponent. Example: 5.75 has exponent field 129 and mantissa 0xB80000, so shift is
// -21 and 0xB80000 >> 21 gives 5.
void mpz_set_from_float(mpz_t *z, ks_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    bool neg = b >> 31;
    int exp = (int)((b >> 23) & 0xFF);
    uint32_t mant = b & 0x7FFFFF;
    z->len = 0;
    z->neg = 0;
    if (exp == 0 || exp == 0xFF) {
        // Zero, subnormal (always below one) or not finite (callers reject it).
        mpz_need_dig(z, 2);
        return;
    }
    // Normal numbers do not store their leading 1 bit; it is put back here.
    mant |= 0x800000;
    int shift = exp - 127 - 23;  // value = mant * 2^shift
    // A shift of -24 or less means the magnitude is below 1, as for 0.75 (exponent field 126), so
    // the result is zero. It also keeps the right shift below at 23 or less.
    if (shift <= -24) {
        mpz_need_dig(z, 2);
        return;
    }
    mpz_set_from_int(z, 0);
    if (shift < 0) {
        mant >>= -shift;
        mpz_set_from_ll(z, mant, false);
    } else {
        mpz_set_from_ll(z, mant, false);
        mpz_shl_inpl(z, z, shift);
    }
    // The sign is applied last, because the setters above work on the bare magnitude and leave z
    // non-negative.
    z->neg = neg && z->len;
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base) {
    const char *top = str + len;
    const char *cur = str;
    mpz_need_dig(z, len * 8 / MPZ_DIG_SIZE + 1);  // at most 6 bits per character, with room
    z->len = 0;
    for (; cur < top; cur++) {
        unsigned int v = (unsigned char)*cur;
        if (v == '_') {
            continue;
        }
        if (v >= '0' && v <= '9') {
            v -= '0';
        } else if (v >= 'a' && v <= 'z') {
            v -= 'a' - 10;
        } else if (v >= 'A' && v <= 'Z') {
            v -= 'A' - 10;
        } else {
            break;
        }
        if (v >= base) {
            break;
        }
        // z = z * base + v
        mpz_dbl_dig_t carry = v;
        for (size_t i = 0; i < z->len; i++) {
            carry += (mpz_dbl_dig_t)z->dig[i] * base;
            z->dig[i] = (mpz_dig_t)carry;
            carry >>= MPZ_DIG_SIZE;
        }
        if (carry) {
            z->dig[z->len++] = (mpz_dig_t)carry;
        }
    }
    z->neg = neg && z->len;
    return cur - str;
}

// Reads the buffer as an unsigned magnitude, two bytes to a digit, walking from the least
// significant byte in either byte order. With an odd len, the last byte fills only the low half of
// the top digit.
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    mpz_need_dig(z, (len + 1) / 2);
    z->neg = 0;
    // The digits must be cleared first because each byte is merged in with an OR.
    for (size_t i = 0; i < (len + 1) / 2; i++) {
        z->dig[i] = 0;
    }
    for (size_t i = 0; i < len; i++) {
        uint8_t b = big_endian ? buf[len - 1 - i] : buf[i];
        z->dig[i / 2] |= (mpz_dig_t)b << (8 * (i & 1));
    }
    z->len = mpn_norm(z->dig, (len + 1) / 2);
}

// ---------------------------------------------------------------------------
// Comparison and queries.

int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs) {
    // Differing signs settle the order, since zero is never negative. For two negatives the
    // magnitude order is reversed: 5 > 3 but -5 < -3.
    if (lhs->neg != rhs->neg) {
        return lhs->neg ? -1 : 1;
    }
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    return lhs->neg ? -c : c;
}

size_t mpz_max_num_bits(const mpz_t *z) {
    return z->len * MPZ_DIG_SIZE;
}

// ---------------------------------------------------------------------------
// Arithmetic.

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    // Also right when dest is z: mpz_set then returns without touching the sign. Zero stays
    // non-negative.
    dest->neg = dest->len ? !z->neg : 0;
}

// Adds signed values by adding magnitudes when the signs agree and otherwise subtracting the
// smaller from the larger. Subtraction is addition with the sign of rhs flipped. Example: 3 - 5
// becomes 3 + (-5); the operands swap, 5 - 3 = 2, and the sign of the larger gives -2.
static void mpz_add_sub(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bool sub) {
    bool rneg = sub ? !rhs->neg : rhs->neg;
    if (rhs->len == 0) {
        rneg = false;
    }
    bool lneg = lhs->neg;
    // mpn_add needs the longer operand first and mpn_sub the larger one, so the operands trade
    // places together with their signs.
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
        bool tn = lneg;
        lneg = rneg;
        rneg = tn;
    }
    // The lengths are saved before dest changes, as dest may be one of the operands.
    size_t alen = lhs->len, blen = rhs->len;
    mpz_need_dig(dest, alen + 1);
    // Read the digit pointers after a possible reallocation of dest.
    size_t n;
    if (lneg == rneg) {
        n = mpn_add(dest->dig, lhs->dig, alen, rhs->dig, blen);
    } else {
        n = mpn_sub(dest->dig, lhs->dig, alen, rhs->dig, blen);
    }
    dest->len = n;
    dest->neg = n ? lneg : 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_add_sub(dest, lhs, rhs, false);
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_add_sub(dest, lhs, rhs, true);
}

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        mpz_need_dig(dest, 2);
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    size_t n = lhs->len + rhs->len;
    // The product cannot be formed in place, since each digit of both operands is read repeatedly,
    // so it goes to a separate zeroed array.
    mpz_dig_t *out = mpz_new_dig(n);
    size_t len = mpn_mul(out, lhs->dig, lhs->len, rhs->dig, rhs->len);
    mpz_adopt(dest, out, n < 2 ? 2 : n, len, lhs->neg != rhs->neg);
}

// Square and multiply over the exponent bits, lowest first. For 3 to the power 5 (binary 101), acc
// becomes 3, base is squared to 9 and then 81, and acc becomes 243. Working on copies lets dest be
// either operand. An exponent of 0 gives 1, also for a zero base.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_t base, exp, acc;
    mpz_init_zero(&base);
    mpz_init_zero(&exp);
    mpz_init_from_int(&acc, 1);
    mpz_set(&base, lhs);
    mpz_set(&exp, rhs);
    exp.neg = 0;
    while (exp.len != 0) {
        if (exp.dig[0] & 1) {
            mpz_mul_inpl(&acc, &acc, &base);
        }
        mpz_shr_inpl(&exp, &exp, 1);
        // Stops before a last squaring whose result, the largest of all, would go unused.
        if (exp.len == 0) {
            break;
        }
        mpz_mul_inpl(&base, &base, &base);
    }
    mpz_set(dest, &acc);
    mpz_deinit(&base);
    mpz_deinit(&exp);
    mpz_deinit(&acc);
}

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, ks_uint_t rhs) {
    if (lhs->len == 0) {
        mpz_set(dest, lhs);
        return;
    }
    // The shift splits into whole digits and remaining bits: 35 is 2 digits and 3 bits.
    size_t ds = rhs / MPZ_DIG_SIZE;
    unsigned bs = rhs % MPZ_DIG_SIZE;
    size_t llen = lhs->len;
    bool neg = lhs->neg;
    size_t n = llen + ds + 1;
    mpz_need_dig(dest, n);
    mpz_dig_t *d = dest->dig;
    const mpz_dig_t *s = lhs->dig;  // may equal d; copy from the top down
    // The extra top digit must be cleared, because the first pass ORs the bits leaving the highest
    // source digit into it. Example: 0x8001 << 1 is 0x10002, so 1 goes to the upper digit and 2 to
    // the lower.
    d[llen + ds] = 0;
    for (size_t i = llen; i-- > 0;) {
        mpz_dbl_dig_t v = (mpz_dbl_dig_t)s[i] << bs;
        d[i + ds + 1] |= (mpz_dig_t)(v >> MPZ_DIG_SIZE);
        d[i + ds] = (mpz_dig_t)v;
    }
    // The vacated low digits are cleared last, as they may still be source digits when dest is
    // lhs.
    for (size_t i = 0; i < ds; i++) {
        d[i] = 0;
    }
    dest->len = mpn_norm(d, n);
    dest->neg = neg;
}

// Shifts the magnitude and, for a negative value that loses any 1 bit, adds one to it, which
// rounds toward minus infinity. Example: -5 >> 1 shifts 5 to 2, loses a bit and yields -3, while
// -4 >> 1 is exactly -2.
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, ks_uint_t rhs) {
    size_t ds = rhs / MPZ_DIG_SIZE;
    unsigned bs = rhs % MPZ_DIG_SIZE;
    bool neg = lhs->neg;
    if (ds >= lhs->len) {
        mpz_need_dig(dest, 2);
        if (neg && lhs->len) {
            dest->dig[0] = 1;  // -1: every shifted-out bit rounds toward -inf
            dest->len = 1;
            dest->neg = 1;
        } else {
            dest->len = 0;
            dest->neg = 0;
        }
        return;
    }
    // Whether any 1 bit is shifted out (for the rounding of negative values).
    bool lost = false;
    // The lost bits have to be examined before the copy, which overwrites them when dest is lhs.
    for (size_t i = 0; i < ds; i++) {
        lost |= lhs->dig[i] != 0;
    }
    lost |= bs && (lhs->dig[ds] & ((1u << bs) - 1)) != 0;
    size_t llen = lhs->len;
    size_t n = llen - ds;
    // One digit more than the shifted value, for the carry of the rounding step: 0xFFFF + 1 needs
    // a second digit.
    mpz_need_dig(dest, n + 1);
    mpz_dig_t *d = dest->dig;
    const mpz_dig_t *s = lhs->dig;
    // Moves upward because each target digit lies at or below its source, so unread digits survive
    // an in-place shift.
    for (size_t i = 0; i < n; i++) {
        mpz_dbl_dig_t v = s[i + ds];
        if (i + ds + 1 < llen) {
            v |= (mpz_dbl_dig_t)s[i + ds + 1] << MPZ_DIG_SIZE;
        }
        d[i] = (mpz_dig_t)(v >> bs);
    }
    dest->len = mpn_norm(d, n);
    dest->neg = 0;
    if (neg) {
        if (lost) {
            static const mpz_dig_t one = 1;
            // If everything was shifted out, dest->len is 0, yet d[0] was just written as 0, so
            // the sum is 1. That makes -1 >> 1 come out as -1.
            dest->len = mpn_add(d, d, dest->len, &one, 1);
        }
        dest->neg = dest->len != 0;
    }
}

// Bitwise operations on infinite two's-complement values: each operand's
// digits are converted on the fly (invert and add one for negatives), combined,
// and the result converted back to sign and magnitude.
static void mpz_bitwise(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, char op) {
    // The extra digit holds the sign extension and a magnitude that grows: -0xFFFF & -2 is
    // -0x10000, which needs two digits.
    size_t n = (lhs->len > rhs->len ? lhs->len : rhs->len) + 1;
    bool an = lhs->neg, bn = rhs->neg;
    bool rn;
    // The sign of the result is the same operation applied to the operand signs, as if to the
    // endless sign bits.
    switch (op) {
        case '&': rn = an && bn; break;
        case '|': rn = an || bn; break;
        default: rn = an != bn; break;
    }
    mpz_dig_t *out = mpz_new_dig(n);
    // Each carry starts at 1 as the "add one" of a negation and then ripples upward across the
    // digits. For -1 the digits 1, 0 become 0xFFFF, 0xFFFF.
    mpz_dbl_dig_t ca = 1, cb = 1, cr = 1;
    for (size_t i = 0; i < n; i++) {
        mpz_dbl_dig_t da = i < lhs->len ? lhs->dig[i] : 0;
        mpz_dbl_dig_t db = i < rhs->len ? rhs->dig[i] : 0;
        if (an) {
            ca += (~da) & MPZ_DIG_MASK;
            da = ca & MPZ_DIG_MASK;
            ca >>= MPZ_DIG_SIZE;
        }
        if (bn) {
            cb += (~db) & MPZ_DIG_MASK;
            db = cb & MPZ_DIG_MASK;
            cb >>= MPZ_DIG_SIZE;
        }
        mpz_dbl_dig_t r;
        switch (op) {
            case '&': r = da & db; break;
            case '|': r = da | db; break;
            default: r = da ^ db; break;
        }
        if (rn) {
            cr += (~r) & MPZ_DIG_MASK;
            r = cr & MPZ_DIG_MASK;
            cr >>= MPZ_DIG_SIZE;
        }
        out[i] = (mpz_dig_t)r;
    }
    mpz_adopt(dest, out, n, mpn_norm(out, n), rn);
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, '&');
}

void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, '|');
}

void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, '^');
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    // ~z = -z - 1
    static const mpz_dig_t one_dig = 1;
    // A read-only mpz of value 1: not negative, caller-owned, one digit allocated and one in use.
    // It serves only as an operand, so the constant behind it is not written.
    mpz_t one = {0, 1, 1, 1, (mpz_dig_t *)&one_dig};
    mpz_neg_inpl(dest, z);
    mpz_sub_inpl(dest, dest, &one);
}

// Magnitude long division: quo (alen - blen + 1 digits) and rem (blen digits)
// of a / b, blen >= 1, a >= b.
static void mpn_divmod(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen,
    mpz_dig_t *quo, mpz_dig_t *rem) {
    // A single-digit divisor needs no estimates, and the general path below reads v[blen - 2],
    // which requires two digits. Since r stays below b[0], each partial quotient fits in one
    // digit. Example: 0x10005 / 3 gives quotient 0x5557 and remainder 0.
    if (blen == 1) {
        mpz_dbl_dig_t r = 0;
        for (size_t i = alen; i-- > 0;) {
            r = (r << MPZ_DIG_SIZE) | a[i];
            quo[i] = (mpz_dig_t)(r / b[0]);
            r %= b[0];
        }
        rem[0] = (mpz_dig_t)r;
        return;
    }
    // Normalise so that the divisor's top digit has its high bit set.
    unsigned s = 0;
    // A top digit of 0x1234 gives s = 3 and becomes 0x91A0. Scaling both operands by the same
    // power of two leaves the quotient unchanged and makes the estimates below close. The loop
    // ends only because the top divisor digit is not zero.
    while (((b[blen - 1] << s) & 0x8000) == 0) {
        s++;
    }
    // One allocation holds both scaled operands, u with an extra top digit and v behind it, so the
    // single free at the end releases both.
    mpz_dig_t *u = (mpz_dig_t *)m_malloc((alen + 1 + blen) * sizeof(mpz_dig_t));
    mpz_dig_t *v = u + alen + 1;
    for (size_t i = blen; i-- > 0;) {
        mpz_dbl_dig_t x = (mpz_dbl_dig_t)b[i] << s;
        if (i > 0 && s) {
            x |= b[i - 1] >> (MPZ_DIG_SIZE - s);
        }
        v[i] = (mpz_dig_t)x;
    }
    // Bits shifted out of the top dividend digit land here; the first quotient estimate reads this
    // digit as its high half.
    u[alen] = s ? (mpz_dig_t)(a[alen - 1] >> (MPZ_DIG_SIZE - s)) : 0;
    for (size_t i = alen; i-- > 0;) {
        mpz_dbl_dig_t x = (mpz_dbl_dig_t)a[i] << s;
        if (i > 0 && s) {
            x |= a[i - 1] >> (MPZ_DIG_SIZE - s);
        }
        u[i] = (mpz_dig_t)x;
    }
    for (size_t j = alen - blen + 1; j-- > 0;) {
        // Estimate from the top two remainder digits over the top divisor digit.
        mpz_dbl_dig_t num = ((mpz_dbl_dig_t)u[j + blen] << MPZ_DIG_SIZE) | u[j + blen - 1];
        mpz_dbl_dig_t qhat = num / v[blen - 1];
        mpz_dbl_dig_t rhat = num % v[blen - 1];
        // The second divisor digit corrects the estimate, leaving it at most one too large. Once
        // rhat reaches DIG_BASE, the comparison can no longer hold and its shift would overflow 32
        // bits, hence the break.
        while (qhat >= DIG_BASE || qhat * v[blen - 2] > ((rhat << MPZ_DIG_SIZE) | u[j + blen - 2])) {
            qhat--;
            rhat += v[blen - 1];
            if (rhat >= DIG_BASE) {
                break;
            }
        }
        // Subtract qhat * v from u[j .. j + blen].
        mpz_dbl_dig_signed_t borrow = 0;
        mpz_dbl_dig_t carry = 0;
        for (size_t i = 0; i < blen; i++) {
            carry += qhat * v[i];
            borrow += (mpz_dbl_dig_signed_t)u[i + j] - (mpz_dbl_dig_signed_t)(carry & MPZ_DIG_MASK);
            carry >>= MPZ_DIG_SIZE;
            u[i + j] = (mpz_dig_t)borrow;
            borrow >>= MPZ_DIG_SIZE;
        }
        // The highest digit takes what is left of the borrow and the product carry. A negative
        // total means that qhat was still too large.
        mpz_dbl_dig_signed_t top = borrow + (mpz_dbl_dig_signed_t)u[j + blen] - (mpz_dbl_dig_signed_t)carry;
        // Negative: add the divisor back, lowering the digit.
        while (top < 0) {
            qhat--;
            mpz_dbl_dig_t c = 0;
            for (size_t i = 0; i < blen; i++) {
                c += (mpz_dbl_dig_t)u[i + j] + v[i];
                u[i + j] = (mpz_dig_t)c;
                c >>= MPZ_DIG_SIZE;
            }
            top += (mpz_dbl_dig_signed_t)c;
        }
        u[j + blen] = (mpz_dig_t)top;
        quo[j] = (mpz_dig_t)qhat;
    }
    // Shift the remainder back.
    for (size_t i = 0; i < blen; i++) {
        mpz_dbl_dig_t x = u[i] >> s;
        if (s) {
            // For the last digit this reads u[blen], which is 0 once the final quotient step has
            // left a remainder smaller than the divisor.
            x |= ((mpz_dbl_dig_t)u[i + 1] << (MPZ_DIG_SIZE - s)) & MPZ_DIG_MASK;
        }
        rem[i] = (mpz_dig_t)x;
    }
    m_free(u);
}

// Divides magnitudes, then adjusts for floor rounding. Example: -7 by 2 gives 3 remainder 1,
// adjusted to quotient -4 and remainder 2 - 1 = 1. Signs are saved first and results stay in
// separate arrays until the end, so a destination may also be an operand.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    bool lneg = lhs->neg, rneg = rhs->neg;
    size_t qn, rn;
    mpz_dig_t *q, *r;
    size_t qalloc, ralloc;
    // With a smaller dividend the quotient is 0 and the remainder is the dividend itself, which
    // also meets the a >= b requirement of mpn_divmod in the other branch.
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        qalloc = 2;
        q = mpz_new_dig(qalloc);
        qn = 0;
        ralloc = lhs->len < 2 ? 2 : lhs->len;
        r = mpz_new_dig(ralloc);
        if (lhs->len) {
            memcpy(r, lhs->dig, lhs->len * sizeof(mpz_dig_t));
        }
        rn = lhs->len;
    } else {
        // One digit more than the quotient can have, so that the floor adjustment has room for its
        // carry.
        qalloc = lhs->len - rhs->len + 2;
        q = mpz_new_dig(qalloc);
        ralloc = rhs->len + 1;
        r = mpz_new_dig(ralloc);
        mpn_divmod(lhs->dig, lhs->len, rhs->dig, rhs->len, q, r);
        qn = mpn_norm(q, lhs->len - rhs->len + 1);
        rn = mpn_norm(r, rhs->len);
    }
    // Floor rounding when the signs differ and the remainder is non-zero:
    // quotient magnitude + 1, remainder = |divisor| - remainder.
    if (lneg != rneg && rn != 0) {
        static const mpz_dig_t one = 1;
        qn = mpn_add(q, q, qn, &one, 1);
        // The remainder is rebuilt in a new array, and rhs is still readable because no
        // destination has been replaced yet.
        mpz_dig_t *t = mpz_new_dig(rhs->len + 1);
        rn = mpn_sub(t, rhs->dig, rhs->len, r, rn);
        m_free(r);
        r = t;
        ralloc = rhs->len + 1;
    }
    bool rem_neg = rneg;
    bool quo_neg = lneg != rneg;
    if (dest_quo) {
        mpz_adopt(dest_quo, q, qalloc, qn, quo_neg);
    } else {
        m_free(q);
    }
    if (dest_rem) {
        mpz_adopt(dest_rem, r, ralloc, rn, rem_neg);
    } else {
        m_free(r);
    }
}

// ---------------------------------------------------------------------------
// Conversions.

ks_int_t mpz_hash(const mpz_t *z) {
    ks_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    return z->neg ? -(ks_int_t)v : (ks_int_t)v;
}

bool mpz_as_uint_checked(const mpz_t *z, ks_uint_t *value) {
    if (z->neg) {
        return false;
    }
    ks_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        // If the top 16 bits of v are already in use, another shift would lose them, so the value
        // is too large. On failure *value is not written.
        if (v >> (sizeof(ks_uint_t) * 8 - MPZ_DIG_SIZE)) {
            return false;
        }
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    *value = v;
    return true;
}

bool mpz_as_int_checked(const mpz_t *z, ks_int_t *value) {
    ks_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        if (v >> (sizeof(ks_uint_t) * 8 - MPZ_DIG_SIZE)) {
            return false;
        }
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    // The range is asymmetric: with a 32-bit word, a magnitude of 0x80000000 is accepted for a
    // negative value and refused for a positive one.
    ks_uint_t lim = (ks_uint_t)1 << (sizeof(ks_uint_t) * 8 - 1);
    if (z->neg) {
        if (v > lim) {
            return false;
        }
        *value = (ks_int_t)(0 - v);
    } else {
        if (v >= lim) {
            return false;
        }
        *value = (ks_int_t)v;
    }
    return true;
}

ks_int_t mpz_as_int_truncated(const mpz_t *z) {
    ks_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = (v << MPZ_DIG_SIZE) | z->dig[i];
    }
    return z->neg ? (ks_int_t)(0 - v) : (ks_int_t)v;
}

// Accumulates in double from the top digit down and narrows to ks_float_t only at the end, so
// precision beyond the floating-point mantissa is rounded away.
ks_float_t mpz_as_float(const mpz_t *z) {
    double v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = v * (double)DIG_BASE + z->dig[i];
    }
    return (ks_float_t)(z->neg ? -v : v);
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf) {
    // Two's complement, byte by byte from the least significant end.
    mpz_dbl_dig_t carry = 1;
    bool fits = true;
    size_t nbytes = z->len * 2;
    for (size_t i = 0; i < len || i < nbytes; i++) {
        uint8_t b = i < nbytes ? (uint8_t)(z->dig[i / 2] >> (8 * (i & 1))) : 0;
        if (z->neg) {
            carry += (uint8_t)~b;
            b = (uint8_t)carry;
            carry >>= 8;
        }
        if (i < len) {
            buf[big_endian ? len - 1 - i : i] = b;
        } else if (b != (z->neg ? 0xFF : 0)) {
            fits = false;
        }
    }
    return fits;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *str) {
    char *s = str;
    size_t ilen = z->len;
    if (ilen == 0) {
        if (prefix) {
            while (*prefix) {
                *s++ = *prefix++;
            }
        }
        *s++ = '0';
        *s = '\0';
        return s - str;
    }
    // The conversion divides the number in place down to zero, so it works on a copy and leaves z
    // intact.
    mpz_dig_t *dig = (mpz_dig_t *)m_malloc(ilen * sizeof(mpz_dig_t));
    memcpy(dig, z->dig, ilen * sizeof(mpz_dig_t));
    unsigned group = base == 10 ? 3 : 4;
    size_t ndig = 0;
    // Digits least significant first, then prefix and sign, then reverse.
    while (ilen > 0) {
        mpz_dbl_dig_t r = 0;
        // One pass divides the whole number by base and leaves the next text digit in r: 123 in
        // base 10 yields 3, 2, 1.
        for (size_t i = ilen; i-- > 0;) {
            r = (r << MPZ_DIG_SIZE) | dig[i];
            dig[i] = (mpz_dig_t)(r / base);
            r %= base;
        }
        ilen = mpn_norm(dig, ilen);
        // A separator goes in only when another digit follows, so none ends up in front: 1234567
        // gives 1,234,567 and 123 stays as it is. Groups have three digits in base 10 and four
        // otherwise.
        if (comma && ndig > 0 && ndig % group == 0) {
            *s++ = comma;
        }
        *s++ = r < 10 ? (char)('0' + r) : (char)(base_char + r - 10);
        ndig++;
    }
    m_free(dig);
    if (prefix) {
        // Written back to front, since the reversal below turns it round again; the sign follows
        // so that it ends up before the prefix, as in -0xff.
        size_t pl = strlen(prefix);
        while (pl > 0) {
            *s++ = prefix[--pl];
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    for (char *a = str, *b = s - 1; a < b; a++, b--) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    *s = '\0';
    return s - str;
}
