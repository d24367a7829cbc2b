// SSLSocket: a TLS session (Mbed TLS) over any socket-like Python object, reached
// through prepared calls of the wrapped object's methods.
#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include "py/obj.h"

struct ssl_sslcontext_obj;

// A method looked up once: [method, self, args...].
typedef struct {
    ks_obj_t slots[4];
} ssl_method_call_t;

typedef struct ssl_sslsocket_obj {
    ks_obj_base_t base;
    ks_obj_t sock_obj;
    struct ssl_sslcontext_obj *ssl_context;
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    mbedtls_x509_crt cacert;
    mbedtls_x509_crt cert;
    mbedtls_pk_context pkey;
    mbedtls_ctr_drbg_context drbg;
    uint32_t poll_mask;
    bool closed;
    bool records_live;  // the Mbed TLS records hold memory to free
    ssl_method_call_t accept_args, bind_args, close_args, connect_args, listen_args, recv_into_args, send_args,
        setsockopt_args, settimeout_args;
} ssl_sslsocket_obj_t;

extern const ks_obj_type_t ssl_sslsocket_type;

void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self);
