// The simulated Wi-Fi radio: the networks the board "hears", on which channel,
// how strong and how secured, the station's link address, and how long a scan of
// one channel takes. They come from the [wifi] section of a device file (TOML) or,
// without one, from a small default set. Queried by the layer's Wi-Fi management.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <zephyr/net/wifi_mgmt.h>

#define VX_WIFI_MAX_NETWORKS 64

#ifdef __cplusplus
extern "C" {
#endif

// Loads the [wifi] section of the TOML file at `path`, replacing the current set.
// A file without a [wifi] section keeps the default set. 0, -ENOENT when the file
// cannot be read, -EINVAL (with a line on stderr) when it is malformed.
int vx_wifi_load_networks(const char *path);
// Back to the default set, link address and timing.
void vx_wifi_use_defaults(void);

void vx_wifi_radio_mac(uint8_t mac[WIFI_MAC_ADDR_LEN]);
// Kernel milliseconds one channel's scan takes.
uint32_t vx_wifi_radio_channel_scan_ms(void);
// The networks heard on `channel`, in the order the file lists them: fills up to
// `max` records and returns how many there are; delay_ms[i] (if given) is when,
// after the channel's scan started, record i is reported.
size_t vx_wifi_radio_scan(uint8_t channel, struct wifi_scan_result *out, uint32_t *delay_ms, size_t max);

#ifdef __cplusplus
}
#endif
