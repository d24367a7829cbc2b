// Who may write a FAT volume: Python, the USB host, or (with the ignore bit)
// whoever holds the volume's exclusive lock. The rules live in the volume's
// block-device flags (extmod/vfs_fat.h):
//   Python may write unless concurrent protection is on while USB may write,
//   or always when the ignore bit is set;
//   USB may write unless concurrent protection is on, or when it is marked
//   USB-writable, or when the ignore bit is set.
#pragma once

#include <stdbool.h>
#include "extmod/vfs_fat.h"

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection);
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);

// Exclusive use (the web workflow): lock fails when another user holds the
// block device; each lock sets the ignore bit until the count returns to 0.
bool filesystem_lock(fs_user_mount_t *vfs);
void filesystem_unlock(fs_user_mount_t *vfs);
// Sets the locked bit if it was clear and reports whether it did.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);

// The FAT volume holding path, and the path under its mount (*path_under_mount);
// null when no volume holds it (or it is held by a volume that is not FAT).
// The VFS root maps to the flash volume with the path unchanged.
fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount);

// The flash volume (owned by the flash layer), or null when absent.
fs_user_mount_t *filesystem_ombrixdsk(void);
