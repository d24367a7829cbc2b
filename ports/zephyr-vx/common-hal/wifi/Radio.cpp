// The radio's enable state, host name and scans. Association and addressing give
// the fixed results of a radio layer that does not carry them out.
#include <string.h>

#include <zephyr/irq.h>
#include <zephyr/net/hostname.h>

#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

// Keeps one static radio object whose started flag and current_scan pointer steer everything here.
// Switching the radio on brings the station interface up. A scan can start only while the radio is
// started and has no current scan. Starting one builds the scan object, publishes it in
// current_scan and requests its first channel. Stopping takes the pointer away before the queues
// are emptied, and switching the radio off stops a running scan first.
wifi_radio_obj_t common_hal_wifi_radio_obj;

// Zephyr's "already in that state".
#define ZEPHYR_EALREADY (120)

// Lets zero, positive codes and -120 pass, so asking for a state the interface already has is no
// error. Another negative code raises: -5 ends as OSError 5.
static void check_iface_result(int rc) {
    if (rc < 0 && rc != -ZEPHYR_EALREADY) {
        raise_zephyr_error(rc);
    }
}

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self) {
    return self->started;
}

void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled) {
    if (enabled && !self->started) {
        // started changes only after the interface call has passed, so an exception here leaves
        // the radio marked as off.
        check_iface_result(net_if_up(self->sta_netif));
        self->started = true;
        self->current_scan = nullptr;
    } else if (!enabled && self->started) {
        if (self->current_scan != nullptr) {
            common_hal_wifi_radio_stop_scanning_networks(self);
        }
        check_iface_result(net_if_down(self->sta_netif));
        self->started = false;
    }
}

ks_obj_t common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *self) {
    const char *name = net_hostname_get();
    return ks_obj_new_str(name, strlen(name));
}

void common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *self, const char *hostname, size_t len) {
    if (net_hostname_set(hostname, len) != 0) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Failed to set hostname"));
    }
}

ks_obj_t common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self) {
    struct net_linkaddr *mac = net_if_get_link_addr(self->sta_netif);
    // Without a link address the caller gets an empty bytes object, not None.
    if (mac == nullptr) {
        return ks_obj_new_bytes(nullptr, 0);
    }
    return ks_obj_new_bytes(mac->addr, mac->len);
}

ks_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *self, uint8_t start_channel, uint8_t stop_channel) {
    // A scan that has run out of channels still counts as current until it is stopped, so a
    // program must stop it before starting another.
    if (self->current_scan != nullptr) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Already scanning for wifi networks"));
    }
    if (!self->started) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("WiFi is not enabled"));
    }
    wifi_scannednetworks_obj_t *scan = ks_obj_malloc(wifi_scannednetworks_obj_t, &wifi_scannednetworks_type);
    scan->current_channel_index = 0;
    scan->start_channel = start_channel;
    scan->end_channel = stop_channel;
    scan->netif = self->sta_netif;
    scan->done = false;
    scan->channel_scan_in_progress = false;
    // Results are copied by value into msgq_buffer, so the event handler can store them without
    // allocating.
    k_msgq_init(&scan->msgq, scan->msgq_buffer, sizeof(struct wifi_scan_result), WIFI_SCAN_QUEUE_SLOTS);
    k_fifo_init(&scan->fifo);
    k_poll_signal_init(&scan->channel_done);
    // The iterator polls from events[1] on, so this slot is set to be ignored.
    k_poll_event_init(&scan->events[0], K_POLL_TYPE_IGNORE, K_POLL_MODE_NOTIFY_ONLY, nullptr);
    k_poll_event_init(&scan->events[1], K_POLL_TYPE_MSGQ_DATA_AVAILABLE, K_POLL_MODE_NOTIFY_ONLY, &scan->msgq);
    k_poll_event_init(&scan->events[2], K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &scan->channel_done);
    // The scan is current before its first channel starts (the event handler
    // delivers results to the current scan); if that channel cannot start, the
    // radio has no scan again.
    self->current_scan = scan;
    void wifi_scannednetworks_scan_next_channel(wifi_scannednetworks_obj_t *self);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        wifi_scannednetworks_scan_next_channel(scan);
        nlr_pop();
    } else {
        // The exception is caught only to withdraw the scan, then raised again for the caller.
        common_hal_wifi_radio_stop_scanning_networks(self);
        nlr_jump(nlr.ret_val);
    }
    return KS_OBJ_FROM_PTR(scan);
}

void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *self) {
    if (self->current_scan == nullptr) {
        return;
    }
    wifi_scannednetworks_obj_t *scan = self->current_scan;
    // event_handler reads current_scan under the same lock: it either finishes with the scan
    // before this point or finds null. Only then may the queues be emptied. Calling this without a
    // scan does nothing.
    unsigned key = irq_lock();
    self->current_scan = nullptr;
    irq_unlock(key);
    wifi_scannednetworks_deinit(scan);
}

int common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                  const uint8_t *password, size_t password_len, uint8_t channel,
                                  ks_float_t timeout, const uint8_t *bssid, size_t bssid_len) {
    if (!self->started) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("WiFi is not enabled"));
    }
    return 0;
}

int32_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, ks_obj_t ip, ks_float_t timeout) {
    return 0;
}
