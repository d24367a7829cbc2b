// SSLContext: what TLS sessions trust and present. Either the built-in bundle of
// root authorities, or PEM authorities given as cadata; optionally an own
// certificate chain and key (file contents, parsed when a socket is wrapped).
#pragma once

#include <mbedtls/ssl.h>

#include "py/obj.h"
#include "shared-bindings/ssl/SSLSocket.h"

typedef struct ssl_sslcontext_obj {
    ks_obj_base_t base;
    bool check_name;
    bool use_global_ca_store;
    const char *cacert_buf;  // PEM text, kept alive by cacert_obj
    size_t cacert_bytes;  // with the terminating zero; 0 = none
    ks_obj_t cacert_obj;
    int (*crt_bundle_attach)(mbedtls_ssl_config *conf);
    ks_buffer_info_t cert_buf, key_buf;
    ks_obj_t cert_obj, key_obj;
} ssl_sslcontext_obj_t;

extern const ks_obj_type_t ssl_sslcontext_type;

void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self);
// cadata: PEM text (with its terminating zero counted in len).
void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, ks_obj_t cadata);
void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, ks_obj_t cert, ks_obj_t key);
ssl_sslsocket_obj_t *common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *self, ks_obj_t sock, bool server_side,
                                                            const char *server_hostname);
