// The Wi-Fi radio (wifi.radio), its scans and the networks they find.
#pragma once

#include <zephyr/kernel.h>
#include <zephyr/net/net_if.h>
#include <zephyr/net/wifi_mgmt.h>

#include "py/obj.h"

#define WIFI_SCAN_QUEUE_SLOTS (10)

typedef struct {
    ks_obj_base_t base;
    struct wifi_scan_result scan_result;
} wifi_network_obj_t;

typedef struct {
    ks_obj_base_t base;
    uint8_t current_channel_index;
    struct k_poll_signal channel_done;
    struct k_poll_event events[3];
    char msgq_buffer[WIFI_SCAN_QUEUE_SLOTS * sizeof(struct wifi_scan_result)];
    struct k_msgq msgq;
    struct k_fifo fifo;
    uint8_t start_channel, end_channel;
    struct net_if *netif;
    bool done;
    bool channel_scan_in_progress;
} wifi_scannednetworks_obj_t;

typedef struct {
    ks_obj_base_t base;
    wifi_scannednetworks_obj_t *current_scan;
    struct net_if *sta_netif;
    struct net_if *ap_netif;
    bool started;
    bool ap_mode, sta_mode;
    uint8_t retries_left, starting_retries, last_disconnect_reason;
} wifi_radio_obj_t;

typedef struct {
    ks_obj_base_t base;
    uint8_t channel;
    uint32_t lost;
    uint32_t queue_length;
} wifi_monitor_obj_t;

extern wifi_radio_obj_t common_hal_wifi_radio_obj;
extern const ks_obj_type_t wifi_radio_type;
extern const ks_obj_type_t wifi_network_type;
extern const ks_obj_type_t wifi_scannednetworks_type;
extern const ks_obj_type_t wifi_monitor_type;

void common_hal_wifi_init(bool user_initiated);
void wifi_user_reset(void);

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self);
void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled);
ks_obj_t common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *self);
void common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *self, const char *hostname, size_t len);
ks_obj_t common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self);
ks_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *self, uint8_t start_channel, uint8_t stop_channel);
void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *self);
// 0 when "connected" (this radio layer makes no association), else a result code.
int common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                  const uint8_t *password, size_t password_len, uint8_t channel,
                                  ks_float_t timeout, const uint8_t *bssid, size_t bssid_len);
// Round trip in milliseconds, or -1.
int32_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, ks_obj_t ip, ks_float_t timeout);

// The next Network, or KS_OBJ_STOP_ITERATION at the end.
ks_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self);
void wifi_scannednetworks_deinit(wifi_scannednetworks_obj_t *self);

// Raises OSError for a negative Zephyr result (after a kernel-log line naming it).
void raise_zephyr_error(int err);
