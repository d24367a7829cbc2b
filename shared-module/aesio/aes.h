// AES in ECB, CBC and CTR modes over Mbed TLS's block cipher. The record keeps the
// expanded keys for both directions and the IV/counter block.
#pragma once

#include <mbedtls/aes.h>

#include "py/obj.h"

typedef enum {
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_CTR = 6,
} aes_mode_t;

typedef struct {
    ks_obj_base_t base;
    struct {
        mbedtls_aes_context enc;
        mbedtls_aes_context dec;
        uint8_t iv[16];
    } ctx;
    aes_mode_t mode;
    uint32_t counter;
} aesio_aes_obj_t;

// key_len is 16, 24 or 32; iv is null (all zero) or 16 bytes.
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv,
                                    aes_mode_t mode, uint32_t counter);
void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aes_mode_t mode);
// Transforms len bytes of buf in place (lengths already checked for the mode).
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
