// Digests work on a copy of the running context, so a program may go on
// updating after asking for a digest.
#include "shared-module/hashlib/Hash.h"

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, uint32_t alg) {
    self->hash_alg = alg;
    if (alg == HASHLIB_ALG_SHA1) {
        mbedtls_sha1_init(&self->hash_op.sha1);
        mbedtls_sha1_starts_ret(&self->hash_op.sha1);
    } else {
        mbedtls_sha256_init(&self->hash_op.sha256);
        mbedtls_sha256_starts_ret(&self->hash_op.sha256, 0);
    }
}

void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    if (self->hash_alg == HASHLIB_ALG_SHA1) {
        mbedtls_sha1_update_ret(&self->hash_op.sha1, data, len);
    } else {
        mbedtls_sha256_update_ret(&self->hash_op.sha256, data, len);
    }
}

void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out) {
    if (self->hash_alg == HASHLIB_ALG_SHA1) {
        mbedtls_sha1_context copy;
        mbedtls_sha1_init(&copy);
        mbedtls_sha1_clone(&copy, &self->hash_op.sha1);
        mbedtls_sha1_finish_ret(&copy, out);
        mbedtls_sha1_free(&copy);
    } else {
        mbedtls_sha256_context copy;
        mbedtls_sha256_init(&copy);
        mbedtls_sha256_clone(&copy, &self->hash_op.sha256);
        mbedtls_sha256_finish_ret(&copy, out);
        mbedtls_sha256_free(&copy);
    }
}

size_t common_hal_hashlib_hash_get_digest_size(hashlib_hash_obj_t *self) {
    return self->hash_alg == HASHLIB_ALG_SHA1 ? 20 : 32;
}
