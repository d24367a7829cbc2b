// NOR flash model: a file-backed chip with page erase and AND-programming, registered
// as the flash map's device. Out-of-range or unaligned requests fail with -EINVAL.
#include "devices/nor_flash.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

namespace {

// Keeps a flash chip's contents in a host file, with one shared chip object holding the
// descriptor, size and page layout. Attaching comes first: it sets the values that requests are
// checked against, fills a short file up with 0xFF and registers the device. Requests then arrive
// through the driver table and do their file access under the mutex. Programming reads the old
// bytes, ANDs the new ones in and writes the result back, so only erasing turns a 0 bit into 1.
struct nor_flash {
    int fd = -1;
    size_t size = 0;
    flash_pages_layout layout{};
    flash_parameters params{1, 0xFF};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

nor_flash chip;

// Subtracts instead of computing off + len, which could wrap around. With a size of 8192 and off
// 4096, len may be at most 4096; off 8192 passes only with len 0.
bool in_range(off_t off, size_t len) { return off >= 0 && size_t(off) <= chip.size && len <= chip.size - size_t(off); }

int rw_all(bool write_op, off_t off, void *buf, size_t len) {
    char *p = static_cast<char *>(buf);
    while (len) {
        ssize_t n = write_op ? pwrite(chip.fd, p, len, off) : pread(chip.fd, p, len, off);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as an error too: a read beyond the end of the file makes no progress and
        // would loop forever.
        if (n <= 0) return -EIO;
        p += n;
        off += n;
        len -= size_t(n);
    }
    return 0;
}

int fill_erased(off_t off, size_t len) {
    static char ones[65536];
    // Static memory starts as zeros, so a zero first byte means the buffer has not been filled
    // yet.
    if (ones[0] == 0) memset(ones, 0xFF, sizeof ones);
    while (len) {
        size_t n = len < sizeof ones ? len : sizeof ones;
        if (rw_all(true, off, ones, n)) return -EIO;
        off += off_t(n);
        len -= n;
    }
    return 0;
}

int flash_model_read(const device *, off_t off, void *data, size_t len) {
    if (!in_range(off, len)) return -EINVAL;
    pthread_mutex_lock(&chip.mutex);
    int rc = rw_all(false, off, data, len);
    pthread_mutex_unlock(&chip.mutex);
    return rc;
}

int flash_model_write(const device *, off_t off, const void *data, size_t len) {
    if (!in_range(off, len)) return -EINVAL;
    const unsigned char *src = static_cast<const unsigned char *>(data);
    unsigned char cell[4096];
    int rc = 0;
    // Held across the whole read, AND and write sequence; otherwise two overlapping writes could
    // each restore bits the other had just cleared.
    pthread_mutex_lock(&chip.mutex);
    while (len && rc == 0) {
        size_t n = len < sizeof cell ? len : sizeof cell;
        rc = rw_all(false, off, cell, n);
        // Old 0xF0 with new 0x3C leaves 0x30. After a failed read the loop is skipped and nothing
        // is written for this piece; earlier pieces stay programmed.
        for (size_t i = 0; i < n && rc == 0; i++) cell[i] &= src[i];
        if (rc == 0) rc = rw_all(true, off, cell, n);
        src += n;
        off += off_t(n);
        len -= n;
    }
    pthread_mutex_unlock(&chip.mutex);
    return rc;
}

int flash_model_erase(const device *, off_t off, size_t len) {
    size_t page = chip.layout.pages_size;
    if (!in_range(off, len) || size_t(off) % page || len % page) return -EINVAL;
    pthread_mutex_lock(&chip.mutex);
    int rc = fill_erased(off, len);
    pthread_mutex_unlock(&chip.mutex);
    return rc;
}

const flash_parameters *flash_model_parameters(const device *) { return &chip.params; }

void flash_model_layout(const device *, const flash_pages_layout **layout, size_t *runs) {
    *layout = &chip.layout;
    *runs = 1;
}

const flash_driver_api api = {flash_model_read, flash_model_write, flash_model_erase, flash_model_parameters,
                              flash_model_layout};
device flash_device = {VX_FLASH_DEVICE_NAME, &api, &chip, false, nullptr};

}  // namespace

int vx_nor_flash_attach(const char *path, size_t total_size, size_t page_size) {
    if (page_size == 0 || total_size % page_size) return -EINVAL;
    // Lets a second attach replace the first without leaking its descriptor; with nothing attached
    // it does nothing.
    vx_nor_flash_detach();
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        int e = errno;
        close(fd);
        return -e;
    }
    chip.fd = fd;
    chip.size = total_size;
    chip.layout = {total_size / page_size, page_size};
    // A new or short image is completed with erased flash.
    if (size_t(st.st_size) < total_size) {
        // Only the missing tail is written: a 6000-byte file for an 8192-byte chip gets 2192 bytes
        // at offset 6000. Existing contents stay, and a longer file is not cut.
        int rc = fill_erased(off_t(st.st_size), total_size - size_t(st.st_size));
        if (rc) {
            close(fd);
            chip.fd = -1;
            return rc;
        }
    }
    flash_device.ready = true;
    vx_device_register(&flash_device);
    return 0;
}

void vx_nor_flash_detach(void) {
    if (chip.fd < 0) return;
    vx_device_unregister(&flash_device);
    flash_device.ready = false;
    close(chip.fd);
    chip.fd = -1;
}
