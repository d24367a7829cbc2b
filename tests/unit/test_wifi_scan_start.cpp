// A scan whose first channel cannot start raises and leaves the radio without a
// current scan, so the next start_scanning_networks is not refused as "Already
// scanning".
#include <gtest/gtest.h>

#include <zephyr/net/net_if.h>

#include "ks_test_env.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

namespace {

using WifiScanStart = KsTestEnvOf<256 * 1024>;

// Starts a scan of channel 6; the exception's type, or null when none was raised.
const ks_obj_type_t *start_scan(ks_obj_t *scan) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        *scan = common_hal_wifi_radio_start_scanning_networks(&common_hal_wifi_radio_obj, 6, 6);
        nlr_pop();
        return nullptr;
    }
    return ks_obj_get_type(KS_OBJ_FROM_PTR(nlr.ret_val));
}

TEST_F(WifiScanStart, AFailedFirstChannelLeavesNoScan) {
    common_hal_wifi_init(false);
    wifi_radio_obj_t *radio = &common_hal_wifi_radio_obj;
    ASSERT_TRUE(radio->started);
    ASSERT_EQ(radio->current_scan, nullptr);
    // The interface goes down under the radio: the channel's scan request fails.
    net_if_down(radio->sta_netif);
    ks_obj_t scan = KS_OBJ_NULL;
    EXPECT_EQ(start_scan(&scan), &ks_type_OSError);
    EXPECT_EQ(radio->current_scan, nullptr);
    net_if_up(radio->sta_netif);
    EXPECT_EQ(start_scan(&scan), nullptr);
    EXPECT_NE(radio->current_scan, nullptr);
    EXPECT_EQ(start_scan(&scan), &ks_type_RuntimeError);  // this one is running
    common_hal_wifi_radio_stop_scanning_networks(radio);
    EXPECT_EQ(radio->current_scan, nullptr);
}

}  // namespace
