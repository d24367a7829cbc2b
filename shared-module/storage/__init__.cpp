// storage below the bindings: mount records on the collected heap placed in
// front of the table, write-rule changes on mounted FAT volumes, and the
// erase of the flash volume (format, then restart the board).
#include <string.h>

#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/runtime.h"
#include "shared-bindings/storage/__init__.h"
#include "supervisor/shared/filesystem_rules.h"
#include "supervisor/shared/run_cycle_hooks.h"

#define EPERM_ (1)
#define EINVAL_ (22)

static bool path_is_directory(const char *path) {
    bool is_dir = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t st = ks_vfs_stat(ks_obj_new_str_from_cstr(path));
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get(st, &n, &items);
        is_dir = n > 0 && (ks_obj_get_int(items[0]) & KS_S_IFDIR);
        nlr_pop();
    }
    return is_dir;
}

void common_hal_storage_mount(ks_obj_t vfs_obj, const char *path_in, bool readonly) {
    const char *path = common_hal_os_path_abspath(path_in);
    size_t len = strlen(path);
    while (len > 1 && path[len - 1] == '/') {
        len--;
    }
    bool at_root = len == 1;
    if (!at_root && !path_is_directory(path)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Mount point directory missing"));
    }
    if (at_root) {
        for (ks_vfs_mount_t *m = ks_vfs_mount_table(); m != NULL; m = m->next) {
            if (m->len != 0) {
                ks_raise_OSError(EPERM_);
            }
        }
    } else {
        const char *under;
        ks_vfs_mount_t *m = ks_vfs_lookup_path(path, &under);
        if (m != KS_VFS_NONE && m != KS_VFS_ROOT && m->len > 1) {
            ks_raise_OSError(EPERM_);  // inside another mount, or on one
        }
    }
    char *str = m_new(char, len + 1);
    memcpy(str, path, len);
    str[len] = '\0';
    ks_vfs_mount_t *mnt = m_new_obj(ks_vfs_mount_t);
    mnt->str = str;
    mnt->len = len;
    mnt->obj = vfs_obj;
    mnt->next = NULL;
    ks_obj_t dest[4];
    ks_load_method(vfs_obj, KS_QSTR_mount, dest);
    dest[2] = ks_obj_new_bool(readonly);
    dest[3] = ks_const_false;
    ks_call_method_n_kw(2, 0, dest);
    fs_user_mount_t *vfs = (fs_user_mount_t *)KS_OBJ_TO_PTR(vfs_obj);
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, true);
    ks_vfs_mount_add(mnt);
}

// The record mounted exactly at the absolute form of path, or EINVAL.
static ks_vfs_mount_t *mount_at(const char *path_in) {
    const char *path = common_hal_os_path_abspath(path_in);
    size_t len = strlen(path);
    while (len > 1 && path[len - 1] == '/') {
        len--;
    }
    ks_vfs_mount_t *m = ks_vfs_find_mount_exact(path, len);
    if (m == NULL) {
        ks_raise_OSError(EINVAL_);
    }
    return m;
}

void common_hal_storage_umount_path(const char *path) {
    ks_vfs_umount(mount_at(path));
}

void common_hal_storage_umount_object(ks_obj_t vfs_obj) {
    ks_vfs_mount_t *m = ks_vfs_find_mount_obj(vfs_obj);
    if (m == NULL || !ks_vfs_umount(m)) {
        ks_raise_OSError(EINVAL_);
    }
}

ks_obj_t common_hal_storage_getmount(const char *path) {
    return mount_at(path)->obj;
}

void common_hal_storage_remount(const char *path, bool readonly, bool disable_concurrent_write_protection) {
    ks_vfs_mount_t *m = mount_at(path);
    if (!ks_obj_is_type(m->obj, &ks_fat_vfs_type)) {
        return;  // other volume types have no write rules
    }
    fs_user_mount_t *vfs = (fs_user_mount_t *)KS_OBJ_TO_PTR(m->obj);
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, !disable_concurrent_write_protection);
    blockdev_unlock(vfs);
}

void common_hal_storage_erase_filesystem(void) {
    k_msleep(1000);
    filesystem_init(false, true);
    sys_reboot(0);
}
