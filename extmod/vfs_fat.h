// FAT volumes under the virtual file system: the volume object (the Python type
// VfsFat), its block device (Python methods, or native functions for the flash
// and SD cards), and the flag bits that carry the write rules. The FAT library
// reaches the block device through the disk hooks (disk_read, disk_write,
// disk_ioctl, get_fattime, make_volid) defined beside this header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "py/obj.h"

#if __has_include("lib/oxfat/oxfat.h")
#include "lib/oxfat/oxfat.h"
#else
// Until the FAT library is in the tree: the part of its volume record that the
// rest of the firmware touches.
typedef struct {
    void *drv;
    uint8_t part;
} FATFS;
#endif

// ---- block-device flag bits (blockdev.flags)
#define KS_BLOCKDEV_FLAG_NATIVE (0x01)                      // readblocks/writeblocks/u hold native functions
#define KS_BLOCKDEV_FLAG_FREE_OBJ (0x02)                    // the volume owns its block-device object
#define KS_BLOCKDEV_FLAG_HAVE_IOCTL (0x04)                  // has an ioctl operation
#define KS_BLOCKDEV_FLAG_NO_FILESYSTEM (0x08)               // no file system found at mount time
#define KS_BLOCKDEV_FLAG_USB_WRITABLE (0x10)                // writable by USB
#define KS_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED (0x20)  // concurrent write protection on
#define KS_BLOCKDEV_FLAG_LOCKED (0x40)                      // an exclusive user holds the block device
#define KS_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION (0x80)     // the supervisor or a lock holder writes regardless

// ---- block-device ioctl requests
#define KS_BLOCKDEV_IOCTL_INIT (1)
#define KS_BLOCKDEV_IOCTL_DEINIT (2)
#define KS_BLOCKDEV_IOCTL_SYNC (3)
#define KS_BLOCKDEV_IOCTL_BLOCK_COUNT (4)
#define KS_BLOCKDEV_IOCTL_BLOCK_SIZE (5)
#define KS_BLOCKDEV_IOCTL_BLOCK_ERASE (6)

// Native block operations (flags has KS_BLOCKDEV_FLAG_NATIVE). read/write
// return 0 on success and non-zero on an error; ioctl returns whether it
// handled the request and stores its answer in *out.
typedef ks_uint_t (*ks_vfs_native_readblocks_t)(ks_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
typedef ks_uint_t (*ks_vfs_native_writeblocks_t)(ks_obj_t self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks);
typedef bool (*ks_vfs_native_ioctl_t)(ks_obj_t self, uint32_t cmd, uint32_t arg, ks_int_t *out);

// A block-device type written in C (SD cards) puts this record in its protocol
// slot; VfsFat then calls these functions directly instead of the object's
// Python methods.
typedef struct _ks_vfs_blockdev_p_t {
    uint16_t name;  // KS_QSTR_VfsFat
    ks_vfs_native_readblocks_t readblocks;
    ks_vfs_native_writeblocks_t writeblocks;
    ks_vfs_native_ioctl_t ioctl;
} ks_vfs_blockdev_p_t;

// Each operation is five words. For a Python device: [0] the method, [1] the
// device object (so [0..1] is a loaded method), [2..4] room for the call's
// arguments. For a native device: [0] the device object, [1] the function.
// A slot whose first word is KS_OBJ_NULL is absent. Without ioctl, u.old
// holds the device's sync() and count() methods (loaded-method pairs).
typedef struct _ks_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    ks_obj_t readblocks[5];
    ks_obj_t writeblocks[5];
    union {
        ks_obj_t ioctl[5];
        struct {
            ks_obj_t sync[2];
            ks_obj_t count[2];
        } old;
    } u;
} ks_vfs_blockdev_t;

// The volume object: the Python type VfsFat.
typedef struct _fs_user_mount_t {
    ks_obj_base_t base;
    ks_vfs_blockdev_t blockdev;
    FATFS fatfs;
    int8_t lock_count;
} fs_user_mount_t;

extern const ks_obj_type_t ks_fat_vfs_type;

// Fills the block device of a native volume (flash, SD card): flags gets
// NATIVE | HAVE_IOCTL added, block size 512.
void ks_vfs_blockdev_init_native(ks_vfs_blockdev_t *bdev, ks_obj_t self, ks_vfs_native_readblocks_t readblocks,
    ks_vfs_native_writeblocks_t writeblocks, ks_vfs_native_ioctl_t ioctl);
// Looks up readblocks (required), writeblocks and ioctl (or count/sync) on a
// Python block-device object.
void ks_vfs_blockdev_init_from_obj(ks_vfs_blockdev_t *bdev, ks_obj_t bdev_obj);

// Block access used by the disk hooks. read/write return 0 or a negative errno.
int ks_vfs_blockdev_read(ks_vfs_blockdev_t *bdev, uint32_t block_num, uint32_t num_blocks, uint8_t *buf);
int ks_vfs_blockdev_write(ks_vfs_blockdev_t *bdev, uint32_t block_num, uint32_t num_blocks, const uint8_t *buf);
// Returns whether the request was answered; *out gets the integer answer (0
// when the device answered None).
bool ks_vfs_blockdev_ioctl(ks_vfs_blockdev_t *bdev, uint32_t cmd, uint32_t arg, ks_int_t *out);

// Mounts the FAT volume over vfs->blockdev with the FAT library (vfs->fatfs.drv
// is set to vfs); returns the library's result.
int ks_vfs_fat_mount_volume(fs_user_mount_t *vfs);

// Closes every file still open on the volume (each writes back what it holds), as
// its finaliser would; used before the volume is unmounted.
void ks_vfs_fat_close_open_files(fs_user_mount_t *vfs);

// FAT library results to errno numbers.
int ks_vfs_fat_errno(int fresult);
KS_NORETURN void ks_vfs_fat_raise(int fresult);

// The time stamp for new and changed entries: the override when non-zero,
// else 2016-09-01 16:43:34.
void override_fattime(uint32_t fattime);
uint32_t get_fattime(void);
