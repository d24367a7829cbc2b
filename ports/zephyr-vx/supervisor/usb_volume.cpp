// The USB drive's view of the flash volume, through the FAT library's disk hooks on
// the volume object (the presented disk: the generated partition record, then the
// flash blocks), the volume's write rules and lock, and the library's sector window.
#include "ports/zephyr-vx/supervisor/usb_volume.h"

#include <string.h>

#include "lib/oxfat/oxfat.h"
#include "supervisor/shared/filesystem_rules.h"
#include "supervisor/shared/flash.h"

namespace {
fs_user_mount_t *volume() { return filesystem_ombrixdsk(); }
}  // namespace

bool usb_volume_present(void) { return volume() != nullptr; }
bool usb_volume_writable_by_usb(void) { return filesystem_is_writable_by_usb(volume()); }
bool usb_volume_lock(void) { return blockdev_lock(volume()); }

uint32_t usb_volume_sector_count(void) {
    uint32_t count = 0;
    if (disk_ioctl(volume(), GET_SECTOR_COUNT, &count) != RES_OK) return 0;
    return count;
}

int usb_volume_read(uint8_t *buf, uint32_t sector, uint32_t count) {
    return disk_read(volume(), buf, sector, count) == RES_OK ? 0 : -1;
}

int usb_volume_write(const uint8_t *buf, uint32_t sector, uint32_t count) {
    return disk_write(volume(), buf, sector, count) == RES_OK ? 0 : -1;
}

int usb_volume_sync(void) { return disk_ioctl(volume(), CTRL_SYNC, nullptr) == RES_OK ? 0 : -1; }

uint32_t usb_volume_fat_start(void) { return uint32_t(volume()->fatfs.fatbase); }

void usb_volume_refresh_window(uint32_t sector, const uint8_t *data) {
    FATFS *fs = &volume()->fatfs;
    if (fs->winsect == sector) memcpy(fs->win, data, sizeof fs->win);
}
