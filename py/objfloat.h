// float (single precision, carried in the object word) and complex records.
#pragma once

#include "py/obj.h"

typedef struct _ks_obj_complex_t {
    ks_obj_base_t base;
    ks_float_t real;
    ks_float_t imag;
} ks_obj_complex_t;

// The hash of a float; equal to the hash of an equal integer, and defined for
// infinities and NaN.
ks_int_t ks_float_hash(ks_float_t f);
// round(x) (n_in null: the nearest integer, ties to even, as an int) and
// round(x, n) (a float; large |n| never overflows into nan).
ks_obj_t ks_float_round(ks_float_t x, ks_obj_t n_in);
// Python's float floor division and modulo in place: *x becomes x // y and
// *y becomes x % y. y must not be zero.
void ks_float_divmod(ks_float_t *x, ks_float_t *y);
// The float printers: repr form (shortest round trip, ".0" forced).
void ks_obj_float_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind);
// The parts of a complex record.
void ks_obj_complex_get(ks_obj_t self_in, ks_float_t *real, ks_float_t *imag);
