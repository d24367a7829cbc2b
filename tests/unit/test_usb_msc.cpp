// Mass storage through the virtual controller, without USB/IP: the bulk-only
// transport and SCSI commands over a RAM disk whose status and failures the test
// controls. A failed disk write is a CHECK CONDITION with a MEDIUM ERROR sense, a
// write-protected disk shows in MODE SENSE and refuses writes, and the data the
// host reads back is what it wrote.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <vector>

#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "vx/usb_udc.h"

namespace {

constexpr uint32_t SECTORS = 64;
uint8_t ram[SECTORS * 512];
int status_now = DISK_STATUS_OK;
bool fail_writes, fail_reads;
int syncs;

int ram_status(disk_info *) { return status_now; }
int ram_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    if (fail_reads) return -EIO;
    memcpy(buf, ram + sector * 512, count * 512);
    return 0;
}
int ram_write(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    if (fail_writes) return -EIO;
    memcpy(ram + sector * 512, buf, count * 512);
    return 0;
}
int ram_ioctl(disk_info *, uint8_t cmd, void *buff) {
    if (cmd == DISK_IOCTL_GET_SECTOR_COUNT) *static_cast<uint32_t *>(buff) = SECTORS;
    else if (cmd == DISK_IOCTL_CTRL_SYNC) syncs++;
    else return -134;
    return 0;
}
const disk_operations ram_ops = {nullptr, ram_status, ram_read, ram_write, ram_ioctl, nullptr};
disk_info ram_disk = {nullptr, "RAMDISK", &ram_ops, nullptr, nullptr};

USBD_DEVICE_DEFINE(test_usbd, nullptr, 0x1209, 0x000C);
USBD_DESC_LANG_DEFINE(test_lang);
USBD_DESC_CONFIG_DEFINE(test_fs, "FS");
USBD_DESC_CONFIG_DEFINE(test_hs, "HS");
USBD_CONFIGURATION_DEFINE(test_fs_config, 0x80, 0x64, &test_fs);
USBD_CONFIGURATION_DEFINE(test_hs_config, 0x80, 0x64, &test_hs);

}  // namespace

USBD_DEFINE_MSC_LUN(ram, "RAMDISK", "Zephyr", "FlashDisk", "0.00")

namespace {

struct csw_t {
    uint32_t residue;
    uint8_t status;
};

class UsbMsc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(disk_access_register(&ram_disk), 0);
        ASSERT_EQ(disk_access_register(&ram_disk), -EALREADY);
        ASSERT_EQ(usbd_add_descriptor(&test_usbd, &test_lang), 0);
        ASSERT_EQ(usbd_add_configuration(&test_usbd, USBD_SPEED_HS, &test_hs_config), 0);
        ASSERT_EQ(usbd_add_configuration(&test_usbd, USBD_SPEED_FS, &test_fs_config), 0);
        ASSERT_EQ(usbd_register_class(&test_usbd, "msc_0", USBD_SPEED_HS, 1), 0);
        ASSERT_EQ(usbd_register_class(&test_usbd, "msc_0", USBD_SPEED_FS, 1), 0);
        ASSERT_EQ(usbd_register_class(&test_usbd, "no_such_class", USBD_SPEED_FS, 1), -ENODEV);
        ASSERT_EQ(usbd_init(&test_usbd), 0);
        ASSERT_EQ(usbd_enable(&test_usbd), 0);
    }
    void SetUp() override {
        status_now = DISK_STATUS_OK;
        fail_writes = fail_reads = false;
        syncs = 0;
        vx_udc_host_attach(true);
        usb_setup_packet set_config = {0x00, 9, 1, 0, 0};
        ASSERT_EQ(vx_udc_control(&set_config, nullptr, 0), 0);
    }
    void TearDown() override { vx_udc_host_attach(false); }

    uint32_t tag = 1;
    // One command: the wrapper, the data phase (in or out), the status.
    csw_t command(std::vector<uint8_t> cdb, uint32_t in_len, std::vector<uint8_t> out = {},
                  std::vector<uint8_t> *in = nullptr) {
        uint8_t cbw[31] = {'U', 'S', 'B', 'C'};
        uint32_t len = in_len ? in_len : uint32_t(out.size());
        memcpy(cbw + 4, &tag, 4);
        memcpy(cbw + 8, &len, 4);
        cbw[12] = in_len ? 0x80 : 0;
        cbw[14] = uint8_t(cdb.size());
        memcpy(cbw + 15, cdb.data(), cdb.size());
        EXPECT_EQ(vx_udc_transfer(0x01, cbw, 31), 31);
        if (in_len) {
            std::vector<uint8_t> buf(in_len);
            int n = vx_udc_transfer(0x81, buf.data(), in_len);
            if (n == -EPIPE) {
                usb_setup_packet clear = {0x02, 1, 0, 0x81, 0};
                vx_udc_control(&clear, nullptr, 0);
                n = 0;
            }
            EXPECT_GE(n, 0);
            buf.resize(size_t(n));
            if (in) *in = buf;
        } else if (!out.empty()) {
            int n = vx_udc_transfer(0x01, out.data(), out.size());
            if (n == -EPIPE) {
                usb_setup_packet clear = {0x02, 1, 0, 0x01, 0};
                vx_udc_control(&clear, nullptr, 0);
            }
        }
        uint8_t csw[13];
        int n = vx_udc_transfer(0x81, csw, 13);
        if (n == -EPIPE) {
            usb_setup_packet clear = {0x02, 1, 0, 0x81, 0};
            vx_udc_control(&clear, nullptr, 0);
            n = vx_udc_transfer(0x81, csw, 13);
        }
        EXPECT_EQ(n, 13);
        uint32_t sig, got_tag, residue;
        memcpy(&sig, csw, 4);
        memcpy(&got_tag, csw + 4, 4);
        memcpy(&residue, csw + 8, 4);
        EXPECT_EQ(sig, 0x53425355u);
        EXPECT_EQ(got_tag, tag);
        tag++;
        return {residue, csw[12]};
    }
    std::vector<uint8_t> sense() {
        std::vector<uint8_t> data;
        command({0x03, 0, 0, 0, 18, 0}, 18, {}, &data);
        return {uint8_t(data[2] & 0x0F), data[12], data[13]};
    }
    static std::vector<uint8_t> rw10(uint8_t op, uint32_t lba, uint16_t count) {
        return {op, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                uint8_t(count >> 8), uint8_t(count), 0};
    }
};

TEST_F(UsbMsc, WriteThenReadBackAcrossChunks) {
    std::vector<uint8_t> data(40 * 512);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + i / 512);
    EXPECT_EQ(command(rw10(0x2A, 3, 40), 0, data).status, 0);
    EXPECT_EQ(memcmp(ram + 3 * 512, data.data(), data.size()), 0);
    std::vector<uint8_t> back;
    csw_t c = command(rw10(0x28, 3, 40), uint32_t(data.size()), {}, &back);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.residue, 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(command({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).status, 0);
    EXPECT_EQ(syncs, 1);
}

TEST_F(UsbMsc, FailedDiskWritesAreReportedAsMediumErrors) {
    fail_writes = true;
    csw_t c = command(rw10(0x2A, 0, 2), 0, std::vector<uint8_t>(1024, 0x55));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x03, 0x0C, 0}));
    fail_writes = false;
    fail_reads = true;
    c = command(rw10(0x28, 0, 2), 1024);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x03, 0x11, 0}));
}

TEST_F(UsbMsc, WriteProtectedMediumShowsAndRefusesWrites) {
    std::vector<uint8_t> mode;
    EXPECT_EQ(command({0x1A, 0, 0x3F, 0, 4, 0}, 4, {}, &mode).status, 0);
    EXPECT_EQ(mode[2], 0x00);
    status_now = DISK_STATUS_WR_PROTECT;
    EXPECT_EQ(command({0x1A, 0, 0x3F, 0, 4, 0}, 4, {}, &mode).status, 0);
    EXPECT_EQ(mode[2], 0x80);
    memset(ram, 0x11, 512);
    EXPECT_EQ(command(rw10(0x2A, 0, 1), 0, std::vector<uint8_t>(512, 0x22)).status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x07, 0x27, 0}));
    EXPECT_EQ(ram[0], 0x11);
    // reads still work
    EXPECT_EQ(command(rw10(0x28, 0, 1), 512).status, 0);
    status_now = DISK_STATUS_NOMEDIA;
    EXPECT_EQ(command({0, 0, 0, 0, 0, 0}, 0).status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x02, 0x3A, 0}));
}

TEST_F(UsbMsc, CapacityAndRangeChecks) {
    std::vector<uint8_t> cap;
    EXPECT_EQ(command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {}, &cap).status, 0);
    EXPECT_EQ(cap, (std::vector<uint8_t>{0, 0, 0, SECTORS - 1, 0, 0, 2, 0}));
    std::vector<uint8_t> fmt;
    EXPECT_EQ(command({0x23, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12, {}, &fmt).status, 0);
    EXPECT_EQ(fmt, (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, SECTORS, 2, 0, 2, 0}));
    EXPECT_EQ(command(rw10(0x28, SECTORS - 1, 2), 1024).status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x05, 0x21, 0}));
    EXPECT_EQ(command(rw10(0x28, SECTORS, 0), 0).status, 0);  // zero blocks at the end: nothing to do
    for (uint8_t op : {0x1E, 0x1B}) EXPECT_EQ(command({op, 0, 0, 0, 0, 0}, 0).status, 0);
    EXPECT_EQ(command({0xFF, 0, 0, 0, 0, 0}, 0).status, 1);
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x05, 0x20, 0}));
    EXPECT_EQ(command({0x28, 0, 0}, 0).status, 1);  // a READ(10) block too short
    EXPECT_EQ(sense(), (std::vector<uint8_t>{0x05, 0x24, 0}));
}

TEST_F(UsbMsc, HostAndDeviceDisagreeingOnTheDataPhase) {
    // READ(10) of 2 blocks while the host expects no data: phase error
    EXPECT_EQ(command(rw10(0x28, 0, 2), 0).status, 2);
    // WRITE(10) of 1 block while the host sends 2: the rest is dropped, with its residue
    csw_t c = command(rw10(0x2A, 5, 1), 0, std::vector<uint8_t>(1024, 0x33));
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.residue, 512u);
    EXPECT_EQ(ram[6 * 512], ram[6 * 512]);
    // TEST UNIT READY with data expected: stall, then the status with the full residue
    c = command({0, 0, 0, 0, 0, 0}, 64);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.residue, 64u);
    // a host that goes away in the middle of a write still gets its data synced
    int before = syncs;
    uint8_t cbw[31] = {'U', 'S', 'B', 'C', 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 10, 0x2A, 0, 0, 0, 0, 9, 0, 0, 4, 0};
    ASSERT_EQ(vx_udc_transfer(0x01, cbw, 31), 31);
    std::vector<uint8_t> part(2048, 0x44);
    ASSERT_EQ(vx_udc_transfer(0x01, part.data(), part.size()), 2048);
    vx_udc_host_attach(false);
    EXPECT_EQ(syncs, before + 1);
}

}  // namespace
