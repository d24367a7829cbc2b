// BSD-style sockets of our Zephyr-like layer (the zsock_* calls, zvfs_poll and the
// resolver), served by the host's own sockets. Names and numbers are Zephyr's, so
// firmware code never sees the host's: address families, levels, options, flags,
// and the errno values these calls leave behind, which follow the board's C
// library numbering (the numbers Python code sees). Descriptors index the layer's
// own socket table of ZSOCK_MAX_SOCKETS entries.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define ZSOCK_MAX_SOCKETS 24

// Address families and socket types (Zephyr numbering).
#define NET_AF_UNSPEC 0
#define NET_AF_INET 1
#define NET_AF_INET6 2
#define NET_SOCK_STREAM 1
#define NET_SOCK_DGRAM 2
#define NET_SOCK_RAW 3
#define NET_IPPROTO_IP 0
#define NET_IPPROTO_ICMP 1
#define NET_IPPROTO_TCP 6
#define NET_IPPROTO_UDP 17

// Socket levels and options.
#define ZSOCK_SOL_SOCKET 1
#define ZSOCK_SO_REUSEADDR 2
#define ZSOCK_SO_ERROR 4
#define ZSOCK_TCP_NODELAY 1
#define ZSOCK_IP_MULTICAST_TTL 5

#define ZSOCK_MSG_DONTWAIT 0x40
#define ZSOCK_SHUT_RD 0
#define ZSOCK_SHUT_WR 1
#define ZSOCK_SHUT_RDWR 2

// The board's errno numbers where they differ from other C libraries.
#define ZSOCK_EINPROGRESS 119
#define ZSOCK_ETIMEDOUT 116
#define ZSOCK_ENOTCONN 128
#define ZSOCK_ECONNREFUSED 111
#define ZSOCK_EADDRINUSE 112
#define ZSOCK_ECONNABORTED 113
#define ZSOCK_EHOSTUNREACH 118
#define ZSOCK_EALREADY 120
#define ZSOCK_EISCONN 127
#define ZSOCK_ENETUNREACH 114
#define ZSOCK_ENETDOWN 115
#define ZSOCK_EADDRNOTAVAIL 125
#define ZSOCK_EAFNOSUPPORT 106
#define ZSOCK_EPROTONOSUPPORT 123
#define ZSOCK_EMSGSIZE 122
#define ZSOCK_ENOTSUP 134
#define ZSOCK_ENOPROTOOPT 109
#define ZSOCK_ENOBUFS 105
#define ZSOCK_EDESTADDRREQ 121
#define ZSOCK_ENETRESET 126
#define ZSOCK_ENOSYS 88

typedef uint16_t net_sa_family_t;
typedef uint32_t net_socklen_t;

struct net_in_addr {
    uint8_t s4_addr[4];
};
struct net_in6_addr {
    uint8_t s6_addr8[16];
};

// Port fields are in network byte order, as on the board.
struct net_sockaddr_in {
    net_sa_family_t sin_family;
    uint16_t sin_port;
    struct net_in_addr sin_addr;
};
struct net_sockaddr_in6 {
    net_sa_family_t sin6_family;
    uint16_t sin6_port;
    struct net_in6_addr sin6_addr;
    uint8_t sin6_scope_id;
};
struct net_sockaddr {
    net_sa_family_t sa_family;
    char data[22];
};
// 24 bytes: big enough for either family.
struct net_sockaddr_storage {
    net_sa_family_t ss_family;
    char data[22];
};

struct zsock_addrinfo {
    struct zsock_addrinfo *ai_next;
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    int ai_eflags;
    net_socklen_t ai_addrlen;
    struct net_sockaddr *ai_addr;
    char *ai_canonname;
    struct net_sockaddr _ai_addr;
    char _ai_canonname[64];
};

// Resolver results (Zephyr's DNS_EAI_* numbering).
#define DNS_EAI_BADFLAGS (-1)
#define DNS_EAI_NONAME (-2)
#define DNS_EAI_AGAIN (-3)
#define DNS_EAI_FAIL (-4)
#define DNS_EAI_FAMILY (-6)
#define DNS_EAI_SOCKTYPE (-7)
#define DNS_EAI_SERVICE (-8)
#define DNS_EAI_MEMORY (-10)
#define DNS_EAI_SYSTEM (-11)

// Polling (zvfs_poll): event bits as on the board.
#define ZVFS_POLLIN 0x1
#define ZVFS_POLLPRI 0x2
#define ZVFS_POLLOUT 0x4
#define ZVFS_POLLERR 0x8
#define ZVFS_POLLHUP 0x10
#define ZVFS_POLLNVAL 0x20
#define ZSOCK_POLLIN ZVFS_POLLIN
#define ZSOCK_POLLOUT ZVFS_POLLOUT
#define ZSOCK_POLLERR ZVFS_POLLERR
#define ZSOCK_POLLHUP ZVFS_POLLHUP
#define ZSOCK_POLLNVAL ZVFS_POLLNVAL

struct zvfs_pollfd {
    int fd;
    short events;
    short revents;
};
#define zsock_pollfd zvfs_pollfd

// Descriptor operations of the file-descriptor layer: socket options. ZVFS
// numbering: F_GETFL 3, F_SETFL 4, O_NONBLOCK 0x4000.
#define ZVFS_F_GETFL 3
#define ZVFS_F_SETFL 4
#define ZVFS_O_NONBLOCK 0x4000

#ifdef __cplusplus
extern "C" {
#endif

// Every call returns -1 with errno set on failure, as the BSD calls do.
int zsock_socket(int family, int type, int proto);
int zsock_close(int sock);
int zsock_shutdown(int sock, int how);
int zsock_bind(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen);
int zsock_connect(int sock, const struct net_sockaddr *addr, net_socklen_t addrlen);
int zsock_listen(int sock, int backlog);
int zsock_accept(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen);
ssize_t zsock_send(int sock, const void *buf, size_t len, int flags);
ssize_t zsock_recv(int sock, void *buf, size_t max_len, int flags);
ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const struct net_sockaddr *dest_addr,
                     net_socklen_t addrlen);
ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, struct net_sockaddr *src_addr,
                       net_socklen_t *addrlen);
int zsock_setsockopt(int sock, int level, int optname, const void *optval, net_socklen_t optlen);
int zsock_getsockopt(int sock, int level, int optname, void *optval, net_socklen_t *optlen);
int zsock_getsockname(int sock, struct net_sockaddr *addr, net_socklen_t *addrlen);
int zsock_fcntl(int sock, int cmd, int flags);
int zvfs_poll(struct zvfs_pollfd *fds, int nfds, int poll_timeout_ms);
static inline int zsock_poll(struct zvfs_pollfd *fds, int nfds, int timeout) { return zvfs_poll(fds, nfds, timeout); }

int zsock_getaddrinfo(const char *host, const char *service, const struct zsock_addrinfo *hints,
                      struct zsock_addrinfo **res);
void zsock_freeaddrinfo(struct zsock_addrinfo *ai);

// Address text (net_addr_ntop returns dst or null; net_addr_pton 0 or -EINVAL).
char *net_addr_ntop(net_sa_family_t family, const void *src, char *dst, size_t size);
int net_addr_pton(net_sa_family_t family, const char *src, void *dst);

static inline uint16_t net_htons(uint16_t x) { return (uint16_t)((x << 8) | (x >> 8)); }
static inline uint16_t net_ntohs(uint16_t x) { return net_htons(x); }

// Host side: how many descriptors of the socket table are open, and how many
// resolver result chains are not yet freed (tests).
int vx_net_open_sockets(void);
int vx_net_open_addrinfo(void);

#ifdef __cplusplus
}
#endif
