// Network interfaces of our Zephyr-like layer: one Wi-Fi station interface (its
// link address comes from the simulated radio) and no soft-AP interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct net_linkaddr {
    uint8_t *addr;
    uint8_t len;
    uint8_t type;
};

struct net_if;

#ifdef __cplusplus
extern "C" {
#endif

struct net_if *net_if_get_default(void);
struct net_if *net_if_get_wifi_sta(void);
struct net_if *net_if_get_wifi_sap(void);
// 0, or -EALREADY (-120) when the interface already is in that state.
int net_if_up(struct net_if *iface);
int net_if_down(struct net_if *iface);
bool net_if_is_up(struct net_if *iface);
struct net_linkaddr *net_if_get_link_addr(struct net_if *iface);

#ifdef __cplusplus
}
#endif
