// Wi-Fi management requests, events and records. The scan result is the board's
// 47-byte record; a scan request names at most one band/channel pair per band.
#pragma once

#include <stdint.h>
#include <zephyr/net/net_mgmt.h>

// Fixes the codes and record layouts that callers of net_mgmt share with the code that answers
// them. A caller passes a request code with a parameter or status record and its size, and a size
// below the record's is refused with -EINVAL. Scan findings arrive later, through callbacks
// selected by event mask.
#define WIFI_SSID_MAX_LEN 32
#define WIFI_MAC_ADDR_LEN 6
#define WIFI_MGMT_SCAN_CHAN_MAX_MANUAL 6

#define NET_REQUEST_WIFI_SCAN (NET_MGMT_LAYER_WIFI | 0x101)
#define NET_REQUEST_WIFI_IFACE_STATUS (NET_MGMT_LAYER_WIFI | 0x102)

// Each event owns one low bit, so a callback can OR several: a mask for results and done has low
// bits 0x3, which the done event's 0x2 matches.
#define NET_EVENT_WIFI_SCAN_RESULT (NET_MGMT_LAYER_WIFI | 0x1)
#define NET_EVENT_WIFI_SCAN_DONE (NET_MGMT_LAYER_WIFI | 0x2)
#define NET_EVENT_WIFI_CONNECT_RESULT (NET_MGMT_LAYER_WIFI | 0x4)
#define NET_EVENT_WIFI_DISCONNECT_RESULT (NET_MGMT_LAYER_WIFI | 0x8)
#define NET_EVENT_WIFI_IFACE_STATUS (NET_MGMT_LAYER_WIFI | 0x10)

enum wifi_frequency_bands { WIFI_FREQ_BAND_2_4_GHZ = 0, WIFI_FREQ_BAND_5_GHZ = 1, WIFI_FREQ_BAND_6_GHZ = 2 };

enum wifi_security_type {
    WIFI_SECURITY_TYPE_NONE = 0,
    WIFI_SECURITY_TYPE_PSK = 1,
    WIFI_SECURITY_TYPE_PSK_SHA256 = 2,
    WIFI_SECURITY_TYPE_SAE = 3,
    WIFI_SECURITY_TYPE_WAPI = 4,
    WIFI_SECURITY_TYPE_EAP = 5,
    WIFI_SECURITY_TYPE_WEP = 6,
    WIFI_SECURITY_TYPE_WPA_PSK = 7,
};

enum wifi_mfp_options { WIFI_MFP_DISABLE = 0, WIFI_MFP_OPTIONAL = 1, WIFI_MFP_REQUIRED = 2 };

struct wifi_scan_result {
    uint8_t ssid[WIFI_SSID_MAX_LEN + 1];
    uint8_t ssid_length;
    uint8_t band;
    uint8_t channel;
    uint8_t security;
    uint8_t wpa3_ent_type;
    uint8_t mfp;
    int8_t rssi;
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    uint8_t mac_length;
};

struct wifi_band_channel {
    uint8_t band;
    uint8_t channel;
};

struct wifi_scan_params {
    uint8_t scan_type;
    uint8_t bands;
    uint16_t dwell_time_active;
    uint16_t dwell_time_passive;
    uint16_t max_bss_cnt;
    // A scan takes its channel from entry 0 alone.
    struct wifi_band_channel band_chan[WIFI_MGMT_SCAN_CHAN_MAX_MANUAL];
};

enum wifi_iface_state {
    WIFI_STATE_DISCONNECTED = 0,
    WIFI_STATE_INTERFACE_DISABLED = 1,
    WIFI_STATE_INACTIVE = 2,
    WIFI_STATE_SCANNING = 3,
    WIFI_STATE_COMPLETED = 9,
};

struct wifi_iface_status {
    int32_t state;
    uint32_t ssid_len;
    char ssid[WIFI_SSID_MAX_LEN + 1];
    char bssid[WIFI_MAC_ADDR_LEN];
    uint8_t band;
    uint32_t channel;
    uint32_t iface_mode;
    uint32_t link_mode;
    uint32_t security;
    uint32_t mfp;
    int32_t rssi;
    uint8_t dtim_period;
    uint8_t twt_capable;
    uint16_t beacon_interval;
};

#ifdef __cplusplus
// Byte-sized fields leave no padding: 33 + 7 + 6 + 1 = 47.
static_assert(sizeof(struct wifi_scan_result) == 47, "scan result record");
static_assert(sizeof(struct wifi_scan_params) == 20, "scan parameter record");
// The SSID, BSSID and band end at offset 48, so channel needs no padding before it; reordering
// fields can change the size.
static_assert(sizeof(struct wifi_iface_status) == 76, "interface status record");
#endif
