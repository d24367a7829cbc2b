// The deferred write-back: the supervisor tick counts a second down (1000 ticks)
// and the next background tick writes the cached page back; nothing is written
// before that, and filesystem_flush writes at once.
#include <vector>

#include "flash_test_image.h"
#include "supervisor/shared/filesystem.h"

namespace {

using DeferredFlush = FlashTestImage;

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
