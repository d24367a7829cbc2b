// The write rules and exclusive use of FAT volumes, kept in the bits of each
// volume's block-device flags (see filesystem_rules.h), and the mapping of a
// path to the FAT volume holding it.
#include "supervisor/shared/filesystem_rules.h"
#include "extmod/vfs.h"

static void set_flag(fs_user_mount_t *vfs, uint16_t bit, bool on) {
    if (on) {
        vfs->blockdev.flags |= bit;
    } else {
        vfs->blockdev.flags &= ~bit;
    }
}

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    set_flag(vfs, KS_BLOCKDEV_FLAG_USB_WRITABLE, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    set_flag(vfs, KS_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection) {
    set_flag(vfs, KS_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION, ignore_write_protection);
}

bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    const uint16_t both = KS_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED | KS_BLOCKDEV_FLAG_USB_WRITABLE;
    return (f & both) != both || (f & KS_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION);
}

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return !(f & KS_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED) ||
           (f & (KS_BLOCKDEV_FLAG_USB_WRITABLE | KS_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION));
}

bool filesystem_lock(fs_user_mount_t *vfs) {
    if (vfs->lock_count == 0) {
        if (vfs->blockdev.flags & KS_BLOCKDEV_FLAG_LOCKED) {
            return false;  // held elsewhere
        }
        vfs->blockdev.flags |= KS_BLOCKDEV_FLAG_LOCKED;
    }
    vfs->lock_count++;
    filesystem_set_ignore_write_protection(vfs, true);
    return true;
}

void filesystem_unlock(fs_user_mount_t *vfs) {
    if (vfs->lock_count == 0) {
        return;
    }
    vfs->lock_count--;
    if (vfs->lock_count == 0) {
        vfs->blockdev.flags &= ~(KS_BLOCKDEV_FLAG_LOCKED | KS_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION);
    }
}

bool blockdev_lock(fs_user_mount_t *vfs) {
    if (vfs->blockdev.flags & KS_BLOCKDEV_FLAG_LOCKED) {
        return false;
    }
    vfs->blockdev.flags |= KS_BLOCKDEV_FLAG_LOCKED;
    return true;
}

void blockdev_unlock(fs_user_mount_t *vfs) {
    vfs->blockdev.flags &= ~KS_BLOCKDEV_FLAG_LOCKED;
}

fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount) {
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, path_under_mount);
    if (m == KS_VFS_NONE) {
        return NULL;
    }
    if (m == KS_VFS_ROOT) {
        *path_under_mount = path;
        return filesystem_ombrixdsk();
    }
    if (!ks_obj_is_type(m->obj, &ks_fat_vfs_type)) {
        return NULL;
    }
    if (m->len == 1) {
        *path_under_mount = path;
    }
    return (fs_user_mount_t *)KS_OBJ_TO_PTR(m->obj);
}
