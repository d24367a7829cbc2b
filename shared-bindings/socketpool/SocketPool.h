// SocketPool: the one network stack reached through wifi.radio.
#pragma once

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
} socketpool_socketpool_obj_t;

extern const ks_obj_type_t socketpool_socketpool_type;
extern const ks_obj_type_t socketpool_gaierror_type;

// Python's address-family and socket-type numbers.
#define SOCKETPOOL_AF_INET (2)
#define SOCKETPOOL_AF_INET6 (10)
#define SOCKETPOOL_SOCK_STREAM (1)
#define SOCKETPOOL_SOCK_DGRAM (2)
#define SOCKETPOOL_SOCK_RAW (3)
#define SOCKETPOOL_EAI_NONAME (-2)

// The list of (family, type, proto, canonname, (address, port)) tuples.
ks_obj_t common_hal_socketpool_getaddrinfo_raise(socketpool_socketpool_obj_t *self, const char *host, int port,
                                                 int family, int type, int proto, int flags);
KS_NORETURN void common_hal_socketpool_raise_gaierror_noname(void);
