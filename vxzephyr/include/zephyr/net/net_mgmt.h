// Network management: requests sent to an interface and events delivered to
// registered callbacks on the network-management thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct net_if;
struct net_mgmt_event_callback;

typedef void (*net_mgmt_event_handler_t)(struct net_mgmt_event_callback *cb, uint64_t mgmt_event,
                                         struct net_if *iface);

struct net_mgmt_event_callback {
    struct net_mgmt_event_callback *next;
    net_mgmt_event_handler_t handler;
    const void *info;  // the event's data, valid while the handler runs
    size_t info_length;
    uint64_t event_mask;
};

// Event classes: an event matches a callback when it shares a bit of the mask.
#define NET_MGMT_LAYER_WIFI (1ull << 32)
#define NET_MGMT_LAYER_IPV4 (1ull << 33)
#define NET_EVENT_IPV4_ADDR_ADD (NET_MGMT_LAYER_IPV4 | 0x1)
#define NET_EVENT_IPV4_ADDR_DEL (NET_MGMT_LAYER_IPV4 | 0x2)

#ifdef __cplusplus
extern "C" {
#endif

// Requests are numbers defined by each layer (see wifi_mgmt.h). 0 or -errno.
int net_mgmt(uint64_t request, struct net_if *iface, void *data, size_t len);

void net_mgmt_init_event_callback(struct net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler,
                                  uint64_t mgmt_event_mask);
void net_mgmt_add_event_callback(struct net_mgmt_event_callback *cb);
void net_mgmt_del_event_callback(struct net_mgmt_event_callback *cb);

#ifdef __cplusplus
}
#endif
