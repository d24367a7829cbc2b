// Interned strings: each distinct byte string is stored once and named by its
// qstr number. Numbers 0-1334 are fixed at build time (the static pool, whose
// order is fixed, then the sorted main pool); strings interned at run time get
// the following numbers and live in the collected heap until the run ends.
// The KS_QSTR_... constants come from genhdr/qstrdefs.generated.h, made by
// tools/makeqstrdata.py from the names the sources use.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef size_t qstr;
typedef uint16_t qstr_short_t;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

#include "genhdr/qstrdefs.generated.h"

typedef struct _qstr_pool_t {
    const struct _qstr_pool_t *prev;
    size_t total_prev_len : (8 * sizeof(size_t) - 1);
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    qstr_hash_t *hashes;
    qstr_len_t *lengths;
    const char *qstrs[];
} qstr_pool_t;

extern const qstr_pool_t ks_qstr_const_pool_static;
extern const qstr_pool_t ks_qstr_const_pool;

#define QSTR_FROM_STR_STATIC(s) (qstr_from_strn((s), strlen(s)))
#define QSTR_TOTAL() (KS_STATE_VM(last_pool)->total_prev_len + KS_STATE_VM(last_pool)->len)

void qstr_init(void);
void qstr_reset(void);
size_t qstr_compute_hash(const uint8_t *data, size_t len);
qstr qstr_find_strn(const char *str, size_t str_len);  // returns KS_QSTRnull if not found
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);
size_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const uint8_t *qstr_data(qstr q, size_t *len);
