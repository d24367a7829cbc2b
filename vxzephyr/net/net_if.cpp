// The board's network interfaces, host name and network management. There is one
// Wi-Fi station interface; its link address and the networks it can scan come
// from the simulated radio (devices/wifi_radio). A scan of one channel runs on the
// layer's network-management thread (a work queue): it reports each network heard
// on the channel as a scan-result event at the time the radio model gives, then a
// scan-done event when the channel's scan time is over. Event callbacks run on
// that thread, as Zephyr's do.
#include <zephyr/kernel.h>
#include <zephyr/net/hostname.h>
#include <zephyr/net/net_if.h>
#include <zephyr/net/net_mgmt.h>
#include <zephyr/net/wifi_mgmt.h>

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "devices/wifi_radio.h"

// Keeps the state of a single station interface and turns a scan request into a timed series of
// events. net_mgmt checks the request, start_scan fills the shared scan record and wakes the work
// queue, and scan_step then walks that record, handing each due entry to raise_event. net_lock
// guards the interface flags and the scan record, while callback_lock guards the callback list.
// Events are raised with net_lock released, so a handler may make a new request.
struct net_if {
    bool up;
    bool scanning;
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    struct net_linkaddr link;
};

namespace {

net_if sta_iface;
bool sta_ready;
char hostname[NET_HOSTNAME_MAX_LEN + 1] = "zephyr";
pthread_mutex_t net_lock = PTHREAD_MUTEX_INITIALIZER;
// Held while handlers run, and those may take net_lock. Code holding net_lock must therefore not
// take this one, or two threads could each wait for the other.
pthread_mutex_t callback_lock = PTHREAD_MUTEX_INITIALIZER;
net_mgmt_event_callback *callbacks;

K_KERNEL_STACK_DEFINE(mgmt_stack, 8192);
k_work_q mgmt_queue;
bool mgmt_started;

// The one channel scan in progress.
struct channel_scan {
    k_work_delayable work;
    net_if *iface;
    int64_t started_ms;
    // next indexes the first unreported entry; results and delay_ms are parallel arrays, valid
    // below count.
    size_t count, next;
    wifi_scan_result results[VX_WIFI_MAX_NETWORKS];
    uint32_t delay_ms[VX_WIFI_MAX_NETWORKS];
    uint32_t duration_ms;
    uint32_t generation;
} scan;

net_if *sta() {
    if (!sta_ready) {
        vx_wifi_radio_mac(sta_iface.mac);
        // The link address points into the interface's own mac array, so it needs no separate
        // storage.
        sta_iface.link.addr = sta_iface.mac;
        sta_iface.link.len = WIFI_MAC_ADDR_LEN;
        sta_iface.link.type = 1;
        sta_ready = true;
    }
    return &sta_iface;
}

void raise_event(uint64_t event, net_if *iface, const void *info, size_t len) {
    pthread_mutex_lock(&callback_lock);
    for (net_mgmt_event_callback *cb = callbacks; cb != nullptr; cb = cb->next) {
        uint64_t common = cb->event_mask & event;
        // Both halves must share a bit: the upper 32 for the layer, the lower 32 for the event. A
        // matching low bit from another layer is not enough.
        if ((common >> 32) != 0 && (common & 0xFFFFFFFFu) != 0) {
            cb->info = info;
            cb->info_length = len;
            cb->handler(cb, event, iface);
            // info is valid only during the handler; a scan result lives on scan_step's stack, so
            // a handler must copy what it keeps.
            cb->info = nullptr;
            cb->info_length = 0;
        }
    }
    // Handlers run under this non-recursive lock, so they must not add or delete callbacks
    // themselves.
    pthread_mutex_unlock(&callback_lock);
}

// Network-management thread: reports what is due and sleeps until the next
// report. A new scan request replaces the one in progress (its generation moves
// on), so a report already taken for the old scan is dropped.
void scan_step(k_work *work) {
    for (;;) {
        pthread_mutex_lock(&net_lock);
        int64_t elapsed = k_uptime_get() - scan.started_ms;
        uint32_t generation = scan.generation;
        net_if *iface = scan.iface;
        // Only the entry at next is tested, so delays need ascending order for each report to be
        // on time.
        if (scan.next < scan.count && scan.delay_ms[scan.next] <= elapsed) {
            // Copied before unlocking, because a new start_scan may overwrite the array while
            // handlers run.
            wifi_scan_result r = scan.results[scan.next++];
            pthread_mutex_unlock(&net_lock);
            raise_event(NET_EVENT_WIFI_SCAN_RESULT, iface, &r, sizeof r);
            // Starts over with fresh state, since a handler may have begun another scan.
            continue;
        }
        if (scan.next < scan.count || elapsed < (int64_t)scan.duration_ms) {
            // The wait is positive here. With delays 30 and 80 and duration 100, a pass at 30
            // reports the first entry and sleeps 50 ms; the pass at 80 reports the second and
            // sleeps 20 ms before the done event.
            int64_t due = scan.next < scan.count ? scan.delay_ms[scan.next] : scan.duration_ms;
            k_work_schedule_for_queue(&mgmt_queue, &scan.work, K_MSEC(due - elapsed));
            pthread_mutex_unlock(&net_lock);
            return;
        }
        bool current = iface->scanning && generation == scan.generation;
        // Cleared before the done event goes out, so a handler that starts the next scan does not
        // have its flag wiped afterwards.
        iface->scanning = false;
        pthread_mutex_unlock(&net_lock);
        if (current) {
            int status = 0;
            raise_event(NET_EVENT_WIFI_SCAN_DONE, iface, &status, sizeof status);
        }
        return;
    }
}

int start_scan(net_if *iface, const wifi_scan_params *params) {
    uint8_t channel = params->band_chan[0].channel;
    // Checked before the interface state, so a bad channel gives -EINVAL even when the interface
    // is down.
    if (channel < 1 || channel > 14 || params->band_chan[0].band != WIFI_FREQ_BAND_2_4_GHZ) return -EINVAL;
    pthread_mutex_lock(&net_lock);
    if (!iface->up) {
        pthread_mutex_unlock(&net_lock);
        return -ENETDOWN;
    }
    // The queue and work item are set up once, on the first accepted scan; net_lock keeps two
    // callers from both doing it.
    if (!mgmt_started) {
        k_work_queue_init(&mgmt_queue);
        k_work_queue_config cfg = {"net_mgmt", false};
        k_work_queue_start(&mgmt_queue, mgmt_stack, K_KERNEL_STACK_SIZEOF(mgmt_stack), K_PRIO_COOP(7), &cfg);
        k_work_init_delayable(&scan.work, scan_step);
        mgmt_started = true;
    }
    iface->scanning = true;
    scan.generation++;
    scan.iface = iface;
    scan.count = vx_wifi_radio_scan(channel, scan.results, scan.delay_ms, VX_WIFI_MAX_NETWORKS);
    // Keeps next within both arrays whatever count the radio reports.
    if (scan.count > VX_WIFI_MAX_NETWORKS) scan.count = VX_WIFI_MAX_NETWORKS;
    scan.next = 0;
    scan.duration_ms = vx_wifi_radio_channel_scan_ms();
    scan.started_ms = k_uptime_get();
    // Rescheduling replaces a wake-up still pending for the previous scan, so the new one is
    // looked at immediately. scan_step cannot read the record until net_lock is released.
    k_work_reschedule_for_queue(&mgmt_queue, &scan.work, K_NO_WAIT);
    pthread_mutex_unlock(&net_lock);
    return 0;
}

}  // namespace

extern "C" {

net_if *net_if_get_default(void) { return sta(); }
net_if *net_if_get_wifi_sta(void) { return sta(); }
net_if *net_if_get_wifi_sap(void) { return nullptr; }

int net_if_up(net_if *iface) {
    if (iface == nullptr) return -ENODEV;
    pthread_mutex_lock(&net_lock);
    int rc = iface->up ? -EALREADY : 0;
    iface->up = true;
    pthread_mutex_unlock(&net_lock);
    // Bringing up an interface that is already up changes nothing and returns -120, as net_if_down
    // does for one already down.
    return rc == -EALREADY ? -120 : 0;
}

int net_if_down(net_if *iface) {
    if (iface == nullptr) return -ENODEV;
    pthread_mutex_lock(&net_lock);
    int rc = iface->up ? 0 : -120;
    // Blocks new scans only; the pending work item is left in place.
    iface->up = false;
    pthread_mutex_unlock(&net_lock);
    return rc;
}

bool net_if_is_up(net_if *iface) {
    pthread_mutex_lock(&net_lock);
    bool up = iface != nullptr && iface->up;
    pthread_mutex_unlock(&net_lock);
    return up;
}

net_linkaddr *net_if_get_link_addr(net_if *iface) { return iface ? &iface->link : nullptr; }

const char *net_hostname_get(void) { return hostname; }

int net_hostname_set(const char *host, size_t len) {
    // len excludes the terminator, and the buffer has one spare byte for it, so a name of exactly
    // the maximum length fits. host need not be terminated.
    if (len > NET_HOSTNAME_MAX_LEN) return -ENOMEM;
    pthread_mutex_lock(&net_lock);
    memcpy(hostname, host, len);
    hostname[len] = 0;
    pthread_mutex_unlock(&net_lock);
    return 0;
}

int net_mgmt(uint64_t request, net_if *iface, void *data, size_t len) {
    if (iface == nullptr) return -ENODEV;
    switch (request) {
        case NET_REQUEST_WIFI_SCAN:
            if (data == nullptr || len < sizeof(wifi_scan_params)) return -EINVAL;
            return start_scan(iface, static_cast<const wifi_scan_params *>(data));
        case NET_REQUEST_WIFI_IFACE_STATUS: {
            if (data == nullptr || len < sizeof(wifi_iface_status)) return -EINVAL;
            wifi_iface_status *st = static_cast<wifi_iface_status *>(data);
            memset(st, 0, sizeof *st);
            pthread_mutex_lock(&net_lock);
            // Down takes precedence over scanning, so an interface lowered in mid-scan reads as
            // disabled.
            st->state = !iface->up ? WIFI_STATE_INTERFACE_DISABLED
                        : iface->scanning ? WIFI_STATE_SCANNING : WIFI_STATE_DISCONNECTED;
            pthread_mutex_unlock(&net_lock);
            // Replaces the zero left by memset, which would read as a real signal level.
            st->rssi = -128;
            return 0;
        }
        default:
            return -ENOTSUP;
    }
}

void net_mgmt_init_event_callback(net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler,
                                  uint64_t mgmt_event_mask) {
    // Clears the link, so call this only while the callback is off the list; otherwise the entries
    // behind it are lost.
    cb->next = nullptr;
    cb->handler = handler;
    cb->info = nullptr;
    cb->info_length = 0;
    cb->event_mask = mgmt_event_mask;
}

void net_mgmt_add_event_callback(net_mgmt_event_callback *cb) {
    pthread_mutex_lock(&callback_lock);
    // New callbacks go to the head and run first. Adding one that is already listed would corrupt
    // the chain, even into a loop.
    cb->next = callbacks;
    callbacks = cb;
    pthread_mutex_unlock(&callback_lock);
}

void net_mgmt_del_event_callback(net_mgmt_event_callback *cb) {
    // Waits for any event delivery in progress, so once this returns the list no longer refers to
    // cb. An unlisted cb is ignored.
    pthread_mutex_lock(&callback_lock);
    for (net_mgmt_event_callback **p = &callbacks; *p != nullptr; p = &(*p)->next) {
        if (*p == cb) {
            *p = cb->next;
            break;
        }
    }
    pthread_mutex_unlock(&callback_lock);
}

}  // extern "C"
