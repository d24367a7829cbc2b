// The disk-access driver OMBRIXDSK that the mass-storage LUN is bound to. Its status
// applies the write rule: no volume is "no media", a volume the host may not write
// (or that another exclusive user holds) is write-protected, and the first writable
// status takes the volume's block-device lock for the USB side for good. A write
// holds auto-reload off until the host's sync, which restarts the program when the
// FAT or data area changed.
#include <errno.h>
#include <string.h>

#include <zephyr/storage/disk_access.h>
#include <zephyr/sys/printk.h>

#include "ports/zephyr-vx/supervisor/usb_disk.h"
#include "ports/zephyr-vx/supervisor/usb_volume.h"
#include "supervisor/shared/autoreload.h"

namespace {

volatile bool locked;
volatile bool content_write;

int disk_init(disk_info *) { return 0; }

int disk_status(disk_info *) {
    if (!usb_volume_present()) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (!usb_volume_writable_by_usb()) {
        printk("Status: Read-only\n");
        return DISK_STATUS_WR_PROTECT;
    }
    if (!locked) {
        if (usb_volume_lock()) {
            locked = true;
            return DISK_STATUS_OK;
        }
        printk("Status: Locked\n");
        return DISK_STATUS_WR_PROTECT;
    }
    return DISK_STATUS_OK;
}

int disk_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    uint32_t total = usb_volume_sector_count();
    if (sector > total || count > total - sector) return -EIO;
    return usb_volume_read(buf, sector, count) == 0 ? 0 : -EIO;
}

int disk_write(disk_info *disk, const uint8_t *buf, uint32_t sector, uint32_t count) {
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    // The medium may have become write-protected since the host last asked.
    if (disk_status(disk) != DISK_STATUS_OK) return -EROFS;
    uint32_t total = usb_volume_sector_count();
    if (sector > total || count > total - sector) return -EIO;
    int rc = usb_volume_write(buf, sector, count);
    if (sector != 0) usb_volume_refresh_window(sector, buf);
    uint32_t fat_start = usb_volume_fat_start();
    if (fat_start != 0 && sector >= fat_start) content_write = true;
    return rc == 0 ? 0 : -EIO;
}

int disk_ioctl(disk_info *, uint8_t cmd, void *buff) {
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT: *static_cast<uint32_t *>(buff) = usb_volume_sector_count(); return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE: *static_cast<uint32_t *>(buff) = 512; return 0;
        case DISK_IOCTL_CTRL_SYNC: {
            int rc = usb_volume_sync();
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write) {
                autoreload_trigger();
                content_write = false;
            }
            return rc == 0 ? 0 : -EIO;
        }
        default: printk("Unsupported disk ioctl %02x\n", cmd); return -134;
    }
}

const disk_operations ops = {disk_init, disk_status, disk_read, disk_write, disk_ioctl, nullptr};
disk_info ombrixdsk_disk = {nullptr, "OMBRIXDSK", &ops, nullptr, nullptr};

}  // namespace

int usb_disk_register(void) { return disk_access_register(&ombrixdsk_disk); }
