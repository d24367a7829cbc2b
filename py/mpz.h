// Arbitrary-precision integers: sign and magnitude, the magnitude an array of
// 16-bit digits, least significant first, never with a zero top digit (zero
// has len 0 and is never negative). Digit arrays live on the collected heap and
// grow to exactly what a result needs (at least two digits); a "fixed" mpz uses
// a caller-owned array (a small int wrapped on the machine stack) and is only
// ever read. Every operation takes its destination first and allows it to be
// one of the operands.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include "py/ksconfig.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;
#define MPZ_DIG_SIZE (16)
#define MPZ_DIG_MASK ((mpz_dig_t)0xFFFF)

// Digits needed for a machine word, and for a long long.
#define MPZ_NUM_DIG_FOR_INT ((sizeof(ks_int_t) * 8 + MPZ_DIG_SIZE - 1) / MPZ_DIG_SIZE)
#define MPZ_NUM_DIG_FOR_LL ((sizeof(long long) * 8 + MPZ_DIG_SIZE - 1) / MPZ_DIG_SIZE)

typedef struct _mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : (8 * sizeof(size_t) - 2);
    size_t len;
    mpz_dig_t *dig;
} mpz_t;

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, ks_int_t val);
// Wraps val in the caller's digit array (alloc digits, at least MPZ_NUM_DIG_FOR_INT).
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, ks_int_t val);
void mpz_deinit(mpz_t *z);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, ks_int_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
// f must be finite; the fraction is truncated toward zero.
void mpz_set_from_float(mpz_t *z, ks_float_t f);
// Reads digits of base (2..36), ignoring '_', up to the first character that is
// not one; returns the number of bytes consumed.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base);
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

static inline bool mpz_is_zero(const mpz_t *z) {
    return z->len == 0;
}
static inline bool mpz_is_neg(const mpz_t *z) {
    return z->neg != 0;
}
int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs);  // -1, 0 or 1
size_t mpz_max_num_bits(const mpz_t *z);          // 16 * len

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, ks_uint_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, ks_uint_t rhs);  // rounds toward -inf
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);  // rhs >= 0
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division: the quotient rounds toward -inf, the remainder takes the
// divisor's sign. rhs must not be zero (callers raise first). Either
// destination may be null.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);

ks_int_t mpz_hash(const mpz_t *z);
bool mpz_as_int_checked(const mpz_t *z, ks_int_t *value);
bool mpz_as_uint_checked(const mpz_t *z, ks_uint_t *value);
ks_int_t mpz_as_int_truncated(const mpz_t *z);  // low-order bits, two's complement
ks_float_t mpz_as_float(const mpz_t *z);
// Writes len bytes of the two's-complement value (truncated); returns false
// when the value did not fit.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf);
// Text of z in base 2..36 into str (which must hold the length bound of
// ks_int_format_size plus one); returns its length. NUL-terminated.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *str);
