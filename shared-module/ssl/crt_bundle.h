// The built-in certificate bundle: a sorted list of (subject name, public key)
// pairs of root authorities, searched by a certificate's issuer name when the
// chain check finds no trusted root.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mbedtls/ssl.h>

#define CRT_BUNDLE_MAX_CERTS (200)

// Indexes the bundle on first use, gives the configuration an empty placeholder
// authority chain and installs the verify callback. 0 or a negative errno.
int crt_bundle_attach(mbedtls_ssl_config *conf);
// Indexes `bundle` (tests use their own). 0, -22 malformed, -7 too many, -12 no memory.
int crt_bundle_init(const uint8_t *bundle, size_t len);
// The verify callback (Mbed TLS's f_vrfy signature).
int crt_bundle_verify(void *ctx, mbedtls_x509_crt *crt, int depth, uint32_t *flags);
