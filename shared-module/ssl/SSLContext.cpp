// What a context trusts and presents. PEM authorities and own-certificate file
// contents stay referenced by the context (so the collector keeps them) and are
// parsed when a socket is wrapped.
#include <string.h>

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-module/ssl/crt_bundle.h"

// A collected copy with a zero byte after the contents (the context's field
// keeps it alive).
static char *zero_terminated_copy(const char *data, size_t len) {
    char *copy = m_new(char, len + 1);
    memcpy(copy, data, len);
    copy[len] = 0;
    return copy;
}

void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self) {
    // A client checks the server's name unless the program turns it off, so a
    // client wrapped without server_hostname is refused rather than trusting
    // any certificate the authorities signed.
    self->check_name = true;
    common_hal_ssl_sslcontext_set_default_verify_paths(self);
    self->cert_obj = KS_OBJ_NULL;
    self->key_obj = KS_OBJ_NULL;
    memset(&self->cert_buf, 0, sizeof self->cert_buf);
    memset(&self->key_buf, 0, sizeof self->key_buf);
}

void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, ks_obj_t cadata) {
    size_t len;
    const char *text = ks_obj_str_get_data(cadata, &len);
    self->crt_bundle_attach = nullptr;
    self->use_global_ca_store = false;
    // Mbed TLS reads PEM text with its terminating zero.
    self->cacert_obj = cadata;
    self->cacert_buf = zero_terminated_copy(text, len);
    self->cacert_bytes = len + 1;
}

void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self) {
    self->crt_bundle_attach = crt_bundle_attach;
    self->use_global_ca_store = true;
    self->cacert_buf = nullptr;
    self->cacert_bytes = 0;
    self->cacert_obj = KS_OBJ_NULL;
}

void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, ks_obj_t cert, ks_obj_t key) {
    ks_buffer_info_t c, k;
    ks_get_buffer_raise(cert, &c, KS_BUFFER_READ);
    ks_get_buffer_raise(key, &k, KS_BUFFER_READ);
    self->cert_obj = cert;
    self->key_obj = key;
    self->cert_buf.buf = zero_terminated_copy((const char *)c.buf, c.len);
    self->cert_buf.len = c.len;
    self->key_buf.buf = zero_terminated_copy((const char *)k.buf, k.len);
    self->key_buf.len = k.len;
}
