// Wi-Fi set-up over Zephyr's network management: interface status traces, the
// event callbacks (scan results cross from the network-management thread through
// the current scan's fixed queue; nothing is allocated there), the default host
// name from the station's link address, and the per-program reset.
#include <stdio.h>
#include <string.h>

#include <zephyr/irq.h>
#include <zephyr/net/hostname.h>
#include <zephyr/net/net_mgmt.h>
#include <zephyr/sys/printk.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

// Sets the radio up once, connects network events to the current scan and undoes a program's use
// of the radio afterwards. The first init reads the interfaces, registers the callbacks, names the
// host and switches the radio on; later calls matter only when a program asks for the first time.
// Scan events then flow through event_handler into the scan's queue and signal. Reset drops the
// scan and monitor, and switches the radio off only if a program had asked for it.
void supervisor_workflow_request_background(void);

bool wifi_inited;
bool wifi_user_initiated;
wifi_monitor_obj_t *wifi_current_monitor;

static struct net_mgmt_event_callback wifi_cb;
static struct net_mgmt_event_callback ipv4_cb;

// Returns quietly for zero or more, so callers may pass a result straight in. The table only
// chooses the text printed: -22 prints EINVAL and raises OSError 22, while -110 prints the number
// and raises OSError 110.
void raise_zephyr_error(int err) {
    if (err >= 0) {
        return;
    }
    static const struct {
        int code;
        const char *name;
    } names[] = {
        {134, "ENOTSUP"}, {128, "ENOTCONN"}, {127, "EISCONN"}, {126, "ENETRESET"}, {125, "EADDRNOTAVAIL"},
        {123, "EPROTONOSUPPORT"}, {122, "EMSGSIZE"}, {121, "EDESTADDRREQ"}, {120, "EALREADY"},
        {112, "EADDRINUSE"}, {88, "ENOSYS"}, {22, "EINVAL"}, {5, "EIO"},
    };
    const char *name = nullptr;
    for (const auto &n : names) {
        if (n.code == -err) {
            name = n.name;
        }
    }
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    ks_raise_OSError(-err);
}

// Serves both registered callbacks. It runs with interrupts locked, so nothing in it may wait.
static void event_handler(struct net_mgmt_event_callback *cb, uint64_t event, struct net_if *iface) {
    // The interpreter forgets a scan under the interrupt lock, so a scan seen here
    // stays allocated until the handler is done with it.
    unsigned key = irq_lock();
    wifi_scannednetworks_obj_t *scan = common_hal_wifi_radio_obj.current_scan;
    switch (event) {
        case NET_EVENT_WIFI_SCAN_RESULT:
            if (scan != nullptr && cb->info != nullptr) {
                // The put copies the result and fails at once when no slot is free; that result is
                // lost but the scan goes on.
                if (k_msgq_put(&scan->msgq, cb->info, K_NO_WAIT) != 0) {
                    printk("Dropping scan result!\n");
                }
            }
            break;
        case NET_EVENT_WIFI_SCAN_DONE:
            if (scan != nullptr) {
                // This only wakes the iterator, which requests the next channel from its own
                // thread.
                k_poll_signal_raise(&scan->channel_done, 0);
            }
            break;
        case NET_EVENT_WIFI_CONNECT_RESULT:
            printk("NET_EVENT_WIFI_CONNECT_RESULT\n");
            break;
        case NET_EVENT_WIFI_DISCONNECT_RESULT:
            printk("NET_EVENT_WIFI_DISCONNECT_RESULT\n");
            break;
        case NET_EVENT_WIFI_IFACE_STATUS:
            printk("NET_EVENT_WIFI_IFACE_STATUS\n");
            break;
        case NET_EVENT_IPV4_ADDR_ADD:
            printk("NET_EVENT_IPV4_ADDR_ADD\n");
            break;
        default:
            printk("unhandled net event %x\n", (unsigned)event);
            break;
    }
    irq_unlock(key);
}

// With raise set a failed status request becomes an exception; otherwise it is passed over. Init
// raises for the station but not for the access point.
static void trace_status(const char *which, struct net_if *iface, bool raise) {
    struct wifi_iface_status status;
    memset(&status, 0, sizeof status);
    int rc = net_mgmt(NET_REQUEST_WIFI_IFACE_STATUS, iface, &status, sizeof status);
    if (rc < 0) {
        if (raise) {
            raise_zephyr_error(rc);
        }
        return;
    }
    // Carrier prints as 1 from WIFI_STATE_INACTIVE upward; dormant is a constant 0.
    printk("%s up %d carrier %d dormant %d\n", which, net_if_is_up(iface), status.state >= WIFI_STATE_INACTIVE, 0);
}

void common_hal_wifi_init(bool user_initiated) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    if (wifi_inited) {
        // After init(false), the first init(true) marks the radio as the program's and switches it
        // on if it is off. Further calls change nothing.
        if (user_initiated && !wifi_user_initiated) {
            wifi_user_initiated = true;
            common_hal_wifi_radio_set_enabled(self, true);
        }
        return;
    }
    wifi_inited = true;
    wifi_user_initiated = user_initiated;
    self->base.type = &wifi_radio_type;
    self->sta_netif = net_if_get_wifi_sta();
    self->ap_netif = net_if_get_wifi_sap();
    if (self->sta_netif != nullptr) {
        trace_status("sta", self->sta_netif, true);
    }
    if (self->ap_netif != nullptr) {
        trace_status("ap", self->ap_netif, false);
    }
    net_mgmt_init_event_callback(&wifi_cb, event_handler,
                                 NET_EVENT_WIFI_SCAN_RESULT | NET_EVENT_WIFI_SCAN_DONE | NET_EVENT_WIFI_CONNECT_RESULT |
                                     NET_EVENT_WIFI_DISCONNECT_RESULT | NET_EVENT_WIFI_IFACE_STATUS);
    net_mgmt_add_event_callback(&wifi_cb);
    // One Zephyr callback covers events of a single network layer, so the IPv4 event needs its
    // own. Both are registered before the radio is switched on below.
    net_mgmt_init_event_callback(&ipv4_cb, event_handler, NET_EVENT_IPV4_ADDR_ADD);
    net_mgmt_add_event_callback(&ipv4_cb);

    char hostname[32];
    struct net_linkaddr *mac = net_if_get_link_addr(self->sta_netif);
    // The name uses six address bytes; with fewer, the host name stays as it was and set-up
    // continues.
    if (mac == nullptr || mac->len < 6) {
        printk("MAC address too short\n");
    } else {
        // The name fills the buffer exactly: 4 characters of prefix, 14 of board name, a dash and
        // 12 hex digits make 31, plus the terminator.
        snprintf(hostname, sizeof hostname, "omx-%s-%02x%02x%02x%02x%02x%02x", "nxp_frdm_rw612", mac->addr[0],
                 mac->addr[1], mac->addr[2], mac->addr[3], mac->addr[4], mac->addr[5]);
        int rc = net_hostname_set(hostname, strlen(hostname));
        if (rc < 0) {
            raise_zephyr_error(rc);
        }
    }
    self->sta_mode = true;
    common_hal_wifi_radio_set_enabled(self, true);
}

void wifi_user_reset(void) {
    // The program's scan and monitor live on its heap, which is about to go.
    wifi_current_monitor = nullptr;
    if (common_hal_wifi_radio_obj.current_scan != nullptr) {
        common_hal_wifi_radio_stop_scanning_networks(&common_hal_wifi_radio_obj);
    }
    // A radio that no program asked for stays on across the reset.
    if (!wifi_user_initiated) {
        return;
    }
    common_hal_wifi_radio_set_enabled(&common_hal_wifi_radio_obj, false);
    supervisor_workflow_request_background();
    // wifi_inited stays true, so clearing this flag is what lets the next program's init switch
    // the radio on again.
    wifi_user_initiated = false;
}

// Keeps the scan alive while current_scan points to it, even if the program has dropped its
// iterator, because event_handler may still write into its queue.
void wifi_gc_collect(void) {
    gc_collect_ptr(common_hal_wifi_radio_obj.current_scan);
    gc_collect_ptr(wifi_current_monitor);
}
