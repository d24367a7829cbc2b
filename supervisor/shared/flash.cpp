// The disk presented upward by the flash volume: disk block 0 is a generated master
// boot record with one FAT partition (type 0x06) from disk block 1 over every flash
// block, and disk block n >= 1 is flash block n - 1. Writes to block 0 are dropped.
// The first write after a flush requests the supervisor tick, whose countdown
// (filesystem_tick) writes the cached page back about a second later.
#include "supervisor/shared/flash.h"

#include <string.h>
#include <zephyr/irq.h>

#include "supervisor/shared/tick.h"

namespace {

bool _dirty;  // written since the last flush; the tick is requested while set

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

void mark_dirty() {
    unsigned key = irq_lock();
    bool first = !_dirty;
    _dirty = true;
    irq_unlock(key);
    if (first) supervisor_enable_tick();
}

}  // namespace

void supervisor_flash_partition_record(uint8_t *block, uint32_t block_count) {
    memset(block, 0, FLASH_BLOCK_SIZE);
    uint8_t *entry = block + 0x1BE;
    uint8_t chs = block_count ? 0xFF : 0x00;
    entry[0] = 0x00;
    entry[1] = entry[2] = entry[3] = chs;
    entry[4] = 0x06;
    entry[5] = entry[6] = entry[7] = chs;
    put_le32(entry + 8, 1);
    put_le32(entry + 12, block_count);
    block[510] = 0x55;
    block[511] = 0xAA;
}

ks_uint_t flash_read_blocks(ks_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    if (num_blocks == 0) return 0;
    if (block_num == 0) {
        supervisor_flash_partition_record(dest, supervisor_flash_get_block_count());
        dest += FLASH_BLOCK_SIZE;
        block_num = 1;
        num_blocks--;
        if (num_blocks == 0) return 0;
    }
    return supervisor_flash_read_blocks(dest, block_num - 1, num_blocks);
}

ks_uint_t flash_write_blocks(ks_obj_t self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks) {
    if (block_num == 0) return num_blocks > 1 ? 1 : 0;
    mark_dirty();
    return supervisor_flash_write_blocks(src, block_num - 1, num_blocks);
}

int supervisor_flash_flush(void) {
    int rc = port_internal_flash_flush();
    // After a failed write-back the data stays cached and the tick keeps running,
    // so the countdown tries again.
    if (rc != 0) return rc;
    unsigned key = irq_lock();
    bool was_dirty = _dirty;
    _dirty = false;
    irq_unlock(key);
    if (was_dirty) supervisor_disable_tick();
    return rc;
}

bool flash_ioctl(ks_obj_t self, uint32_t cmd, uint32_t arg, ks_int_t *out) {
    *out = 0;
    switch (cmd) {
        case KS_BLOCKDEV_IOCTL_INIT:
            supervisor_flash_init();
            return true;
        case KS_BLOCKDEV_IOCTL_DEINIT:
        case KS_BLOCKDEV_IOCTL_SYNC:
            // A failed write-back answers non-zero.
            *out = supervisor_flash_flush() ? -5 : 0;
            return true;
        case KS_BLOCKDEV_IOCTL_BLOCK_COUNT:
            *out = ks_int_t(supervisor_flash_get_block_count()) + 1;
            return true;
        case KS_BLOCKDEV_IOCTL_BLOCK_SIZE:
            *out = FLASH_BLOCK_SIZE;
            return true;
        default:
            return false;
    }
}
