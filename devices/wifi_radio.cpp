// The simulated radio's air: a table of networks filled from the device file's
// [wifi] section with toml++ (built without exceptions, so parse errors come back
// as results). Layout of the section:
//
//   [wifi]
//   mac = "02:11:22:33:44:55"      # station link address
//   channel_scan_ms = 40           # one channel's scan, in kernel milliseconds
//   [[wifi.network]]
//   ssid = "Workshop"              # 1-32 bytes
//   bssid = "a0:b1:c2:d3:e4:f5"
//   channel = 6                    # 1-14
//   rssi = -48                     # dBm, -128..0
//   security = "wpa2-psk"          # open wep wpa-psk wpa2-psk wpa2-psk-sha256 wpa3-sae wpa2-eap
//   delay_ms = 10                  # when in the channel's scan it is heard (default 0)
#include "devices/wifi_radio.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <toml++/toml.h>

namespace {

// Holds the simulated radio's address, scan time and networks, and answers scans from them.
// vx_wifi_load_networks fills a private air from the TOML file, starting from defaults(), and
// copies it over `current` once everything has been checked. The vx_wifi_radio_ functions read
// `current`, calling ensure_loaded first so that they work even if nothing was loaded. air_lock
// guards both `current` and `loaded`.
struct network {
    wifi_scan_result result;
    uint32_t delay_ms;
};

// Holds no pointers, so plain assignment copies a complete table.
struct air {
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    uint32_t channel_scan_ms;
    size_t count;
    network networks[VX_WIFI_MAX_NETWORKS];
};

pthread_mutex_t air_lock = PTHREAD_MUTEX_INITIALIZER;
air current;
bool loaded;

network make(const char *ssid, const uint8_t bssid[6], uint8_t channel, int8_t rssi, uint8_t security,
             uint32_t delay_ms) {
    network n;
    // Clears the whole entry, which also leaves the unused tail of the SSID as zeros.
    memset(&n, 0, sizeof n);
    size_t len = strlen(ssid);
    // The length is not checked here: callers must pass an SSID that fits, which the loader
    // ensures with its limit of WIFI_SSID_MAX_LEN.
    memcpy(n.result.ssid, ssid, len);
    n.result.ssid_length = (uint8_t)len;
    n.result.band = WIFI_FREQ_BAND_2_4_GHZ;
    n.result.channel = channel;
    n.result.security = security;
    // WPA3-SAE networks are reported as requiring management frame protection, all others as
    // having it disabled.
    n.result.mfp = security == WIFI_SECURITY_TYPE_SAE ? WIFI_MFP_REQUIRED : WIFI_MFP_DISABLE;
    n.result.rssi = rssi;
    memcpy(n.result.mac, bssid, 6);
    n.result.mac_length = 6;
    n.delay_ms = delay_ms;
    return n;
}

// Sets every field that readers use, so it serves both as the full fallback table and as the base
// on which a file's settings are laid.
void defaults(air *a) {
    static const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    static const uint8_t b1[6] = {0x0a, 0x11, 0x22, 0x33, 0x44, 0x01};
    static const uint8_t b2[6] = {0x0a, 0x11, 0x22, 0x33, 0x44, 0x02};
    static const uint8_t b3[6] = {0x0a, 0x11, 0x22, 0x33, 0x44, 0x03};
    static const uint8_t b4[6] = {0x0a, 0x11, 0x22, 0x33, 0x44, 0x04};
    static const uint8_t b5[6] = {0x0a, 0x11, 0x22, 0x33, 0x44, 0x05};
    memcpy(a->mac, mac, 6);
    a->channel_scan_ms = 30;
    a->count = 0;
    a->networks[a->count++] = make("OmbrixLab", b1, 6, -42, WIFI_SECURITY_TYPE_PSK, 5);
    a->networks[a->count++] = make("Workshop", b2, 6, -71, WIFI_SECURITY_TYPE_SAE, 12);
    a->networks[a->count++] = make("CafeGuest", b3, 1, -63, WIFI_SECURITY_TYPE_NONE, 8);
    a->networks[a->count++] = make("Library", b4, 11, -55, WIFI_SECURITY_TYPE_PSK, 4);
    a->networks[a->count++] = make("Attic", b5, 13, -88, WIFI_SECURITY_TYPE_WPA_PSK, 20);
}

// Call with air_lock held: it tests and writes `loaded` and `current`.
void ensure_loaded() {
    if (!loaded) {
        defaults(&current);
        loaded = true;
    }
}

bool parse_mac(const std::string &text, uint8_t out[6]) {
    unsigned v[6];
    char tail;
    // The trailing %c catches extra text: "02:11:22:33:44:55" converts 6 items, but with an "x" at
    // the end it converts 7 and is refused. A group may also be a single digit.
    if (sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6) {
        return false;
    }
    for (int i = 0; i < 6; i++) out[i] = (uint8_t)v[i];
    return true;
}

// Names must match exactly, including case. On failure *out is left unset, so the caller must not
// use it.
bool parse_security(const std::string &s, uint8_t *out) {
    static const struct {
        const char *name;
        uint8_t value;
    } names[] = {
        {"open", WIFI_SECURITY_TYPE_NONE},          {"wep", WIFI_SECURITY_TYPE_WEP},
        {"wpa-psk", WIFI_SECURITY_TYPE_WPA_PSK},    {"wpa2-psk", WIFI_SECURITY_TYPE_PSK},
        {"wpa2-psk-sha256", WIFI_SECURITY_TYPE_PSK_SHA256}, {"wpa3-sae", WIFI_SECURITY_TYPE_SAE},
        {"wpa2-eap", WIFI_SECURITY_TYPE_EAP},
    };
    for (const auto &n : names) {
        if (s == n.name) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// Returns -EINVAL so that a caller can report and leave in one statement.
int bad(const char *path, const std::string &what) {
    fprintf(stderr, "ombrix: %s: [wifi] %s\n", path, what.c_str());
    return -EINVAL;
}

}  // namespace

extern "C" {

int vx_wifi_load_networks(const char *path) {
    toml::parse_result parsed = toml::parse_file(path);
    if (!parsed) {
        // A failed parse does not say whether the file could be read. Opening it again separates
        // the two: -ENOENT without a message if it cannot be opened, otherwise the parser's
        // description and -EINVAL.
        FILE *f = fopen(path, "rb");
        if (f == nullptr) return -ENOENT;
        fclose(f);
        return bad(path, std::string(parsed.error().description()));
    }
    toml::table &root = parsed.table();
    // All work goes into this local copy, so an error on any path below leaves the table in use
    // unchanged. A file without a [wifi] section installs the defaults.
    air a;
    defaults(&a);
    toml::table *wifi = root["wifi"].as_table();
    if (wifi != nullptr) {
        if (auto mac = (*wifi)["mac"].value<std::string>()) {
            if (!parse_mac(*mac, a.mac)) return bad(path, "mac must look like 02:11:22:33:44:55");
        }
        // Presence is tested apart from the value: a missing key keeps the default of 30, while
        // one that does not convert to an integer is an error.
        if ((*wifi)["channel_scan_ms"]) {
            auto ms = (*wifi)["channel_scan_ms"].value<int64_t>();
            if (!ms || *ms < 1 || *ms > 60000) return bad(path, "channel_scan_ms must be 1-60000");
            a.channel_scan_ms = (uint32_t)*ms;
        }
        if ((*wifi)["network"]) {
            toml::array *list = (*wifi)["network"].as_array();
            if (list == nullptr) return bad(path, "network must be an array of tables");
            // A network list replaces the default networks rather than adding to them; an empty
            // list leaves the air empty.
            a.count = 0;
            for (toml::node &node : *list) {
                toml::table *t = node.as_table();
                if (t == nullptr) return bad(path, "network entries must be tables");
                // Checked before the entry is stored, so the list may hold exactly
                // VX_WIFI_MAX_NETWORKS entries.
                if (a.count == VX_WIFI_MAX_NETWORKS) return bad(path, "too many networks");
                std::string ssid = (*t)["ssid"].value_or(std::string());
                if (ssid.empty() || ssid.size() > WIFI_SSID_MAX_LEN) return bad(path, "ssid must be 1-32 bytes");
                uint8_t bssid[6];
                if (!parse_mac((*t)["bssid"].value_or(std::string()), bssid)) return bad(path, "bad bssid for " + ssid);
                // The fallback 0 is outside the range, which makes channel a required key. An
                // empty ssid or bssid is refused in the same way, while rssi falls back to -60 and
                // security to open.
                int64_t channel = (*t)["channel"].value_or(int64_t(0));
                // Ranges are checked on the 64-bit value, before the cast: 262 would otherwise
                // narrow to channel 6.
                if (channel < 1 || channel > 14) return bad(path, "channel must be 1-14 for " + ssid);
                int64_t rssi = (*t)["rssi"].value_or(int64_t(-60));
                if (rssi < -128 || rssi > 0) return bad(path, "rssi must be -128..0 for " + ssid);
                uint8_t security;
                if (!parse_security((*t)["security"].value_or(std::string("open")), &security)) {
                    return bad(path, "unknown security for " + ssid);
                }
                int64_t delay = (*t)["delay_ms"].value_or(int64_t(0));
                if (delay < 0 || delay > 60000) return bad(path, "delay_ms must be 0-60000 for " + ssid);
                a.networks[a.count++] = make(ssid.c_str(), bssid, (uint8_t)channel, (int8_t)rssi, security, (uint32_t)delay);
            }
        }
    }
    // The lock is taken only for the copy, not while the file is read, so scans never wait for
    // parsing.
    pthread_mutex_lock(&air_lock);
    current = a;
    loaded = true;
    pthread_mutex_unlock(&air_lock);
    return 0;
}

// Also discards a table loaded from a file.
void vx_wifi_use_defaults(void) {
    pthread_mutex_lock(&air_lock);
    defaults(&current);
    loaded = true;
    pthread_mutex_unlock(&air_lock);
}

void vx_wifi_radio_mac(uint8_t mac[WIFI_MAC_ADDR_LEN]) {
    pthread_mutex_lock(&air_lock);
    ensure_loaded();
    memcpy(mac, current.mac, WIFI_MAC_ADDR_LEN);
    pthread_mutex_unlock(&air_lock);
}

uint32_t vx_wifi_radio_channel_scan_ms(void) {
    pthread_mutex_lock(&air_lock);
    ensure_loaded();
    // Copied while locked, because a load may replace the table as soon as the lock is released.
    uint32_t ms = current.channel_scan_ms;
    pthread_mutex_unlock(&air_lock);
    return ms;
}

// Returns the number of networks on the channel, which may exceed `max`; only the first `max` are
// written. With the defaults, channel 6 and a max of 1 fill one entry and return 2, so callers
// must limit their reading to the smaller number. A max of 0 just counts, and delay_ms may be
// null.
size_t vx_wifi_radio_scan(uint8_t channel, wifi_scan_result *out, uint32_t *delay_ms, size_t max) {
    pthread_mutex_lock(&air_lock);
    ensure_loaded();
    size_t n = 0;
    for (size_t i = 0; i < current.count; i++) {
        if (current.networks[i].result.channel != channel) continue;
        if (n < max) {
            out[n] = current.networks[i].result;
            if (delay_ms) delay_ms[n] = current.networks[i].delay_ms;
        }
        // Counts matches that did not fit as well.
        n++;
    }
    pthread_mutex_unlock(&air_lock);
    return n;
}

}  // extern "C"
