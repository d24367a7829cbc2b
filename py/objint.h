// The int type: small integers live in the object word; larger values are
// ks_obj_int_t records holding an mpz. Results of arithmetic are demoted to a
// small int whenever they fit (divmod and the unary -, ~, abs keep the record).
#pragma once

#include "py/obj.h"
#include "py/mpz.h"

typedef struct _ks_obj_int_t {
    ks_obj_base_t base;
    mpz_t mpz;
} ks_obj_int_t;

// 2**31 - 1 as an int record (sys.maxsize).
extern const ks_obj_int_t ks_sys_maxsize_obj;

ks_obj_int_t *ks_obj_int_new_mpz(void);
// A small int when the value fits, else a new int record with a copy of z.
ks_obj_t ks_obj_new_int_from_mpz(const mpz_t *z);
// Room needed for the text of an integer of num_bits bits (see ks_obj_int_formatted).
size_t ks_int_format_size(size_t num_bits, int base, const char *prefix, char comma);
void ks_obj_int_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind);
ks_obj_t ks_obj_int_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args);
// The hash of any integer word: the value for small ints, the low 32 bits of
// the magnitude (negated for negative values) for records.
ks_int_t ks_obj_int_hash(ks_const_obj_t self_in);
// The value of an integer word (small int or exact int record) whose magnitude
// is below 2^63; false for anything else. The record form takes only records.
bool ks_obj_int_record_as_i64(ks_const_obj_t o, int64_t *value);
static inline bool ks_obj_int_as_i64(ks_const_obj_t o, int64_t *value) {
    if (ks_obj_is_small_int(o)) {
        *value = KS_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    if (!ks_obj_is_exact_type(o, &ks_type_int)) {
        return false;
    }
    return ks_obj_int_record_as_i64(o, value);
}
// Wraps an integer word as an mpz, using the caller's digits for a small int.
const mpz_t *ks_obj_int_as_mpz(ks_const_obj_t o, mpz_t *temp, mpz_dig_t *temp_dig);
