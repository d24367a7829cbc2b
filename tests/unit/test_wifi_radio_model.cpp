// The simulated radio's networks from a device file's [wifi] section.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "devices/wifi_radio.h"

namespace {

// Creates a uniquely named file holding the text. mkstemp fills in the XXXXXX in place, so the
// path has to be a writable array. The checks are EXPECT because gtest's ASSERT macros need a
// function returning void. Removing the file is left to the caller.
std::string write_file(const char *text) {
    char path[] = "/tmp/ombrix-wifi-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text, strlen(text)), (ssize_t)strlen(text));
    close(fd);
    return path;
}

// Passes the loader's result through. The file is already deleted on return, so later scans can
// only see what the loader kept in memory.
int load(const char *text) {
    std::string path = write_file(text);
    int rc = vx_wifi_load_networks(path.c_str());
    unlink(path.c_str());
    return rc;
}

// The network set outlives a single test, so the defaults are restored on both sides: one test's
// loaded networks can't leak into another.
struct WifiRadioModel : ::testing::Test {
    void SetUp() override { vx_wifi_use_defaults(); }
    void TearDown() override { vx_wifi_use_defaults(); }
};

TEST_F(WifiRadioModel, DefaultsGiveNetworksOnSeveralChannels) {
    wifi_scan_result r[8];
    EXPECT_EQ(vx_wifi_radio_scan(6, r, nullptr, 8), 2u);
    EXPECT_EQ(vx_wifi_radio_scan(14, r, nullptr, 8), 0u);
    uint8_t mac[6];
    vx_wifi_radio_mac(mac);
    const uint8_t expected[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(mac, expected, 6), 0);
}

TEST_F(WifiRadioModel, LoadsNetworksMacAndTiming) {
    // The second network leaves out rssi, security and delay_ms; the checks below expect -60 and
    // no security for it.
    ASSERT_EQ(load("[wifi]\n"
                   "mac = \"02:aa:bb:cc:dd:ee\"\n"
                   "channel_scan_ms = 7\n"
                   "[[wifi.network]]\n"
                   "ssid = \"First\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 3\nrssi = -30\nsecurity = \"wpa3-sae\"\n"
                   "delay_ms = 2\n"
                   "[[wifi.network]]\n"
                   "ssid = \"Second\"\nbssid = \"00:01:02:03:04:06\"\nchannel = 3\n"
                   "[[wifi.network]]\n"
                   "ssid = \"Far\"\nbssid = \"00:01:02:03:04:07\"\nchannel = 14\nrssi = -90\n"),
              0);
    wifi_scan_result r[4];
    uint32_t delay[4];
    ASSERT_EQ(vx_wifi_radio_scan(3, r, delay, 4), 2u);
    // The name is built from pointer and length, so the check doesn't rely on a terminating zero.
    EXPECT_EQ(std::string((const char *)r[0].ssid, r[0].ssid_length), "First");
    EXPECT_EQ(r[0].rssi, -30);
    EXPECT_EQ(r[0].security, WIFI_SECURITY_TYPE_SAE);
    EXPECT_EQ(r[0].mac[5], 0x05);
    EXPECT_EQ(r[0].mac_length, 6);
    EXPECT_EQ(delay[0], 2u);
    EXPECT_EQ(std::string((const char *)r[1].ssid, r[1].ssid_length), "Second");
    EXPECT_EQ(r[1].rssi, -60);
    EXPECT_EQ(r[1].security, WIFI_SECURITY_TYPE_NONE);
    EXPECT_EQ(vx_wifi_radio_scan(14, r, delay, 4), 1u);
    // The defaults have two networks on channel 6; finding none shows that a load replaces the set
    // instead of adding to it.
    EXPECT_EQ(vx_wifi_radio_scan(6, r, delay, 4), 0u);
    EXPECT_EQ(vx_wifi_radio_channel_scan_ms(), 7u);
    uint8_t mac[6];
    vx_wifi_radio_mac(mac);
    EXPECT_EQ(mac[1], 0xaa);
}

TEST_F(WifiRadioModel, FileWithoutSectionKeepsDefaults) {
    // A missing [wifi] section counts as success, not as an empty network list.
    ASSERT_EQ(load("[display]\nwidth = 3\n"), 0);
    wifi_scan_result r[8];
    EXPECT_EQ(vx_wifi_radio_scan(6, r, nullptr, 8), 2u);
}

TEST_F(WifiRadioModel, RefusesMalformedSectionsAndKeepsTheOldSet) {
    // Each entry breaks one rule. The limits show in pairs with the test above: channel 14 loads
    // but 15 is refused, and the long ssid has 33 characters, one over the 32 that Wi-Fi allows.
    const char *bad[] = {
        "[wifi\n",
        "[wifi]\nmac = \"zz\"\n",
        "[wifi]\nchannel_scan_ms = 0\n",
        "[wifi]\n[[wifi.network]]\nssid = \"\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 1\n",
        "[wifi]\n[[wifi.network]]\nssid = \"x\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 15\n",
        "[wifi]\n[[wifi.network]]\nssid = \"x\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 1\nrssi = 5\n",
        "[wifi]\n[[wifi.network]]\nssid = \"x\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 1\nsecurity = \"wpa9\"\n",
        "[wifi]\n[[wifi.network]]\nssid = \"123456789012345678901234567890123\"\nbssid = \"00:01:02:03:04:05\"\nchannel = 1\n",
        "[wifi]\nnetwork = 3\n",
    };
    for (const char *text : bad) {
        EXPECT_EQ(load(text), -EINVAL) << text;
    }
    wifi_scan_result r[8];
    // Still the two default networks after every refusal, so a failed load changes nothing here.
    EXPECT_EQ(vx_wifi_radio_scan(6, r, nullptr, 8), 2u);
    EXPECT_EQ(vx_wifi_load_networks("/nonexistent/ombrix.toml"), -ENOENT);
}

}  // namespace
