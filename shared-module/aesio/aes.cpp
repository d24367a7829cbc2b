// CBC continues its chain across calls (the IV becomes the last ciphertext
// block). CTR encrypts the counter block into a keystream block per 16-byte step
// and counts up as a 128-bit big-endian number; each call starts on a fresh
// keystream block, so the rest of a partial block is dropped.
#include <string.h>

#include "shared-module/aesio/aes.h"

static void set_keys(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    mbedtls_aes_free(&self->ctx.enc);
    mbedtls_aes_free(&self->ctx.dec);
    memset(&self->ctx, 0, sizeof self->ctx);
    mbedtls_aes_init(&self->ctx.enc);
    mbedtls_aes_init(&self->ctx.dec);
    mbedtls_aes_setkey_enc(&self->ctx.enc, key, (unsigned)(key_len * 8));
    mbedtls_aes_setkey_dec(&self->ctx.dec, key, (unsigned)(key_len * 8));
    if (iv != nullptr) {
        memcpy(self->ctx.iv, iv, 16);
    }
}

void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv,
                                    aes_mode_t mode, uint32_t counter) {
    memset(&self->ctx, 0, sizeof self->ctx);
    set_keys(self, key, key_len, iv);
    self->mode = mode;
    self->counter = counter;
}

void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    set_keys(self, key, key_len, iv);
}

void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aes_mode_t mode) {
    self->mode = mode;
}

static void ctr_xor(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    uint8_t stream[16];
    for (size_t pos = 0; pos < len; pos += 16) {
        mbedtls_aes_crypt_ecb(&self->ctx.enc, MBEDTLS_AES_ENCRYPT, self->ctx.iv, stream);
        for (int i = 15; i >= 0; i--) {
            if (++self->ctx.iv[i] != 0) {
                break;
            }
        }
        size_t n = len - pos < 16 ? len - pos : 16;
        for (size_t i = 0; i < n; i++) {
            buf[pos + i] ^= stream[i];
        }
    }
}

static void run(aesio_aes_obj_t *self, uint8_t *buf, size_t len, int direction) {
    switch (self->mode) {
        case AES_MODE_ECB:
            mbedtls_aes_crypt_ecb(direction == MBEDTLS_AES_ENCRYPT ? &self->ctx.enc : &self->ctx.dec, direction, buf, buf);
            break;
        case AES_MODE_CBC:
            mbedtls_aes_crypt_cbc(direction == MBEDTLS_AES_ENCRYPT ? &self->ctx.enc : &self->ctx.dec, direction, len,
                                  self->ctx.iv, buf, buf);
            break;
        case AES_MODE_CTR:
            ctr_xor(self, buf, len);
            break;
    }
}

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    run(self, buf, len, MBEDTLS_AES_ENCRYPT);
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    run(self, buf, len, MBEDTLS_AES_DECRYPT);
}
