// TLS sessions over Mbed TLS. The session talks to the wrapped socket only
// through its Python methods (prepared once at wrap time), so any socket-like
// object serves. I/O callbacks turn a raised OSError into minus its errno; any
// other exception (Ctrl-C) is kept and raised again once Mbed TLS has returned.
// Randomness comes from the platform's secure random source.
#include <string.h>

#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <zephyr/kernel.h>
#include <zephyr/random/random.h>

#include "py/objarray.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "supervisor/shared/run_cycle_hooks.h"

// The callbacks hand errnos through Mbed TLS as negative numbers, so a socket-like object has to
// raise OSError with this numbering: 11 is the one that means try again.
#define E_AGAIN (11)
#define E_BADF (9)
#define E_INVAL (22)
#define E_IO (5)

// Codes of the PSA layer that Mbed TLS may pass up.
#define PSA_ERROR_INSUFFICIENT_MEMORY (-141)
#define PSA_ERROR_INVALID_ARGUMENT (-135)

// Looking the methods up at wrap time means that an object lacking one of them is refused before
// any Mbed TLS record exists.
static void prepare_call(ks_obj_t sock, qstr name, ssl_method_call_t *call) {
    ks_load_method(sock, name, call->slots);
}

// The stored method pair is copied so that the arguments can follow it in one row and the pair can
// serve again. An exception passes straight through to the caller, so calls made from inside Mbed
// TLS use guarded_call instead.
static ks_obj_t call_method(ssl_method_call_t *call, size_t n_args, const ks_obj_t *args) {
    ks_obj_t slots[4] = {call->slots[0], call->slots[1], KS_OBJ_NULL, KS_OBJ_NULL};
    for (size_t i = 0; i < n_args; i++) {
        slots[2 + i] = args[i];
    }
    return ks_call_method_n_kw(n_args, 0, slots);
}

// Calls the method with a memoryview over Mbed TLS's buffer; a result integer
// (at most len), None as 0, or minus the errno of a raised OSError. Other
// exceptions are kept for raising after Mbed TLS returns. The view is emptied
// once the call is over, so a socket-like object that keeps it cannot reach the
// buffer later (Mbed TLS frees and reuses it).
static int guarded_call(ssl_sslsocket_obj_t *self, ssl_method_call_t *call, uint8_t typecode, unsigned char *buf,
    size_t len) {
    ks_obj_array_t *volatile view = nullptr;  // read again after a raise
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        view = (ks_obj_array_t *)KS_OBJ_TO_PTR(ks_obj_new_memoryview(typecode, len, buf));
        ks_obj_t arg = KS_OBJ_FROM_PTR(view);
        ks_obj_t r = call_method(call, 1, &arg);
        ks_int_t n = r == ks_const_none ? 0 : ks_obj_get_int(r);
        nlr_pop();
        view->len = 0;
        view->free = 0;
        view->items = nullptr;
        // A count beyond the buffer would mislead Mbed TLS about how much was moved: 20 returned
        // for a 16-byte buffer becomes -22.
        return n > (ks_int_t)len ? -E_INVAL : (int)n;
    }
    // The view is still null if creating the memoryview was what raised.
    if (view != nullptr) {
        view->len = 0;
        view->free = 0;
        view->items = nullptr;
    }
    ks_obj_t exc = KS_OBJ_FROM_PTR(nlr.ret_val);
    if (ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(ks_obj_get_type(exc)), KS_OBJ_FROM_PTR(&ks_type_OSError))) {
        ks_obj_t value = ks_obj_exception_get_value(exc);
        if (ks_obj_is_small_int(value)) {
            return -(int)KS_OBJ_SMALL_INT_VALUE(value);
        }
        return -E_INVAL;
    }
    // The -22 returned here only makes Mbed TLS stop. Callers must look at saved_exception before
    // judging the result, or a Ctrl-C would show up as errno 22.
    self->saved_exception = exc;
    return -E_INVAL;
}

static int send_cb(void *ctx, const unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = (ssl_sslsocket_obj_t *)ctx;
    // The cast drops const only to fit the shared helper: without the RW flag the view is
    // read-only for the Python side.
    int r = guarded_call(self, &self->send_args, 'B', (unsigned char *)buf, len);
    // A WANT code tells Mbed TLS that the operation can be resumed later. Other errnos pass on
    // unchanged, still negative.
    return r == -E_AGAIN ? MBEDTLS_ERR_SSL_WANT_WRITE : r;
}

static int recv_cb(void *ctx, unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = (ssl_sslsocket_obj_t *)ctx;
    int r = guarded_call(self, &self->recv_into_args, 'B' | KS_OBJ_ARRAY_TYPECODE_FLAG_RW, buf, len);
    return r == -E_AGAIN ? MBEDTLS_ERR_SSL_WANT_READ : r;
}

static int random_cb(void *ctx, unsigned char *out, size_t len) {
    return sys_csrand_get(out, len) == 0 ? 0 : MBEDTLS_ERR_ENTROPY_SOURCE_FAILED;
}

static void raise_saved(ssl_sslsocket_obj_t *self) {
    ks_obj_t exc = self->saved_exception;
    if (exc != KS_OBJ_NULL) {
        // Cleared before the jump, which does not return; otherwise the next operation would raise
        // the same exception again.
        self->saved_exception = KS_OBJ_NULL;
        nlr_jump(KS_OBJ_TO_PTR(exc));
    }
}

// Failure paths, close and the finaliser all come here, possibly one after another. records_live
// makes every call after the first do nothing, so no record is freed twice.
static void free_records(ssl_sslsocket_obj_t *self) {
    if (!self->records_live) {
        return;
    }
    self->records_live = false;
    mbedtls_pk_free(&self->pkey);
    mbedtls_x509_crt_free(&self->cert);
    mbedtls_x509_crt_free(&self->cacert);
    mbedtls_ssl_free(&self->ssl);
    mbedtls_ssl_config_free(&self->conf);
}

KS_NORETURN static void mbedtls_raise_error(int code) {
    // Values from -1 to -255 are taken as errnos that came through the callbacks, so -104 is
    // raised as errno 104. Codes further down are raised whole as the OSError value.
    if (code < 0 && code >= -255) {
        socketpool_raise_errno(-code);
    }
    if (code == MBEDTLS_ERR_SSL_WANT_READ || code == MBEDTLS_ERR_SSL_WANT_WRITE) {
        socketpool_raise_errno(E_AGAIN);
    }
    ks_raise_OSError(code);
}

// Used for failures of wrapping and of the handshake. The PSA codes have to be tested here first,
// since they lie between -1 and -255 and -141 would otherwise be raised as errno 141.
KS_NORETURN static void raise_wrap_error(int code) {
    if (code == MBEDTLS_ERR_X509_BAD_INPUT_DATA) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid cert"));
    }
    if (code == PSA_ERROR_INSUFFICIENT_MEMORY || code == MBEDTLS_ERR_SSL_ALLOC_FAILED) {
        ks_raise_msg(&ks_type_MemoryError, nullptr);
    }
    if (code == PSA_ERROR_INVALID_ARGUMENT || code == MBEDTLS_ERR_PK_KEY_INVALID_FORMAT) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid key"));
    }
    mbedtls_raise_error(code);
}

ssl_sslsocket_obj_t *common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *context, ks_obj_t sock, bool server_side,
                                                            const char *server_hostname) {
    ks_obj_t type = ks_load_attr(sock, KS_QSTR_type);
    if (!ks_obj_is_small_int(type) || KS_OBJ_SMALL_INT_VALUE(type) != 1) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Invalid socket for TLS"));
    }
    ssl_sslsocket_obj_t *self = ks_obj_malloc_with_finaliser(ssl_sslsocket_obj_t, &ssl_sslsocket_type);
    // Set before the method lookups, which may raise: the finaliser can then meet this half-built
    // object and must not free records that were never initialised.
    self->records_live = false;
    self->closed = false;
    self->poll_mask = 0;
    self->saved_exception = KS_OBJ_NULL;
    self->sock_obj = sock;
    self->ssl_context = context;
    if (ks_obj_is_type(sock, &socketpool_socket_type)) {
        ((socketpool_socket_obj_t *)KS_OBJ_TO_PTR(sock))->ssl_socket = self;
    }
    prepare_call(sock, KS_QSTR_accept, &self->accept_args);
    prepare_call(sock, KS_QSTR_bind, &self->bind_args);
    prepare_call(sock, KS_QSTR_close, &self->close_args);
    prepare_call(sock, KS_QSTR_connect, &self->connect_args);
    prepare_call(sock, KS_QSTR_listen, &self->listen_args);
    prepare_call(sock, KS_QSTR_recv_into, &self->recv_into_args);
    prepare_call(sock, KS_QSTR_send, &self->send_args);
    prepare_call(sock, KS_QSTR_setsockopt, &self->setsockopt_args);
    prepare_call(sock, KS_QSTR_settimeout, &self->settimeout_args);

    mbedtls_ssl_init(&self->ssl);
    mbedtls_ssl_config_init(&self->conf);
    mbedtls_x509_crt_init(&self->cacert);
    mbedtls_x509_crt_init(&self->cert);
    mbedtls_pk_init(&self->pkey);
    // From here on the five records may be freed, and each later failure that jumps to fail
    // releases them together, whether or not they were filled.
    self->records_live = true;

    int ret = mbedtls_ssl_config_defaults(&self->conf, server_side ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                          MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (ret != 0) {
        goto fail;
    }
    mbedtls_ssl_conf_rng(&self->conf, random_cb, nullptr);
    if (server_side) {
        // A server does not ask its clients for certificates.
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_NONE);
    } else if (context->crt_bundle_attach != nullptr) {
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
        ret = context->crt_bundle_attach(&self->conf);
        if (ret != 0) {
            goto fail;
        }
    } else {
        // PEM authorities; an empty set trusts nothing (verification stays on).
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
        // cacert_bytes includes the terminating zero, so an empty text has the size 1 and is not
        // parsed.
        if (context->cacert_bytes > 1) {
            ret = mbedtls_x509_crt_parse(&self->cacert, (const unsigned char *)context->cacert_buf, context->cacert_bytes);
            // The parser returns a positive count when only some of the certificates could be
            // read, so testing for nonzero refuses a partly readable set as well.
            if (ret != 0) {
                goto fail;
            }
            mbedtls_ssl_conf_ca_chain(&self->conf, &self->cacert, nullptr);
        }
    }
    ret = mbedtls_ssl_setup(&self->ssl, &self->conf);
    if (ret != 0) {
        goto fail;
    }
    if (server_hostname != nullptr) {
        ret = mbedtls_ssl_set_hostname(&self->ssl, server_hostname);
        if (ret != 0) {
            goto fail;
        }
    }
    // The session itself is the callbacks' context, which is how they reach the prepared methods
    // and saved_exception.
    mbedtls_ssl_set_bio(&self->ssl, self, send_cb, recv_cb, nullptr);
    if (context->cert_buf.buf != nullptr) {
        // The stored length leaves out the terminating zero, but Mbed TLS wants it counted for PEM
        // text, hence the + 1 here and for the certificate.
        ret = mbedtls_pk_parse_key(&self->pkey, (const unsigned char *)context->key_buf.buf, context->key_buf.len + 1,
                                   nullptr, 0);
        if (ret != 0) {
            goto fail;
        }
        ret = mbedtls_x509_crt_parse(&self->cert, (const unsigned char *)context->cert_buf.buf,
                                     context->cert_buf.len + 1);
        if (ret != 0) {
            goto fail;
        }
        ret = mbedtls_ssl_conf_own_cert(&self->conf, &self->cert, &self->pkey);
        if (ret != 0) {
            goto fail;
        }
    }
    return self;
fail:
    // closed is set as well, so the object refuses reads and sends if something still refers to
    // it.
    free_records(self);
    self->closed = true;
    raise_wrap_error(ret);
}

// Repeats the handshake until it succeeds or raises. Each failure frees the records before
// raising, so a session whose handshake failed cannot be tried again.
static void do_handshake(ssl_sslsocket_obj_t *self) {
    for (;;) {
        int ret = mbedtls_ssl_handshake(&self->ssl);
        // Comes before any look at ret, which in this case holds only the placeholder error from
        // guarded_call.
        if (self->saved_exception != KS_OBJ_NULL) {
            self->closed = true;
            free_records(self);
            raise_saved(self);
        }
        if (ret == 0) {
            return;
        }
        if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
            // The socket is not ready, so background work gets its turn and a pending interrupt is
            // noticed; without this a silent peer could hold the program here. The 1 ms sleep
            // keeps the loop from spinning.
            background_callback_run_all();
            if (socketpool_interrupt_pending()) {
                self->closed = true;
                free_records(self);
                ks_handle_pending(true);
            }
            k_msleep(1);
            continue;
        }
        self->closed = true;
        free_records(self);
        raise_wrap_error(ret);
    }
}

// The wrapped socket connects first, since the handshake needs a working connection. This call
// runs outside Mbed TLS, so its exceptions need no guarding.
void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, ks_obj_t addr) {
    call_method(&self->connect_args, 1, &addr);
    do_handshake(self);
}

// The listening session does no handshake of its own. Each accepted connection is wrapped as a new
// server session with the same context, and the caller gets that session with the peer address
// only after its handshake is done.
ks_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self) {
    ks_obj_t pair = call_method(&self->accept_args, 0, nullptr);
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(pair, 2, &items);
    ssl_sslsocket_obj_t *session = common_hal_ssl_sslcontext_wrap_socket(self->ssl_context, items[0], true, nullptr);
    do_handshake(session);
    ks_obj_t result[2] = {KS_OBJ_FROM_PTR(session), items[1]};
    return ks_obj_new_tuple(2, result);
}

// Whatever is not bind, listen or settimeout goes to setsockopt, so a further forwarded method
// needs its own case here. Results of the call are dropped.
void common_hal_ssl_sslsocket_forward(ssl_sslsocket_obj_t *self, qstr method, size_t n_args, const ks_obj_t *args) {
    ssl_method_call_t *call = method == KS_QSTR_bind ? &self->bind_args
                              : method == KS_QSTR_listen ? &self->listen_args
                              : method == KS_QSTR_settimeout ? &self->settimeout_args
                                                              : &self->setsockopt_args;
    call_method(call, n_args, args);
}

int common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, uint32_t len) {
    if (self->closed) {
        ks_raise_OSError(E_BADF);
    }
    // Forgets what an earlier call was waiting for; only a WANT result of the opposite direction
    // sets it again below.
    self->poll_mask = 0;
    int ret = mbedtls_ssl_read(&self->ssl, buf, len);
    raise_saved(self);
    // The peer ended the session in good order, which a reader sees as end of data.
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        return 0;
    }
    if (ret >= 0) {
        return ret;
    }
    if (ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
        // Reading can be held up by a record that has to go out first. readable() then polls for 4
        // instead of 1, so that the caller wakes when the read can go on.
        self->poll_mask = 4;
    }
    mbedtls_raise_error(ret);
}

int common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, uint32_t len) {
    if (self->closed) {
        ks_raise_OSError(E_BADF);
    }
    self->poll_mask = 0;
    // May take fewer than len bytes; the caller sends the rest. After a WANT result, raised as
    // errno 11, Mbed TLS expects the call to be repeated with the same arguments.
    int ret = mbedtls_ssl_write(&self->ssl, buf, len);
    raise_saved(self);
    if (ret >= 0) {
        return ret;
    }
    if (ret == MBEDTLS_ERR_SSL_WANT_READ) {
        // The mirror case: the send waits for incoming data, so writable() polls for 1.
        self->poll_mask = 1;
    }
    mbedtls_raise_error(ret);
}

bool common_hal_ssl_sslsocket_readable(ssl_sslsocket_obj_t *self) {
    // Data Mbed TLS has already taken from the socket no longer shows up when the socket is
    // polled, so it has to be asked first.
    if (!self->closed && mbedtls_ssl_check_pending(&self->ssl)) {
        return true;
    }
    const ks_stream_p_t *stream = ks_get_stream(self->sock_obj);
    if (stream == nullptr || stream->ioctl == nullptr) {
        return false;
    }
    int err = 0;
    uint32_t mask = self->poll_mask ? self->poll_mask : 1;
    ks_uint_t r = stream->ioctl(self->sock_obj, 3, mask, &err);
    // The error value is ruled out before the mask, so that its bits cannot pass for readiness.
    return r != KS_STREAM_ERROR && (r & mask) != 0;
}

bool common_hal_ssl_sslsocket_writable(ssl_sslsocket_obj_t *self) {
    const ks_stream_p_t *stream = ks_get_stream(self->sock_obj);
    if (stream == nullptr || stream->ioctl == nullptr) {
        return false;
    }
    int err = 0;
    // With nothing noted by send or recv_into the mask is 4. If the last read noted 4 the mask is
    // the same, and if the last send noted 1 this waits for incoming data.
    uint32_t mask = self->poll_mask ? self->poll_mask : 4;
    ks_uint_t r = stream->ioctl(self->sock_obj, 3, mask, &err);
    return r != KS_STREAM_ERROR && (r & mask) != 0;
}

void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self) {
    self->closed = true;
    ks_obj_t sock = self->sock_obj;
    // Tests sock_obj and not closed, because a failed handshake sets closed but leaves the wrapped
    // socket open. Clearing the field before the call makes a second close skip it.
    if (sock != KS_OBJ_NULL) {
        self->sock_obj = KS_OBJ_NULL;
        // The socket's close must close its descriptor, not come back here.
        if (ks_obj_is_type(sock, &socketpool_socket_type)) {
            ((socketpool_socket_obj_t *)KS_OBJ_TO_PTR(sock))->ssl_socket = nullptr;
        }
        nlr_buf_t nlr;
        // An exception from the socket's close is swallowed, so that the records below are freed
        // in any case.
        if (nlr_push(&nlr) == 0) {
            ks_call_method_n_kw(0, 0, self->close_args.slots);
            nlr_pop();
        }
    }
    free_records(self);
}

void common_hal_ssl_sslsocket_finalise(ssl_sslsocket_obj_t *self) {
    // The wrapped socket may be collected in the same pass: only the session's
    // own records are freed here; the socket's finaliser closes its descriptor.
    self->closed = true;
    free_records(self);
}
