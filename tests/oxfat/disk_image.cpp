// Disk hooks over an image file or a memory buffer; time stamps and serial numbers are
// fixed unless OXFAT_TEST_TIME is set, so test runs are repeatable.
#define _FILE_OFFSET_BITS 64   // images above 2 GiB on the 32-bit build
#include "disk_image.h"
#include "lib/oxfat/oxfat.h"
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Serves reads and writes of 512-byte sectors on a host image to the FAT library. Opening a file
// or attaching a buffer puts the backing and the sector count in a DiskImage, and this has to
// happen before the library calls a hook with that struct as drv. The transfer hooks then check
// the failure switch and the range, count the sectors asked for, and use the buffer if mem is set,
// the descriptor if not. A file's size is rounded down to whole sectors.
bool disk_open_file(DiskImage *d, const char *path, uint32_t create_sectors, bool readonly) {
    int fd = open(path, readonly ? O_RDONLY : (O_RDWR | (create_sectors ? O_CREAT : 0)), 0644);
    if (fd < 0) return false;
    if (create_sectors && ftruncate(fd, (off_t)create_sectors * 512) != 0) {
        close(fd);
        return false;
    }
    off_t end = lseek(fd, 0, SEEK_END);
    d->fd = fd;
    d->mem = nullptr;
    d->sectors = (uint32_t)(end / 512);
    d->write_protected = readonly;
    return true;
}

void disk_close(DiskImage *d) {
    if (d->fd >= 0) close(d->fd);
    d->fd = -1;
}

void disk_use_memory(DiskImage *d, uint8_t *mem, uint32_t sectors) {
    d->fd = -1;
    d->mem = mem;
    d->sectors = sectors;
}

extern "C" DRESULT disk_read(void *drv, uint8_t *buf, uint32_t sector, uint32_t count) {
    DiskImage *d = (DiskImage *)drv;
    if (d->fail_io) return RES_ERROR;
    // Subtracting avoids the overflow that sector + count could have. With 12 sectors, sector 10
    // and count 3 fail because 3 > 2.
    if (sector >= d->sectors || count > d->sectors - sector) return RES_PARERR;
    d->reads += count;
    if (d->mem) {
        memcpy(buf, d->mem + (size_t)sector * 512, (size_t)count * 512);
        return RES_OK;
    }
    ssize_t n = pread(d->fd, buf, (size_t)count * 512, (off_t)sector * 512);
    // A short transfer counts as an error, so the library never takes a partly filled buffer for a
    // good read.
    return n == (ssize_t)count * 512 ? RES_OK : RES_ERROR;
}

extern "C" DRESULT disk_write(void *drv, const uint8_t *buf, uint32_t sector, uint32_t count) {
    DiskImage *d = (DiskImage *)drv;
    if (d->fail_io) return RES_ERROR;
    // Protection is tested before the range, so a protected disk answers RES_WRPRT even for a
    // sector past its end.
    if (d->write_protected) return RES_WRPRT;
    if (sector >= d->sectors || count > d->sectors - sector) return RES_PARERR;
    d->writes += count;
    if (d->mem) {
        memcpy(d->mem + (size_t)sector * 512, buf, (size_t)count * 512);
        return RES_OK;
    }
    ssize_t n = pwrite(d->fd, buf, (size_t)count * 512, (off_t)sector * 512);
    return n == (ssize_t)count * 512 ? RES_OK : RES_ERROR;
}

extern "C" DRESULT disk_ioctl(void *drv, uint8_t cmd, void *buf) {
    DiskImage *d = (DiskImage *)drv;
    switch (cmd) {
        case CTRL_SYNC: return RES_OK;
        case GET_SECTOR_COUNT: *(uint32_t *)buf = d->sectors; return RES_OK;
        case GET_SECTOR_SIZE: *(uint16_t *)buf = 512; return RES_OK;
        case GET_BLOCK_SIZE: *(uint32_t *)buf = 1; return RES_OK;
        case IOCTL_WRITE_PROTECTED: *(bool *)buf = d->write_protected; return RES_OK;
        default: return RES_PARERR;
    }
}

// Packs the date FAT style: years since 1980 from bit 25, and seconds halved, so 56 is stored as
// 28. The environment value is taken as already packed; base 0 lets it be decimal or 0x hex.
extern "C" uint32_t get_fattime(void) {
    const char *e = getenv("OXFAT_TEST_TIME");
    if (e) return (uint32_t)strtoul(e, nullptr, 0);
    // 2024-05-06 12:34:56
    return ((uint32_t)(2024 - 1980) << 25) | (5u << 21) | (6u << 16) | (12u << 11) | (34u << 5) | (56u / 2);
}

extern "C" uint32_t make_volid(void) { return 0x1234ABCD; }
