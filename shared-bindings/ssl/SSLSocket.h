// SSLSocket: a TLS session (Mbed TLS) over any socket-like Python object, reached
// through prepared calls of the wrapped object's methods.
#pragma once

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
    uint32_t poll_mask;
    bool closed;
    bool records_live;  // the Mbed TLS records hold memory to free
    ks_obj_t saved_exception;  // raised inside an I/O callback, raised again afterwards
    ssl_method_call_t accept_args, bind_args, close_args, connect_args, listen_args, recv_into_args, send_args,
        setsockopt_args, settimeout_args;
} ssl_sslsocket_obj_t;

extern const ks_obj_type_t ssl_sslsocket_type;

void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_finalise(ssl_sslsocket_obj_t *self);
// The wrapped socket's connect, then the handshake.
void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, ks_obj_t addr);
// The wrapped socket's accept, a server session over the new socket and its
// handshake: (session, peer address).
ks_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self);
// bind, listen, settimeout or setsockopt of the wrapped socket.
void common_hal_ssl_sslsocket_forward(ssl_sslsocket_obj_t *self, qstr method, size_t n_args, const ks_obj_t *args);
int common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, uint32_t len);
int common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, uint32_t len);
bool common_hal_ssl_sslsocket_readable(ssl_sslsocket_obj_t *self);
bool common_hal_ssl_sslsocket_writable(ssl_sslsocket_obj_t *self);
