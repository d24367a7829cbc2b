// Two-level segregated fit allocator: block layout, size-class mapping, free lists,
// split and merge. See tlsf.h for the design; all sizes below are payload sizes.
#include "lib/tlsf/tlsf.h"

#include <stdint.h>
#include <string.h>

namespace {

// Serves allocations from caller memory that each pool lays out as a chain of headed blocks closed
// by a zero-size sentinel. Free blocks also sit in lists chosen by size, and two bitmap levels in
// the control record show which lists hold anything. Allocation rounds the request up, takes the
// head of a fitting list and splits off the surplus; freeing merges with free neighbours and
// relists the result. Because a block's list is derived from its size, it must be unlinked before
// that size changes. Each change of size or state must also reach the following block's header.
constexpr unsigned ALIGN_LOG2 = 3;
constexpr size_t ALIGN = size_t(1) << ALIGN_LOG2;
constexpr unsigned SL_LOG2 = 5;
constexpr unsigned SL_COUNT = 1u << SL_LOG2;
constexpr unsigned FL_SHIFT = SL_LOG2 + ALIGN_LOG2;  // first level of the exact small lists
constexpr unsigned FL_MAX = 30;                      // blocks stay below 1 GiB
// First levels run from 0 to 22. The largest permitted size lies below 2^30, so its top bit is 29
// and it maps to 29 - 7 = 22.
constexpr unsigned FL_COUNT = FL_MAX - FL_SHIFT + 1;
constexpr size_t SMALL_BLOCK = size_t(1) << FL_SHIFT;
constexpr size_t BLOCK_MAX = size_t(1) << FL_MAX;

constexpr size_t FLAG_FREE = 1;
constexpr size_t FLAG_PREV_FREE = 2;
// Sizes are multiples of 8, which leaves the low three bits of size_flags for flags; two of them
// are used.
constexpr size_t FLAG_MASK = ALIGN - 1;

struct block_t {
    block_t *prev_phys;  // valid only while the previous block is free
    size_t size_flags;
    // Present only in free blocks (they overlay the payload).
    block_t *next_free;
    block_t *prev_free;
};

constexpr size_t HEADER = offsetof(block_t, next_free);
// A payload must be able to hold both list links once the block is freed, so no block is made
// smaller than this.
constexpr size_t MIN_PAYLOAD = sizeof(block_t) - HEADER;

// Bit fl of fl_bitmap is set exactly when sl_bitmap[fl] is nonzero, and bit sl there exactly when
// blocks[fl][sl] has a head. Searches rely on both without checking again.
struct control_t {
    unsigned fl_bitmap;
    unsigned sl_bitmap[FL_COUNT];
    block_t *blocks[FL_COUNT][SL_COUNT];
    // Zero means no limit beyond BLOCK_MAX.
    size_t max_bytes;
    pool_t first_pool;
};

size_t align_up(size_t x) { return (x + ALIGN - 1) & ~(ALIGN - 1); }
size_t align_down(size_t x) { return x & ~(ALIGN - 1); }
int fls(size_t x) { return x ? 31 - __builtin_clz(unsigned(x)) : -1; }
// The builtin is undefined for zero, so callers must pass a nonzero map.
int ffs_bit(unsigned x) { return __builtin_ctz(x); }

size_t size_of(const block_t *b) { return b->size_flags & ~FLAG_MASK; }
bool is_free(const block_t *b) { return b->size_flags & FLAG_FREE; }
bool is_prev_free(const block_t *b) { return b->size_flags & FLAG_PREV_FREE; }
// Keeps the flags, so a resized block still knows its own state and that of its predecessor.
void set_size(block_t *b, size_t size) { b->size_flags = size | (b->size_flags & FLAG_MASK); }
void set_flag(block_t *b, size_t flag, bool on) {
    if (on) b->size_flags |= flag;
    else b->size_flags &= ~flag;
}
void *payload(block_t *b) { return reinterpret_cast<char *>(b) + HEADER; }
block_t *from_payload(void *p) { return reinterpret_cast<block_t *>(static_cast<char *>(p) - HEADER); }
block_t *next_phys(block_t *b) {
    return reinterpret_cast<block_t *>(reinterpret_cast<char *>(b) + HEADER + size_of(b));
}

void mapping_insert(size_t size, unsigned *fl, unsigned *sl) {
    if (size < SMALL_BLOCK) {
        *fl = 0;
        *sl = unsigned(size / (SMALL_BLOCK / SL_COUNT));
    } else {
        // The top bit picks the first level and the five bits below it the second. Size 400 has
        // top bit 8: 400 >> 3 is 50, the XOR drops the leading 32 to leave sl 18, and fl is 8 - 7
        // = 1.
        int f = fls(size);
        *sl = unsigned(size >> (f - SL_LOG2)) ^ SL_COUNT;
        *fl = unsigned(f - (FL_SHIFT - 1));
    }
}

// Rounds the request up to the next list boundary so that any block of the list found
// is large enough.
void mapping_search(size_t size, unsigned *fl, unsigned *sl) {
    // For 520 the list step is 16, so the search starts from 535, which maps to the list beginning
    // at 528. The list for 512 to 527 is skipped because it may hold blocks below 520.
    if (size >= SMALL_BLOCK) size += (size_t(1) << (fls(size) - SL_LOG2)) - 1;
    mapping_insert(size, fl, sl);
}

void remove_free(control_t *c, block_t *b, unsigned fl, unsigned sl) {
    block_t *prev = b->prev_free, *next = b->next_free;
    if (next) next->prev_free = prev;
    if (prev) prev->next_free = next;
    if (c->blocks[fl][sl] == b) {
        c->blocks[fl][sl] = next;
        // The bitmap bits are cleared only when the last block leaves, second level first, since
        // the first-level bit depends on the whole second-level word.
        if (!next) {
            c->sl_bitmap[fl] &= ~(1u << sl);
            if (!c->sl_bitmap[fl]) c->fl_bitmap &= ~(1u << fl);
        }
    }
}

void remove_block(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(size_of(b), &fl, &sl);
    remove_free(c, b, fl, sl);
}

void insert_block(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(size_of(b), &fl, &sl);
    block_t *head = c->blocks[fl][sl];
    b->next_free = head;
    b->prev_free = nullptr;
    if (head) head->prev_free = b;
    c->blocks[fl][sl] = b;
    c->fl_bitmap |= 1u << fl;
    c->sl_bitmap[fl] |= 1u << sl;
}

block_t *find_suitable(control_t *c, unsigned *fl, unsigned *sl) {
    // Rounding up a request just under 1 GiB can give a first level one past the table.
    if (*fl >= FL_COUNT) return nullptr;
    // Looks first in the same power of two at this step or higher, then at the lowest nonempty
    // larger level, where any block is big enough.
    unsigned sl_map = c->sl_bitmap[*fl] & (~0u << *sl);
    if (!sl_map) {
        unsigned fl_map = c->fl_bitmap & (~0u << (*fl + 1));
        if (!fl_map) return nullptr;
        *fl = ffs_bit(fl_map);
        // Cannot be zero, because the first-level bit was set.
        sl_map = c->sl_bitmap[*fl];
    }
    *sl = ffs_bit(sl_map);
    return c->blocks[*fl][*sl];
}

// Marks the block free for its physical neighbour.
void link_next(block_t *b) {
    // The successor is located through b's size and receives b's free flag, so both must be final
    // before this call.
    block_t *next = next_phys(b);
    next->prev_phys = b;
    set_flag(next, FLAG_PREV_FREE, is_free(b));
}

// Splits the tail beyond `size` off a block (used or free) when it can hold a block of
// its own; the tail becomes free, is merged with a free successor and is listed.
void trim(control_t *c, block_t *b, size_t size) {
    // With 8-byte headers, a 64-byte block cut to 40 leaves a 16-byte tail, while a 48-byte block
    // stays whole because the remaining 8 bytes cannot hold a header and a minimum payload.
    if (size_of(b) < size + HEADER + MIN_PAYLOAD) return;
    block_t *rest = reinterpret_cast<block_t *>(static_cast<char *>(payload(b)) + size);
    // The tail's size comes from b's old size, so this must precede set_size on b.
    rest->size_flags = (size_of(b) - size - HEADER) | FLAG_FREE;
    set_flag(rest, FLAG_PREV_FREE, is_free(b));
    rest->prev_phys = b;
    set_size(b, size);
    block_t *next = next_phys(rest);
    // Happens when realloc shrinks a block in front of a free one; a block fresh from the free
    // lists has no free successor.
    if (is_free(next)) {
        remove_block(c, next);
        set_size(rest, size_of(rest) + HEADER + size_of(next));
    }
    link_next(rest);
    insert_block(c, rest);
}

size_t adjust_request(size_t bytes) {
    // Zero is the refusal value for empty and oversized requests alike.
    if (bytes == 0 || bytes >= BLOCK_MAX) return 0;
    size_t adj = align_up(bytes);
    return adj < MIN_PAYLOAD ? MIN_PAYLOAD : adj;
}

}  // namespace

size_t tlsf_size(void) { return align_up(sizeof(control_t)); }
size_t tlsf_pool_overhead(void) { return 2 * HEADER; }

pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes) {
    control_t *c = static_cast<control_t *>(tlsf);
    uintptr_t start = uintptr_t(mem), aligned = align_up(start);
    // Needs room for alignment loss, two headers and one minimum payload; passing this test also
    // keeps the subtractions below from wrapping.
    if (!mem || bytes < (aligned - start) + 2 * HEADER + MIN_PAYLOAD) return nullptr;
    size_t usable = align_down(bytes - (aligned - start));
    size_t size = usable - 2 * HEADER;
    if (size >= BLOCK_MAX || (c->max_bytes && usable > c->max_bytes)) return nullptr;
    block_t *first = reinterpret_cast<block_t *>(aligned);
    first->prev_phys = nullptr;
    first->size_flags = size | FLAG_FREE;
    block_t *sentinel = next_phys(first);
    // The sentinel is never free, so merging stops at it, and its zero size ends pool walks. Only
    // its header lies inside the pool.
    sentinel->size_flags = 0;
    link_next(first);
    insert_block(c, first);
    return first;
}

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes) {
    uintptr_t start = uintptr_t(mem), aligned = align_up(start);
    size_t control = tlsf_size();
    if (!mem || bytes < (aligned - start) + control) return nullptr;
    control_t *c = reinterpret_cast<control_t *>(aligned);
    // Zeroed bitmaps and list heads are the valid empty state, which must exist before the first
    // pool is inserted.
    memset(c, 0, sizeof *c);
    c->max_bytes = max_bytes;
    size_t used = (aligned - start) + control;
    c->first_pool = tlsf_add_pool(c, reinterpret_cast<char *>(aligned) + control, bytes - used);
    return c->first_pool ? c : nullptr;
}

pool_t tlsf_get_pool(tlsf_t tlsf) { return static_cast<control_t *>(tlsf)->first_pool; }

void *tlsf_malloc(tlsf_t tlsf, size_t bytes) {
    control_t *c = static_cast<control_t *>(tlsf);
    size_t adj = adjust_request(bytes);
    if (!adj) return nullptr;
    unsigned fl, sl;
    mapping_search(adj, &fl, &sl);
    block_t *b = find_suitable(c, &fl, &sl);
    if (!b) return nullptr;
    remove_free(c, b, fl, sl);
    // The flag must drop before link_next passes it on, and before trim, which copies it into the
    // tail.
    set_flag(b, FLAG_FREE, false);
    link_next(b);
    trim(c, b, adj);
    return payload(b);
}

void tlsf_free(tlsf_t tlsf, void *ptr) {
    if (!ptr) return;
    control_t *c = static_cast<control_t *>(tlsf);
    block_t *b = from_payload(ptr);
    if (is_free(b)) return;  // double free: keep the lists intact
    set_flag(b, FLAG_FREE, true);
    // prev_phys may be read only under this flag. The merged block keeps the predecessor's header,
    // so b moves back to it.
    if (is_prev_free(b)) {
        block_t *prev = b->prev_phys;
        remove_block(c, prev);
        set_size(prev, size_of(prev) + HEADER + size_of(b));
        b = prev;
    }
    block_t *next = next_phys(b);
    if (is_free(next)) {
        remove_block(c, next);
        set_size(b, size_of(b) + HEADER + size_of(next));
    }
    link_next(b);
    insert_block(c, b);
}

void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t bytes) {
    control_t *c = static_cast<control_t *>(tlsf);
    if (!ptr) return tlsf_malloc(tlsf, bytes);
    if (bytes == 0) {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    size_t adj = adjust_request(bytes);
    // An oversized request fails with the old block untouched.
    if (!adj) return nullptr;
    block_t *b = from_payload(ptr);
    size_t cur = size_of(b);
    if (adj > cur) {
        block_t *next = next_phys(b);
        // Grows in place without copying. From 40 bytes with a free 64-byte successor, a request
        // for 48 merges to 112, and trim then returns a 56-byte tail.
        if (is_free(next) && cur + HEADER + size_of(next) >= adj) {
            remove_block(c, next);
            set_size(b, cur + HEADER + size_of(next));
            link_next(b);
        } else {
            void *p = tlsf_malloc(tlsf, bytes);
            if (!p) return nullptr;
            // The new block is larger than cur, so the whole old payload fits. The old block is
            // freed only after the copy, and stays valid if allocation fails.
            memcpy(p, ptr, cur);
            tlsf_free(tlsf, ptr);
            return p;
        }
    }
    trim(c, b, adj);
    return ptr;
}

size_t tlsf_block_size(void *ptr) { return ptr ? size_of(from_payload(ptr)) : 0; }

size_t tlsf_fit_size(tlsf_t, size_t size) {
    size = align_down(size);
    if (size < SMALL_BLOCK) return size;
    // Undoes the rounding of mapping_search: a free block of 520 is sure to serve only 512, since
    // a request for 520 starts looking at 528.
    size_t step = size_t(1) << (fls(size) - SL_LOG2);
    return size & ~(step - 1);
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user) {
    // The block's header is read again after the walker returns, so the walker must not free or
    // resize blocks.
    for (block_t *b = static_cast<block_t *>(pool); size_of(b) != 0; b = next_phys(b))
        walker(payload(b), size_of(b), !is_free(b), user);
}

int tlsf_check(tlsf_t tlsf) {
    control_t *c = static_cast<control_t *>(tlsf);
    int errors = 0;
    for (unsigned fl = 0; fl < FL_COUNT; fl++) {
        bool fl_bit = c->fl_bitmap & (1u << fl);
        if (fl_bit != (c->sl_bitmap[fl] != 0)) errors++;
        for (unsigned sl = 0; sl < SL_COUNT; sl++) {
            block_t *b = c->blocks[fl][sl];
            if (bool(c->sl_bitmap[fl] & (1u << sl)) != (b != nullptr)) errors++;
            for (; b; b = b->next_free) {
                unsigned bfl, bsl;
                mapping_insert(size_of(b), &bfl, &bsl);
                // A listed block must be free, have no free neighbour, be flagged in its successor
                // and sit in the list its size maps to.
                if (!is_free(b) || is_prev_free(b) || is_free(next_phys(b)) ||
                    !is_prev_free(next_phys(b)) || bfl != fl || bsl != sl)
                    errors++;
            }
        }
    }
    return errors;
}

int tlsf_check_pool(pool_t pool) {
    int errors = 0;
    bool prev_free = false;
    block_t *prev = nullptr;
    block_t *b = static_cast<block_t *>(pool);
    for (;; b = next_phys(b)) {
        // Runs before the size test so that the sentinel's flag and back pointer are checked too.
        if (is_prev_free(b) != prev_free) errors++;
        if (prev_free && b->prev_phys != prev) errors++;
        if (prev_free && is_free(b)) errors++;  // neighbours must have been merged
        if (size_of(b) == 0) break;
        prev_free = is_free(b);
        prev = b;
    }
    return errors;
}
