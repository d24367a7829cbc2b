// The NOR flash model and the flash map over it: erased state, AND-programming,
// page erase and alignment, partition bounds, page layout and persistence.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include <string>

#include "devices/nor_flash.h"

namespace {

// Gives each test a flash device backed by its own temporary file, then works on it through the
// flash map calls, whose offsets count from the start of the opened partition. Setup attaches the
// device and teardown detaches it before deleting the file, so no content passes from one test to
// the next. Within a test the file outlives a detach, which lets a detach and second attach on the
// same path stand in for a reset.
class FlashModel : public ::testing::Test {
   protected:
    std::string path;
    void SetUp() override {
        char tmpl[] = "/tmp/ombrix-flash-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        // mkstemp is used just to obtain a unique name; removing the file makes the attach start
        // from no file at all, and so from erased flash.
        unlink(tmpl);
        path = tmpl;
        ASSERT_EQ(vx_nor_flash_attach(path.c_str(), VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE), 0);
    }
    void TearDown() override {
        vx_nor_flash_detach();
        unlink(path.c_str());
    }
};

TEST_F(FlashModel, OmbrixdskPartitionGeometry) {
    const flash_area *fa;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
    EXPECT_EQ(fa->fa_id, 3);
    EXPECT_EQ(fa->fa_off, 0x620000);
    // 0x620000 + 0x39E0000 = 0x4000000, so this partition runs exactly to the end of the device.
    EXPECT_EQ(fa->fa_size, 0x39E0000u);
    EXPECT_EQ(flash_area_erased_val(fa), 0xFF);
    flash_pages_info first, last;
    ASSERT_EQ(flash_get_page_info_by_offs(fa->fa_dev, fa->fa_off, &first), 0);
    // The last 512-byte block lies inside the last page, so the lookup returns that page's start,
    // 0x3FFF000.
    ASSERT_EQ(flash_get_page_info_by_offs(fa->fa_dev, fa->fa_off + off_t(fa->fa_size) - 512, &last), 0);
    EXPECT_EQ(first.size, 4096u);
    EXPECT_EQ(first.start_offset, 0x620000);
    // The file system uses everything below the last page: 118,520 blocks of 512.
    EXPECT_EQ((last.start_offset - fa->fa_off) / 512, 118520);
    EXPECT_EQ(flash_get_page_count(fa->fa_dev), 0x4000000u / 4096);
    EXPECT_EQ(flash_area_open(9, &fa), -ENOENT);
}

TEST_F(FlashModel, ProgrammingClearsBitsOnlyAndEraseRestores) {
    const flash_area *fa;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
    unsigned char buf[16];
    ASSERT_EQ(flash_area_read(fa, 4096, buf, sizeof buf), 0);
    for (unsigned char b : buf) ASSERT_EQ(b, 0xFF);
    const unsigned char first[4] = {0xF0, 0x0F, 0xAA, 0x00};
    const unsigned char second[4] = {0x3C, 0xFF, 0x55, 0xFF};
    ASSERT_EQ(flash_area_write(fa, 4100, first, 4), 0);
    ASSERT_EQ(flash_area_write(fa, 4100, second, 4), 0);
    ASSERT_EQ(flash_area_read(fa, 4100, buf, 4), 0);
    // Each byte is the AND of both writes: 0xF0 & 0x3C = 0x30, 0x0F & 0xFF = 0x0F, 0xAA & 0x55 =
    // 0x00.
    const unsigned char anded[4] = {0x30, 0x0F, 0x00, 0x00};
    EXPECT_EQ(memcmp(buf, anded, 4), 0);
    // Erase is by whole aligned pages only.
    EXPECT_EQ(flash_area_erase(fa, 4100, 4096), -EINVAL);
    EXPECT_EQ(flash_area_erase(fa, 4096, 100), -EINVAL);
    ASSERT_EQ(flash_area_erase(fa, 4096, 4096), 0);
    ASSERT_EQ(flash_area_read(fa, 4100, buf, 4), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(buf[i], 0xFF);
}

TEST_F(FlashModel, PartitionBoundsAreEnforced) {
    const flash_area *fa;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(image_1), &fa), 0);
    // Zero clears every bit, so a byte landing in the neighbouring partition would show up against
    // its 0xFF.
    unsigned char b = 0;
    EXPECT_EQ(flash_area_write(fa, off_t(fa->fa_size) - 1, &b, 1), 0);
    EXPECT_EQ(flash_area_write(fa, off_t(fa->fa_size), &b, 1), -EINVAL);
    EXPECT_EQ(flash_area_read(fa, -1, &b, 1), -EINVAL);
    // Converted to a signed type this length becomes -1, which a signed comparison with the
    // partition end would let through.
    EXPECT_EQ(flash_area_read(fa, 0, &b, SIZE_MAX), -EINVAL);
    // The byte written at the end of image-1 is not the first byte of ombrixdsk.
    const flash_area *disk;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &disk), 0);
    ASSERT_EQ(flash_area_read(disk, 0, &b, 1), 0);
    EXPECT_EQ(b, 0xFF);
}

TEST_F(FlashModel, ContentSurvivesReattach) {
    const flash_area *fa;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
    const char text[] = "kept across reset";
    // The size includes the terminating zero, which the string comparison at the end relies on.
    ASSERT_EQ(flash_area_write(fa, 123456, text, sizeof text), 0);
    vx_nor_flash_detach();
    EXPECT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), -ENODEV);
    ASSERT_EQ(vx_nor_flash_attach(path.c_str(), VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE), 0);
    // The partition is opened again after the attach, since the earlier handle belongs to the
    // detached device.
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
    char back[sizeof text];
    ASSERT_EQ(flash_area_read(fa, 123456, back, sizeof back), 0);
    EXPECT_STREQ(back, text);
}

}  // namespace
