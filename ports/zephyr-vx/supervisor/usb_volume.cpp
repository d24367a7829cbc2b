// The USB drive's view of the flash volume. With the flash layer and the FAT
// library in the tree it goes through them (the presented disk, the write rules and
// lock of the volume object, the library's sector window). Without them the drive
// presents the flash partition itself, with the same generated partition record in
// front and plain page rewrites, so the USB side can be used and tested alone.
#include "ports/zephyr-vx/supervisor/usb_volume.h"

#if __has_include("supervisor/shared/flash.h") && __has_include("lib/oxfat/oxfat.h") && \
    __has_include("supervisor/shared/filesystem_rules.h")
#include "lib/oxfat/oxfat.h"
#include "supervisor/shared/filesystem_rules.h"
#include "supervisor/shared/flash.h"

namespace {
fs_user_mount_t *volume() {
    fs_user_mount_t *vol = filesystem_ombrixdsk();
    return vol;
}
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

#else
#include <string.h>

#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>

namespace {

constexpr uint32_t BLOCK = 512;
K_MUTEX_DEFINE(flash_lock);
const flash_area *area;
uint32_t page_size = 4096;
uint32_t block_count;
bool lock_bit;
uint8_t page_buf[65536];

bool open_area() {
    if (area) return true;
    if (flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &area) != 0 || !area) {
        area = nullptr;
        return false;
    }
    uint32_t scratch = uint32_t((area->fa_size - BLOCK) & ~size_t(page_size - 1));
    block_count = scratch / BLOCK;
    return true;
}

void partition_record(uint8_t *b) {
    memset(b, 0, BLOCK);
    uint8_t chs = block_count ? 0xFF : 0x00;
    b[446] = 0x00;
    b[447] = b[448] = b[449] = chs;
    b[450] = 0x06;
    b[451] = b[452] = b[453] = chs;
    b[454] = 1;
    for (int i = 0; i < 4; i++) b[458 + i] = uint8_t(block_count >> (8 * i));
    b[510] = 0x55;
    b[511] = 0xAA;
}

struct locker {
    locker() { k_mutex_lock(&flash_lock, K_FOREVER); }
    ~locker() { k_mutex_unlock(&flash_lock); }
};

}  // namespace

bool usb_volume_present(void) {
    locker l;
    return open_area() && block_count > 0;
}
bool usb_volume_writable_by_usb(void) { return true; }
bool usb_volume_lock(void) {
    bool was = lock_bit;
    lock_bit = true;
    return !was;
}

uint32_t usb_volume_sector_count(void) {
    locker l;
    return open_area() ? block_count + 1 : 0;
}

int usb_volume_read(uint8_t *buf, uint32_t sector, uint32_t count) {
    locker l;
    if (!open_area()) return -1;
    for (uint32_t i = 0; i < count; i++, buf += BLOCK) {
        uint32_t s = sector + i;
        if (s == 0) partition_record(buf);
        else if (s > block_count || flash_area_read(area, off_t(s - 1) * BLOCK, buf, BLOCK) != 0) return -1;
    }
    return 0;
}

int usb_volume_write(const uint8_t *buf, uint32_t sector, uint32_t count) {
    locker l;
    if (!open_area()) return -1;
    if (sector == 0) {
        if (count > 1) return -1;  // the record is generated; one block of it is ignored
        return 0;
    }
    uint32_t blocks_per_page = page_size / BLOCK;
    while (count) {
        if (sector > block_count) return -1;
        uint32_t block = sector - 1;
        uint32_t page = block / blocks_per_page;
        uint32_t first = block % blocks_per_page;
        uint32_t n = blocks_per_page - first;
        if (n > count) n = count;
        off_t page_off = off_t(page) * page_size;
        if (flash_area_read(area, page_off, page_buf, page_size) != 0) return -1;
        memcpy(page_buf + first * BLOCK, buf, n * BLOCK);
        if (flash_area_erase(area, page_off, page_size) != 0) return -1;
        if (flash_area_write(area, page_off, page_buf, page_size) != 0) return -1;
        buf += n * BLOCK;
        sector += n;
        count -= n;
    }
    return 0;
}

int usb_volume_sync(void) { return 0; }

uint32_t usb_volume_fat_start(void) {
    uint8_t boot[BLOCK];
    if (usb_volume_read(boot, 1, 1) != 0 || boot[510] != 0x55 || boot[511] != 0xAA) return 0;
    // The volume starts at disk sector 1.
    if (memcmp(boot + 3, "EXFAT   ", 8) == 0)
        return 1 + uint32_t(boot[80] | boot[81] << 8 | boot[82] << 16 | uint32_t(boot[83]) << 24);
    return 1 + uint32_t(boot[14] | boot[15] << 8);
}

void usb_volume_refresh_window(uint32_t, const uint8_t *) {}
#endif
