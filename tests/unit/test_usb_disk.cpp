// The OMBRIXDSK disk behind the USB drive, over a flash image: the generated
// partition record, the write-burst rule of auto-reload (a write holds auto-reload
// off until the host's sync, and only writes at or past the FAT start restart the
// program), and reads past the end.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <zephyr/storage/disk_access.h>
#include <zephyr/storage/flash_map.h>

#include "devices/nor_flash.h"
#include "ks_test_env.h"
#include "ports/zephyr-vx/supervisor/usb_disk.h"
#include "supervisor/shared/autoreload.h"

#if __has_include("supervisor/shared/flash.h")
#define USB_DISK_OVER_FLASH_LAYER 1
#endif

namespace {

class UsbDisk : public KsTestEnv {
protected:
    static inline char path[] = "/tmp/ombrix-usb-disk-XXXXXX";
    static void SetUpTestSuite() {
        int fd = mkstemp(path);
        close(fd);
        ASSERT_EQ(vx_nor_flash_attach(path, VX_FLASH_TOTAL_SIZE, VX_FLASH_PAGE_SIZE), 0);
        ASSERT_EQ(usb_disk_register(), 0);
    }
    static void TearDownTestSuite() {
        vx_nor_flash_detach();
        unlink(path);
    }
    void SetUp() override {
        KsTestEnv::SetUp();
#ifdef USB_DISK_OVER_FLASH_LAYER
        GTEST_SKIP() << "the flash layer's volume is tested with the board";
#endif
        autoreload_enable();
        // A boot sector with 4 reserved sectors: the FAT starts at disk sector 5.
        uint8_t boot[512] = {0xEB, 0x3C, 0x90};
        boot[11] = 0x00;
        boot[12] = 0x02;
        boot[14] = 4;
        boot[510] = 0x55;
        boot[511] = 0xAA;
        ASSERT_EQ(disk_access_status("OMBRIXDSK"), DISK_STATUS_OK);
        ASSERT_EQ(disk_access_write("OMBRIXDSK", boot, 1, 1), 0);
        ASSERT_EQ(disk_access_ioctl("OMBRIXDSK", DISK_IOCTL_CTRL_SYNC, nullptr), 0);
        autoreload_reset();
    }
    void TearDown() override {
        autoreload_reset();
        autoreload_disable();
        KsTestEnv::TearDown();
    }
};

TEST_F(UsbDisk, PartitionRecordAndSize) {
    uint32_t count = 0;
    ASSERT_EQ(disk_access_ioctl("OMBRIXDSK", DISK_IOCTL_GET_SECTOR_COUNT, &count), 0);
    EXPECT_EQ(count, 118521u);
    uint8_t mbr[512];
    ASSERT_EQ(disk_access_read("OMBRIXDSK", mbr, 0, 1), 0);
    EXPECT_EQ(mbr[450], 0x06);
    EXPECT_EQ(mbr[454], 1);
    uint32_t sectors;
    memcpy(&sectors, mbr + 458, 4);
    EXPECT_EQ(sectors, 118520u);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(disk_access_read("OMBRIXDSK", mbr, count, 1), -EIO);
    EXPECT_EQ(disk_access_read("OMBRIXDSK", mbr, count - 1, 2), -EIO);
    EXPECT_EQ(disk_access_ioctl("OMBRIXDSK", 0x42, nullptr), -134);
}

TEST_F(UsbDisk, OnlyContentWritesReloadAndOnlyAfterTheSync) {
    uint8_t data[512];
    memset(data, 0x5A, sizeof data);
    // below the FAT start: no reload
    ASSERT_EQ(disk_access_write("OMBRIXDSK", data, 2, 1), 0);
    ASSERT_EQ(disk_access_ioctl("OMBRIXDSK", DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_FALSE(autoreload_pending());
    // the FAT: pending only once the host syncs; suspended meanwhile
    ASSERT_EQ(disk_access_write("OMBRIXDSK", data, 5, 1), 0);
    EXPECT_FALSE(autoreload_pending());
    autoreload_trigger();  // e.g. the web workflow during the write burst: held off
    EXPECT_FALSE(autoreload_pending());
    ASSERT_EQ(disk_access_ioctl("OMBRIXDSK", DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_TRUE(autoreload_pending());
    uint8_t back[512];
    ASSERT_EQ(disk_access_read("OMBRIXDSK", back, 5, 1), 0);
    EXPECT_EQ(memcmp(back, data, 512), 0);
    // one block at the partition record is accepted and changes nothing; more fail
    ASSERT_EQ(disk_access_write("OMBRIXDSK", data, 0, 1), 0);
    ASSERT_EQ(disk_access_read("OMBRIXDSK", back, 0, 1), 0);
    EXPECT_EQ(back[450], 0x06);
    EXPECT_EQ(disk_access_write("OMBRIXDSK", data, 0, 2), -EIO);
}

}  // namespace
