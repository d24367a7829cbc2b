// The storage module's operations below the binding layer.
#pragma once

#include "py/obj.h"

// Declares the calls that mount, look up, remount and unmount a filesystem, by path or by object,
// plus an erase that never returns.
void common_hal_storage_mount(ks_obj_t vfs_obj, const char *path, bool readonly);
void common_hal_storage_umount_path(const char *path);
void common_hal_storage_umount_object(ks_obj_t vfs_obj);
ks_obj_t common_hal_storage_getmount(const char *path);
void common_hal_storage_remount(const char *path, bool readonly, bool disable_concurrent_write_protection);
KS_NORETURN void common_hal_storage_erase_filesystem(void);
