// The deferred write-back: the supervisor tick counts a second down (1000 ticks)
// and the next background tick writes the cached page back; nothing is written
// before that, and filesystem_flush writes at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zephyr/storage/flash_map.h>

#include <string>
#include <vector>

#include "devices/nor_flash.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"

namespace {

class DeferredFlush : public ::testing::Test {
   protected:
    std::string path;
    const flash_area *fa = nullptr;
    void SetUp() override {
        char tmpl[] = "/tmp/ombrix-dflush-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(tmpl);
        path = tmpl;
        ASSERT_EQ(vx_nor_flash_attach(path.c_str(), VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE), 0);
        ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
        supervisor_flash_init();
    }
    void TearDown() override {
        supervisor_flash_deinit();
        vx_nor_flash_detach();
        unlink(path.c_str());
    }
    std::vector<uint8_t> raw(uint32_t block) {
        std::vector<uint8_t> b(512);
        EXPECT_EQ(flash_area_read(fa, off_t(block) * 512, b.data(), b.size()), 0);
        return b;
    }
};

TEST_F(DeferredFlush, OneSecondOfTicksThenTheBackgroundTick) {
    std::vector<uint8_t> a(512, 'a'), b(512, 'b'), c(512, 'c');
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 10, 1), 0u);  // erased: programmed at once
    EXPECT_EQ(raw(10), a);
    filesystem_flush();  // the countdown starts afresh
    ASSERT_EQ(supervisor_flash_write_blocks(b.data(), 10, 1), 0u);  // used: cached
    for (int tick = 0; tick < 999; tick++) filesystem_tick();
    filesystem_background();
    EXPECT_EQ(raw(10), a) << "written back before a second had passed";
    filesystem_tick();
    EXPECT_EQ(raw(10), a) << "written back in timer context";
    filesystem_background();
    EXPECT_EQ(raw(10), b);
    // The countdown restarted: the next write waits a whole second again.
    ASSERT_EQ(supervisor_flash_write_blocks(c.data(), 10, 1), 0u);
    for (int tick = 0; tick < 999; tick++) filesystem_tick();
    filesystem_background();
    EXPECT_EQ(raw(10), b);
    filesystem_flush();
    EXPECT_EQ(raw(10), c);
}

}  // namespace
