// The zsock_* calls over the host's sockets. Each board descriptor is a slot of a
// fixed socket table holding the host descriptor; addresses, options and errno
// values are translated between the board's numbering and the host's at this one
// boundary. The board's only network is the host's loopback range: sockets that
// bind to "any address" bind to the loopback, traffic to other addresses fails
// with ENETUNREACH, and names resolve through the host's hosts file alone (no
// name server is asked).
#include <zephyr/net/socket.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;
int host_fd[ZSOCK_MAX_SOCKETS];
bool used[ZSOCK_MAX_SOCKETS];
int addrinfo_chains;

struct errno_pair {
    int host, board;
};
const errno_pair errno_map[] = {
    {EINPROGRESS, ZSOCK_EINPROGRESS}, {ETIMEDOUT, ZSOCK_ETIMEDOUT}, {ENOTCONN, ZSOCK_ENOTCONN},
    {ECONNREFUSED, ZSOCK_ECONNREFUSED}, {EADDRINUSE, ZSOCK_EADDRINUSE}, {ECONNABORTED, ZSOCK_ECONNABORTED},
    {EHOSTUNREACH, ZSOCK_EHOSTUNREACH}, {EALREADY, ZSOCK_EALREADY}, {EISCONN, ZSOCK_EISCONN},
    {ENETUNREACH, ZSOCK_ENETUNREACH}, {ENETDOWN, ZSOCK_ENETDOWN}, {EADDRNOTAVAIL, ZSOCK_EADDRNOTAVAIL},
    {EAFNOSUPPORT, ZSOCK_EAFNOSUPPORT}, {EPROTONOSUPPORT, ZSOCK_EPROTONOSUPPORT}, {EMSGSIZE, ZSOCK_EMSGSIZE},
    {EOPNOTSUPP, ZSOCK_ENOTSUP}, {EDESTADDRREQ, ZSOCK_EDESTADDRREQ}, {ENETRESET, ZSOCK_ENETRESET},
    {ENOSYS, ZSOCK_ENOSYS}, {ENOBUFS, ZSOCK_ENOBUFS}, {ENOPROTOOPT, ZSOCK_ENOPROTOOPT},
};

int fail(int board_errno) {
    errno = board_errno;
    return -1;
}

// Leaves the host's errno in the board's numbering and returns -1.
int fail_host() {
    int e = errno;
    if (e == EWOULDBLOCK) e = EAGAIN;
    for (const errno_pair &p : errno_map) {
        if (p.host == e) return fail(p.board);
    }
    return fail(e);
}

int host_of(int sock) {
    if (sock < 0 || sock >= ZSOCK_MAX_SOCKETS) return -1;
    pthread_mutex_lock(&table_lock);
    int fd = used[sock] ? host_fd[sock] : -1;
    pthread_mutex_unlock(&table_lock);
    return fd;
}

int new_slot(int fd) {
    pthread_mutex_lock(&table_lock);
    for (int i = 0; i < ZSOCK_MAX_SOCKETS; i++) {
        if (!used[i]) {
            used[i] = true;
            host_fd[i] = fd;
            pthread_mutex_unlock(&table_lock);
            return i;
        }
    }
    pthread_mutex_unlock(&table_lock);
    close(fd);
    return fail(ENFILE);
}

#define HOST_FD_OR_FAIL(sock)      \
    int fd = host_of(sock);        \
    if (fd < 0) return fail(EBADF)

// Board address -> host address; false for a family the host side does not serve.
bool to_host(const net_sockaddr *addr, net_socklen_t len, sockaddr_storage *out, socklen_t *out_len, bool bind) {
    memset(out, 0, sizeof *out);
    if (addr == nullptr || len < sizeof(net_sockaddr_in)) return false;
    if (addr->sa_family == NET_AF_INET) {
        const net_sockaddr_in *in = reinterpret_cast<const net_sockaddr_in *>(addr);
        sockaddr_in *h = reinterpret_cast<sockaddr_in *>(out);
        h->sin_family = AF_INET;
        h->sin_port = in->sin_port;
        memcpy(&h->sin_addr, in->sin_addr.s4_addr, 4);
        if (bind && h->sin_addr.s_addr == htonl(INADDR_ANY)) h->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        *out_len = sizeof(sockaddr_in);
        return true;
    }
    if (addr->sa_family == NET_AF_INET6 && len >= sizeof(net_sockaddr_in6)) {
        const net_sockaddr_in6 *in = reinterpret_cast<const net_sockaddr_in6 *>(addr);
        sockaddr_in6 *h = reinterpret_cast<sockaddr_in6 *>(out);
        h->sin6_family = AF_INET6;
        h->sin6_port = in->sin6_port;
        memcpy(&h->sin6_addr, in->sin6_addr.s6_addr8, 16);
        if (bind && IN6_IS_ADDR_UNSPECIFIED(&h->sin6_addr)) h->sin6_addr = in6addr_loopback;
        *out_len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

void from_host(const sockaddr_storage *h, net_sockaddr *addr, net_socklen_t *len) {
    if (addr == nullptr || len == nullptr) return;
    net_sockaddr_storage tmp;
    memset(&tmp, 0, sizeof tmp);
    net_socklen_t n = 0;
    if (h->ss_family == AF_INET) {
        const sockaddr_in *in = reinterpret_cast<const sockaddr_in *>(h);
        net_sockaddr_in *b = reinterpret_cast<net_sockaddr_in *>(&tmp);
        b->sin_family = NET_AF_INET;
        b->sin_port = in->sin_port;
        memcpy(b->sin_addr.s4_addr, &in->sin_addr, 4);
        n = sizeof(net_sockaddr_in);
    } else if (h->ss_family == AF_INET6) {
        const sockaddr_in6 *in = reinterpret_cast<const sockaddr_in6 *>(h);
        net_sockaddr_in6 *b = reinterpret_cast<net_sockaddr_in6 *>(&tmp);
        b->sin6_family = NET_AF_INET6;
        b->sin6_port = in->sin6_port;
        memcpy(b->sin6_addr.s6_addr8, &in->sin6_addr, 16);
        n = sizeof(net_sockaddr_in6);
    }
    memcpy(addr, &tmp, *len < n ? *len : n);
    *len = n;
}

// The board's network is the host's loopback: traffic may go to 127.0.0.0/8
// and ::1 only.
bool reachable(const sockaddr_storage *h) {
    if (h->ss_family == AF_INET) {
        uint32_t a = ntohl(reinterpret_cast<const sockaddr_in *>(h)->sin_addr.s_addr);
        return (a >> 24) == 127;
    }
    if (h->ss_family == AF_INET6) {
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(h)->sin6_addr);
    }
    return false;
}

int host_family(int family) {
    switch (family) {
        case NET_AF_INET: return AF_INET;
        case NET_AF_INET6: return AF_INET6;
        case NET_AF_UNSPEC: return AF_UNSPEC;
        default: return -1;
    }
}

int host_type(int type) {
    switch (type) {
        case NET_SOCK_STREAM: return SOCK_STREAM;
        case NET_SOCK_DGRAM: return SOCK_DGRAM;
        case NET_SOCK_RAW: return SOCK_RAW;
        default: return -1;
    }
}

int board_type(int type) {
    switch (type) {
        case SOCK_STREAM: return NET_SOCK_STREAM;
        case SOCK_DGRAM: return NET_SOCK_DGRAM;
        case SOCK_RAW: return NET_SOCK_RAW;
        default: return 0;
    }
}

int host_flags(int flags) {
    return MSG_NOSIGNAL | ((flags & ZSOCK_MSG_DONTWAIT) ? MSG_DONTWAIT : 0);
}

// The address the hosts file gives `name` (first match of the family), as text.
bool hosts_file_lookup(const char *name, int family, char *out, size_t size) {
    FILE *f = fopen("/etc/hosts", "r");
    if (f == nullptr) {
        if (strcmp(name, "localhost") != 0) return false;
        snprintf(out, size, "%s", family == AF_INET6 ? "::1" : "127.0.0.1");
        return true;
    }
    char line[512];
    bool found = false;
    while (!found && fgets(line, sizeof line, f) != nullptr) {
        char *hash = strchr(line, '#');
        if (hash) *hash = 0;
        char *save = nullptr;
        char *addr = strtok_r(line, " \t\r\n", &save);
        if (addr == nullptr) continue;
        unsigned char probe[16];
        bool v4 = inet_pton(AF_INET, addr, probe) == 1;
        bool v6 = !v4 && inet_pton(AF_INET6, addr, probe) == 1;
        if ((!v4 && !v6) || (family == AF_INET && !v4) || (family == AF_INET6 && !v6)) continue;
        for (char *alias; (alias = strtok_r(nullptr, " \t\r\n", &save)) != nullptr;) {
            if (strcasecmp(alias, name) == 0) {
                snprintf(out, size, "%s", addr);
                found = true;
                break;
            }
        }
    }
    fclose(f);
    return found;
}

}  // namespace

extern "C" {

int zsock_socket(int family, int type, int proto) {
    int hf = host_family(family), ht = host_type(type);
    if (hf < 0 || hf == AF_UNSPEC) return fail(ZSOCK_EAFNOSUPPORT);
    if (ht < 0) return fail(ZSOCK_EPROTONOSUPPORT);
    int fd = socket(hf, ht | SOCK_CLOEXEC, proto);
    if (fd < 0) return fail_host();
    if (ht == SOCK_STREAM) {
        // The board's TCP sends each segment at once; the host's would hold small
        // writes back (and TLS handshakes write several small records in a row).
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return new_slot(fd);
}

int zsock_close(int sock) {
    if (sock < 0 || sock >= ZSOCK_MAX_SOCKETS) return fail(EBADF);
    pthread_mutex_lock(&table_lock);
    if (!used[sock]) {
        pthread_mutex_unlock(&table_lock);
        return fail(EBADF);
    }
    int fd = host_fd[sock];
    used[sock] = false;
    host_fd[sock] = -1;
    pthread_mutex_unlock(&table_lock);
    close(fd);
    return 0;
}

int zsock_shutdown(int sock, int how) {
    HOST_FD_OR_FAIL(sock);
    int h = how == ZSOCK_SHUT_RD ? SHUT_RD : how == ZSOCK_SHUT_WR ? SHUT_WR : SHUT_RDWR;
    return shutdown(fd, h) < 0 ? fail_host() : 0;
}

int zsock_bind(int sock, const net_sockaddr *addr, net_socklen_t addrlen) {
    HOST_FD_OR_FAIL(sock);
    sockaddr_storage h;
    socklen_t hl;
    if (!to_host(addr, addrlen, &h, &hl, true)) return fail(ZSOCK_EAFNOSUPPORT);
    // The loopback is the board's only address (the any address became it above);
    // a host's other addresses must not be listened on.
    if (!reachable(&h)) return fail(ZSOCK_EADDRNOTAVAIL);
    return bind(fd, reinterpret_cast<sockaddr *>(&h), hl) < 0 ? fail_host() : 0;
}

int zsock_connect(int sock, const net_sockaddr *addr, net_socklen_t addrlen) {
    HOST_FD_OR_FAIL(sock);
    sockaddr_storage h;
    socklen_t hl;
    if (!to_host(addr, addrlen, &h, &hl, false)) return fail(ZSOCK_EAFNOSUPPORT);
    if (!reachable(&h)) return fail(ZSOCK_ENETUNREACH);
    return connect(fd, reinterpret_cast<sockaddr *>(&h), hl) < 0 ? fail_host() : 0;
}

int zsock_listen(int sock, int backlog) {
    HOST_FD_OR_FAIL(sock);
    return listen(fd, backlog) < 0 ? fail_host() : 0;
}

int zsock_accept(int sock, net_sockaddr *addr, net_socklen_t *addrlen) {
    HOST_FD_OR_FAIL(sock);
    sockaddr_storage h;
    socklen_t hl = sizeof h;
    int nfd = accept4(fd, reinterpret_cast<sockaddr *>(&h), &hl, SOCK_CLOEXEC);
    if (nfd < 0) return fail_host();
    int slot = new_slot(nfd);
    if (slot >= 0) from_host(&h, addr, addrlen);
    return slot;
}

ssize_t zsock_send(int sock, const void *buf, size_t len, int flags) {
    return zsock_sendto(sock, buf, len, flags, nullptr, 0);
}

ssize_t zsock_recv(int sock, void *buf, size_t max_len, int flags) {
    return zsock_recvfrom(sock, buf, max_len, flags, nullptr, nullptr);
}

ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const net_sockaddr *dest_addr,
                     net_socklen_t addrlen) {
    HOST_FD_OR_FAIL(sock);
    ssize_t n;
    if (dest_addr != nullptr) {
        sockaddr_storage h;
        socklen_t hl;
        if (!to_host(dest_addr, addrlen, &h, &hl, false)) return fail(ZSOCK_EAFNOSUPPORT);
        if (!reachable(&h)) return fail(ZSOCK_ENETUNREACH);
        n = sendto(fd, buf, len, host_flags(flags), reinterpret_cast<sockaddr *>(&h), hl);
    } else {
        n = send(fd, buf, len, host_flags(flags));
    }
    return n < 0 ? fail_host() : n;
}

ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, net_sockaddr *src_addr,
                       net_socklen_t *addrlen) {
    HOST_FD_OR_FAIL(sock);
    sockaddr_storage h;
    socklen_t hl = sizeof h;
    memset(&h, 0, sizeof h);
    ssize_t n = recvfrom(fd, buf, max_len, host_flags(flags) & ~MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&h), &hl);
    if (n < 0) return fail_host();
    from_host(&h, src_addr, addrlen);
    return n;
}

// The options the board offers, in its numbering and the host's; any other
// level or option is refused (it would mean something else to the host).
struct option_pair {
    int level, name, host_level, host_name;
};
const option_pair settable_options[] = {
    {ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {NET_IPPROTO_TCP, ZSOCK_TCP_NODELAY, IPPROTO_TCP, TCP_NODELAY},
    {NET_IPPROTO_IP, ZSOCK_IP_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL},
};

int zsock_setsockopt(int sock, int level, int optname, const void *optval, net_socklen_t optlen) {
    HOST_FD_OR_FAIL(sock);
    for (const option_pair &o : settable_options) {
        if (o.level == level && o.name == optname) {
            return setsockopt(fd, o.host_level, o.host_name, optval, optlen) < 0 ? fail_host() : 0;
        }
    }
    return fail(ZSOCK_ENOPROTOOPT);
}

int zsock_getsockopt(int sock, int level, int optname, void *optval, net_socklen_t *optlen) {
    HOST_FD_OR_FAIL(sock);
    if (level == ZSOCK_SOL_SOCKET && optname == ZSOCK_SO_ERROR) {
        int err = 0;
        socklen_t l = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l) < 0) return fail_host();
        if (err != 0) {
            errno = err;
            fail_host();
            err = errno;
        }
        if (optval == nullptr || optlen == nullptr || *optlen < sizeof(int)) return fail(EINVAL);
        memcpy(optval, &err, sizeof err);
        *optlen = sizeof err;
        return 0;
    }
    for (const option_pair &o : settable_options) {
        if (o.level == level && o.name == optname) {
            if (optlen == nullptr) return fail(EINVAL);
            socklen_t l = *optlen;
            if (getsockopt(fd, o.host_level, o.host_name, optval, &l) < 0) return fail_host();
            *optlen = l;
            return 0;
        }
    }
    return fail(ZSOCK_ENOPROTOOPT);
}

int zsock_getsockname(int sock, net_sockaddr *addr, net_socklen_t *addrlen) {
    HOST_FD_OR_FAIL(sock);
    sockaddr_storage h;
    socklen_t hl = sizeof h;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&h), &hl) < 0) return fail_host();
    from_host(&h, addr, addrlen);
    return 0;
}

int zsock_fcntl(int sock, int cmd, int flags) {
    HOST_FD_OR_FAIL(sock);
    int hf = fcntl(fd, F_GETFL);
    if (hf < 0) return fail_host();
    if (cmd == ZVFS_F_GETFL) return (hf & O_NONBLOCK) ? ZVFS_O_NONBLOCK : 0;
    if (cmd == ZVFS_F_SETFL) {
        hf = (flags & ZVFS_O_NONBLOCK) ? (hf | O_NONBLOCK) : (hf & ~O_NONBLOCK);
        return fcntl(fd, F_SETFL, hf) < 0 ? fail_host() : 0;
    }
    return fail(EINVAL);
}

int zvfs_poll(zvfs_pollfd *fds, int nfds, int poll_timeout_ms) {
    if (nfds < 0 || nfds > ZSOCK_MAX_SOCKETS) return fail(EINVAL);
    pollfd host[ZSOCK_MAX_SOCKETS];
    for (int i = 0; i < nfds; i++) {
        host[i].fd = host_of(fds[i].fd);
        host[i].events = (short)(((fds[i].events & ZVFS_POLLIN) ? POLLIN : 0) | ((fds[i].events & ZVFS_POLLOUT) ? POLLOUT : 0));
        host[i].revents = 0;
    }
    int n = poll(host, (nfds_t)nfds, poll_timeout_ms);
    if (n < 0) {
        if (errno == EINTR) n = 0;  // a host signal (Ctrl-C) ends the wait early
        else return fail_host();
    }
    int ready = 0;
    for (int i = 0; i < nfds; i++) {
        short r = 0;
        if (host[i].fd < 0 && fds[i].fd >= 0) r |= ZVFS_POLLNVAL;
        if (host[i].revents & POLLIN) r |= ZVFS_POLLIN;
        if (host[i].revents & POLLOUT) r |= ZVFS_POLLOUT;
        if (host[i].revents & POLLERR) r |= ZVFS_POLLERR;
        if (host[i].revents & POLLHUP) r |= ZVFS_POLLHUP;
        if (host[i].revents & POLLNVAL) r |= ZVFS_POLLNVAL;
        fds[i].revents = r;
        if (r != 0) ready++;
    }
    return ready;
}

int zsock_getaddrinfo(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res) {
    if (res == nullptr) return DNS_EAI_SYSTEM;
    *res = nullptr;
    addrinfo h;
    memset(&h, 0, sizeof h);
    if (hints != nullptr) {
        int hf = host_family(hints->ai_family);
        if (hf < 0) return DNS_EAI_FAMILY;
        h.ai_family = hf;
        if (hints->ai_socktype != 0) {
            h.ai_socktype = host_type(hints->ai_socktype);
            if (h.ai_socktype < 0) return DNS_EAI_SOCKTYPE;
        }
        h.ai_protocol = hints->ai_protocol;
    }
    // Names come from the host's hosts file only: the board reaches no name server.
    h.ai_flags = AI_NUMERICSERV;
    char numeric[INET6_ADDRSTRLEN];
    if (host != nullptr && !hosts_file_lookup(host, h.ai_family, numeric, sizeof numeric)) {
        unsigned char probe[16];
        if (inet_pton(AF_INET, host, probe) != 1 && inet_pton(AF_INET6, host, probe) != 1) return DNS_EAI_NONAME;
    } else if (host != nullptr) {
        host = numeric;
    }
    h.ai_flags |= AI_NUMERICHOST;
    addrinfo *list = nullptr;
    int rc = getaddrinfo(host, service, &h, &list);
    if (rc != 0) {
        switch (rc) {
            case EAI_NONAME: return DNS_EAI_NONAME;
            case EAI_AGAIN: return DNS_EAI_AGAIN;
            case EAI_FAMILY: return DNS_EAI_FAMILY;
            case EAI_SOCKTYPE: return DNS_EAI_SOCKTYPE;
            case EAI_SERVICE: return DNS_EAI_SERVICE;
            case EAI_MEMORY: return DNS_EAI_MEMORY;
            default: return DNS_EAI_FAIL;
        }
    }
    zsock_addrinfo *first = nullptr, **tail = &first;
    for (addrinfo *a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        zsock_addrinfo *z = static_cast<zsock_addrinfo *>(calloc(1, sizeof(zsock_addrinfo)));
        if (z == nullptr) break;
        z->ai_family = a->ai_family == AF_INET ? NET_AF_INET : NET_AF_INET6;
        z->ai_socktype = board_type(a->ai_socktype);
        z->ai_protocol = a->ai_protocol;
        z->ai_addr = &z->_ai_addr;
        z->ai_addrlen = sizeof(z->_ai_addr);
        sockaddr_storage hs;
        memset(&hs, 0, sizeof hs);
        memcpy(&hs, a->ai_addr, a->ai_addrlen < sizeof hs ? a->ai_addrlen : sizeof hs);
        from_host(&hs, z->ai_addr, &z->ai_addrlen);
        if (a->ai_canonname != nullptr) {
            snprintf(z->_ai_canonname, sizeof z->_ai_canonname, "%s", a->ai_canonname);
            z->ai_canonname = z->_ai_canonname;
        }
        *tail = z;
        tail = &z->ai_next;
    }
    freeaddrinfo(list);
    if (first == nullptr) return DNS_EAI_NONAME;
    __atomic_add_fetch(&addrinfo_chains, 1, __ATOMIC_RELAXED);
    *res = first;
    return 0;
}

void zsock_freeaddrinfo(zsock_addrinfo *ai) {
    if (ai == nullptr) return;
    __atomic_sub_fetch(&addrinfo_chains, 1, __ATOMIC_RELAXED);
    while (ai != nullptr) {
        zsock_addrinfo *next = ai->ai_next;
        free(ai);
        ai = next;
    }
}

char *net_addr_ntop(net_sa_family_t family, const void *src, char *dst, size_t size) {
    int hf = family == NET_AF_INET ? AF_INET : family == NET_AF_INET6 ? AF_INET6 : -1;
    if (hf < 0) return nullptr;
    return inet_ntop(hf, src, dst, (socklen_t)size) ? dst : nullptr;
}

int net_addr_pton(net_sa_family_t family, const char *src, void *dst) {
    int hf = family == NET_AF_INET ? AF_INET : family == NET_AF_INET6 ? AF_INET6 : -1;
    if (hf < 0) return -EINVAL;
    return inet_pton(hf, src, dst) == 1 ? 0 : -EINVAL;
}

int vx_net_open_sockets(void) {
    pthread_mutex_lock(&table_lock);
    int n = 0;
    for (bool u : used) n += u;
    pthread_mutex_unlock(&table_lock);
    return n;
}

int vx_net_open_addrinfo(void) { return __atomic_load_n(&addrinfo_chains, __ATOMIC_RELAXED); }

}  // extern "C"
