// Socket: a Zephyr socket descriptor behind Python's socket operations. Every
// descriptor is non-blocking; blocking and timed behaviour comes from bounded
// retry loops that keep background work running and stop on a pending Ctrl-C.
// The operations return a count or minus an errno; the Python layer raises.
#pragma once

#include "py/obj.h"
#include "shared-bindings/socketpool/SocketPool.h"

#define SOCKETPOOL_NO_TIMEOUT (0xFFFFFFFFu)

struct ssl_sslsocket_obj;

typedef struct {
    ks_obj_base_t base;
    int num;  // Zephyr descriptor, -1 when closed
    int type;  // 1 stream, 2 datagram, 3 raw
    int family;  // Zephyr numbering
    int ipproto;
    bool connected;
    socketpool_socketpool_obj_t *pool;
    struct ssl_sslsocket_obj *ssl_socket;
    uint32_t timeout_ms;  // 0 non-blocking, SOCKETPOOL_NO_TIMEOUT no limit
} socketpool_socket_obj_t;

extern const ks_obj_type_t socketpool_socket_type;

// Creates a socket; family and type in Python's numbering. Raises.
socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto);

// Binds to host (empty: any address, "<broadcast>": 255.255.255.255). 0 or errno.
int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port);
bool common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog);
// A descriptor or minus an errno. With `accepted` given (a static record) it is
// filled in instead of a new object being needed.
int socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out, socketpool_socket_obj_t *accepted);
socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out);
// Raises on failure; returns normally (not connected) when Ctrl-C is pending.
void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port);
int socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, uint32_t len);
int socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, uint32_t len);
int common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                        uint32_t port, const uint8_t *buf, uint32_t len);
int common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, uint32_t len,
                                               ks_obj_t *peer_out);
int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname,
                                            const void *value, size_t optlen);
void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms);
void common_hal_socketpool_socket_close(socketpool_socket_obj_t *self);
void socketpool_socket_close(socketpool_socket_obj_t *self);
bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self);
bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self);
// Zero-time readiness for ZVFS_POLLIN / ZVFS_POLLOUT.
bool common_hal_socketpool_readable(socketpool_socket_obj_t *self);
bool common_hal_socketpool_writable(socketpool_socket_obj_t *self);

// For the web workflow's static records.
void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to);
void socketpool_socket_reset(socketpool_socket_obj_t *self);
void socketpool_socket_poll_resume(void);

// True while an exception (Ctrl-C, reload) waits to be raised.
bool socketpool_interrupt_pending(void);
// Raises the pending exception if there is one, else OSError errno.
KS_NORETURN void socketpool_raise_errno(int errno_);
