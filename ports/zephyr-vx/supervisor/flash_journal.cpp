// The scratch-page journal. Records follow each other from the start of the scratch
// page, each on a 4-byte boundary:
//   0 magic, 4 target page offset, 8 payload length, 12 CRC-32 of the new page,
//   16 CRC-32 of bytes 0-15 and the payload, 20 commit word, 24 applied word,
//   28 payload: the new page content as a raw deflate stream.
// The record is programmed with the commit and applied words still erased; the
// commit word is programmed next, and only then is the target page erased. The
// applied word is programmed once the target holds the new content. The scratch page
// is erased only when a record no longer fits, so most rewrites cost no extra erase.
// A page that does not deflate into the scratch page is rewritten without a record
// (kernel log line once per start): that is the one case a power cut can still hit.
#include "supervisor/flash_journal.h"

#include <errno.h>
#include <string.h>
#include <zlib.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "supervisor/shared/port_heap.h"

namespace {

constexpr uint32_t RECORD_MAGIC = 0x314A584Fu;  // "OXJ1"
constexpr uint32_t COMMIT_MARK = 0x5EA1ED00u;
constexpr uint32_t APPLIED_MARK = 0;
constexpr size_t HEADER_SIZE = 28;
constexpr size_t COMMIT_AT = 20;
constexpr size_t APPLIED_AT = 24;
constexpr size_t BLOCK_SIZE = 512;
constexpr int WINDOW_BITS = 12;  // a 4 KiB window covers the whole page
constexpr int MEM_LEVEL = 4;

struct record_header {
    uint32_t magic;
    uint32_t target;
    uint32_t length;
    uint32_t page_crc;
    uint32_t record_crc;
    uint32_t commit;
    uint32_t applied;
};
static_assert(sizeof(record_header) == HEADER_SIZE);

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

uint32_t erased_word(const flash_journal_t *j) { return 0x01010101u * j->erase_value; }

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return port_malloc(size_t(items) * size, false); }
void zlib_free(voidpf, voidpf ptr) { port_free(ptr); }

bool read_flash(const flash_journal_t *j, off_t off, void *dst, size_t len) {
    return flash_area_read(j->area, off, dst, len) == 0;
}

bool all_erased(const flash_journal_t *j, const uint8_t *p, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (p[i] != j->erase_value) return false;
    }
    return true;
}

// True when the partition range [off, off + len) reads back as erased.
bool flash_range_erased(const flash_journal_t *j, off_t off, size_t len) {
    uint8_t buf[BLOCK_SIZE];
    while (len) {
        size_t n = len < sizeof buf ? len : sizeof buf;
        if (!read_flash(j, off, buf, n) || !all_erased(j, buf, n)) return false;
        off += off_t(n);
        len -= n;
    }
    return true;
}

bool erase_scratch(flash_journal_t *j) {
    j->scratch_erases++;
    j->pending_record = -1;
    if (flash_area_erase(j->area, j->scratch, j->page_size) != 0) {
        j->needs_erase = true;
        return false;
    }
    j->free_offset = 0;
    j->needs_erase = false;
    j->pending_record = -1;
    return true;
}

// Deflates the page's blocks into out (at most `room` bytes); returns the length or
// 0 when the stream does not fit (or there is no memory for the compressor).
size_t deflate_page(const flash_journal_t *j, uint8_t *const *blocks, uint8_t *out, size_t room) {
    z_stream strm = {};
    strm.zalloc = zlib_alloc;
    strm.zfree = zlib_free;
    if (deflateInit2(&strm, 6, Z_DEFLATED, -WINDOW_BITS, MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    strm.next_out = out;
    strm.avail_out = uInt(room);
    size_t n_blocks = j->page_size / BLOCK_SIZE;
    int st = Z_OK;
    for (size_t b = 0; b < n_blocks && st == Z_OK; b++) {
        strm.next_in = blocks[b];
        strm.avail_in = BLOCK_SIZE;
        st = deflate(&strm, b + 1 == n_blocks ? Z_FINISH : Z_NO_FLUSH);
        if (st == Z_OK && strm.avail_in != 0) st = Z_BUF_ERROR;  // output full
    }
    size_t len = st == Z_STREAM_END ? size_t(strm.total_out) : 0;
    deflateEnd(&strm);
    return len;
}

bool inflate_page(const uint8_t *payload, size_t len, uint8_t *page, size_t page_size) {
    z_stream strm = {};
    strm.zalloc = zlib_alloc;
    strm.zfree = zlib_free;
    if (inflateInit2(&strm, -WINDOW_BITS) != Z_OK) return false;
    strm.next_in = const_cast<uint8_t *>(payload);
    strm.avail_in = uInt(len);
    strm.next_out = page;
    strm.avail_out = uInt(page_size);
    int st = inflate(&strm, Z_FINISH);
    bool ok = st == Z_STREAM_END && strm.total_out == page_size;
    inflateEnd(&strm);
    return ok;
}

uint32_t page_crc_of(const flash_journal_t *j, uint8_t *const *blocks) {
    uLong crc = crc32(0, Z_NULL, 0);
    for (size_t b = 0; b < j->page_size / BLOCK_SIZE; b++) crc = crc32(crc, blocks[b], BLOCK_SIZE);
    return uint32_t(crc);
}

uint32_t record_crc_of(const record_header *h, const uint8_t *payload) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(h), 16);
    return uint32_t(crc32(crc, payload, uInt(h->length)));
}

// Erases the target and programs every block not in skip_mask.
int write_page(flash_journal_t *j, off_t target, uint8_t *const *blocks, uint32_t skip_mask) {
    int rc = flash_area_erase(j->area, target, j->page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", int(target), rc);
        return -EIO;
    }
    for (size_t b = 0; b < j->page_size / BLOCK_SIZE; b++) {
        if (skip_mask & (1u << b)) continue;
        off_t addr = target + off_t(b * BLOCK_SIZE);
        rc = flash_area_write(j->area, addr, blocks[b], BLOCK_SIZE);
        if (rc != 0) {
            printk("flash write failed: %d\n", rc);
            printk("  address %x length %d\n", unsigned(addr), int(BLOCK_SIZE));
            return -EIO;
        }
    }
    return 0;
}

bool program_word(flash_journal_t *j, off_t off, uint32_t value) {
    return flash_area_write(j->area, off, &value, sizeof value) == 0;
}

uint32_t skip_mask_of(const flash_journal_t *j, uint8_t *const *blocks) {
    uint32_t mask = 0;
    for (size_t b = 0; b < j->page_size / BLOCK_SIZE; b++) {
        if (all_erased(j, blocks[b], BLOCK_SIZE)) mask |= 1u << b;
    }
    return mask;
}

// Brings the target of a complete, unapplied record to the recorded content.
void apply_record(flash_journal_t *j, off_t at, const record_header *h, const uint8_t *payload) {
    size_t n_blocks = j->page_size / BLOCK_SIZE;
    uint8_t *page = static_cast<uint8_t *>(port_malloc(j->page_size, false));
    if (!page) {
        printk("flash journal: no memory to finish the page at %x\n", unsigned(h->target));
        j->needs_erase = true;
        return;
    }
    uint8_t *blocks[32];
    for (size_t b = 0; b < n_blocks; b++) blocks[b] = page + b * BLOCK_SIZE;
    bool ok = inflate_page(payload, h->length, page, j->page_size) && page_crc_of(j, blocks) == h->page_crc;
    if (ok) {
        // Already new (the cut came after programming)? Then only the mark is missing.
        uint8_t *current = static_cast<uint8_t *>(port_malloc(j->page_size, false));
        bool same = current && read_flash(j, off_t(h->target), current, j->page_size) &&
                    memcmp(current, page, j->page_size) == 0;
        port_free(current);
        if (!same) {
            ok = write_page(j, off_t(h->target), blocks, skip_mask_of(j, blocks)) == 0;
            if (ok) j->recovered_pages++;
        }
    }
    port_free(page);
    if (!ok || !program_word(j, at + off_t(APPLIED_AT), APPLIED_MARK)) {
        printk("flash journal: could not finish the page at %x\n", unsigned(h->target));
        j->needs_erase = true;
    }
}

}  // namespace

void flash_journal_init(flash_journal_t *j, const struct flash_area *area, off_t scratch, size_t page_size,
    uint8_t erase_value) {
    *j = flash_journal_t{area, scratch, page_size, erase_value, 0, false, 0, 0, 0, -1};
    uint8_t *payload = static_cast<uint8_t *>(port_malloc(page_size, false));
    if (!payload) {
        j->needs_erase = true;
        return;
    }
    size_t off = 0;
    while (off + HEADER_SIZE <= page_size) {
        off_t at = scratch + off_t(off);
        record_header h;
        if (!read_flash(j, at, &h, sizeof h)) {
            j->needs_erase = true;
            break;
        }
        if (h.magic == erased_word(j)) {
            // The end of the records: the rest must be blank too.
            if (!flash_range_erased(j, at, page_size - off)) j->needs_erase = true;
            break;
        }
        bool sane = h.magic == RECORD_MAGIC && h.length <= page_size - off - HEADER_SIZE &&
                    h.target % page_size == 0 && h.target < uint32_t(scratch);
        if (!sane || !read_flash(j, at + off_t(HEADER_SIZE), payload, h.length) ||
            record_crc_of(&h, payload) != h.record_crc || h.commit != COMMIT_MARK) {
            // Slot data, or a record cut short before its commit: its target was
            // never erased, so there is nothing to finish.
            j->needs_erase = true;
            break;
        }
        if (h.applied == erased_word(j)) apply_record(j, at, &h, payload);
        off = align4(off + HEADER_SIZE + h.length);
    }
    port_free(payload);
    j->free_offset = off;
    if (j->recovered_pages) printk("flash journal: finished %d interrupted page rewrites\n", int(j->recovered_pages));
}

void flash_journal_invalidate(flash_journal_t *j) { j->needs_erase = true; }

int flash_journal_rewrite(flash_journal_t *j, off_t target, uint8_t *const *blocks, uint32_t skip_mask) {
    size_t room = j->page_size - HEADER_SIZE;
    uint8_t *payload = static_cast<uint8_t *>(port_malloc(room, false));
    size_t len = payload ? deflate_page(j, blocks, payload, room) : 0;
    bool journaled = false;
    off_t at = 0;
    if (len > 0) {
        size_t size = align4(HEADER_SIZE + len);
        bool fits = !j->needs_erase && j->free_offset + size <= j->page_size;
        // A pending record is the only good copy of its page: keep it.
        if (fits || (j->pending_record < 0 && erase_scratch(j))) {
            at = j->scratch + off_t(j->free_offset);
            record_header h = {RECORD_MAGIC, uint32_t(target), uint32_t(len), page_crc_of(j, blocks), 0,
                               erased_word(j), erased_word(j)};
            h.record_crc = record_crc_of(&h, payload);
            journaled = flash_area_write(j->area, at, &h, sizeof h) == 0 &&
                        flash_area_write(j->area, at + off_t(HEADER_SIZE), payload, len) == 0 &&
                        program_word(j, at + off_t(COMMIT_AT), COMMIT_MARK);
            j->free_offset += size;
            // A record that may be half written must never be found later.
            if (!journaled) erase_scratch(j);
        }
    }
    port_free(payload);
    if (!journaled && j->unjournaled_rewrites++ == 0)
        printk("flash journal: page %x rewritten without a copy\n", unsigned(target));
    int rc = write_page(j, target, blocks, skip_mask);
    if (rc != 0) {
        // The record stays: the page is retried later, or the next start-up finishes it.
        if (journaled) j->pending_record = at;
        return rc;
    }
    // An earlier record of this page (its write failed) must not be replayed either.
    bool marked = !journaled || program_word(j, at + off_t(APPLIED_AT), APPLIED_MARK);
    if (j->pending_record >= 0 && !j->needs_erase)
        marked = program_word(j, j->pending_record + off_t(APPLIED_AT), APPLIED_MARK) && marked;
    j->pending_record = -1;
    if (!marked) erase_scratch(j);
    return 0;
}
