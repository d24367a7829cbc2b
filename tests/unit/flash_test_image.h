// A NOR flash image in a temporary file for flash-layer tests: attached on start,
// detached and removed at the end; power_cycle() loses what was not programmed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zephyr/storage/flash_map.h>

#include <string>
#include <vector>

#include "devices/nor_flash.h"
#include "supervisor/shared/flash.h"

class FlashTestImage : public ::testing::Test {
   public:
    std::string path;
    const flash_area *fa = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/ombrix-flash-test-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(tmpl);
        path = tmpl;
        power_on();
    }
    void TearDown() override {
        supervisor_flash_deinit();
        vx_nor_flash_detach();
        unlink(path.c_str());
    }
    void power_on() {
        ASSERT_EQ(vx_nor_flash_attach(path.c_str(), VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE), 0);
        ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &fa), 0);
        supervisor_flash_init();
    }
    // The board loses power (nothing is written back) and starts again.
    void power_cycle() {
        supervisor_flash_deinit();
        vx_nor_flash_detach();
        power_on();
    }
    // A flash block as it is on the chip.
    std::vector<uint8_t> raw(uint32_t block) {
        std::vector<uint8_t> b(FLASH_BLOCK_SIZE);
        EXPECT_EQ(flash_area_read(fa, off_t(block) * FLASH_BLOCK_SIZE, b.data(), b.size()), 0);
        return b;
    }
};
