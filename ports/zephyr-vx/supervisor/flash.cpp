// The port flash layer: 512-byte blocks over the erase pages of the OMBRIXDSK flash
// partition. Writes into erased flash are programmed in place; a write into a used
// page makes that page current in a RAM cache (one buffer per block, row flags per
// block), and the page is written back later as a whole: erased, then programmed,
// through the scratch-page journal so that a power cut leaves it old or new. The
// scratch page is the partition's last erase page; the file system never sees it.
// Without memory for the RAM cache the scratch page itself holds the current page's
// blocks in slots. Every call holds one recursive mutex, since the USB mass-storage
// thread calls in beside the main thread.
#include <errno.h>
#include <string.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "supervisor/flash_journal.h"
#include "supervisor/shared/flash.h"
#include "supervisor/shared/port_heap.h"

namespace {

constexpr uint8_t ROW_PRESENT = 0x01;  // content held in the cache (or the scratch slot)
constexpr uint8_t ROW_DIRTY = 0x02;
constexpr uint8_t ROW_ERASED = 0x04;  // the block is erased: nothing to program back
constexpr size_t MAX_BLOCKS_PER_PAGE = 32;

const struct flash_area *_area;
uint8_t _erase_value = 0xFF;
uint32_t _page_size;
uint32_t _blocks_per_page;
uint32_t _page_mask;
off_t _scratch_page_address;
uint32_t _block_count;
off_t _current_page_address = -1;
uint8_t *_row_flags;
uint8_t **flash_cache_table;
flash_journal_t _journal;
K_MUTEX_DEFINE(_mutex);

struct mutex_guard {
    mutex_guard() { k_mutex_lock(&_mutex, K_FOREVER); }
    ~mutex_guard() { k_mutex_unlock(&_mutex); }
};

off_t block_address(uint32_t block) { return off_t(block) * FLASH_BLOCK_SIZE; }
off_t page_of(uint32_t block) { return off_t(uint32_t(block_address(block)) & _page_mask); }
uint32_t index_in_page(uint32_t block) { return block % _blocks_per_page; }
off_t scratch_slot(uint32_t block) { return _scratch_page_address + off_t(index_in_page(block) * FLASH_BLOCK_SIZE); }

bool is_erased(const uint8_t *p, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (p[i] != _erase_value) return false;
    }
    return true;
}

bool read_flash(off_t addr, uint8_t *dest, size_t len) {
    int rc = flash_area_read(_area, addr, dest, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", unsigned(addr), int(len));
        return false;
    }
    return true;
}

bool write_flash(off_t addr, const uint8_t *src, size_t len) {
    int rc = flash_area_write(_area, addr, src, len);
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", unsigned(addr), int(len));
        return false;
    }
    return true;
}

bool erase_page(off_t addr) {
    int rc = flash_area_erase(_area, addr, _page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", int(addr), rc);
        return false;
    }
    return true;
}

// The block reads back as erased: its first 4 bytes, then all of it.
bool block_is_erased(uint32_t block, bool *erased) {
    uint8_t buf[FLASH_BLOCK_SIZE];
    off_t addr = block_address(block);
    if (!read_flash(addr, buf, 4)) return false;
    if (!is_erased(buf, 4)) {
        *erased = false;
        return true;
    }
    if (!read_flash(addr, buf, sizeof buf)) return false;
    *erased = is_erased(buf, sizeof buf);
    return true;
}

void free_cache() {
    if (!flash_cache_table) return;
    for (uint32_t i = 0; i < _blocks_per_page; i++) port_free(flash_cache_table[i]);
    port_free(flash_cache_table);
    flash_cache_table = nullptr;
}

bool page_has_dirty_block() {
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (_row_flags[i] & ROW_DIRTY) return true;
    }
    return false;
}

// Whether every dirty block of the cached page still equals the flash (the FAT
// library often writes a sector back unchanged): then nothing needs erasing.
bool dirty_blocks_match_flash() {
    uint8_t buf[FLASH_BLOCK_SIZE];
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_DIRTY)) continue;
        if (flash_area_read(_area, _current_page_address + off_t(i * FLASH_BLOCK_SIZE), buf, sizeof buf) != 0 ||
            memcmp(buf, flash_cache_table[i], sizeof buf) != 0)
            return false;
    }
    return true;
}

// Write-back through the RAM cache: complete the page from flash, then replace it
// through the journal. A read failure leaves page and cache untouched.
bool flush_ram_cache() {
    if (dirty_blocks_match_flash()) {
        for (uint32_t i = 0; i < _blocks_per_page; i++) _row_flags[i] &= uint8_t(~ROW_DIRTY);
        return true;
    }
    uint32_t skip_mask = 0;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_PRESENT)) {
            if (!read_flash(_current_page_address + off_t(i * FLASH_BLOCK_SIZE), flash_cache_table[i],
                    FLASH_BLOCK_SIZE))
                return false;
            _row_flags[i] |= ROW_PRESENT;
            if (is_erased(flash_cache_table[i], FLASH_BLOCK_SIZE)) _row_flags[i] |= ROW_ERASED;
        }
        if (_row_flags[i] & ROW_ERASED) skip_mask |= 1u << i;
    }
    if (flash_journal_rewrite(&_journal, _current_page_address, flash_cache_table, skip_mask) != 0) return false;
    for (uint32_t i = 0; i < _blocks_per_page; i++) _row_flags[i] &= uint8_t(~ROW_DIRTY);
    return true;
}

// Write-back through the scratch slots (no RAM cache): copy the blocks that were not
// written into their slots, then erase the page and copy every slot back.
bool flush_scratch_slots() {
    uint8_t buf[FLASH_BLOCK_SIZE];
    bool ok = true;
    for (uint32_t i = 0; i < _blocks_per_page && ok; i++) {
        if (_row_flags[i] & ROW_DIRTY) continue;
        off_t from = _current_page_address + off_t(i * FLASH_BLOCK_SIZE);
        ok = read_flash(from, buf, sizeof buf) && write_flash(_scratch_page_address + off_t(i * FLASH_BLOCK_SIZE), buf, sizeof buf);
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) _row_flags[i] |= ROW_PRESENT;
    if (!ok || !erase_page(_current_page_address)) return false;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        off_t slot = _scratch_page_address + off_t(i * FLASH_BLOCK_SIZE);
        if (!read_flash(slot, buf, sizeof buf)) return false;
        if (!is_erased(buf, sizeof buf) && !write_flash(_current_page_address + off_t(i * FLASH_BLOCK_SIZE), buf, sizeof buf))
            return false;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) _row_flags[i] &= uint8_t(~ROW_DIRTY);
    return true;
}

// Writes the current page back; frees the RAM cache afterwards unless `keep`.
// Returns false when the page could not be written (the cache keeps it).
bool flush_keep_cache(bool keep) {
    if (_current_page_address < 0) return true;
    if (flash_cache_table) {
        if (page_has_dirty_block() && !flush_ram_cache()) return false;
        if (!keep) {
            free_cache();
            _current_page_address = -1;
            memset(_row_flags, 0, _blocks_per_page);
        }
        return true;
    }
    if (page_has_dirty_block()) return flush_scratch_slots();
    return true;
}

// Makes a RAM cache, or with too little memory prepares the scratch page for slots.
void make_cache() {
    flash_cache_table = static_cast<uint8_t **>(port_malloc(_blocks_per_page * sizeof(uint8_t *), false));
    if (!flash_cache_table) {
        printk("Unable to allocate ram cache table\n");
    } else {
        for (uint32_t i = 0; i < _blocks_per_page; i++) flash_cache_table[i] = nullptr;
        bool all = true;
        for (uint32_t i = 0; i < _blocks_per_page && all; i++) {
            flash_cache_table[i] = static_cast<uint8_t *>(port_malloc(FLASH_BLOCK_SIZE, false));
            all = flash_cache_table[i] != nullptr;
        }
        if (all) return;
        printk("Unable to allocate ram cache pages\n");
        free_cache();
    }
    flash_journal_invalidate(&_journal);
    erase_page(_scratch_page_address);
}

bool write_block(const uint8_t *src, uint32_t block) {
    if (block >= _block_count) return false;
    off_t page = page_of(block);
    if (page != _current_page_address) {
        bool erased = false;
        if (!block_is_erased(block, &erased)) return false;
        if (erased) return write_flash(block_address(block), src, FLASH_BLOCK_SIZE);
        if (!flush_keep_cache(true)) return false;
        if (!flash_cache_table) make_cache();
        _current_page_address = page;
        memset(_row_flags, 0, _blocks_per_page);
    }
    uint32_t i = index_in_page(block);
    if (flash_cache_table) {
        memcpy(flash_cache_table[i], src, FLASH_BLOCK_SIZE);
    } else {
        // A slot can be programmed once: a second write of the block first writes
        // the page back and starts the slots afresh.
        if (_row_flags[i] & ROW_PRESENT) {
            if (page_has_dirty_block() && !flush_scratch_slots()) return false;
            if (!erase_page(_scratch_page_address)) return false;
            memset(_row_flags, 0, _blocks_per_page);
        }
        if (!write_flash(scratch_slot(block), src, FLASH_BLOCK_SIZE)) return false;
    }
    _row_flags[i] = ROW_PRESENT | ROW_DIRTY;
    return true;
}

bool read_block(uint8_t *dest, uint32_t block) {
    if (block >= _block_count) return false;
    uint32_t i = index_in_page(block);
    if (page_of(block) == _current_page_address && (_row_flags[i] & ROW_PRESENT)) {
        if (flash_cache_table) {
            memcpy(dest, flash_cache_table[i], FLASH_BLOCK_SIZE);
            return true;
        }
        return read_flash(scratch_slot(block), dest, FLASH_BLOCK_SIZE);
    }
    return read_flash(block_address(block), dest, FLASH_BLOCK_SIZE);
}

}  // namespace

void supervisor_flash_init(void) {
    mutex_guard guard;
    if (_area) return;
    const struct flash_area *area = nullptr;
    int rc = flash_area_open(FIXED_PARTITION_ID(ombrixdsk), &area);
    if (rc != 0) printk("Unable to open OMBRIXDSK flash area: %d\n", rc);
    if (!area) {
        printk("no flash found for filesystem\n");
        return;
    }
    const struct device *dev = flash_area_get_device(area);
    _erase_value = flash_get_parameters(dev)->erase_value;
    struct flash_pages_info first, last;
    if (flash_get_page_info_by_offs(dev, area->fa_off, &first) != 0 ||
        flash_get_page_info_by_offs(dev, area->fa_off + off_t(area->fa_size) - FLASH_BLOCK_SIZE, &last) != 0) {
        printk("no flash found for filesystem\n");
        return;
    }
    _page_size = first.size < FLASH_BLOCK_SIZE ? FLASH_BLOCK_SIZE : uint32_t(first.size);
    _blocks_per_page = _page_size / FLASH_BLOCK_SIZE;
    _page_mask = uint32_t(-int32_t(_page_size));
    printk("  erase page size %d\n", int(_page_size));
    printk("  blocks per page %d\n", int(_blocks_per_page));
    if (_blocks_per_page > MAX_BLOCKS_PER_PAGE) {
        printk("no flash found for filesystem\n");
        return;
    }
    _row_flags = static_cast<uint8_t *>(port_malloc(_blocks_per_page, false));
    if (!_row_flags) {
        printk("Unable to allocate row flags (%d bytes)\n", int(_blocks_per_page));
        return;
    }
    memset(_row_flags, 0, _blocks_per_page);
    _scratch_page_address = last.start_offset - area->fa_off;
    _current_page_address = -1;
    _area = area;
    _block_count = uint32_t(_scratch_page_address / FLASH_BLOCK_SIZE);
    flash_journal_init(&_journal, area, _scratch_page_address, _page_size, _erase_value);
}

void supervisor_flash_deinit(void) {
    mutex_guard guard;
    free_cache();
    port_free(_row_flags);
    _row_flags = nullptr;
    _area = nullptr;
    _block_count = 0;
    _current_page_address = -1;
}

uint32_t supervisor_flash_get_block_size(void) { return FLASH_BLOCK_SIZE; }

uint32_t supervisor_flash_get_block_count(void) { return _block_count; }

ks_uint_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    mutex_guard guard;
    for (uint32_t n = 0; n < num_blocks; n++) {
        if (!read_block(dest + n * FLASH_BLOCK_SIZE, block + n)) {
            printk("error reading block %04d\n", int(block + n));
            return 1;
        }
    }
    return 0;
}

ks_uint_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    mutex_guard guard;
    for (uint32_t n = 0; n < num_blocks; n++) {
        if (!write_block(src + n * FLASH_BLOCK_SIZE, block + n)) {
            printk("error writing block %04d\n", int(block + n));
            return 1;
        }
    }
    return 0;
}

int port_internal_flash_flush(void) {
    mutex_guard guard;
    if (!_area) return 0;
    return flush_keep_cache(true) ? 0 : 1;
}

int supervisor_flash_release_cache(void) {
    mutex_guard guard;
    if (!_area) return 0;
    return flush_keep_cache(false) ? 0 : 1;
}

void supervisor_flash_get_stats(supervisor_flash_stats_t *out) {
    *out = {_journal.scratch_erases, _journal.unjournaled_rewrites, _journal.recovered_pages};
}
