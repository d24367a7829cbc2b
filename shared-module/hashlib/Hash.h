// Message digests (SHA-1, SHA-256) over Mbed TLS's digest contexts, held inside
// the Python object so that nothing outside the collected heap is allocated.
#pragma once

#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "py/obj.h"

// Algorithm identifiers (the PSA numbering).
#define HASHLIB_ALG_SHA1 (0x02000005)
#define HASHLIB_ALG_SHA256 (0x02000009)

typedef struct {
    ks_obj_base_t base;
    union {
        mbedtls_sha1_context sha1;
        mbedtls_sha256_context sha256;
    } hash_op;
    uint32_t hash_alg;
} hashlib_hash_obj_t;

extern const ks_obj_type_t hashlib_hash_type;

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, uint32_t alg);
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// out must hold digest_size bytes; the running state is not changed.
void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out);
size_t common_hal_hashlib_hash_get_digest_size(hashlib_hash_obj_t *self);
