// Single-precision float to text (shortest digits that read back to the same
// object word) and the decimal reader it checks itself against.
#pragma once

#include <stddef.h>
#include "py/ksconfig.h"

// Formats f into buf (at most buf_size - 1 characters and a NUL) and returns the
// length. fmt is e, f or g (capitals give capital E, INF, NAN); prec < 0 means
// 6 and 99 asks for the repr form; sign is '+', ' ' or 0 for non-negative values.
int ks_format_float(ks_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);

// num * 10**exp, saturating to infinity or zero outside the float range.
ks_float_t ks_decimal_exp(ks_float_t num, int exp);

// Reads an optional sign, then inf, infinity, nan (any case) or digits with one
// optional '.', '_' ignored, and an optional exponent. Returns the position after
// the number, or NULL when the text does not start with a valid number.
const char *ks_parse_float_internal(const char *str, const char *top, ks_float_t *out);

// True when the two floats give the same object word (the two lowest mantissa
// bits are not kept).
bool ks_float_same_word(ks_float_t a, ks_float_t b);
