// The SSLSocket type: argument checks of the TLS session's socket methods.
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/ssl/SSLSocket.h"

// Exposes a TLS session to Python in two ways: as named socket methods, and through the stream
// protocol that generic read, write and poll code uses. The methods check or convert arguments and
// then call the session functions, where errors travel as exceptions. bind, listen, settimeout and
// setsockopt are passed by name to the wrapped socket. The stream functions must report errors by
// return value instead, so they catch exceptions and turn them into an errno.
#define STREAM_POLL (3)
#define E_INVAL (22)
#define E_IO (5)

// Declared by hand here, so a change to the function's signature must be repeated in this line.
uint32_t socketpool_recv_into_length(ks_obj_t buf_in, ks_obj_t nbytes_in, ks_buffer_info_t *info);

// Casts without checking the type, so it must be given an SSLSocket object, as the methods below
// do with their receiver.
static ssl_sslsocket_obj_t *session(ks_obj_t self_in) {
    return (ssl_sslsocket_obj_t *)KS_OBJ_TO_PTR(self_in);
}

static ks_obj_t sslsocket_accept(ks_obj_t self_in) {
    return common_hal_ssl_sslsocket_accept(session(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_accept_obj, sslsocket_accept);

// The address must be a sequence of exactly two items, or this raises before the wrapped socket is
// called. The unpacked items are not used; the original object is forwarded as a single argument.
static ks_obj_t sslsocket_bind(ks_obj_t self_in, ks_obj_t addr) {
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(addr, 2, &items);
    common_hal_ssl_sslsocket_forward(session(self_in), KS_QSTR_bind, 1, &addr);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_bind_obj, sslsocket_bind);

static ks_obj_t sslsocket_close(ks_obj_t self_in) {
    common_hal_ssl_sslsocket_close(session(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_close_obj, sslsocket_close);

// Runs when the object is finalised. It goes through the session's finalise function rather than
// close(), so the two paths must be kept in mind together when cleanup changes.
static ks_obj_t sslsocket_del(ks_obj_t self_in) {
    common_hal_ssl_sslsocket_finalise(session(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_del_obj, sslsocket_del);

// Takes self plus the exception type, value and traceback, hence exactly 4 arguments. The last
// three are ignored, and returning None lets an exception from the with block carry on.
static ks_obj_t sslsocket_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_ssl_sslsocket_close(session(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket_exit_obj, 4, 4, sslsocket_exit);
// Entering a with block hands back the session itself, so the identity function is enough.
static KS_DEFINE_CONST_FUN_OBJ_1(sslsocket_enter_obj, ks_identity);

static ks_obj_t sslsocket_connect(ks_obj_t self_in, ks_obj_t addr) {
    common_hal_ssl_sslsocket_connect(session(self_in), addr);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_connect_obj, sslsocket_connect);

static ks_obj_t sslsocket_listen(ks_obj_t self_in, ks_obj_t backlog) {
    common_hal_ssl_sslsocket_forward(session(self_in), KS_QSTR_listen, 1, &backlog);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_listen_obj, sslsocket_listen);

// The byte count is optional; KS_OBJ_NULL tells the length helper that it was left out. The helper
// fills info and returns how many bytes may be written to the buffer.
static ks_obj_t sslsocket_recv_into(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    uint32_t len = socketpool_recv_into_length(args[1], n_args > 2 ? args[2] : KS_OBJ_NULL, &info);
    // A zero length is answered here, without calling into the session.
    if (len == 0) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    return KS_OBJ_NEW_SMALL_INT(common_hal_ssl_sslsocket_recv_into(session(args[0]), (uint8_t *)info.buf, len));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket_recv_into_obj, 2, 3, sslsocket_recv_into);

// An object that offers no readable buffer raises before the session is called. The session's
// result is returned to Python as the count.
static ks_obj_t sslsocket_send(ks_obj_t self_in, ks_obj_t buf) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf, &info, KS_BUFFER_READ);
    return KS_OBJ_NEW_SMALL_INT(common_hal_ssl_sslsocket_send(session(self_in), (const uint8_t *)info.buf, info.len));
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_send_obj, sslsocket_send);

// Expressed through settimeout, so the wrapped object needs no setblocking method: True becomes
// settimeout(None), which waits without limit, and False becomes settimeout(0).
static ks_obj_t sslsocket_setblocking(ks_obj_t self_in, ks_obj_t flag) {
    ks_obj_t timeout = ks_obj_is_true(flag) ? ks_const_none : KS_OBJ_NEW_SMALL_INT(0);
    common_hal_ssl_sslsocket_forward(session(self_in), KS_QSTR_settimeout, 1, &timeout);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_setblocking_obj, sslsocket_setblocking);

static ks_obj_t sslsocket_settimeout(ks_obj_t self_in, ks_obj_t timeout) {
    common_hal_ssl_sslsocket_forward(session(self_in), KS_QSTR_settimeout, 1, &timeout);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslsocket_settimeout_obj, sslsocket_settimeout);

static ks_obj_t sslsocket_setsockopt(size_t n_args, const ks_obj_t *args) {
    // args + 1 skips the session, leaving the level, option and value as the 3 forwarded
    // arguments.
    common_hal_ssl_sslsocket_forward(session(args[0]), KS_QSTR_setsockopt, 3, args + 1);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sslsocket_setsockopt_obj, 4, 4, sslsocket_setsockopt);

static const ks_rom_map_elem_t sslsocket_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&sslsocket_del_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&sslsocket_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&sslsocket_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_accept), KS_ROM_PTR(&sslsocket_accept_obj)},
    {KS_ROM_QSTR(KS_QSTR_bind), KS_ROM_PTR(&sslsocket_bind_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&sslsocket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&sslsocket_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_listen), KS_ROM_PTR(&sslsocket_listen_obj)},
    {KS_ROM_QSTR(KS_QSTR_recv_into), KS_ROM_PTR(&sslsocket_recv_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&sslsocket_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_setblocking), KS_ROM_PTR(&sslsocket_setblocking_obj)},
    {KS_ROM_QSTR(KS_QSTR_setsockopt), KS_ROM_PTR(&sslsocket_setsockopt_obj)},
    {KS_ROM_QSTR(KS_QSTR_settimeout), KS_ROM_PTR(&sslsocket_settimeout_obj)},
};
static KS_DEFINE_CONST_DICT(sslsocket_locals_dict, sslsocket_locals_table);

// Stream access catches exceptions and reports minus the exception's errno.
static int errno_of(ks_obj_t exc) {
    // Subclasses of OSError count as well. OSError(11) gives 11, while a ValueError, or an OSError
    // whose value is not a small integer, gives the general I/O error 5.
    if (ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(ks_obj_get_type(exc)), KS_OBJ_FROM_PTR(&ks_type_OSError))) {
        ks_obj_t v = ks_obj_exception_get_value(exc);
        if (ks_obj_is_small_int(v)) {
            return (int)KS_OBJ_SMALL_INT_VALUE(v);
        }
    }
    return E_IO;
}

// nlr_push returns 0 on the first pass; an exception raised by the session comes back to the same
// point with a non-zero result and takes the lower path, where the errno is stored and the error
// marker returned.
static ks_uint_t sslsocket_stream_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int n = common_hal_ssl_sslsocket_recv_into(session(self_in), (uint8_t *)buf, size);
        // The handler lives in this stack frame, so it must be unlinked before returning.
        // Otherwise a later exception would jump into a dead frame.
        nlr_pop();
        return (ks_uint_t)n;
    }
    *errcode = errno_of(KS_OBJ_FROM_PTR(nlr.ret_val));
    return KS_STREAM_ERROR;
}

// Works like the read function, with the same rule that nlr_pop comes before the normal return.
static ks_uint_t sslsocket_stream_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *errcode) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int n = common_hal_ssl_sslsocket_send(session(self_in), (const uint8_t *)buf, size);
        nlr_pop();
        return (ks_uint_t)n;
    }
    *errcode = errno_of(KS_OBJ_FROM_PTR(nlr.ret_val));
    return KS_STREAM_ERROR;
}

// Answers poll requests; other requests fail with E_INVAL. Bit 1 asks for readable and bit 4 for
// writable, and a test is run only if its bit is set. With arg 5 on a session that is readable but
// not writable, the result is 1.
static ks_uint_t sslsocket_stream_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    if (request == STREAM_POLL) {
        ks_uint_t ret = 0;
        if ((arg & 1) && common_hal_ssl_sslsocket_readable(session(self_in))) {
            ret |= 1;
        }
        if ((arg & 4) && common_hal_ssl_sslsocket_writable(session(self_in))) {
            ret |= 4;
        }
        return ret;
    }
    *errcode = E_INVAL;
    return KS_STREAM_ERROR;
}

// The entries are matched by position, so their order must follow the fields of ks_stream_p_t.
static const ks_stream_p_t sslsocket_stream_p = {0, sslsocket_stream_read, sslsocket_stream_write, sslsocket_stream_ioctl,
                                                 0, 0, 0, 0};

// There is no make_new entry: scripts get sessions from SSLContext.wrap_socket() or from accept(),
// not by calling the type.
KS_DEFINE_CONST_OBJ_TYPE(ssl_sslsocket_type, KS_QSTR_SSLSocket, KS_TYPE_FLAG_NONE,
    protocol, &sslsocket_stream_p,
    locals_dict, &sslsocket_locals_dict);
