// The FAT volume of a board flash image for `ombrix run --flash IMAGE`: the image
// file is the whole flash chip, and the volume starts at the disk partition's
// first byte (flash offset 0x620000; the board presents it as disk block 1
// onward, after its generated partition record). Blocks are read and written in
// the file directly, so the board sees the program's changes at its next start.
// The partition's last erase page is the flash layer's scratch page, never part
// of the volume. The volume object is static (as the board's flash volume is),
// so the files the program left open can be closed by the collector's final
// sweep before the volume is unmounted.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/runtime/run_volume.h"
#include "extmod/vfs_fat.h"
#include "py/runtime.h"

namespace {

constexpr uint32_t partition_offset = 0x620000;
constexpr uint32_t partition_size = 0x39E0000;
constexpr uint32_t erase_page_size = 4096;
constexpr uint32_t block_size = 512;
constexpr uint32_t partition_blocks = (partition_size - erase_page_size) / block_size;

struct image_dev {
    int fd;
    uint32_t blocks;
};
image_dev image;
fs_user_mount_t image_vfs;

off_t block_offset(uint32_t block) {
    return (off_t)partition_offset + (off_t)block * block_size;
}

ks_uint_t image_read(ks_obj_t self, uint8_t *dest, uint32_t block, uint32_t count) {
    if (block + count > image.blocks || block + count < block) {
        return 1;
    }
    size_t len = (size_t)count * block_size;
    return pread(image.fd, dest, len, block_offset(block)) == (ssize_t)len ? 0 : 1;
}

ks_uint_t image_write(ks_obj_t self, const uint8_t *src, uint32_t block, uint32_t count) {
    if (block + count > image.blocks || block + count < block) {
        return 1;
    }
    size_t len = (size_t)count * block_size;
    return pwrite(image.fd, src, len, block_offset(block)) == (ssize_t)len ? 0 : 1;
}

bool image_ioctl(ks_obj_t self, uint32_t cmd, uint32_t arg, ks_int_t *out) {
    switch (cmd) {
        case KS_BLOCKDEV_IOCTL_INIT:
        case KS_BLOCKDEV_IOCTL_DEINIT:
            *out = 0;
            return true;
        case KS_BLOCKDEV_IOCTL_SYNC:
            // Every block is in the file already (the host's page cache holds it
            // until it reaches the disk); waiting for the disk at each file close
            // would only slow programs down.
            *out = 0;
            return true;
        case KS_BLOCKDEV_IOCTL_BLOCK_COUNT:
            *out = image.blocks;
            return true;
        case KS_BLOCKDEV_IOCTL_BLOCK_SIZE:
            *out = block_size;
            return true;
        default:
            return false;
    }
}

}  // namespace

void *ombrix_run_open_flash_image(const char *path) {
    image.fd = open(path, O_RDWR | O_CLOEXEC);
    struct stat st;
    if (image.fd < 0 || fstat(image.fd, &st) != 0) {
        fprintf(stderr, "ombrix run: can't open flash image '%s'\n", path);
        return nullptr;
    }
    if (st.st_size < (off_t)partition_offset + (off_t)block_size) {
        fprintf(stderr, "ombrix run: flash image '%s' is too small to hold the disk partition\n", path);
        return nullptr;
    }
    uint64_t avail = ((uint64_t)st.st_size - partition_offset) / block_size;
    image.blocks = avail < partition_blocks ? (uint32_t)avail : partition_blocks;
    fs_user_mount_t *vfs = &image_vfs;
    memset(vfs, 0, sizeof(*vfs));
    vfs->base.type = &ks_fat_vfs_type;
    ks_vfs_blockdev_init_native(&vfs->blockdev, KS_OBJ_NEW_SMALL_INT(0), image_read, image_write, image_ioctl);
    vfs->fatfs.part = 0;  // the volume begins at the partition's first block
    int res = ks_vfs_fat_mount_volume(vfs);
    if (res != FR_OK) {
        fprintf(stderr, "ombrix run: no FAT volume in flash image '%s' (result %d)\n", path, res);
        return nullptr;
    }
    return vfs;
}

void ombrix_run_close_flash_image(void) {
    if (image_vfs.base.type != nullptr) {
        f_umount(&image_vfs.fatfs);
        image_vfs.base.type = nullptr;
        close(image.fd);
    }
}
