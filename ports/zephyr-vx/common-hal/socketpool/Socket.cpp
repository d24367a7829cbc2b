// Sockets over the zsock_* calls. Descriptors stay non-blocking; each blocking or
// timed operation is a retry loop: note whether the deadline has passed, run the
// background work, try the call without waiting, and between attempts wait on the
// descriptor for at most a few milliseconds so that a waiting program costs no CPU
// and still notices Ctrl-C and its deadline promptly. Time is the supervisor clock.
#include <stdio.h>
#include <string.h>

#include <zephyr/kernel.h>
#include <zephyr/net/socket.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/tick.h"
#include "vx/host.h"

// Opens, connects and moves data through sockets whose record holds the descriptor in num, -1 when
// closed, and the limit in timeout_ms, where 0 means do not wait and SOCKETPOOL_NO_TIMEOUT means
// wait without limit. Accept, send and receive in their socketpool_socket_* forms return a
// descriptor or count, or a negated error number; bind and setsockopt return a positive error
// number, and connect raises. A pending exception ends a wait early, and socketpool_raise_errno
// lets that exception take the place of the error number.
void supervisor_workflow_request_background(void);

#define E_AGAIN (11)
#define E_BADF (9)
#define E_INVAL (22)
#define E_PIPE (32)
#define E_CONNRESET (104)

// Longest wait between attempts, in supervisor milliseconds.
#define RETRY_WAIT_MS (10)
// Connect waits poll in steps of at most this many milliseconds.
#define CONNECT_STEP_MS (100)

bool socketpool_interrupt_pending(void) {
    return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL;
}

// A pending exception wins over the error number: a wait cut short by Ctrl-C comes back as
// E_AGAIN, and the program should see the interrupt and not an OSError. Takes the positive number,
// so callers negate the result they got.
void socketpool_raise_errno(int errno_) {
    if (socketpool_interrupt_pending()) {
        ks_handle_pending(true);
    }
    ks_raise_OSError(errno_);
}

namespace {

// Both special values must be kept out of deadline arithmetic: 0 would count as passed at once,
// and SOCKETPOOL_NO_TIMEOUT is a marker, not a length.
bool is_timed(uint32_t timeout_ms) {
    return timeout_ms != 0 && timeout_ms != SOCKETPOOL_NO_TIMEOUT;
}

// Compares elapsed time with the limit, so no end time has to be computed: with start 1000 and a
// limit of 500, the deadline has passed from 1500 on.
bool deadline_passed(uint32_t timeout_ms, uint64_t start) {
    return is_timed(timeout_ms) && supervisor_ticks_ms64() - start >= timeout_ms;
}

// Host milliseconds for `ms` of the (possibly faster) kernel clock, at least 1.
int host_ms(uint64_t ms) {
    double scale = vx_clock_get_scale();
    // At scale 4, 10 ms becomes 2 (2.5 cut down); at scale 20 it would become 0, which is raised
    // to 1 because a poll of 0 returns at once and the retry loops would spin. A scale of zero or
    // less counts as 1.
    int real = (int)((double)ms / (scale > 0 ? scale : 1.0));
    return real < 1 ? 1 : real;
}

// Waits a little for `events` on the descriptor, never past the deadline.
void wait_a_little(int fd, short events, uint32_t timeout_ms, uint64_t start) {
    // The wait is the smaller of RETRY_WAIT_MS and the time left: with a limit of 500 and 495
    // elapsed it is 5. The poll result is ignored, since the caller tries its call again in either
    // case and learns the outcome from that.
    uint64_t wait = RETRY_WAIT_MS;
    if (is_timed(timeout_ms)) {
        uint64_t elapsed = supervisor_ticks_ms64() - start;
        uint64_t left = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
        if (left < wait) wait = left;
    }
    if (wait == 0) return;
    zvfs_pollfd p = {fd, events, 0};
    zvfs_poll(&p, 1, host_ms(wait));
}

int resolve(socketpool_socket_obj_t *self, const char *host, uint32_t port, net_sockaddr_storage *out) {
    zsock_addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = self->family;
    // A raw socket asks the resolver for an address of whatever socket type, since only the
    // address is wanted.
    hints.ai_socktype = self->type == SOCKETPOOL_SOCK_RAW ? 0 : self->type;
    char service[6];
    // The mask keeps the port to five digits, which with the terminator fills the six bytes
    // exactly; 65616 becomes 80.
    snprintf(service, sizeof service, "%u", (unsigned)(port & 0xFFFF));
    zsock_addrinfo *res = nullptr;
    int rc = zsock_getaddrinfo(host, service, &hints, &res);
    if (rc != 0 || res == nullptr) {
        return -1;
    }
    memset(out, 0, sizeof *out);
    // The copy is bounded by both sizes, and the storage was cleared first, so a shorter address
    // leaves zeros behind it. The result list can be freed once the address is copied out.
    memcpy(out, res->ai_addr, res->ai_addrlen < sizeof *out ? res->ai_addrlen : sizeof *out);
    zsock_freeaddrinfo(res);
    return 0;
}

// Resolves `host` (NUL-terminated copy of at most 253 bytes) or raises gaierror.
void resolve_or_raise(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port,
                      net_sockaddr_storage *out) {
    char name[256];
    // An embedded NUL would cut the name short and look up a different host, so it is refused with
    // the same error as a name too long for the buffer.
    if (hostlen >= sizeof name || memchr(host, 0, hostlen) != nullptr) {
        common_hal_socketpool_raise_gaierror_noname();
    }
    memcpy(name, host, hostlen);
    name[hostlen] = 0;
    if (resolve(self, name, port, out) != 0) {
        common_hal_socketpool_raise_gaierror_noname();
    }
}

// Builds the (address, port) pair for Python, with the port in host byte order. A family other
// than the two handled gives an empty string and port 0. The string and the tuple are allocated,
// so this can raise; a caller that holds a fresh descriptor must be ready for that.
ks_obj_t peer_tuple(const net_sockaddr_storage *addr) {
    char text[48] = "";
    uint16_t port = 0;
    if (addr->ss_family == NET_AF_INET) {
        const net_sockaddr_in *in = reinterpret_cast<const net_sockaddr_in *>(addr);
        net_addr_ntop(NET_AF_INET, &in->sin_addr, text, sizeof text);
        port = net_ntohs(in->sin_port);
    } else if (addr->ss_family == NET_AF_INET6) {
        const net_sockaddr_in6 *in = reinterpret_cast<const net_sockaddr_in6 *>(addr);
        net_addr_ntop(NET_AF_INET6, &in->sin6_addr, text, sizeof text);
        port = net_ntohs(in->sin6_port);
    }
    ks_obj_t items[2] = {ks_obj_new_str(text, strlen(text)), KS_OBJ_NEW_SMALL_INT(port)};
    return ks_obj_new_tuple(2, items);
}

int zephyr_family(int python_family) {
    return python_family == SOCKETPOOL_AF_INET6 ? NET_AF_INET6 : NET_AF_INET;
}

void make_nonblocking(int fd) {
    zsock_fcntl(fd, ZVFS_F_SETFL, ZVFS_O_NONBLOCK);
}

}  // namespace

socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto) {
    if (family != SOCKETPOOL_AF_INET) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Unsupported socket type"));
    }
    // Stream and datagram sockets drop the caller's protocol and use 0. Every other type is
    // treated as raw, and there the protocol is kept.
    if (type == SOCKETPOOL_SOCK_STREAM || type == SOCKETPOOL_SOCK_DGRAM) {
        proto = 0;
    } else {
        type = SOCKETPOOL_SOCK_RAW;
    }
    // The record first, so that a failed allocation leaks no descriptor.
    socketpool_socket_obj_t *self = ks_obj_malloc_with_finaliser(socketpool_socket_obj_t, &socketpool_socket_type);
    // The record says closed until a descriptor exists, so the finaliser has nothing to close if
    // an error is raised before then.
    self->num = -1;
    self->type = type;
    self->family = zephyr_family(family);
    self->ipproto = proto;
    self->connected = false;
    self->pool = pool;
    self->ssl_socket = nullptr;
    self->timeout_ms = SOCKETPOOL_NO_TIMEOUT;
    int fd = zsock_socket(self->family, type, proto);
    if (fd < 0) {
        // Sockets the program dropped without closing hold their descriptors
        // until collected: collect once and try again.
        gc_collect();
        fd = zsock_socket(self->family, type, proto);
    }
    if (fd < 0) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Out of sockets"));
    }
    self->num = fd;
    int one = 1;
    zsock_setsockopt(fd, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &one, sizeof one);
    // The retry loops rely on this: a descriptor that blocked inside a call would stop the
    // background work and the deadline checks.
    make_nonblocking(fd);
    return self;
}

int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port) {
    if (self->num < 0) return E_BADF;
    net_sockaddr_storage addr;
    memset(&addr, 0, sizeof addr);
    if (hostlen == 0 || (hostlen == 11 && memcmp(host, "<broadcast>", 11) == 0)) {
        net_sockaddr_in *in = reinterpret_cast<net_sockaddr_in *>(&addr);
        in->sin_family = NET_AF_INET;
        in->sin_port = net_htons((uint16_t)port);
        if (hostlen != 0) memset(in->sin_addr.s4_addr, 0xFF, 4);
    } else {
        resolve_or_raise(self, host, hostlen, port, &addr);
    }
    if (zsock_bind(self->num, reinterpret_cast<net_sockaddr *>(&addr), sizeof addr) < 0) {
        return errno;
    }
    return 0;
}

bool common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog) {
    return self->num >= 0 && zsock_listen(self->num, backlog) == 0;
}

// Returns the new descriptor or a negated error number. Both outputs are optional: peer_out
// receives the address pair, and accepted is filled in for callers that own a record, though only
// its num, pool, connected and type are set here. The rest of that record must already be valid.
int socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out, socketpool_socket_obj_t *accepted) {
    if (self->num < 0) return -E_BADF;
    uint64_t start = supervisor_ticks_ms64();
    for (;;) {
        // The deadline is sampled before the attempt, so a connection that arrives while the
        // background work runs past the deadline is still accepted.
        bool timed_out = deadline_passed(self->timeout_ms, start);
        background_callback_run_all();
        net_sockaddr_storage peer;
        net_socklen_t len = sizeof peer;
        memset(&peer, 0, sizeof peer);
        int fd = zsock_accept(self->num, reinterpret_cast<net_sockaddr *>(&peer), &len);
        if (fd >= 0) {
            make_nonblocking(fd);
            if (accepted != nullptr) {
                accepted->num = fd;
                accepted->pool = self->pool;
                accepted->connected = true;
                accepted->type = self->type;
            }
            if (peer_out != nullptr) {
                // No memory for the peer's address: the new connection is closed
                // rather than left without an owner.
                nlr_buf_t nlr;
                if (nlr_push(&nlr) == 0) {
                    *peer_out = peer_tuple(&peer);
                    nlr_pop();
                } else {
                    // The caller's record is put back to closed before the descriptor goes, so
                    // nothing refers to a number that may be reused; then the exception continues
                    // on its way.
                    if (accepted != nullptr) {
                        accepted->num = -1;
                        accepted->connected = false;
                    }
                    zsock_close(fd);
                    nlr_jump(nlr.ret_val);
                }
            }
            return fd;
        }
        if (fd < -1) return -E_BADF;
        int err = errno;
        if (self->timeout_ms == 0 || socketpool_interrupt_pending()) return -E_AGAIN;
        if (err != E_AGAIN) return -err;
        if (timed_out) return -ZSOCK_ETIMEDOUT;
        wait_a_little(self->num, ZVFS_POLLIN, self->timeout_ms, start);
    }
}

socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out) {
    // The record is allocated before a connection is taken, so running out of memory cannot leave
    // an accepted descriptor without an owner. The new socket starts with no timeout and does not
    // inherit the listener's.
    socketpool_socket_obj_t *sock = ks_obj_malloc_with_finaliser(socketpool_socket_obj_t, &socketpool_socket_type);
    sock->num = -1;
    sock->type = self->type;
    sock->family = self->family;
    sock->ipproto = self->ipproto;
    sock->connected = false;
    sock->pool = self->pool;
    sock->ssl_socket = nullptr;
    sock->timeout_ms = SOCKETPOOL_NO_TIMEOUT;
    int fd = socketpool_socket_accept(self, peer_out, nullptr);
    if (fd < 0) {
        socketpool_raise_errno(-fd);
    }
    sock->num = fd;
    sock->connected = true;
    return sock;
}

void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen, uint32_t port) {
    if (self->num < 0) ks_raise_OSError(E_BADF);
    net_sockaddr_storage addr;
    resolve_or_raise(self, host, hostlen, port, &addr);
    if (zsock_connect(self->num, reinterpret_cast<net_sockaddr *>(&addr), sizeof addr) == 0) {
        self->connected = true;
        return;
    }
    // On a non-blocking descriptor a connect that cannot finish at once reports EINPROGRESS, and
    // the loop below waits for the outcome. Other errors are final.
    int err = errno;
    if (err != ZSOCK_EINPROGRESS) {
        ks_raise_OSError(err);
    }
    if (self->timeout_ms == 0) {
        ks_raise_OSError(ZSOCK_ETIMEDOUT);
    }
    uint32_t left = self->timeout_ms;
    for (;;) {
        background_callback_run_all();
        // Returns without raising and with connected still false; the exception stays pending.
        if (socketpool_interrupt_pending()) {
            return;
        }
        bool forever = self->timeout_ms == SOCKETPOOL_NO_TIMEOUT;
        // The limit is used up in steps and not read from the clock: 250 ms is polled as 100, 100
        // and 50, then ETIMEDOUT is raised. An unlimited wait leaves the remainder alone.
        uint32_t step = forever || left > CONNECT_STEP_MS ? CONNECT_STEP_MS : left;
        zvfs_pollfd p = {self->num, ZVFS_POLLOUT, 0};
        // Unlimited waits also poll in steps, so background work and Ctrl-C go on.
        int n = zvfs_poll(&p, 1, host_ms(step));
        if (n < 0) {
            ks_raise_OSError(errno);
        }
        if (n > 0) {
            int so_error = 0;
            net_socklen_t optlen = sizeof so_error;
            // Becoming writable means only that the attempt has ended. SO_ERROR tells whether it
            // succeeded, so connected must not be set before it is read.
            zsock_getsockopt(self->num, ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, &so_error, &optlen);
            if (so_error != 0) {
                ks_raise_OSError(so_error);
            }
            self->connected = true;
            return;
        }
        if (!forever) {
            left = left > step ? left - step : 0;
            if (left == 0) {
                ks_raise_OSError(ZSOCK_ETIMEDOUT);
            }
        }
    }
}

// Returns the number of bytes the stack took, which may be less than len, or a negated error
// number; sending the rest is up to the caller. The first attempt comes before any background
// work, so a send that fits does not wait for it.
int socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, uint32_t len) {
    if (self->num < 0) return -E_BADF;
    uint64_t start = supervisor_ticks_ms64();
    for (;;) {
        bool timed_out = deadline_passed(self->timeout_ms, start);
        ssize_t n = zsock_sendto(self->num, buf, len, 0, nullptr, 0);
        if (n >= 0) return (int)n;
        int err = errno;
        if (err == E_CONNRESET || err == ZSOCK_ENOTCONN) {
            // The peer is gone, so the record stops reporting a connection, though the descriptor
            // stays open until it is closed.
            self->connected = false;
        }
        // A full send buffer on a blocking or timed socket is waited out.
        if (err != E_AGAIN || self->timeout_ms == 0 || socketpool_interrupt_pending()) return -err;
        if (timed_out) return -ZSOCK_ETIMEDOUT;
        background_callback_run_all();
        wait_a_little(self->num, ZVFS_POLLOUT, self->timeout_ms, start);
    }
}

int socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, uint32_t len) {
    if (self->num < 0) return -E_BADF;
    uint64_t start = supervisor_ticks_ms64();
    for (;;) {
        bool timed_out = deadline_passed(self->timeout_ms, start);
        background_callback_run_all();
        ssize_t n = zsock_recvfrom(self->num, buf, len, ZSOCK_MSG_DONTWAIT, nullptr, nullptr);
        if (n > 0) return (int)n;
        // Zero bytes for a nonzero request means the peer has ended the stream. A blocking or
        // timed socket returns 0 for that; a non-blocking one marks itself disconnected and
        // returns ENOTCONN, which sets it apart from E_AGAIN for no data yet. A request for zero
        // bytes says nothing about the stream.
        if (n == 0) {
            if (len == 0) return 0;
            if (self->timeout_ms == 0) {
                self->connected = false;
                return -ZSOCK_ENOTCONN;
            }
            return 0;
        }
        int err = errno;
        if (err != E_AGAIN) return -err;
        if (self->timeout_ms == 0 || socketpool_interrupt_pending()) return -E_AGAIN;
        if (timed_out) return -ZSOCK_ETIMEDOUT;
        wait_a_little(self->num, ZVFS_POLLIN, self->timeout_ms, start);
    }
}

// Makes one attempt with no retry, even on a socket with a timeout. A closed socket gives a
// negated number, while a failed lookup or send raises.
int common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                        uint32_t port, const uint8_t *buf, uint32_t len) {
    if (self->num < 0) return -E_BADF;
    net_sockaddr_storage addr;
    resolve_or_raise(self, host, hostlen, port, &addr);
    ssize_t n = zsock_sendto(self->num, buf, len, 0, reinterpret_cast<net_sockaddr *>(&addr), sizeof addr);
    if (n < 0) {
        ks_raise_BrokenPipeError();
    }
    return (int)n;
}

// Raises its errors and does not return negative numbers, unlike socketpool_socket_recv_into. An
// empty datagram is a valid result: it returns 0 together with its sender.
int common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, uint32_t len,
                                               ks_obj_t *peer_out) {
    if (self->num < 0) ks_raise_OSError(E_BADF);
    uint64_t start = supervisor_ticks_ms64();
    for (;;) {
        if (socketpool_interrupt_pending()) {
            ks_raise_BrokenPipeError();
        }
        bool timed_out = deadline_passed(self->timeout_ms, start);
        background_callback_run_all();
        net_sockaddr_storage peer;
        net_socklen_t plen = sizeof peer;
        memset(&peer, 0, sizeof peer);
        ssize_t n = zsock_recvfrom(self->num, buf, len, ZSOCK_MSG_DONTWAIT, reinterpret_cast<net_sockaddr *>(&peer), &plen);
        if (n >= 0) {
            *peer_out = peer_tuple(&peer);
            return (int)n;
        }
        int err = errno;
        if (err != E_AGAIN) ks_raise_OSError(err);
        if (self->timeout_ms == 0) ks_raise_OSError(E_AGAIN);
        if (timed_out) ks_raise_OSError(ZSOCK_ETIMEDOUT);
        wait_a_little(self->num, ZVFS_POLLIN, self->timeout_ms, start);
    }
}

int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname,
                                            const void *value, size_t optlen) {
    if (self->num < 0) return E_BADF;
    // Level 0xFFF is accepted as another spelling of the socket level. It is translated first, so
    // that the pair 0xFFF and 4 also matches the next test and becomes SO_REUSEADDR; option 4 at
    // other levels passes through unchanged.
    if (level == 0xFFF) {
        level = ZSOCK_SOL_SOCKET;
    }
    if (level == ZSOCK_SOL_SOCKET && optname == 4) {
        optname = ZSOCK_SO_REUSEADDR;
    }
    if (zsock_setsockopt(self->num, level, optname, value, (net_socklen_t)optlen) < 0) {
        return errno;
    }
    return 0;
}

// Only the record changes; the descriptor is non-blocking whatever the timeout, and the loops read
// this field on each pass.
void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms) {
    self->timeout_ms = timeout_ms;
}

// May be called again on a closed socket: num becomes -1 after the first close, so a descriptor
// number since given to another socket is not closed by mistake.
void socketpool_socket_close(socketpool_socket_obj_t *self) {
    self->connected = false;
    if (self->num >= 0) {
        zsock_shutdown(self->num, ZSOCK_SHUT_RDWR);
        zsock_close(self->num);
    }
    self->num = -1;
}

bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self) {
    return self->num < 0;
}

bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self) {
    return self->connected;
}

static bool poll_now(socketpool_socket_obj_t *self, short events) {
    if (self->num < 0) return false;
    zvfs_pollfd p = {self->num, events, 0};
    // A zero timeout makes this a check without waiting. Hang-up and error count as ready, because
    // the next call will then return at once with the reason; a closed socket is not ready.
    return zvfs_poll(&p, 1, 0) > 0 && (p.revents & (events | ZVFS_POLLHUP | ZVFS_POLLERR)) != 0;
}

bool common_hal_socketpool_readable(socketpool_socket_obj_t *self) {
    return poll_now(self, ZVFS_POLLIN);
}

bool common_hal_socketpool_writable(socketpool_socket_obj_t *self) {
    return poll_now(self, ZVFS_POLLOUT);
}

// Passes the descriptor on with its settings. The source is marked closed so that closing or
// finalising it leaves the moved connection alone. A descriptor already held by the target is
// overwritten and not closed, so the target should be empty.
void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to) {
    *to = *from;
    from->num = -1;
    from->connected = false;
}

void socketpool_socket_reset(socketpool_socket_obj_t *self) {
    // The type pointer shows whether the record was prepared before. One that is already a socket
    // is left as it is, with its descriptor and timeout.
    if (self->base.type != &socketpool_socket_type) {
        self->base.type = &socketpool_socket_type;
        self->num = -1;
        self->connected = false;
        self->ssl_socket = nullptr;
        self->timeout_ms = SOCKETPOOL_NO_TIMEOUT;
    }
}

// The workflow layer's request for its background work; without a workflow
// there is nothing to run.
__attribute__((weak)) void supervisor_workflow_request_background(void) {}

namespace {
k_work_delayable poll_work;
bool poll_work_ready;

// Runs on the system work queue, so it only asks for the background work and does not do it there.
void poll_work_run(k_work *) {
    supervisor_workflow_request_background();
}
}  // namespace

void socketpool_socket_poll_resume(void) {
    // The work item is initialised once, since doing it again could corrupt an item that is still
    // scheduled.
    if (!poll_work_ready) {
        k_work_init_delayable(&poll_work, poll_work_run);
        poll_work_ready = true;
    }
    // Scheduling an item that is already waiting changes nothing, so repeated calls lead to one
    // request. The delay is 100 kernel ticks, not milliseconds.
    k_work_schedule(&poll_work, K_TICKS(100));
}
