// Mounting the volume of `ombrix run`: a host folder (the script's folder by
// default) or the FAT volume of a board flash image, at "/", with the current
// directory at its root and sys.path as on the board. The host folder's volume
// object lives on the heap; nothing of it is needed after the final sweep (its
// files close their own descriptors).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "shared/runtime/run_volume.h"
#include "extmod/vfs.h"
#include "extmod/vfs_hostdir.h"
#include "py/runtime.h"
#include "py/gc.h"

bool ombrix_run_mount_volume(const char *dir, const char *flash_image) {
    ks_obj_t vol;
    if (flash_image != nullptr) {
        vol = KS_OBJ_FROM_PTR(ombrix_run_open_flash_image(flash_image));
        if (vol == KS_OBJ_NULL) {
            return false;
        }
    } else {
        vol = ks_vfs_hostdir_new(dir);
        if (vol == KS_OBJ_NULL) {
            fprintf(stderr, "ombrix run: can't use folder '%s': %s\n", dir, strerror(errno));
            return false;
        }
    }
    ks_vfs_mount_t *mnt = m_new_obj(ks_vfs_mount_t);
    mnt->str = "/";
    mnt->len = 1;
    mnt->obj = vol;
    mnt->next = nullptr;
    ks_vfs_mount_add(mnt);
    KS_STATE_VM(vfs_cur) = mnt;
    KS_STATE_VM(cwd_path) = nullptr;
    ks_obj_t path = KS_STATE_VM(sys_mutable)[KS_SYS_MUTABLE_PATH];
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR__slash_));
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR__slash_lib));
    return true;
}

void ombrix_run_unmount_volume(void) {
    gc_sweep_all();
    KS_STATE_VM(vfs_mount_table) = nullptr;
    KS_STATE_VM(vfs_cur) = nullptr;
    ombrix_run_close_flash_image();
}
