// NOR flash model: a file-backed chip with page erase and AND-programming, registered
// as the flash map's device. Out-of-range or unaligned requests fail with -EINVAL.
// Wear counters and simulated faults (power cuts, failing operations) live beside the
// chip state; both restart at every attach.
#include "devices/nor_flash.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

namespace {

// Keeps one flash chip in a file and serves the Zephyr flash calls on it. Reads, programs and
// erases check their range first and then take the mutex; programs and erases next ask
// begin_operation whether to run, run halfway or fail. File access goes through rw_all, and
// fill_erased writes the runs of 0xFF for erases and new images. All of it works on the single
// object chip, which vx_nor_flash_attach sets up before it registers the device. The fault and
// statistics calls work on the same counters.
struct nor_flash {
    int fd = -1;
    size_t size = 0;
    flash_pages_layout layout{};
    // Programming works in units of one byte, and erased cells read 0xFF.
    flash_parameters params{1, 0xFF};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Wear.
    std::vector<uint32_t> page_erases;
    uint64_t pages_erased = 0;
    uint64_t bytes_programmed = 0;
    // Faults.
    long operations = 0;
    long cut_at = -1;  // operation number that is cut short, -1 for none
    bool powered_off = false;
    // Indexed by vx_nor_flash_op: 0 for program, 1 for erase.
    int fail_count[2] = {0, 0};
};

nor_flash chip;

// Subtracting from the size avoids the overflow that off + len could have. In a 4096-byte chip,
// offset 4000 allows at most 96 bytes and offset 4096 only a length of 0.
bool in_range(off_t off, size_t len) { return off >= 0 && size_t(off) <= chip.size && len <= chip.size - size_t(off); }

int rw_all(bool write_op, off_t off, void *buf, size_t len) {
    char *p = static_cast<char *>(buf);
    while (len) {
        ssize_t n = write_op ? pwrite(chip.fd, p, len, off) : pread(chip.fd, p, len, off);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 from pread means that the file ends early; without this exit the loop
        // would not finish.
        if (n <= 0) return -EIO;
        p += n;
        off += n;
        len -= size_t(n);
    }
    return 0;
}

int fill_erased(off_t off, size_t len) {
    static char ones[65536];
    // The buffer starts zeroed, so its first byte tells whether it has been filled yet.
    if (ones[0] == 0) memset(ones, 0xFF, sizeof ones);
    while (len) {
        size_t n = len < sizeof ones ? len : sizeof ones;
        if (rw_all(true, off, ones, n)) return -EIO;
        off += off_t(n);
        len -= n;
    }
    return 0;
}

// Decides the fate of one program/erase operation (called holding the chip mutex):
// 0 = do it, 1 = do half of it and lose power, -EIO = fail without change.
int begin_operation(vx_nor_flash_op op) {
    if (chip.powered_off) return -EIO;
    // A forced failure returns before operations is advanced, so it does not bring a planned cut
    // nearer.
    if (chip.fail_count[op] > 0) {
        chip.fail_count[op]--;
        return -EIO;
    }
    long n = chip.operations++;
    if (n == chip.cut_at) {
        chip.powered_off = true;
        return 1;
    }
    return 0;
}

int flash_model_read(const device *, off_t off, void *data, size_t len) {
    if (!in_range(off, len)) return -EINVAL;
    pthread_mutex_lock(&chip.mutex);
    int rc = chip.powered_off ? -EIO : rw_all(false, off, data, len);
    pthread_mutex_unlock(&chip.mutex);
    return rc;
}

int flash_model_write(const device *, off_t off, const void *data, size_t len) {
    if (!in_range(off, len)) return -EINVAL;
    const unsigned char *src = static_cast<const unsigned char *>(data);
    unsigned char cell[4096];
    int rc = 0;
    pthread_mutex_lock(&chip.mutex);
    int fate = begin_operation(VX_NOR_PROGRAM);
    if (fate < 0) {
        pthread_mutex_unlock(&chip.mutex);
        return fate;
    }
    // Counted before the length is halved, so a cut program still adds its full length.
    chip.bytes_programmed += len;
    if (fate == 1) len /= 2;
    while (len && rc == 0) {
        size_t n = len < sizeof cell ? len : sizeof cell;
        rc = rw_all(false, off, cell, n);
        // The old cells are read first so that the AND keeps bits already cleared: 0x3C programmed
        // with 0xF0 becomes 0x30.
        for (size_t i = 0; i < n && rc == 0; i++) cell[i] &= src[i];
        if (rc == 0) rc = rw_all(true, off, cell, n);
        src += n;
        off += off_t(n);
        len -= n;
    }
    pthread_mutex_unlock(&chip.mutex);
    return fate == 1 ? -EIO : rc;
}

int flash_model_erase(const device *, off_t off, size_t len) {
    size_t page = chip.layout.pages_size;
    if (!in_range(off, len) || size_t(off) % page || len % page) return -EINVAL;
    pthread_mutex_lock(&chip.mutex);
    int fate = begin_operation(VX_NOR_ERASE);
    if (fate < 0) {
        pthread_mutex_unlock(&chip.mutex);
        return fate;
    }
    // Wear is counted for the whole range, also when the erase is cut. With 4096-byte pages,
    // offset 8192 and length 8192 touch pages 2 and 3.
    for (size_t p = size_t(off) / page; p < (size_t(off) + len) / page; p++) {
        chip.pages_erased++;
        chip.page_erases[p]++;
    }
    // A cut erase of one 4096-byte page sets the first 2048 bytes to 0xFF and leaves the rest.
    int rc = fill_erased(off, fate == 1 ? len / 2 : len);
    pthread_mutex_unlock(&chip.mutex);
    return fate == 1 ? -EIO : rc;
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
    // Closes the former image, if there is one, before its descriptor is overwritten below.
    vx_nor_flash_detach();
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        int e = errno;
        close(fd);
        return -e;
    }
    chip.fd = fd;
    chip.size = total_size;
    chip.layout = {total_size / page_size, page_size};
    chip.page_erases.assign(total_size / page_size, 0);
    chip.pages_erased = chip.bytes_programmed = 0;
    chip.operations = 0;
    chip.cut_at = -1;
    chip.powered_off = false;
    chip.fail_count[0] = chip.fail_count[1] = 0;
    // A new or short image is completed with erased flash.
    if (size_t(st.st_size) < total_size) {
        // Existing bytes stay: a 1000-byte file for a 4096-byte chip gets 3096 bytes of 0xFF from
        // offset 1000. This writes through chip.fd, which is why the chip is set up before.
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

void vx_nor_flash_get_stats(struct vx_nor_flash_stats *out) {
    pthread_mutex_lock(&chip.mutex);
    *out = {chip.pages_erased, chip.bytes_programmed, 0, 0};
    for (size_t p = 0; p < chip.page_erases.size(); p++) {
        // Strictly greater keeps the lowest page among equals: counts of 2, 5 and 5 give page 1.
        // Without erases both fields stay 0.
        if (chip.page_erases[p] > out->max_page_erases) {
            out->max_page_erases = chip.page_erases[p];
            out->max_page_index = uint32_t(p);
        }
    }
    pthread_mutex_unlock(&chip.mutex);
}

void vx_nor_flash_cut_after(long ops) {
    pthread_mutex_lock(&chip.mutex);
    // After 5 operations, ops = 2 gives cut_at = 7: numbers 5 and 6 complete and number 7 is cut.
    // Cancelling does not bring back power that is already lost.
    chip.cut_at = ops < 0 ? -1 : chip.operations + ops;
    pthread_mutex_unlock(&chip.mutex);
}

bool vx_nor_flash_cut_happened(void) { return chip.powered_off; }

long vx_nor_flash_operations(void) { return chip.operations; }

void vx_nor_flash_fail_next(enum vx_nor_flash_op op, int count) {
    pthread_mutex_lock(&chip.mutex);
    // Replaces the remaining count rather than adding to it, so 0 cancels.
    chip.fail_count[op] = count;
    pthread_mutex_unlock(&chip.mutex);
}
