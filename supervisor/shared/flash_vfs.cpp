// The flash volume object: a VfsFat whose block device is the flash disk (native
// read, write and ioctl), partition 1 of the presented disk.
#include "supervisor/shared/flash.h"

void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &ks_fat_vfs_type;
    ks_vfs_blockdev_init_native(&vfs->blockdev, KS_OBJ_FROM_PTR(vfs), flash_read_blocks, flash_write_blocks,
        flash_ioctl);
    vfs->blockdev.block_size = FLASH_BLOCK_SIZE;
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 1;
    vfs->lock_count = 0;
}
