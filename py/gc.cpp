// The collected heap. Each area is a run of 16-byte blocks described by three
// tables at its start: the allocation table (2 bits a block: free, head, tail,
// marked head), the finaliser table and the collect table (1 bit a block, set on
// heads). Allocation is first fit; the search for one block resumes where the
// previous one ended. A collection marks from the roots with a fixed 64-entry
// stack (rescanning the table when it overflows), runs the finalisers of dead
// objects, sweeps, and hands emptied extra areas back to the port allocator.
// A very large allocation gets an added area of its own, so small objects never
// fragment the room it needs.
// Searches, run counts, the sweep and the rescan read the allocation table a
// 32-bit word (16 blocks) at a time and pick states out with bit masks; which
// block they choose is exactly the block-by-block first fit. One-block
// requests mostly end in a quick case inlined into the allocation front end
// (gc.h); two- and three-block requests mostly end in one that reads the one
// table word at their search position. Marking scans whole blocks against a copy of the fields of the area
// it last found a pointer into.
#include <string.h>

#include "py/gc.h"
#include "py/ksstate.h"
#include "py/runtime.h"
#include "py/weakstub_gc_roots.h"
#include "supervisor/shared/safe_mode.h"

#define AT_FREE (0)
#define AT_HEAD (1)
#define AT_TAIL (2)
#define AT_MARK (3)

#define AREA_RECORD_BYTES (sizeof(ks_state_mem_area_t))

static_assert(AREA_RECORD_BYTES == 36, "an added area keeps its record in its first 36 bytes");

typedef ks_state_mem_area_t area_t;

// ---- table access

static inline unsigned atb_get(const area_t *a, size_t b) {
    return (a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
}
static inline void atb_set(area_t *a, size_t b, unsigned state) {
    uint8_t *p = &a->gc_alloc_table_start[b / 4];
    *p = (uint8_t)((*p & ~(3u << (2 * (b % 4)))) | (state << (2 * (b % 4))));
}
static inline bool bit_get(const uint8_t *table, size_t b) {
    return (table[b / 8] >> (b % 8)) & 1;
}
static inline void bit_set(uint8_t *table, size_t b) {
    table[b / 8] |= (uint8_t)(1u << (b % 8));
}
static inline void bit_clear(uint8_t *table, size_t b) {
    table[b / 8] &= (uint8_t)~(1u << (b % 8));
}
static inline size_t area_blocks(const area_t *a) {
    return a->gc_alloc_table_byte_len * 4;
}
static inline size_t block_of(const area_t *a, const void *p) {
    return (size_t)((const uint8_t *)p - a->gc_pool_start) / GC_BLOCK_BYTES;
}
static inline void *block_ptr(const area_t *a, size_t b) {
    return a->gc_pool_start + b * GC_BLOCK_BYTES;
}
static inline area_t *first_area(void) {
    return &KS_STATE_MEM(area);
}

static inline bool pool_holds(const area_t *a, uintptr_t v) {
    return v - (uintptr_t)a->gc_pool_start < (uintptr_t)(a->gc_pool_end - a->gc_pool_start);
}

// The area whose pool holds p, or null. The area of the search position is
// tried first: what is freed or resized was most often allocated lately.
static area_t *area_of(const void *p) {
    uintptr_t v = (uintptr_t)p;
    area_t *recent = KS_STATE_MEM(gc_last_free_area);
    if (recent != nullptr && pool_holds(recent, v)) {
        return recent;
    }
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        if (pool_holds(a, v)) {
            return a;
        }
    }
    return nullptr;
}

// The area whose pool holds p when p is a block-aligned address, else null.
static inline area_t *heap_area_of(const void *p) {
    if (((uintptr_t)p & (GC_BLOCK_BYTES - 1)) != 0) {
        return nullptr;
    }
    return area_of(p);
}

// ---- the allocation table a word (16 entries) at a time

// Bit 0 of every entry, and masks of the entries in each state: for each entry
// in the state, its bit 0 is set.
#define ATB_LOW (0x55555555u)
static inline uint32_t atb_free_entries(uint32_t w) {
    return ~(w | (w >> 1)) & ATB_LOW;
}
static inline uint32_t atb_tail_entries(uint32_t w) {
    return (w >> 1) & ~w & ATB_LOW;
}
static inline uint32_t atb_marked_entries(uint32_t w) {
    return w & (w >> 1) & ATB_LOW;
}

// The four table bytes from byte i on (blocks 4i to 4i + 15); bytes past the
// table's end read as `pad`: 0xFF (marked entries, which no search takes for
// free or tail) or 0x00 (free entries, which no scan for marks stops at).
static inline uint32_t atb_load(const uint8_t *atb, size_t i, size_t len, uint8_t pad = 0xFF) {
    uint32_t w;
    if (i + 4 <= len) {
        memcpy(&w, atb + i, 4);
        return w;
    }
    w = pad * 0x01010101u;
    for (size_t k = 0; i + k < len; k++) {
        w = (w & ~(0xFFu << (8 * k))) | ((uint32_t)atb[i + k] << (8 * k));
    }
    return w;
}

// Entries in one state from block b on, at most `limit` of them. `entries`
// picks the state out of a table word.
template <uint32_t (*entries)(uint32_t)>
static inline size_t atb_run(const area_t *a, size_t b, size_t limit) {
    const uint8_t *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t n = 0;
    while (n < limit) {
        size_t x = b + n;
        if (x / 4 >= len) {
            break;
        }
        unsigned skip = 2 * (x % 4);
        uint32_t other = ~entries(atb_load(atb, x / 4, len)) & (ATB_LOW << skip);
        if (other == 0) {
            n += 16 - x % 4;
            continue;
        }
        n += (__builtin_ctz(other) - skip) / 2;
        break;
    }
    return n < limit ? n : limit;
}

// Sets blocks [from, to) to free (pattern 0x00) or to tails (0xAA).
static void atb_fill(uint8_t *atb, size_t from, size_t to, uint8_t pattern) {
    if (from >= to) {
        return;
    }
    size_t first = from / 4;
    size_t last = (to - 1) / 4;
    uint8_t first_mask = (uint8_t)(0xFFu << (2 * (from % 4)));
    uint8_t last_mask = (uint8_t)(0xFFu >> (2 * (3 - (to - 1) % 4)));
    if (first == last) {
        first_mask &= last_mask;
        atb[first] = (uint8_t)((atb[first] & ~first_mask) | (pattern & first_mask));
        return;
    }
    atb[first] = (uint8_t)((atb[first] & ~first_mask) | (pattern & first_mask));
    for (size_t i = first + 1; i < last; i++) {
        atb[i] = pattern;
    }
    atb[last] = (uint8_t)((atb[last] & ~last_mask) | (pattern & last_mask));
}

// Number of blocks of the allocation whose head is b. The spare byte after the
// table is always zero, so the entry after the area's last block reads as free.
static inline size_t alloc_blocks(const area_t *a, size_t b) {
    size_t n = b + 1;
    if (((a->gc_alloc_table_start[n / 4] >> (2 * (n % 4))) & 3) != AT_TAIL) {
        return 1;
    }
    return 1 + atb_run<atb_tail_entries>(a, n, area_blocks(a));
}

// ---- what earlier searches learnt about long free runs

// A search for n blocks that finds its run starting at block s has seen that
// no free run of n or more blocks starts before s; one that fails has seen that
// none exists in the area. Such facts are kept per area for a ladder of run
// lengths (2 to 7, then four steps a doubling: 8, 10, 12, 14, 16, 20, ...):
// from[k] is a block before which no free run of at least length(k) blocks
// starts. A fact about a length holds for every longer length too, so each
// fact is written at one rung only (the shortest length it covers), and a
// search for n blocks starts at the largest position of the rungs up to the
// longest length <= n: it finds the same first fit. The rungs come in groups
// of eight, each with the largest position among its rungs, so that a search
// reads at most a few group positions and eight rungs. `top` is at least every
// position, so most frees see at once that no fact reaches past them.
// Allocating and marking only shorten free runs, so the facts stay true;
// whatever frees blocks (free, shrinking, the sweep) corrects them: a free
// lowers the positions of the lengths that the run it joined can hold to
// that run's start, and a collection forgets everything.
#define RUN_CLASSES (48)
#define RUN_HINT_AREAS (12)
#define RUN_GROUP (8)
#define RUN_GROUPS (RUN_CLASSES / RUN_GROUP)
static_assert(RUN_CLASSES % RUN_GROUP == 0, "the rungs fill whole groups");

typedef struct _area_hints_t {
    const area_t *area;        // null: a free slot
    size_t top;                // at least every from[k]
    size_t group[RUN_GROUPS];  // the largest from[k] of each group of rungs
    size_t from[RUN_CLASSES];
} area_hints_t;

static area_hints_t gc_run_hints[RUN_HINT_AREAS];

// The rung of the longest ladder length <= n (n >= 2), and that length.
static inline size_t run_class(size_t n) {
    if (n < 8) {
        return n - 2;
    }
    size_t e = 31 - (size_t)__builtin_clz((unsigned)n);
    size_t k = 6 + (e - 3) * 4 + ((n >> (e - 2)) & 3);
    return k < RUN_CLASSES ? k : RUN_CLASSES - 1;
}
static inline size_t run_class_len(size_t k) {
    if (k < 6) {
        return k + 2;
    }
    size_t e = 3 + (k - 6) / 4;
    return (4 + (k - 6) % 4) << (e - 2);
}

static area_hints_t *hints_of(const area_t *a) {
    for (area_hints_t *hs = gc_run_hints; hs < gc_run_hints + RUN_HINT_AREAS; hs++) {
        if (hs->area == a) {
            return hs;
        }
    }
    return nullptr;
}

static void hints_attach(const area_t *a) {
    area_hints_t *hs = hints_of(nullptr);
    if (hs != nullptr) {
        memset(hs, 0, sizeof(*hs));
        hs->area = a;
    }
}

static void hints_detach(const area_t *a) {
    area_hints_t *hs = hints_of(a);
    if (hs != nullptr) {
        memset(hs, 0, sizeof(*hs));
    }
}

static void hints_forget(void) {
    for (area_hints_t *hs = gc_run_hints; hs < gc_run_hints + RUN_HINT_AREAS; hs++) {
        if (hs->area != nullptr) {  // a free slot's facts are clear already
            hs->top = 0;
            memset(hs->group, 0, sizeof(hs->group));
            memset(hs->from, 0, sizeof(hs->from));
        }
    }
}

// The block before which no free run of at least length(k) blocks starts.
static inline size_t hint_at(const area_hints_t *hs, size_t k) {
    size_t g = k / RUN_GROUP;
    size_t f = hs->from[k];
    for (size_t j = g * RUN_GROUP; j < k; j++) {
        f = hs->from[j] > f ? hs->from[j] : f;
    }
    for (size_t i = 0; i < g; i++) {
        f = hs->group[i] > f ? hs->group[i] : f;
    }
    return f;
}

// The largest position among the rungs of group g.
static size_t group_high(const area_hints_t *hs, size_t g) {
    size_t f = 0;
    for (size_t j = g * RUN_GROUP; j < (g + 1) * RUN_GROUP; j++) {
        f = hs->from[j] > f ? hs->from[j] : f;
    }
    return f;
}

// The block a search for n blocks may start from.
static inline size_t hint_from(const area_hints_t *hs, size_t n) {
    return hint_at(hs, run_class(n));
}

// No free run of n or more blocks starts before block `from`: written at the
// rung of the shortest ladder length >= n.
static inline void hint_note(area_hints_t *hs, size_t n, size_t from) {
    size_t k = run_class(n);
    if (run_class_len(k) < n) {
        k++;
    }
    if (k < RUN_CLASSES && hs->from[k] < from) {
        hs->from[k] = from;
        size_t *g = &hs->group[k / RUN_GROUP];
        *g = *g < from ? from : *g;
        if (hs->top < from) {
            hs->top = from;
        }
    }
}

// Blocks [first, end) of area a have just become free: the free run they are
// part of may be longer than some fact allowed before it.
static void hints_freed(area_t *a, size_t first, size_t end) {
    area_hints_t *hs = hints_of(a);
    if (hs == nullptr) {
        return;
    }
    if (hs->top <= first && (first == 0 || atb_get(a, first - 1) != AT_FREE)) {
        return;  // the run starts at `first`, and no fact reaches past it
    }
    // The run may start before `first` (free blocks just before it join it),
    // past positions the facts hold for shorter runs. Back over it a table
    // word, a byte or a block at a time.
    const uint8_t *atb = a->gc_alloc_table_start;
    size_t start = first;
    while (start > 0) {
        uint32_t w;
        if (start % 16 == 0 && (memcpy(&w, atb + start / 4 - 4, 4), w == 0)) {
            start -= 16;
        } else if (start % 4 == 0 && atb[start / 4 - 1] == 0) {
            start -= 4;
        } else if (atb_get(a, start - 1) == AT_FREE) {
            start--;
        } else {
            break;
        }
    }
    if (hs->top <= start) {
        return;
    }
    // The run's length, as far as the ladder's longest length. Blocks above
    // gc_last_used_block are all free, so a run reaching it goes on to the
    // area's end.
    size_t used_end = a->gc_last_used_block + 1;
    size_t after;
    if (end >= used_end) {
        after = area_blocks(a) - end;
    } else {
        size_t longest = run_class_len(RUN_CLASSES - 1);
        after = atb_run<atb_free_entries>(a, end, used_end - end < longest ? used_end - end : longest);
        if (end + after >= used_end) {
            after = area_blocks(a) - end;
        }
    }
    size_t run = end - start + after;
    // The rungs whose lengths the run holds come down to its start. The first
    // rung past them keeps the position it stood for before (the largest of
    // the rungs up to it), so that lengths the run cannot hold lose nothing.
    size_t high = hs->from[0];
    size_t k = 0;
    for (; k < RUN_CLASSES && run_class_len(k) <= run; k++) {
        high = hs->from[k] > high ? hs->from[k] : high;
        if (hs->from[k] > start) {
            hs->from[k] = start;
        }
    }
    for (size_t g = 0; g < k / RUN_GROUP; g++) {
        hs->group[g] = hs->group[g] > start ? start : hs->group[g];
    }
    if (k < RUN_CLASSES) {
        if (hs->from[k] < high) {
            hs->from[k] = high;
        }
        hs->group[k / RUN_GROUP] = group_high(hs, k / RUN_GROUP);
    } else {
        hs->top = start;
    }
}

// ---- areas

static void gc_setup_area(area_t *a, uint8_t *start, uint8_t *end) {
    size_t total = (size_t)(end - start);
    size_t atb = total > 0 ? ((total - 1) * 8) / 528 : 0;
    // For sizes of 67 + 132k bytes the formula leaves the collect table's last
    // byte on top of the pool's first byte; give up one table byte there.
    while (atb > 0 && atb + 1 + 2 * ((4 * atb + 7) / 8) + 64 * atb > total) {
        atb--;
    }
    size_t ftb = (4 * atb + 7) / 8;
    a->next = nullptr;
    a->gc_alloc_table_start = start;
    a->gc_alloc_table_byte_len = atb;
    a->gc_finaliser_table_start = start + atb + 1;
    a->gc_collect_table_start = start + atb + 1 + ftb;
    a->gc_pool_start = end - 64 * atb;
    a->gc_pool_end = end;
    a->gc_last_free_atb_index = 0;
    a->gc_last_used_block = 0;
    memset(start, 0, atb + 1 + 2 * ftb);
}

void gc_init(void *start, void *end) {
    uint8_t *e = (uint8_t *)((uintptr_t)end & ~(uintptr_t)(GC_BLOCK_BYTES - 1));
    gc_setup_area(first_area(), (uint8_t *)start, e);
    memset(gc_run_hints, 0, sizeof(gc_run_hints));
    hints_attach(first_area());
    KS_STATE_THREAD(gc_lock_depth) = 0;
    KS_STATE_MEM(gc_stack_overflow) = 0;
    KS_STATE_MEM(gc_last_free_area) = first_area();
    KS_STATE_MEM(gc_auto_collect_enabled) = 1;
}

void gc_add(void *start, void *end) {
    area_t *a = (area_t *)start;
    uint8_t *e = (uint8_t *)((uintptr_t)end & ~(uintptr_t)(GC_BLOCK_BYTES - 1));
    gc_setup_area(a, (uint8_t *)start + AREA_RECORD_BYTES, e);
    area_t *last = first_area();
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = a;
    hints_attach(a);
}

void gc_deinit(void) {
    gc_sweep_all();
    memset(first_area(), 0, sizeof(area_t));
    KS_STATE_MEM(gc_last_free_area) = nullptr;
    memset(gc_run_hints, 0, sizeof(gc_run_hints));
}

size_t compute_heap_size(size_t total_blocks) {
    size_t b = (total_blocks + 3) & ~(size_t)3;
    return (16 * b + b / 4 + 2 * ((b + 7) / 8) + 68) & ~(size_t)15;
}

size_t gc_get_max_new_split(void) {
    return port_heap_get_largest_free_size();
}

// One more area, about as large as the whole heap so far, big enough for
// `blocks` and no larger than the port can give.
static bool gc_grow(size_t blocks) {
    size_t need = compute_heap_size(blocks);
    size_t avail = gc_get_max_new_split();
    if (need > avail) {
        return false;
    }
    size_t total_blocks = 0;
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        total_blocks += area_blocks(a);
    }
    size_t size = compute_heap_size(total_blocks);
    if (size < need) {
        size = need;
    }
    if (size > avail) {
        size = avail;
    }
    uint8_t *p = (uint8_t *)port_malloc(size, false);
    if (p == nullptr) {
        return false;
    }
    gc_add(p, p + size);
    return true;
}

// An allocation of at least this many blocks gets an area of its own when the
// port can give one. Small objects then never settle between large ones (a
// non-moving heap cannot close such gaps), and once a collection finds the
// area empty it goes back to the port, where it merges with its free
// neighbours into room for the next large request.
#define GC_OWN_AREA_BLOCKS (6144)

static area_t *gc_add_own_area(size_t blocks) {
    size_t size = compute_heap_size(blocks);
    if (size > gc_get_max_new_split()) {
        return nullptr;
    }
    uint8_t *p = (uint8_t *)port_malloc(size, false);
    if (p == nullptr) {
        return nullptr;
    }
    gc_add(p, p + size);
    return (area_t *)p;
}

// ---- allocation

// Blocks p, p+1, ... p+k-1 all free within the word, for each set bit 2p of
// the result (f: the word's free entries).
static inline uint32_t free_windows(uint32_t f, size_t k) {
    size_t have = 1;
    while (2 * have <= k) {
        f &= f >> (2 * have);
        have *= 2;
    }
    if (have < k) {
        f &= f >> (2 * (k - have));
    }
    return f;
}

// First fit for a long run (at least 47 blocks) in area a, from block `start`
// on. The table is read in words of sixteen entries from byte start / 4 on; a
// run of 16m + 15 free blocks covers m whole words, so only every m-th word
// needs to be looked at: a run long enough covers one of them. At a word that
// is wholly free the search measures the run around it; the first such run
// long enough holds the first fit.
static bool find_long_run(const area_t *a, size_t start, size_t blocks, size_t *found_end) {
    const uint8_t *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t step = 4 * ((blocks - 15) / 16);  // in table bytes
    size_t first = start / 4;                // the first word's table byte
    for (size_t i = first + step - 4; i < len;) {
        if (atb_free_entries(atb_load(atb, i, len)) != ATB_LOW) {
            i += step;
            continue;
        }
        // The free run through word i: back to its start (not before `start`).
        size_t r = i;
        while (r >= first + 4 && atb_free_entries(atb_load(atb, r - 4, len)) == ATB_LOW) {
            r -= 4;
        }
        size_t run_start = r * 4 > start ? r * 4 : start;
        while (run_start > start && atb_get(a, run_start - 1) == AT_FREE) {
            run_start--;
        }
        size_t run = atb_run<atb_free_entries>(a, run_start, blocks);
        if (run >= blocks) {
            *found_end = run_start + blocks - 1;
            return true;
        }
        // The run ends before block run_start + run; go on with the first
        // probe word after it.
        size_t stop = run_start + run;
        while (i * 4 < stop) {
            i += step;
        }
    }
    return false;
}

// First fit for `blocks` blocks from the current search position; true with the
// area and the last block of the run when found. The table is read sixteen
// entries at a time; a run is counted across word boundaries. A search for
// several blocks starts where the facts above allow.
// Out of line, so that the frame of the allocation that may go on to collect
// stays small: every word of it is scanned as a root, and stale words there
// keep dead objects alive.
static KS_NOINLINE bool gc_find(size_t blocks, area_t **found_area, size_t *found_end) {
    for (area_t *a = KS_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        size_t n_free = 0;  // free blocks just before word i, fewer than `blocks`
        const uint8_t *atb = a->gc_alloc_table_start;
        size_t len = a->gc_alloc_table_byte_len;
        size_t start = a->gc_last_free_atb_index * 4;
        area_hints_t *hs = blocks > 1 ? hints_of(a) : nullptr;
        if (hs != nullptr) {
            size_t from = hint_from(hs, blocks);
            start = from > start ? from : start;
        }
        if (blocks >= 3 * 16 - 1) {
            size_t e;
            if (find_long_run(a, start, blocks, &e)) {
                *found_area = a;
                *found_end = e;
                if (hs != nullptr) {
                    hint_note(hs, blocks, e + 1 - blocks);
                }
                return true;
            }
            if (hs != nullptr) {
                hint_note(hs, blocks, area_blocks(a));
            }
            continue;
        }
        // Entries of the first word before `start` count as used.
        uint32_t before = ATB_LOW & ((1u << (2 * (start % 4))) - 1);
        for (size_t i = start / 4; i < len; i += 4) {
            uint32_t f = atb_free_entries(atb_load(atb, i, len)) & ~before;
            before = 0;
            if (f == 0) {
                n_free = 0;
                continue;
            }
            uint32_t used = ~f & ATB_LOW;
            size_t lead = used == 0 ? 16 : (size_t)__builtin_ctz(used) / 2;
            if (n_free + lead >= blocks) {
                // The run that started before this word ends inside it.
                *found_area = a;
                *found_end = i * 4 + (blocks - n_free) - 1;
                if (hs != nullptr) {
                    hint_note(hs, blocks, *found_end + 1 - blocks);
                }
                return true;
            }
            if (used == 0) {
                n_free += 16;
                continue;
            }
            if (blocks < 16) {
                // A run that starts after a used block of this word.
                uint32_t w = free_windows(f, blocks);
                if (w != 0) {
                    *found_area = a;
                    *found_end = i * 4 + (size_t)__builtin_ctz(w) / 2 + blocks - 1;
                    if (hs != nullptr) {
                        hint_note(hs, blocks, *found_end + 1 - blocks);
                    }
                    return true;
                }
            }
            n_free = 15 - (size_t)(31 - __builtin_clz(used)) / 2;
        }
        if (blocks == 1) {
            a->gc_last_free_atb_index = len;
        }
        if (hs != nullptr) {
            hint_note(hs, blocks, area_blocks(a));
        }
    }
    return false;
}

static KS_NOINLINE void *gc_alloc_searching(size_t n_bytes, unsigned int alloc_flags) {
    size_t blocks = n_bytes / GC_BLOCK_BYTES + ((n_bytes % GC_BLOCK_BYTES) != 0);
    if (blocks == 0 || KS_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    if (KS_STATE_MEM(gc_last_free_area) == nullptr) {
        reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
        return nullptr;
    }
    bool collected = !KS_STATE_MEM(gc_auto_collect_enabled);
    bool grown = false;
    area_t *a;
    size_t e;
    bool own = blocks >= GC_OWN_AREA_BLOCKS && (a = gc_add_own_area(blocks)) != nullptr;
    if (own) {
        e = blocks - 1;  // the start of its own area
    }
    while (!own && !gc_find(blocks, &a, &e)) {
        if (!collected) {
            gc_collect();
            collected = true;
        } else if (grown || !gc_grow(blocks)) {
            return nullptr;
        } else {
            grown = true;
        }
    }
    size_t s = e - blocks + 1;
    if (blocks == 1) {
        KS_STATE_MEM(gc_last_free_area) = a;
        a->gc_last_free_atb_index = (e + 1) / 4;
    }
    if (e > a->gc_last_used_block) {
        a->gc_last_used_block = e;
    }
    atb_set(a, s, AT_HEAD);
    if (blocks > 1) {
        atb_fill(a->gc_alloc_table_start, s + 1, e + 1, 0xAA);
    }
    void *p = block_ptr(a, s);
    if (blocks == 1) {
        uint32_t *w = (uint32_t *)p;
        w[0] = w[1] = w[2] = w[3] = 0;
    } else {
        memset(p, 0, blocks * GC_BLOCK_BYTES);
    }
    gc_set_head_bits(a, s, alloc_flags);
    return p;
}

// The quick case of two- and three-block requests: the search position of the
// search area (the larger of its one-block position and the fact remembered for
// the length) and the allocation-table word there. A run wholly inside that
// word starts before any run that goes on into the next word, and no run of
// the length starts before the position, so the first such run in the word is
// the first fit; the fact the full search would note is noted. Null when the
// word has no such run (or the area keeps no facts): the full search follows.
static inline void *alloc_short(ks_state_mem_t *mem, size_t blocks, unsigned int alloc_flags) {
    area_t *a = mem->gc_last_free_area;
    area_hints_t *hs = hints_of(a);
    if (hs == nullptr) {
        return nullptr;
    }
    size_t start = a->gc_last_free_atb_index * 4;
    size_t from = hint_at(hs, blocks - 2);
    start = from > start ? from : start;
    size_t i = start / 4;
    if (i + 4 > a->gc_alloc_table_byte_len) {
        return nullptr;
    }
    uint8_t *atb = a->gc_alloc_table_start + i;
    uint32_t w;
    memcpy(&w, atb, 4);
    // Entries of the word before the position need no masking: none is free
    // before the one-block position, and no run of the length starts before
    // the remembered one.
    uint32_t f = atb_free_entries(w);
    uint32_t runs = f & (f >> 2);
    if (blocks == 3) {
        runs &= f >> 4;
    }
    if (runs == 0) {
        return nullptr;
    }
    unsigned bit = (unsigned)__builtin_ctz(runs);
    size_t s = i * 4 + bit / 2;
    size_t e = s + blocks - 1;
    hint_note(hs, blocks, s);
    // Head, then one or two tails.
    w |= (blocks == 2 ? 0x9u : 0x29u) << bit;
    memcpy(atb, &w, 4);
    if (e > a->gc_last_used_block) {
        a->gc_last_used_block = e;
    }
    uint32_t *p = (uint32_t *)block_ptr(a, s);
    p[0] = p[1] = p[2] = p[3] = p[4] = p[5] = p[6] = p[7] = 0;
    if (blocks == 3) {
        p[8] = p[9] = p[10] = p[11] = 0;
    }
    gc_set_head_bits(a, s, alloc_flags);
    return p;
}

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags) {
    ks_state_mem_t *mem = &ks_state_ctx.mem;
    uint16_t lock_depth = KS_STATE_THREAD(gc_lock_depth);
    void *p = gc_alloc_quick(mem, lock_depth, n_bytes, alloc_flags);
    if (p != nullptr) {
        return p;
    }
    if (n_bytes - (GC_BLOCK_BYTES + 1) < 2 * GC_BLOCK_BYTES && lock_depth == 0 && mem->gc_last_free_area != nullptr) {
        p = alloc_short(mem, n_bytes > 2 * GC_BLOCK_BYTES ? 3 : 2, alloc_flags);
        if (p != nullptr) {
            return p;
        }
    }
    return gc_alloc_searching(n_bytes, alloc_flags);
}

// After blocks from `first` on became free in area a.
static void note_freed(area_t *a, size_t first) {
    if (a != KS_STATE_MEM(gc_last_free_area)) {
        KS_STATE_MEM(gc_last_free_area) = first_area();
    }
    if (first / 4 < a->gc_last_free_atb_index) {
        a->gc_last_free_atb_index = first / 4;
    }
}

void gc_free(void *ptr) {
    if (ptr == nullptr || KS_STATE_THREAD(gc_lock_depth) > 1) {
        return;
    }
    area_t *a = heap_area_of(ptr);
    if (a == nullptr) {
        return;
    }
    size_t b = block_of(a, ptr);
    if (atb_get(a, b) != AT_HEAD) {
        return;
    }
    size_t n = alloc_blocks(a, b);
    bit_clear(a->gc_finaliser_table_start, b);
    note_freed(a, b);
    atb_fill(a->gc_alloc_table_start, b, b + n, 0x00);
    hints_freed(a, b, b + n);
}

// The size of an allocation: most are shorter than the table word after their
// head, whose tail entries give it at once.
size_t gc_nbytes(const void *ptr) {
    area_t *a = KS_STATE_MEM(gc_last_free_area);
    if (a == nullptr || ((uintptr_t)ptr & (GC_BLOCK_BYTES - 1)) != 0 || !pool_holds(a, (uintptr_t)ptr)) {
        a = heap_area_of(ptr);
        if (a == nullptr) {
            return 0;
        }
    }
    size_t b = block_of(a, ptr);
    const uint8_t *atb = a->gc_alloc_table_start;
    if (((atb[b / 4] >> (2 * (b % 4))) & 1) == 0) {
        return 0;  // free or a tail: heads and marked heads have bit 0 set
    }
    size_t n = b + 1;
    if (n / 4 + 4 <= a->gc_alloc_table_byte_len) {
        uint32_t w;
        memcpy(&w, atb + n / 4, 4);
        unsigned skip = 2 * (n % 4);
        uint32_t other = ~atb_tail_entries(w) & (ATB_LOW << skip);
        if (other != 0) {
            return (1 + (__builtin_ctz(other) - skip) / 2) * GC_BLOCK_BYTES;
        }
    }
    return alloc_blocks(a, b) * GC_BLOCK_BYTES;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (KS_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    area_t *a = heap_area_of(ptr);
    if (a == nullptr) {
        return nullptr;
    }
    size_t b = block_of(a, ptr);
    if (atb_get(a, b) != AT_HEAD) {
        return nullptr;
    }
    size_t new_blocks = n_bytes / GC_BLOCK_BYTES + ((n_bytes % GC_BLOCK_BYTES) != 0);
    size_t n_blocks = alloc_blocks(a, b);
    if (new_blocks == n_blocks) {
        return ptr;
    }
    if (new_blocks < n_blocks) {
        atb_fill(a->gc_alloc_table_start, b + new_blocks, b + n_blocks, 0x00);
        note_freed(a, b + new_blocks);
        hints_freed(a, b + new_blocks, b + n_blocks);
        return ptr;
    }
    size_t n_free = atb_run<atb_free_entries>(a, b + n_blocks, new_blocks - n_blocks);
    if (n_blocks + n_free >= new_blocks) {
        atb_fill(a->gc_alloc_table_start, b + n_blocks, b + new_blocks, 0xAA);
        if (b + new_blocks - 1 > a->gc_last_used_block) {
            a->gc_last_used_block = b + new_blocks - 1;
        }
        uint32_t *added = (uint32_t *)((uint8_t *)ptr + n_blocks * GC_BLOCK_BYTES);
        if (new_blocks - n_blocks == 1) {
            added[0] = added[1] = added[2] = added[3] = 0;
        } else {
            memset(added, 0, (new_blocks - n_blocks) * GC_BLOCK_BYTES);
        }
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned int flags = 0;
    if (bit_get(a->gc_finaliser_table_start, b)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!bit_get(a->gc_collect_table_start, b)) {
        flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *fresh = gc_alloc(n_bytes, flags);
    if (fresh == nullptr) {
        return nullptr;
    }
    memcpy(fresh, ptr, n_blocks * GC_BLOCK_BYTES);
    gc_free(ptr);
    return fresh;
}

// ---- locking and queries

void gc_lock(void) {
    KS_STATE_THREAD(gc_lock_depth)++;
}

void gc_unlock(void) {
    KS_STATE_THREAD(gc_lock_depth)--;
}

bool gc_is_locked(void) {
    return KS_STATE_THREAD(gc_lock_depth) != 0;
}

bool gc_alloc_possible(void) {
    return first_area()->gc_pool_start != nullptr;
}

bool gc_ptr_on_heap(const void *ptr) {
    return area_of(ptr) != nullptr;
}

// ---- marking

// The span of addresses that all pools lie in: most words that are not heap
// pointers fail this before any area is looked at. Taken afresh by every root
// call, so a change of the area list can never leave it stale.
struct heap_span_t {
    uintptr_t lo;
    uintptr_t size;
};
static heap_span_t heap_span(void) {
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (const area_t *a = first_area(); a != nullptr; a = a->next) {
        if (a->gc_pool_start == a->gc_pool_end) {
            continue;
        }
        lo = (uintptr_t)a->gc_pool_start < lo ? (uintptr_t)a->gc_pool_start : lo;
        hi = (uintptr_t)a->gc_pool_end > hi ? (uintptr_t)a->gc_pool_end : hi;
    }
    return {lo, hi > lo ? hi - lo : 0};
}

// The area marking last found a pointer into, with the fields a word test
// reads copied out: most pointers lead into the same area as the one before,
// and a test against these copies needs no trip through the area record.
struct mark_view_t {
    uintptr_t start;      // the pool's first byte
    uintptr_t size;       // the pool's bytes
    uint8_t *atb;
    const uint8_t *ctb;
    area_t *area;
};

static inline mark_view_t view_of(area_t *a) {
    return {(uintptr_t)a->gc_pool_start, (uintptr_t)(a->gc_pool_end - a->gc_pool_start),
            a->gc_alloc_table_start, a->gc_collect_table_start, a};
}

// Marking keeps two views: the area of the last find and the one before it
// (a structure built in turns often spreads over two areas).
struct mark_views_t {
    mark_view_t cur;
    mark_view_t prev;
};

static inline mark_views_t views_of(area_t *a) {
    return {view_of(a), view_of(a)};
}

// Makes the area whose pool holds v (which lies in the span) the current
// view; false if no area holds it.
static KS_NOINLINE bool view_holding(uintptr_t v, mark_views_t *views) {
    if (v - views->prev.start < views->prev.size) {
        mark_view_t t = views->cur;
        views->cur = views->prev;
        views->prev = t;
        return true;
    }
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        if (pool_holds(a, v)) {
            views->prev = views->cur;
            views->cur = view_of(a);
            return true;
        }
    }
    return false;
}

// What marking a word found.
enum mark_found_t { MARK_NOTHING, MARK_LEAF, MARK_TRACE };

// If the word v points at an unmarked head, marks it and gives its block (its
// area is then view->area): MARK_TRACE when its collect bit asks for its words
// to be traced, MARK_LEAF when it holds nothing to trace. The test goes from
// the cheapest check to the dearest: alignment, the area of the last find,
// the span of all pools, the area list.
static KS_ALWAYSINLINE mark_found_t mark_word(uintptr_t v, heap_span_t span, mark_views_t *views, size_t *block) {
    if ((v & (GC_BLOCK_BYTES - 1)) != 0) {
        return MARK_NOTHING;
    }
    mark_view_t *view = &views->cur;
    uintptr_t off = v - view->start;
    if (__builtin_expect(off >= view->size, 0)) {
        if (v - span.lo >= span.size || !view_holding(v, views)) {
            return MARK_NOTHING;
        }
        off = v - view->start;
    }
    size_t b = off / GC_BLOCK_BYTES;
    uint8_t *entry = &view->atb[b / 4];
    unsigned shift = 2 * (b % 4);
    unsigned e = *entry;
    if (((e >> shift) & 3) != AT_HEAD) {
        return MARK_NOTHING;
    }
    *entry = (uint8_t)(e | (AT_MARK << shift));
    *block = b;
    return ((view->ctb[b / 8] >> (b % 8)) & 1) ? MARK_TRACE : MARK_LEAF;
}

// The first (in area order, then block order) child left untraced by a full
// mark stack since the last rescan began, or null when none is known: the
// rescan after an overflow starts there, since every head before it has been
// traced. Scratch for one collection, cleared at its start and end.
static area_t *gc_drop_area;
static size_t gc_drop_block;

static bool area_before(const area_t *x, const area_t *y) {
    for (const area_t *a = first_area(); a != nullptr; a = a->next) {
        if (a == y) {
            return false;
        }
        if (a == x) {
            return true;
        }
    }
    return false;
}

static KS_NOINLINE void note_dropped(area_t *a, size_t b) {
    KS_STATE_MEM(gc_stack_overflow) = 1;
    if (gc_drop_area == nullptr || (a == gc_drop_area && b < gc_drop_block)
        || (a != gc_drop_area && area_before(a, gc_drop_area))) {
        gc_drop_area = a;
        gc_drop_block = b;
    }
}

// With the mark stack full: traces the allocation at block b of area a at
// once, one level deep. Its children with nothing to trace are simply marked;
// the others are left to the rescan. Most children of a wide node (a string
// object and its text, a number and its digits) end here.
static KS_NOINLINE void trace_one_level(area_t *a, size_t b, heap_span_t span) {
    size_t words = alloc_blocks(a, b) * (GC_BLOCK_BYTES / sizeof(void *));
    const uintptr_t *w = (const uintptr_t *)block_ptr(a, b);
    const uintptr_t *end = w + words;
    mark_views_t views = views_of(a);
    for (; w < end; w++) {
        size_t cb;
        if (mark_word(*w, span, &views, &cb) == MARK_TRACE) {
            note_dropped(views.cur.area, cb);
        }
    }
}

// The mark stack holds spans of words still to scan: the words of an
// allocation found and marked, or the rest of a wide allocation whose scan
// stopped to give its children room (scratch for marking, 64 entries as the
// design fixes).
static const uintptr_t *gc_scan_from[GC_MARK_STACK_SIZE];
static const uintptr_t *gc_scan_end[GC_MARK_STACK_SIZE];

// A block whose children fill the stack this far stops its scan, so that its
// children find room for their own.
#define MARK_YIELD_DEPTH (GC_MARK_STACK_SIZE * 3 / 4)

// The end of the words of the allocation at block b of the current view.
static KS_NOINLINE const uintptr_t *alloc_end(const mark_views_t *views, size_t b) {
    const uintptr_t *w = (const uintptr_t *)(views->cur.start + b * GC_BLOCK_BYTES);
    return w + alloc_blocks(views->cur.area, b) * (GC_BLOCK_BYTES / sizeof(uintptr_t));
}

// The mark stack's depth, scratch for one search.
static size_t gc_scan_depth;

// Pushes the allocation at v (block b of the current view) once the stack is
// filling: with the stack full it is traced a level deep instead; at
// MARK_YIELD_DEPTH the scan that found it at word w gives way (true), and the
// rest of it, from the block holding w + 1 to `end`, goes below the children.
static KS_NOINLINE bool push_deep(uintptr_t v, size_t b, const mark_views_t *views,
    heap_span_t span, size_t base, const uintptr_t *w, const uintptr_t *end) {
    size_t sp = gc_scan_depth;
    if (sp >= GC_MARK_STACK_SIZE) {
        trace_one_level(views->cur.area, b, span);
        return false;
    }
    gc_scan_from[sp] = (const uintptr_t *)v;
    gc_scan_end[sp] = alloc_end(views, b);
    sp++;
    if (sp >= MARK_YIELD_DEPTH && sp < GC_MARK_STACK_SIZE && w + 1 < end) {
        // The rest of this scan goes below its children: its first child
        // moves to the top. The rest starts at a block boundary; the words
        // of that block already looked at point only at marked heads now.
        gc_scan_from[sp] = gc_scan_from[base];
        gc_scan_end[sp] = gc_scan_end[base];
        gc_scan_from[base] = (const uintptr_t *)((uintptr_t)(w + 1) & ~(uintptr_t)(GC_BLOCK_BYTES - 1));
        gc_scan_end[base] = end;
        sp++;
        gc_scan_depth = sp;
        return true;
    }
    gc_scan_depth = sp;
    return false;
}

#define BLOCK_WORDS (GC_BLOCK_BYTES / sizeof(uintptr_t))

// Traces the blocks [w, end) and everything they reach: a depth-first search
// on the fixed mark stack. A span of whole blocks is popped and scanned four
// words at a time, the allocations its words point at marked, and those with
// something to trace pushed. A wide allocation (a list of a thousand items)
// whose children fill the stack to MARK_YIELD_DEPTH stops: the rest of it
// goes into the stack below the children it pushed, and is scanned on when
// they are done. A child whose collect bit is clear holds nothing to trace,
// so marking it is all it needs. With the stack full a child is traced a
// level deep on the spot; what that leaves untraced the overflow flag sends
// the finishing phase to look for. `views_io` are the caller's area views,
// kept up to date throughout.
static void mark_span(const uintptr_t *blk, const uintptr_t *end, heap_span_t span, mark_views_t *views_io) {
    mark_views_t views = *views_io;
    gc_scan_depth = 0;
    for (;;) {
        size_t base = gc_scan_depth;  // the children of this scan are pushed from here
        for (; blk < end; blk += BLOCK_WORDS) {
#pragma GCC unroll 4
            for (size_t k = 0; k < BLOCK_WORDS; k++) {
                uintptr_t v = blk[k];
                if ((v & (GC_BLOCK_BYTES - 1)) != 0) {
                    continue;
                }
                uintptr_t off = v - views.cur.start;
                if (__builtin_expect(off >= views.cur.size, 0)) {
                    if (v - span.lo >= span.size || !view_holding(v, &views)) {
                        continue;
                    }
                    off = v - views.cur.start;
                }
                // The head's entry and the one after it (the table's spare
                // byte follows its last entry): a following tail means more
                // blocks.
                uint8_t *entry = &views.cur.atb[off / (4 * GC_BLOCK_BYTES)];
                unsigned shift = (unsigned)(off / (GC_BLOCK_BYTES / 2)) & 6;
                uint16_t pair;
                memcpy(&pair, entry, 2);
                unsigned t = (unsigned)pair >> shift;
                if ((t & 3) != AT_HEAD) {
                    continue;
                }
                *entry = (uint8_t)(pair | (AT_MARK << shift));
                size_t cb = off / GC_BLOCK_BYTES;
                if (!((views.cur.ctb[cb / 8] >> (cb % 8)) & 1)) {
                    continue;
                }
                size_t sp = gc_scan_depth;
                if (__builtin_expect(sp >= MARK_YIELD_DEPTH - 1, 0)) {
                    if (push_deep(v, cb, &views, span, base, blk + k, end)) {
                        goto popped;
                    }
                    continue;
                }
                gc_scan_from[sp] = (const uintptr_t *)v;
                gc_scan_end[sp] = ((t >> 2) & 3) == AT_TAIL ? alloc_end(&views, cb) : (const uintptr_t *)(v + GC_BLOCK_BYTES);
                gc_scan_depth = sp + 1;
            }
        }
    popped:
        size_t sp = gc_scan_depth;
        if (sp == 0) {
            break;
        }
        sp--;
        gc_scan_depth = sp;
        blk = gc_scan_from[sp];
        end = gc_scan_end[sp];
    }
    *views_io = views;
}

// Traces the allocation at block b of area a, already marked, whose collect
// bit is set.
static void gc_mark_subtree(area_t *a, size_t b, heap_span_t span, mark_views_t *views) {
    const uintptr_t *w = (const uintptr_t *)block_ptr(a, b);
    mark_span(w, w + alloc_blocks(a, b) * (GC_BLOCK_BYTES / sizeof(uintptr_t)), span, views);
}

// Marks from `len` root words; `views` carry the last areas found from one
// call to the next.
static void mark_roots(void *const *ptrs, size_t len, heap_span_t span, mark_views_t *views) {
#pragma GCC unroll 4
    for (size_t i = 0; i < len; i++) {
        size_t b;
        if (mark_word((uintptr_t)ptrs[i], span, views, &b) == MARK_TRACE) {
            gc_mark_subtree(views->cur.area, b, span, views);
        }
    }
}

void gc_collect_root(void **ptrs, size_t len) {
    if (len == 0) {
        return;
    }
    mark_views_t views = views_of(first_area());
    mark_roots(ptrs, len, heap_span(), &views);
}

void gc_collect_ptr(void *ptr) {
    gc_collect_root(&ptr, 1);
}

// The root words of the state record: thread.dict_locals up to and including
// vm.vfs_mount_table.
#define ROOT_START offsetof(ks_state_ctx_t, thread.dict_locals)
#define ROOT_END (offsetof(ks_state_ctx_t, vm.vfs_mount_table) + sizeof(void *))
static_assert(ROOT_START % sizeof(void *) == 0, "the root span is word aligned");

void gc_collect_start(void) {
    KS_STATE_THREAD(gc_lock_depth) |= 1;
    KS_STATE_MEM(gc_stack_overflow) = 0;
    gc_drop_area = nullptr;
    gc_collect_root((void **)((uint8_t *)&ks_state_ctx + ROOT_START), (ROOT_END - ROOT_START) / sizeof(void *));
    uint8_t *ps = KS_STATE_THREAD(pystack_start);
    uint8_t *pc = KS_STATE_THREAD(pystack_cur);
    if (ps != nullptr && pc > ps) {
        gc_collect_root((void **)ps, (size_t)(pc - ps) / sizeof(void *));
    }
}

// ---- finishing: finalise, sweep, release emptied areas

static void run_finaliser(void *obj) {
    if (*(void **)obj == nullptr) {
        return;
    }
    ks_obj_t dest[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_load_method_maybe(KS_OBJ_FROM_PTR(obj), KS_QSTR___del__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        ks_call_function_1_protected(dest[0], dest[1]);
    }
}

static void run_finalisers(area_t *a) {
    size_t end = area_blocks(a);
    size_t top = (a->gc_last_used_block / 8 + 1) * 8;
    if (top > end) {
        top = end;
    }
    uint8_t *ftb = a->gc_finaliser_table_start;
    for (size_t b = 0; b < top; b++) {
        if (b % 32 == 0 && b + 32 <= top) {
            uint32_t w;
            memcpy(&w, ftb + b / 8, 4);
            if (w == 0) {
                b += 31;
                continue;
            }
        }
        if (ftb[b / 8] == 0) {
            b |= 7;
            continue;
        }
        if (bit_get(ftb, b) && atb_get(a, b) == AT_HEAD) {
            run_finaliser(block_ptr(a, b));
            bit_clear(ftb, b);
        }
    }
}

void gc_run_finalisers_selected(bool (*select)(void *obj, void *ctx), void *ctx) {
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        // The end is read again after every finaliser, which may allocate. Each
        // picked object stays on this frame's stack while its finaliser runs,
        // so a collection that the finaliser causes keeps it and its area.
        for (size_t b = 0; b <= a->gc_last_used_block && b < area_blocks(a); b++) {
            if (!bit_get(a->gc_finaliser_table_start, b) || atb_get(a, b) != AT_HEAD) {
                continue;
            }
            void *obj = block_ptr(a, b);
            if (select(obj, ctx)) {
                bit_clear(a->gc_finaliser_table_start, b);
                run_finaliser(obj);
            }
        }
    }
}

// Sweeps one table word (16 entries): unmarked heads and the tails that follow
// them become free, marked heads become plain heads. *freeing (0 or 1) says
// whether the allocation running into the word is being freed, and is updated
// for the next word. Each tail's fate is that of the nearest head before it:
// with both bits of every tail entry set, a one added at the entry after each
// unmarked head (and at entry 0 when the allocation running in dies) carries
// through the tails that follow, clearing them, and stops at the next entry
// that is not a tail. Whether entry 15 dies tells the next word.
static inline uint32_t sweep_word(uint32_t w, uint32_t *freeing) {
    uint32_t lo = w & ATB_LOW;
    uint32_t hi = (w >> 1) & ATB_LOW;
    uint32_t marked = lo & hi;
    uint32_t dead = lo & ~hi;  // unmarked heads
    if (dead == 0 && *freeing == 0) {
        // Nothing dies here: only the marks go.
        return w & ~(marked << 1);
    }
    uint32_t tails = (hi & ~lo) * 3;
    uint32_t sum = tails + (dead << 2) + *freeing;
    uint32_t dies = (((sum ^ tails) & tails) | dead * 3);  // tails of dying allocations, and their heads
    *freeing = dies >> 31;  // entry 15 dies: so do the tails that start the next word
    return w & ~dies & ~(marked << 1);
}

// Frees unmarked allocations; returns whether anything stays live. Works a
// table word at a time; blocks above gc_last_used_block are free, so whole
// words may be taken.
static bool sweep(area_t *a) {
    size_t end = area_blocks(a);
    size_t top = a->gc_last_used_block + 1;
    if (top > end) {
        top = end;
    }
    uint8_t *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t n = (top + 3) / 4;
    uint32_t freeing = 0;
    bool live = false;
    size_t last_live = 0;
    for (size_t i = 0; i < n; i += 4) {
        uint32_t w = atb_load(atb, i, len, 0x00);
        if (w == 0) {
            freeing = 0;
            continue;
        }
        live |= (w & (w >> 1) & ATB_LOW) != 0;
        uint32_t out = sweep_word(w, &freeing);
        uint32_t used = (out | (out >> 1)) & ATB_LOW;
        if (used != 0) {
            last_live = i * 4 + (size_t)(31 - __builtin_clz(used)) / 2;
        }
        if (out != w) {
            if (i + 4 <= len) {
                memcpy(atb + i, &out, 4);
            } else {
                for (size_t k = 0; i + k < len; k++) {
                    atb[i + k] = (uint8_t)(out >> (8 * k));
                }
            }
        }
    }
    a->gc_last_used_block = last_live;
    return live;
}

// After a mark-stack overflow: traces every marked head again from the first
// untraced one on (from the start when that is not known), so that the
// children that found the stack full are reached.
static void rescan_marked(heap_span_t span) {
    area_t *from = gc_drop_area != nullptr ? gc_drop_area : first_area();
    size_t from_byte = gc_drop_area != nullptr ? gc_drop_block / 4 : 0;
    gc_drop_area = nullptr;
    mark_views_t views = views_of(from);
    for (area_t *a = from; a != nullptr; a = a->next, from_byte = 0) {
        const uint8_t *atb = a->gc_alloc_table_start;
        size_t len = a->gc_alloc_table_byte_len;
        for (size_t i = from_byte; i < len; i += 4) {
            uint32_t m = atb_marked_entries(atb_load(atb, i, len, 0x00));
            while (m != 0) {
                unsigned bit = (unsigned)__builtin_ctz(m);
                size_t b = i * 4 + bit / 2;
                if (bit_get(a->gc_collect_table_start, b)) {
                    gc_mark_subtree(a, b, span, &views);
                }
                // Tracing may have marked later entries of this word.
                m = atb_marked_entries(atb_load(atb, i, len, 0x00)) & ~((2u << bit) - 1);
            }
        }
    }
}

void gc_collect_end(void) {
    if (KS_STATE_MEM(gc_stack_overflow)) {
        heap_span_t span = heap_span();
        while (KS_STATE_MEM(gc_stack_overflow)) {
            KS_STATE_MEM(gc_stack_overflow) = 0;
            rescan_marked(span);
        }
    }
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        run_finalisers(a);
    }
    area_t *prev = nullptr;
    for (area_t *a = first_area(); a != nullptr;) {
        area_t *next = a->next;
        if (!sweep(a) && prev != nullptr) {
            prev->next = next;
            hints_detach(a);
            port_free(a);
        } else {
            prev = a;
        }
        a = next;
    }
    KS_STATE_MEM(gc_last_free_area) = first_area();
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        a->gc_last_free_atb_index = 0;
    }
    hints_forget();
    gc_drop_area = nullptr;
    KS_STATE_THREAD(gc_lock_depth) &= ~1;
}

void gc_sweep_all(void) {
    KS_STATE_THREAD(gc_lock_depth) |= 1;
    KS_STATE_MEM(gc_stack_overflow) = 0;
    gc_collect_end();
}

// ---- statistics

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        info->total += (size_t)(a->gc_pool_end - a->gc_pool_start);
        size_t end = area_blocks(a);
        size_t run_free = 0;
        size_t run_alloc = 0;
        for (size_t b = 0; b <= end; b++) {
            unsigned state = b < end ? atb_get(a, b) : AT_HEAD;
            if (state != AT_TAIL && run_alloc > 0) {
                if (run_alloc == 1) {
                    info->num_1block++;
                } else if (run_alloc == 2) {
                    info->num_2block++;
                }
                if (run_alloc > info->max_block) {
                    info->max_block = run_alloc;
                }
                run_alloc = 0;
            }
            if (b == end) {
                break;
            }
            if (state == AT_FREE) {
                info->free++;
                run_free++;
                if (run_free > info->max_free) {
                    info->max_free = run_free;
                }
                continue;
            }
            run_free = 0;
            info->used++;
            run_alloc++;
        }
    }
    info->used *= GC_BLOCK_BYTES;
    info->free *= GC_BLOCK_BYTES;
    info->max_new_split = gc_get_max_new_split();
}

void gc_dump_info(const ks_print_t *print) {
    gc_info_t info;
    gc_info(&info);
    ks_printf(print, "GC: total: %u, used: %u, free: %u, max new split: %u\n",
        (unsigned)info.total, (unsigned)info.used, (unsigned)info.free, (unsigned)info.max_new_split);
    ks_printf(print, " No. of 1-blocks: %u, 2-blocks: %u, max blk sz: %u, max free sz: %u\n",
        (unsigned)info.num_1block, (unsigned)info.num_2block, (unsigned)info.max_block, (unsigned)info.max_free);
}

// ---- consistency check

const char *gc_check_tables(void) {
    bool collecting = (KS_STATE_THREAD(gc_lock_depth) & 1) != 0;
    bool before_search_area = KS_STATE_MEM(gc_last_free_area) != nullptr;
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        if (a == KS_STATE_MEM(gc_last_free_area)) {
            before_search_area = false;
        }
        size_t end = area_blocks(a);
        if (a->gc_pool_end - a->gc_pool_start != (ptrdiff_t)(end * GC_BLOCK_BYTES)) {
            return "pool size disagrees with the allocation table";
        }
        if (a->gc_collect_table_start + (4 * a->gc_alloc_table_byte_len + 7) / 8 > a->gc_pool_start) {
            return "tables overlap the pool";
        }
        if (a->gc_alloc_table_byte_len > 0 && a->gc_alloc_table_start[a->gc_alloc_table_byte_len] != 0) {
            return "the spare byte after the allocation table is used";
        }
        if (a->gc_last_free_atb_index > a->gc_alloc_table_byte_len) {
            return "search index beyond the table";
        }
        unsigned prev = AT_FREE;
        for (size_t b = 0; b < end; b++) {
            unsigned state = atb_get(a, b);
            if (state == AT_TAIL && prev == AT_FREE) {
                return "tail block without a head";
            }
            if (state == AT_MARK && !collecting) {
                return "marked block outside a collection";
            }
            if (state != AT_FREE && b > a->gc_last_used_block) {
                return "used block beyond gc_last_used_block";
            }
            if (state == AT_FREE && (b / 4 < a->gc_last_free_atb_index || before_search_area)) {
                return "free block before the search position";
            }
            if (bit_get(a->gc_finaliser_table_start, b) && state != AT_HEAD && state != AT_MARK) {
                return "finaliser bit on a block that is not a head";
            }
            prev = state;
        }
        // Every remembered fact about long free runs must hold.
        const area_hints_t *hs = hints_of(a);
        for (size_t b = 0; hs != nullptr && b < end;) {
            size_t run = atb_run<atb_free_entries>(a, b, end);
            if (run == 0) {
                b++;
                continue;
            }
            for (size_t k = 0; k < RUN_CLASSES; k++) {
                if (b < hint_at(hs, k) && run >= run_class_len(k)) {
                    return "a free run lies before the position remembered for its length";
                }
                if (hs->from[k] > hs->top) {
                    return "a remembered run position lies past the top";
                }
                if (k % RUN_GROUP == 0 && hs->group[k / RUN_GROUP] != group_high(hs, k / RUN_GROUP)) {
                    return "a group of remembered run positions lost its largest";
                }
            }
            b += run;
        }
    }
    return nullptr;
}
