// The flash volume: a static VfsFat object over the flash block device and its
// static root mount record ("/"), the first entry ever placed in the mount table.
// On first boot (no file system found, creation allowed) the volume is formatted,
// labelled OMBRIXDSK and given its default files. Written data reaches flash at
// most about a second after the first write that follows a flush: the tick counts
// the second down and the background tick writes the cached page back.
#include "supervisor/shared/filesystem.h"

#include <string.h>

#include "lib/oxfat/oxfat.h"
#include "py/ksstate.h"
#include "supervisor/shared/flash.h"

namespace {

constexpr uint32_t FLUSH_INTERVAL_TICKS = 1000;

fs_user_mount_t _ombrixdsk_usermount;
ks_vfs_mount_t _ombrixdsk_vfs;
volatile uint32_t flush_countdown = FLUSH_INTERVAL_TICKS;
volatile bool flush_requested;

const char CODE_PY[] = "print(\"Hello World!\")\n";
const char SD_PLACEHOLDER[] = "SD cards mounted at /sd will hide this file from Python.\n";

// Creates (or truncates) a file with the given content; results are not checked.
void make_file(FATFS *fs, const char *path, const char *data, UINT len) {
    FIL file;
    if (f_open(fs, &file, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) return;
    UINT written;
    if (len) f_write(&file, data, len, &written);
    f_close(&file);
}

bool format_and_populate(FATFS *fs) {
    uint8_t work[512];
    if (f_mkfs(fs, FM_ANY, 0, work, sizeof work) != FR_OK) return false;
    supervisor_flash_flush();
    if (f_mount(fs) != FR_OK) return false;
    if (f_setlabel(fs, "OMBRIXDSK") != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) return false;
    // These keep desktop systems from writing index and trash data to the drive.
    make_file(fs, "/.fseventsd/no_log", nullptr, 0);
    make_file(fs, "/.metadata_never_index", nullptr, 0);
    make_file(fs, "/.Trashes", nullptr, 0);
    make_file(fs, "/.Trash-1000", nullptr, 0);
    f_mkdir(fs, "/sd");
    make_file(fs, "/sd/placeholder.txt", SD_PLACEHOLDER, sizeof SD_PLACEHOLDER - 1);
    make_file(fs, "/settings.toml", nullptr, 0);
    make_file(fs, "/code.py", CODE_PY, sizeof CODE_PY - 1);
    if (f_mkdir(fs, "/lib") != FR_OK) return false;
    // A volume that did not reach flash is no volume.
    return supervisor_flash_flush() == 0;
}

}  // namespace

bool filesystem_init(bool create_allowed, bool force_create) {
    supervisor_flash_init();
    fs_user_mount_t *vfs = &_ombrixdsk_usermount;
    vfs->blockdev.flags = 0;
    supervisor_flash_init_vfs(vfs);
    _ombrixdsk_vfs.len = 0;
    FATFS *fs = &vfs->fatfs;
    FRESULT res = f_mount(fs);
    if (res == FR_NO_FILESYSTEM && !create_allowed && !force_create) return false;
    if (res != FR_OK && res != FR_NO_FILESYSTEM && !force_create) return false;
    if (res != FR_OK || force_create) {
        if (!format_and_populate(fs)) return false;
    }
    _ombrixdsk_vfs.str = "/";
    _ombrixdsk_vfs.len = 1;
    _ombrixdsk_vfs.obj = KS_OBJ_FROM_PTR(vfs);
    _ombrixdsk_vfs.next = nullptr;
    KS_STATE_VM(vfs_mount_table) = &_ombrixdsk_vfs;
    KS_STATE_VM(vfs_cur) = &_ombrixdsk_vfs;
    // The SD-card auto-mount hook has nothing to do on this board.
    return true;
}

// The flash volume stays mounted for the life of the firmware. A program may have
// unmounted it (storage.umount("/"), or the volume's own umount): its record goes
// back at the end of the table and the volume is read from flash again.
void filesystem_restore_ombrixdsk_mount(void) {
    if (!filesystem_present()) return;
    FATFS *fs = &_ombrixdsk_usermount.fatfs;
    if (fs->fs_type == 0 && f_mount(fs) != FR_OK) return;
    ks_vfs_mount_t **link = &KS_STATE_VM(vfs_mount_table);
    while (*link && *link != &_ombrixdsk_vfs) link = &(*link)->next;
    if (!*link) {
        _ombrixdsk_vfs.next = nullptr;
        *link = &_ombrixdsk_vfs;
    }
    if (!KS_STATE_VM(vfs_cur)) KS_STATE_VM(vfs_cur) = &_ombrixdsk_vfs;
}

bool filesystem_present(void) { return _ombrixdsk_vfs.len != 0; }

fs_user_mount_t *filesystem_ombrixdsk(void) { return filesystem_present() ? &_ombrixdsk_usermount : nullptr; }

FATFS *filesystem_native_fatfs(fs_user_mount_t *vfs) { return &vfs->fatfs; }

void filesystem_tick(void) {
    uint32_t n = flush_countdown;
    if (n == 0) return;
    if (n == 1) {
        flush_requested = true;
        flush_countdown = FLUSH_INTERVAL_TICKS;
    } else {
        flush_countdown = n - 1;
    }
}

void filesystem_background(void) {
    if (!flush_requested) return;
    flush_requested = false;
    supervisor_flash_flush();
    flush_countdown = FLUSH_INTERVAL_TICKS;
}

void filesystem_flush(void) {
    flush_countdown = FLUSH_INTERVAL_TICKS;
    supervisor_flash_flush();
    supervisor_flash_release_cache();
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&_ombrixdsk_usermount, usb_writable);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&_ombrixdsk_usermount, concurrent_write_protection);
}
