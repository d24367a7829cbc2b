// getaddrinfo over Zephyr's resolver. Families cross in Python's numbering
// (AF_INET 2, AF_INET6 10) and are translated for the resolver both ways. The
// result chain is freed also when building the list raises.
#include <stdio.h>
#include <string.h>

#include <zephyr/net/socket.h>

#include "py/runtime.h"
#include "shared-bindings/socketpool/SocketPool.h"

namespace {

// Looks up a host and returns the answers as a Python list of five-part tuples. Arguments are
// checked and translated into resolver hints, the resolver returns a linked chain, and each link
// becomes one tuple. The chain belongs to the resolver's allocator and not to the garbage
// collector, so it must be freed by hand on both ways out. An unknown family becomes -1 here,
// which the caller turns into a gaierror.
int to_zephyr_family(int family) {
    switch (family) {
        case SOCKETPOOL_AF_INET: return NET_AF_INET;
        case SOCKETPOOL_AF_INET6: return NET_AF_INET6;
        case 0: return NET_AF_UNSPEC;
        default: return -1;
    }
}

int to_python_family(int family) {
    return family == NET_AF_INET6 ? SOCKETPOOL_AF_INET6 : SOCKETPOOL_AF_INET;
}

void free_chain(void *chain) {
    zsock_freeaddrinfo(static_cast<zsock_addrinfo *>(chain));
}

}  // namespace

ks_obj_t common_hal_socketpool_getaddrinfo_raise(socketpool_socketpool_obj_t *self, const char *host, int port,
                                                 int family, int type, int proto, int flags) {
    zsock_addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = to_zephyr_family(family);
    hints.ai_socktype = type;
    hints.ai_protocol = proto;
    hints.ai_flags = flags;
    char service[12];
    snprintf(service, sizeof service, "%d", port);
    zsock_addrinfo *res = nullptr;
    // The tests run left to right, so an unknown family or a port out of range raises before the
    // resolver is asked. A null result counts as a failure too.
    if (hints.ai_family < 0 || port < 0 || port > 99999 || zsock_getaddrinfo(host, service, &hints, &res) != 0 ||
        res == nullptr) {
        common_hal_socketpool_raise_gaierror_noname();
    }
    nlr_buf_t nlr;
    ks_obj_t list = KS_OBJ_NULL;
    // The string, tuple and list allocations below can raise. Catching that here lets the chain be
    // freed before the exception goes on.
    if (nlr_push(&nlr) == 0) {
        list = ks_obj_new_list(0, nullptr);
        for (zsock_addrinfo *ai = res; ai != nullptr; ai = ai->ai_next) {
            char text[48] = "";
            uint16_t p = 0;
            if (ai->ai_family == NET_AF_INET) {
                net_sockaddr_in *in = reinterpret_cast<net_sockaddr_in *>(ai->ai_addr);
                net_addr_ntop(NET_AF_INET, &in->sin_addr, text, sizeof text);
                p = net_ntohs(in->sin_port);
            } else {
                net_sockaddr_in6 *in = reinterpret_cast<net_sockaddr_in6 *>(ai->ai_addr);
                net_addr_ntop(NET_AF_INET6, &in->sin6_addr, text, sizeof text);
                p = net_ntohs(in->sin6_port);
            }
            ks_obj_t addr[2] = {ks_obj_new_str(text, strlen(text)), KS_OBJ_NEW_SMALL_INT(p)};
            const char *canon = ai->ai_canonname != nullptr ? ai->ai_canonname : "";
            // The order is Python's: family, type, protocol, canonical name, address. The address
            // is a pair of text and port for IPv6 as well, and a missing canonical name becomes an
            // empty string.
            ks_obj_t items[5] = {
                KS_OBJ_NEW_SMALL_INT(to_python_family(ai->ai_family)),
                KS_OBJ_NEW_SMALL_INT(ai->ai_socktype),
                KS_OBJ_NEW_SMALL_INT(ai->ai_protocol),
                ks_obj_new_str(canon, strlen(canon)),
                ks_obj_new_tuple(2, addr),
            };
            ks_obj_list_append(list, ks_obj_new_tuple(5, items));
        }
        nlr_pop();
    } else {
        free_chain(res);
        nlr_jump(nlr.ret_val);
    }
    free_chain(res);
    return list;
}
