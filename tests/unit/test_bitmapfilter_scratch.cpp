// morph's scratch block lives in the supervisor heap while a program runs and
// goes back to it when the program ends (the port's reset after each program).
#include <gtest/gtest.h>

#include "ks_test_env.h"
#include "shared-module/bitmapfilter/__init__.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/port_heap.h"

namespace {

struct BitmapfilterScratch : KsTestEnvOf<256 * 1024> {
    void SetUp() override {
        static bool port_ready = false;
        if (!port_ready) {
            port_heap_init();
            port_ready = true;
        }
        KsTestEnvOf<256 * 1024>::SetUp();
    }
};

TEST_F(BitmapfilterScratch, MorphKeepsItsBlockUntilTheProgramEnds) {
    reset_port();
    size_t before = port_heap_get_used_size();
    displayio_bitmap_t bitmap;
    common_hal_displayio_bitmap_construct(&bitmap, 64, 48, 16);
    displayio_bitmap_write_pixel(&bitmap, 10, 10, 0x1234);
    const int32_t identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    shared_module_bitmapfilter_morph(&bitmap, nullptr, 1, identity, 1.0f, 0.0f, false, 0, false);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&bitmap, 10, 10), 0x1234u);
    size_t during = port_heap_get_used_size();
    EXPECT_GE(during, before + 64 * 48 * 2);
    // A second call of the same size reuses the block.
    shared_module_bitmapfilter_morph(&bitmap, nullptr, 1, identity, 1.0f, 0.0f, false, 0, false);
    EXPECT_EQ(port_heap_get_used_size(), during);
    reset_port();
    EXPECT_EQ(port_heap_get_used_size(), before);
    // And morph works again afterwards.
    shared_module_bitmapfilter_morph(&bitmap, nullptr, 1, identity, 1.0f, 0.0f, false, 0, false);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&bitmap, 10, 10), 0x1234u);
    reset_port();
}

}  // namespace
