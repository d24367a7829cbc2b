// The FAT library's disk hooks and the block devices behind them.
//
// A volume's block device is either native (the flash, SD cards: C functions
// taking the device object) or a Python object with readblocks(block_num, buf)
// and optionally writeblocks and ioctl(op, arg), or count() and sync() instead
// of ioctl. Python methods are called with a bytearray over the library's
// buffer; their result None or True is success, False an I/O error, an integer
// 0 or below the result itself, a positive integer an invalid argument. An
// exception raised by a Python device is caught here and reported to the
// library as a disk error, so it never unwinds through the library's calls.
#include <string.h>

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/random/random.h>

#include "extmod/vfs_fat.h"
#include "py/objarray.h"
#include "py/runtime.h"
#include "supervisor/shared/filesystem_rules.h"

#define EIO_ (5)
#define EINVAL_ (22)
#define KS_BLOCKDEV_SECTOR_SIZE (512)

// ---------------------------------------------------------------------------
// Block devices.

void ks_vfs_blockdev_init_native(ks_vfs_blockdev_t *bdev, ks_obj_t self, ks_vfs_native_readblocks_t readblocks,
    ks_vfs_native_writeblocks_t writeblocks, ks_vfs_native_ioctl_t ioctl) {
    bdev->flags |= KS_BLOCKDEV_FLAG_NATIVE | KS_BLOCKDEV_FLAG_HAVE_IOCTL;
    bdev->block_size = 512;
    bdev->readblocks[0] = self;
    bdev->readblocks[1] = (ks_obj_t)(void *)readblocks;
    bdev->writeblocks[0] = writeblocks != NULL ? self : KS_OBJ_NULL;
    bdev->writeblocks[1] = (ks_obj_t)(void *)writeblocks;
    bdev->u.ioctl[0] = self;
    bdev->u.ioctl[1] = (ks_obj_t)(void *)ioctl;
}

void ks_vfs_blockdev_init_from_obj(ks_vfs_blockdev_t *bdev, ks_obj_t bdev_obj) {
    ks_load_method(bdev_obj, KS_QSTR_readblocks, bdev->readblocks);
    ks_load_method_maybe(bdev_obj, KS_QSTR_writeblocks, bdev->writeblocks);
    ks_load_method_maybe(bdev_obj, KS_QSTR_ioctl, bdev->u.ioctl);
    if (bdev->u.ioctl[0] != KS_OBJ_NULL) {
        bdev->flags |= KS_BLOCKDEV_FLAG_HAVE_IOCTL;
    } else {
        ks_load_method(bdev_obj, KS_QSTR_count, bdev->u.old.count);
        ks_load_method_maybe(bdev_obj, KS_QSTR_sync, bdev->u.old.sync);
    }
}

// The errno of a Python block operation's result (0: success).
static int python_block_result(ks_obj_t ret) {
    if (ret == ks_const_none || ret == ks_const_true) {
        return 0;
    }
    if (ret == ks_const_false) {
        return -EIO_;
    }
    ks_int_t v;
    if (ks_obj_get_int_maybe(ret, &v)) {
        return v <= 0 ? (int)v : -EINVAL_;
    }
    return -EINVAL_;
}

// Calls a loaded method (op[0], op[1]) with n_args from args; *out gets the
// result. Returns false when the call raised.
static bool call_protected(ks_obj_t *op, size_t n_args, const ks_obj_t *args, ks_obj_t *out) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t call[2 + 2] = {op[0], op[1]};
        for (size_t i = 0; i < n_args; i++) {
            call[2 + i] = args[i];
        }
        *out = ks_call_method_n_kw(n_args, 0, call);
        nlr_pop();
        return true;
    }
    return false;
}

// The bytearray handed to the device lies over the library's buffer (or a
// caller's frame): once the call returns it is emptied, so a device that kept
// it can no longer reach memory that is gone or reused.
static int python_blocks(ks_obj_t *op, uint32_t block_num, uint32_t num_blocks, void *buf) {
    ks_obj_t args[2] = {ks_obj_new_int_from_uint(block_num), KS_OBJ_NULL};
    ks_obj_t ret;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return -EIO_;  // no memory for the buffer object
    }
    args[1] = ks_obj_new_bytearray_by_ref(num_blocks * KS_BLOCKDEV_SECTOR_SIZE, buf);
    nlr_pop();
    bool returned = call_protected(op, 2, args, &ret);
    ks_obj_array_t *view = (ks_obj_array_t *)KS_OBJ_TO_PTR(args[1]);
    view->len = 0;
    view->free = 0;
    view->items = NULL;
    if (!returned) {
        return -EIO_;
    }
    return python_block_result(ret);
}

int ks_vfs_blockdev_read(ks_vfs_blockdev_t *bdev, uint32_t block_num, uint32_t num_blocks, uint8_t *buf) {
    if (bdev->flags & KS_BLOCKDEV_FLAG_NATIVE) {
        ks_vfs_native_readblocks_t f = (ks_vfs_native_readblocks_t)(void *)bdev->readblocks[1];
        return f(bdev->readblocks[0], buf, block_num, num_blocks) == 0 ? 0 : -EIO_;
    }
    return python_blocks(bdev->readblocks, block_num, num_blocks, buf);
}

int ks_vfs_blockdev_write(ks_vfs_blockdev_t *bdev, uint32_t block_num, uint32_t num_blocks, const uint8_t *buf) {
    if (bdev->writeblocks[0] == KS_OBJ_NULL) {
        return -EINVAL_;
    }
    if (bdev->flags & KS_BLOCKDEV_FLAG_NATIVE) {
        ks_vfs_native_writeblocks_t f = (ks_vfs_native_writeblocks_t)(void *)bdev->writeblocks[1];
        return f(bdev->writeblocks[0], buf, block_num, num_blocks) == 0 ? 0 : -EIO_;
    }
    return python_blocks(bdev->writeblocks, block_num, num_blocks, (void *)buf);
}

bool ks_vfs_blockdev_ioctl(ks_vfs_blockdev_t *bdev, uint32_t cmd, uint32_t arg, ks_int_t *out) {
    *out = 0;
    if (bdev->flags & KS_BLOCKDEV_FLAG_NATIVE) {
        ks_vfs_native_ioctl_t f = (ks_vfs_native_ioctl_t)(void *)bdev->u.ioctl[1];
        return f != NULL && f(bdev->u.ioctl[0], cmd, arg, out);
    }
    ks_obj_t ret;
    if (bdev->flags & KS_BLOCKDEV_FLAG_HAVE_IOCTL) {
        ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(cmd), KS_OBJ_NEW_SMALL_INT(arg)};
        if (!call_protected(bdev->u.ioctl, 2, args, &ret)) {
            return false;
        }
    } else if (cmd == KS_BLOCKDEV_IOCTL_BLOCK_COUNT && bdev->u.old.count[0] != KS_OBJ_NULL) {
        if (!call_protected(bdev->u.old.count, 0, NULL, &ret)) {
            return false;
        }
    } else if (cmd == KS_BLOCKDEV_IOCTL_SYNC && bdev->u.old.sync[0] != KS_OBJ_NULL) {
        if (!call_protected(bdev->u.old.sync, 0, NULL, &ret)) {
            return false;
        }
    } else {
        return false;
    }
    if (ret == ks_const_none) {
        // No answer for questions; done for actions.
        return cmd != KS_BLOCKDEV_IOCTL_BLOCK_COUNT && cmd != KS_BLOCKDEV_IOCTL_BLOCK_SIZE;
    }
    return ks_obj_get_int_maybe(ret, out);
}

// ---------------------------------------------------------------------------
// The FAT library's hooks.

static fs_user_mount_t *disk_vfs(void *drv) {
    return (fs_user_mount_t *)drv;
}

DRESULT disk_read(void *drv, uint8_t *buf, uint32_t sector, uint32_t count) {
    return ks_vfs_blockdev_read(&disk_vfs(drv)->blockdev, sector, count, buf) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *vfs = disk_vfs(drv);
    if (vfs->blockdev.writeblocks[0] == KS_OBJ_NULL) {
        return RES_WRPRT;
    }
    int res = ks_vfs_blockdev_write(&vfs->blockdev, sector, count, buf);
    return res == 0 ? RES_OK : res == -EINVAL_ ? RES_PARERR : RES_ERROR;
}

DRESULT disk_ioctl(void *drv, uint8_t cmd, void *buf) {
    fs_user_mount_t *vfs = disk_vfs(drv);
    ks_int_t out;
    switch (cmd) {
        case CTRL_SYNC:
            // A device without a sync has nothing to write back; one that answers
            // below zero failed to write back what it held.
            if (ks_vfs_blockdev_ioctl(&vfs->blockdev, KS_BLOCKDEV_IOCTL_SYNC, 0, &out) && out < 0) {
                return RES_ERROR;
            }
            return RES_OK;
        case GET_SECTOR_COUNT:
            if (!ks_vfs_blockdev_ioctl(&vfs->blockdev, KS_BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &out)) {
                return RES_ERROR;
            }
            *(uint32_t *)buf = (uint32_t)out;
            return RES_OK;
        case GET_SECTOR_SIZE:
            // Only 512-byte sectors are supported: another answer is passed on
            // as a size the library refuses (it never reaches a buffer length).
            if (!ks_vfs_blockdev_ioctl(&vfs->blockdev, KS_BLOCKDEV_IOCTL_BLOCK_SIZE, 0, &out) || out <= 0) {
                out = KS_BLOCKDEV_SECTOR_SIZE;
            }
            vfs->blockdev.block_size = KS_BLOCKDEV_SECTOR_SIZE;
            *(uint16_t *)buf = out == KS_BLOCKDEV_SECTOR_SIZE ? KS_BLOCKDEV_SECTOR_SIZE : 0;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(uint32_t *)buf = 1;
            return RES_OK;
        case IOCTL_WRITE_PROTECTED:
            *(bool *)buf = !filesystem_is_writable_by_python(vfs) || vfs->blockdev.writeblocks[0] == KS_OBJ_NULL;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

// ---------------------------------------------------------------------------
// Time stamps and serial numbers.

static uint32_t fattime_override;

void override_fattime(uint32_t fattime) {
    fattime_override = fattime;
}

uint32_t get_fattime(void) {
    // 2016-09-01 16:43:34 unless a time was set.
    return fattime_override != 0 ? fattime_override : 0x49218571u;
}

uint32_t make_volid(void) {
    uint32_t id = 0;
    if (sys_csrand_get(&id, sizeof(id)) == 0) {
        return id;
    }
    uint8_t chip[16] = {0};
    hwinfo_get_device_id(chip, sizeof(chip));
    memcpy(&id, chip, sizeof(id));
    return id;
}

// ---------------------------------------------------------------------------
// Mounting and errors.

int ks_vfs_fat_mount_volume(fs_user_mount_t *vfs) {
    ks_int_t out;
    ks_vfs_blockdev_ioctl(&vfs->blockdev, KS_BLOCKDEV_IOCTL_INIT, 0, &out);
    vfs->fatfs.drv = vfs;
    return f_mount(&vfs->fatfs);
}

int ks_vfs_fat_errno(int fresult) {
    static const uint8_t errnos[] = {
        0,   // FR_OK
        5,   // FR_DISK_ERR
        5,   // FR_INT_ERR
        16,  // FR_NOT_READY
        2,   // FR_NO_FILE
        2,   // FR_NO_PATH
        22,  // FR_INVALID_NAME
        13,  // FR_DENIED
        17,  // FR_EXIST
        22,  // FR_INVALID_OBJECT
        30,  // FR_WRITE_PROTECTED
        19,  // FR_INVALID_DRIVE
        19,  // FR_NOT_ENABLED
        19,  // FR_NO_FILESYSTEM
        5,   // FR_MKFS_ABORTED
        5,   // FR_TIMEOUT
        5,   // FR_LOCKED
        12,  // FR_NOT_ENOUGH_CORE
        24,  // FR_TOO_MANY_OPEN_FILES
        22,  // FR_INVALID_PARAMETER
    };
    if (fresult < 0 || (size_t)fresult >= sizeof(errnos)) {
        return EIO_;
    }
    return errnos[fresult];
}

void ks_vfs_fat_raise(int fresult) {
    ks_raise_OSError(ks_vfs_fat_errno(fresult));
}
