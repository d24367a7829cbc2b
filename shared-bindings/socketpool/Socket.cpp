// The Socket type: argument checking and the messages of every socket method,
// over the operations of common-hal/socketpool.
#include <string.h>

#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "supervisor/shared/run_cycle_hooks.h"

#define E_BADF (9)
#define E_INVAL (22)
#define STREAM_POLL (3)
#define STREAM_POLL_RD (1)
#define STREAM_POLL_WR (4)

static socketpool_socket_obj_t *self_of(ks_obj_t self_in) {
    return (socketpool_socket_obj_t *)KS_OBJ_TO_PTR(self_in);
}

// (host, port) with port 0-65535 (a larger one would wrap to another port).
static const char *host_port(ks_obj_t addr_in, size_t *hostlen, uint32_t *port) {
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(addr_in, 2, &items);
    const char *host = ks_obj_str_get_data(items[0], hostlen);
    ks_int_t p = ks_obj_get_int(items[1]);
    if (p < 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("port must be >= 0"));
    }
    ks_arg_validate_int_max(p, 65535, KS_QSTR_port);
    *port = (uint32_t)p;
    return host;
}

static void check_open_connected(socketpool_socket_obj_t *self) {
    if (common_hal_socketpool_socket_get_closed(self)) {
        ks_raise_OSError(E_BADF);
    }
    if (!common_hal_socketpool_socket_get_connected(self)) {
        ks_raise_BrokenPipeError();
    }
}

static ks_obj_t socket_accept(ks_obj_t self_in) {
    ks_obj_t peer = ks_const_none;
    socketpool_socket_obj_t *sock = common_hal_socketpool_socket_accept(self_of(self_in), &peer);
    ks_obj_t items[2] = {KS_OBJ_FROM_PTR(sock), peer};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_accept_obj, socket_accept);

static ks_obj_t socket_bind(ks_obj_t self_in, ks_obj_t addr_in) {
    size_t hostlen;
    uint32_t port;
    const char *host = host_port(addr_in, &hostlen, &port);
    int err = common_hal_socketpool_socket_bind(self_of(self_in), host, hostlen, port);
    if (err != 0) {
        ks_raise_OSError(err);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_bind_obj, socket_bind);

static ks_obj_t socket_close(ks_obj_t self_in) {
    common_hal_socketpool_socket_close(self_of(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_close_obj, socket_close);

// A TLS session collected in the same pass may already be gone: the finaliser
// closes the descriptor only.
static ks_obj_t socket_del(ks_obj_t self_in) {
    socketpool_socket_close(self_of(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_del_obj, socket_del);

static ks_obj_t socket_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_socketpool_socket_close(self_of(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_exit_obj, 4, 4, socket_exit);
static KS_DEFINE_CONST_FUN_OBJ_1(socket_enter_obj, ks_identity);

static ks_obj_t socket_connect(ks_obj_t self_in, ks_obj_t addr_in) {
    size_t hostlen;
    uint32_t port;
    const char *host = host_port(addr_in, &hostlen, &port);
    common_hal_socketpool_socket_connect(self_of(self_in), host, hostlen, port);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_connect_obj, socket_connect);

static ks_obj_t socket_listen(ks_obj_t self_in, ks_obj_t backlog) {
    common_hal_socketpool_socket_listen(self_of(self_in), (int)ks_obj_get_int(backlog));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_listen_obj, socket_listen);

static ks_obj_t socket_recvfrom_into(ks_obj_t self_in, ks_obj_t buf_in) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf_in, &info, KS_BUFFER_WRITE);
    ks_obj_t peer = ks_const_none;
    int n = common_hal_socketpool_socket_recvfrom_into(self_of(self_in), (uint8_t *)info.buf, info.len, &peer);
    ks_obj_t items[2] = {KS_OBJ_NEW_SMALL_INT(n), peer};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_recvfrom_into_obj, socket_recvfrom_into);

// Checks recv_into's buffer and count; shared with SSLSocket.
uint32_t socketpool_recv_into_length(ks_obj_t buf_in, ks_obj_t nbytes_in, ks_buffer_info_t *info) {
    ks_get_buffer_raise(buf_in, info, KS_BUFFER_WRITE);
    ks_int_t n = nbytes_in == KS_OBJ_NULL ? 0 : ks_obj_get_int(nbytes_in);
    if (n < 0 || (size_t)n > info->len) {
        ks_raise_ValueError(KS_ERROR_TEXT("buffer too small for requested bytes"));
    }
    return n > 0 ? (uint32_t)n : (uint32_t)info->len;
}

static ks_obj_t socket_recv_into(size_t n_args, const ks_obj_t *args) {
    socketpool_socket_obj_t *self = self_of(args[0]);
    if (common_hal_socketpool_socket_get_closed(self)) {
        ks_raise_OSError(E_BADF);
    }
    ks_buffer_info_t info;
    uint32_t len = socketpool_recv_into_length(args[1], n_args > 2 ? args[2] : KS_OBJ_NULL, &info);
    if (len == 0) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    int n = socketpool_socket_recv_into(self, (uint8_t *)info.buf, len);
    if (n < 0) {
        socketpool_raise_errno(-n);
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_recv_into_obj, 2, 3, socket_recv_into);

static ks_obj_t socket_send(ks_obj_t self_in, ks_obj_t buf_in) {
    socketpool_socket_obj_t *self = self_of(self_in);
    check_open_connected(self);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf_in, &info, KS_BUFFER_READ);
    int n = socketpool_socket_send(self, (const uint8_t *)info.buf, info.len);
    if (n < 0) {
        socketpool_raise_errno(-n);
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_send_obj, socket_send);

static ks_obj_t socket_sendall(ks_obj_t self_in, ks_obj_t buf_in) {
    socketpool_socket_obj_t *self = self_of(self_in);
    check_open_connected(self);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf_in, &info, KS_BUFFER_READ);
    const uint8_t *p = (const uint8_t *)info.buf;
    size_t left = info.len;
    while (left > 0) {
        int n = socketpool_socket_send(self, p, left);
        if (n < 0) {
            socketpool_raise_errno(-n);
        }
        p += n;
        left -= (size_t)n;
        background_callback_run_queued();
        if (left > 0 && socketpool_interrupt_pending()) {
            ks_handle_pending(true);
        }
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_sendall_obj, socket_sendall);

static ks_obj_t socket_sendto(ks_obj_t self_in, ks_obj_t data_in, ks_obj_t addr_in) {
    size_t hostlen;
    uint32_t port;
    const char *host = host_port(addr_in, &hostlen, &port);
    ks_buffer_info_t info;
    ks_get_buffer_raise(data_in, &info, KS_BUFFER_READ);
    socketpool_socket_obj_t *self = self_of(self_in);
    if (common_hal_socketpool_socket_get_closed(self)) {
        ks_raise_OSError(E_BADF);
    }
    int n = common_hal_socketpool_socket_sendto(self, host, hostlen, port, (const uint8_t *)info.buf, info.len);
    return KS_OBJ_NEW_SMALL_INT(n);
}
static KS_DEFINE_CONST_FUN_OBJ_3(socket_sendto_obj, socket_sendto);

static ks_obj_t socket_setblocking(ks_obj_t self_in, ks_obj_t flag) {
    common_hal_socketpool_socket_settimeout(self_of(self_in), ks_obj_is_true(flag) ? SOCKETPOOL_NO_TIMEOUT : 0);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_setblocking_obj, socket_setblocking);

static ks_obj_t socket_settimeout(ks_obj_t self_in, ks_obj_t value) {
    uint32_t ms = SOCKETPOOL_NO_TIMEOUT;
    if (value != ks_const_none) {
        ks_float_t seconds = ks_obj_get_float(value);
        if (seconds < 0) {
            ks_raise_ValueError(KS_ERROR_TEXT("Timeout value out of range"));
        }
        ks_float_t v = seconds * 1000;
        ms = v >= 4294967294.0f ? SOCKETPOOL_NO_TIMEOUT - 1 : (uint32_t)v;
    }
    common_hal_socketpool_socket_settimeout(self_of(self_in), ms);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(socket_settimeout_obj, socket_settimeout);

static ks_obj_t socket_setsockopt(size_t n_args, const ks_obj_t *args) {
    int level = (int)ks_obj_get_int(args[1]);
    int opt = (int)ks_obj_get_int(args[2]);
    int32_t word;
    const void *value;
    size_t len;
    if (ks_obj_is_int(args[3]) || ks_obj_is_bool(args[3])) {
        word = (int32_t)ks_obj_get_int(args[3]);
        value = &word;
        len = sizeof word;
    } else {
        ks_buffer_info_t info;
        ks_get_buffer_raise(args[3], &info, KS_BUFFER_READ);
        value = info.buf;
        len = info.len;
    }
    int err = common_hal_socketpool_socket_setsockopt(self_of(args[0]), level, opt, value, len);
    if (err != 0) {
        ks_raise_OSError(err);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_setsockopt_obj, 4, 4, socket_setsockopt);

static ks_obj_t socket_get_type(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(self_of(self_in)->type);
}
static KS_DEFINE_CONST_FUN_OBJ_1(socket_get_type_obj, socket_get_type);
static KS_DEFINE_CONST_PROP_GET(socket_type_obj, &socket_get_type_obj);

static const ks_rom_map_elem_t socket_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&socket_del_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&socket_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&socket_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_accept), KS_ROM_PTR(&socket_accept_obj)},
    {KS_ROM_QSTR(KS_QSTR_bind), KS_ROM_PTR(&socket_bind_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&socket_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&socket_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_listen), KS_ROM_PTR(&socket_listen_obj)},
    {KS_ROM_QSTR(KS_QSTR_recvfrom_into), KS_ROM_PTR(&socket_recvfrom_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_recv_into), KS_ROM_PTR(&socket_recv_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&socket_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_sendall), KS_ROM_PTR(&socket_sendall_obj)},
    {KS_ROM_QSTR(KS_QSTR_sendto), KS_ROM_PTR(&socket_sendto_obj)},
    {KS_ROM_QSTR(KS_QSTR_setblocking), KS_ROM_PTR(&socket_setblocking_obj)},
    {KS_ROM_QSTR(KS_QSTR_setsockopt), KS_ROM_PTR(&socket_setsockopt_obj)},
    {KS_ROM_QSTR(KS_QSTR_settimeout), KS_ROM_PTR(&socket_settimeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_type), KS_ROM_PTR(&socket_type_obj)},
};
static KS_DEFINE_CONST_DICT(socket_locals_dict, socket_locals_table);

static ks_uint_t socket_stream_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    int n = socketpool_socket_recv_into(self_of(self_in), (uint8_t *)buf, size);
    if (n < 0) {
        *errcode = -n;
        return KS_STREAM_ERROR;
    }
    return (ks_uint_t)n;
}

static ks_uint_t socket_stream_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *errcode) {
    int n = socketpool_socket_send(self_of(self_in), (const uint8_t *)buf, size);
    if (n < 0) {
        *errcode = -n;
        return KS_STREAM_ERROR;
    }
    return (ks_uint_t)n;
}

static ks_uint_t socket_stream_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    socketpool_socket_obj_t *self = self_of(self_in);
    if (request == STREAM_POLL) {
        ks_uint_t ret = 0;
        if ((arg & STREAM_POLL_RD) && common_hal_socketpool_readable(self)) {
            ret |= STREAM_POLL_RD;
        }
        if ((arg & STREAM_POLL_WR) && common_hal_socketpool_writable(self)) {
            ret |= STREAM_POLL_WR;
        }
        return ret;
    }
    *errcode = E_INVAL;
    return KS_STREAM_ERROR;
}

static const ks_stream_p_t socket_stream_p = {0, socket_stream_read, socket_stream_write, socket_stream_ioctl, 0, 0, 0, 0};

KS_DEFINE_CONST_OBJ_TYPE(socketpool_socket_type, KS_QSTR_Socket, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    protocol, &socket_stream_p,
    locals_dict, &socket_locals_dict);

void common_hal_socketpool_socket_close(socketpool_socket_obj_t *self) {
    if (self->ssl_socket != nullptr) {
        common_hal_ssl_sslsocket_close(self->ssl_socket);
        return;
    }
    socketpool_socket_close(self);
}
