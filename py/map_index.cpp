// The lookup index beside large hash tables: wide hashes of indexable keys,
// the live-slot bitmap and the open-addressing array of slot numbers. The
// rules that decide which slot a key takes are in map.cpp; this file only
// keeps the structures that answer them quickly (see map_index.h).
#include <string.h>

#include "py/map_index.h"
#include "py/runtime.h"

bool ks_map_index_off = false;

// Entries: 0 empty, slot + 1, or the all-ones tombstone.
static const uint32_t ENTRY_EMPTY = 0;
// The largest entry a 16-bit block stores is its slot count, since entries are slot + 1.
// ENTRY16_MAX_ALLOC therefore has to stay below this value, or the last slot would read as a
// tombstone.
static const uint32_t ENTRY16_TOMB = 0xFFFF;
static const uint32_t ENTRY_TOMB = 0xFFFFFFFFu;
static const size_t ENTRY16_MAX_ALLOC = KS_MAP_INDEX_NARROW_MAX_ALLOC;

static inline uint32_t bytes_hash(const uint8_t *data, size_t len) {
    return ks_map_index_bytes_hash(data, len);
}

// Has to accept exactly the keys for which ks_map_index_hash returns true, because
// ks_map_index_survey relies on it without computing a hash. The type test is by identity, so an
// instance of a subclass of str or int is refused.
bool ks_map_index_can_hash(ks_obj_t key) {
    if (ks_obj_is_small_int(key) || ks_obj_is_qstr(key)) {
        return true;
    }
    if (key == ks_const_false || key == ks_const_true || key == ks_const_none) {
        return true;
    }
    return ks_obj_is_obj(key)
        && (((const ks_obj_base_t *)key)->type == &ks_type_str || ((const ks_obj_base_t *)key)->type == &ks_type_int);
}

// Keys that compare equal must get the same wide hash, whatever their representation, or a lookup
// would miss them. When the result is false, *wide has not been written.
bool ks_map_index_hash(ks_obj_t key, uint32_t *wide) {
    // str objects first: the keys of the large tables that need an index.
    if (ks_obj_is_obj(key) && ((const ks_obj_base_t *)key)->type == &ks_type_str) {
        const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(key);
        *wide = bytes_hash(s->data, s->len);
        return true;
    }
    if (ks_obj_is_small_int(key)) {
        *wide = (uint32_t)KS_OBJ_SMALL_INT_VALUE(key);
        return true;
    }
    // An interned string and a str object with the same bytes both go through bytes_hash, so
    // either form finds the other.
    if (ks_obj_is_qstr(key)) {
        size_t len;
        const uint8_t *data = qstr_data(KS_OBJ_QSTR_VALUE(key), &len);
        *wide = bytes_hash(data, len);
        return true;
    }
    if (key == ks_const_false || key == ks_const_true) {
        *wide = key == ks_const_true ? 1 : 0;  // equal to 0 and 1
        return true;
    }
    if (key == ks_const_none) {
        *wide = (uint32_t)(uintptr_t)key;
        return true;
    }
    if (!ks_obj_is_obj(key)) {
        return false;
    }
    const ks_obj_type_t *type = ((const ks_obj_base_t *)key)->type;
    if (type == &ks_type_str) {
        const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(key);
        *wide = bytes_hash(s->data, s->len);
        return true;
    }
    if (type == &ks_type_int) {
        // Equal to a small int only when its value is one, and then its hash is that value.
        *wide = (uint32_t)KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, key));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Block layout.

static inline size_t summary_words(size_t n_words) {
    // One summary bit stands for one bitmap word and is set while that word is full. For 8192
    // slots that is 256 bitmap words and 8 summary words.
    return (n_words + 31) / 32;
}

static inline uint32_t *summary(const ks_map_index_t *idx) {
    return (uint32_t *)idx->words + idx->n_words;
}

// The width follows from alloc alone and is not stored, so alloc must be set before any accessor
// of hashes or entries is used.
static inline bool entries_wide(const ks_map_index_t *idx) {
    return idx->alloc > ENTRY16_MAX_ALLOC;
}

static inline void *entries(const ks_map_index_t *idx) {
    return (uint32_t *)idx->words + idx->entries_at;
}

static inline uintptr_t table_tag(const void *table) {
    return ~(uintptr_t)table;
}

// A block with entries also holds a hash per slot: its low 16 bits where the
// entries are 16-bit, all 32 bits otherwise (the index of a narrow block
// knows keys by the low 16 bits of their wide hash only).
static size_t hash_words_for(size_t alloc, size_t n_entries) {
    // Two 16-bit hashes share a word, rounded up: 101 slots in a narrow block take 51 words.
    return n_entries == 0 ? 0 : alloc > ENTRY16_MAX_ALLOC ? alloc : (alloc + 1) / 2;
}

// The areas lie in the order bitmap, summary, hashes, entries, and the sizes must agree with the
// offsets set in block_init. A narrow block of 100 slots and 158 entries takes (4 + 1 + 50) * 4 +
// 316 = 536 bytes after the header.
static size_t block_bytes(size_t alloc, size_t n_entries) {
    size_t n_words = (alloc + 31) / 32;
    size_t entry_bytes = alloc > ENTRY16_MAX_ALLOC ? 4 : 2;
    size_t hash_words = hash_words_for(alloc, n_entries);
    return sizeof(ks_map_index_t) + (n_words + summary_words(n_words) + hash_words) * 4 + n_entries * entry_bytes;
}

// The part of a wide hash that the block keeps.
static inline uint32_t kept_hash(const ks_map_index_t *idx, uint32_t wide) {
    return entries_wide(idx) ? wide : (wide & 0xFFFF);
}

// Only for a block with entries; without them no room is reserved for hashes. The value is
// meaningful only for a slot whose hash has been stored.
static inline uint32_t hash_get(const ks_map_index_t *idx, size_t slot) {
    const uint32_t *h = (const uint32_t *)idx->words + idx->hashes_at;
    return entries_wide(idx) ? h[slot] : ((const uint16_t *)h)[slot];
}

static inline void hash_put(ks_map_index_t *idx, size_t slot, uint32_t kept) {
    uint32_t *h = (uint32_t *)idx->words + idx->hashes_at;
    if (entries_wide(idx)) {
        h[slot] = kept;
    } else {
        ((uint16_t *)h)[slot] = (uint16_t)kept;
    }
}

// Tells whether the stored hashes are enough to index a table of alloc slots. Full hashes can
// always be cut down to 16 bits, but a narrow block has lost the upper half that a wide one needs.
bool ks_map_index_hashes_serve(const ks_map_index_t *idx, size_t alloc) {
    return entries_wide(idx) || alloc <= ENTRY16_MAX_ALLOC;
}

static size_t entries_for(size_t alloc) {
    // Even with every slot live, over a third of the entries stay empty, which keeps probe runs
    // short. 100 slots get 158 entries.
    return alloc + alloc / 2 + 8;
}

// Zero bytes are ENTRY_EMPTY at either width. The count restarts with them because filled covers
// tombstones as well as used entries.
static void clear_entries(ks_map_index_t *idx) {
    memset(entries(idx), 0, idx->n_entries * (entries_wide(idx) ? 4 : 2));
    idx->filled = 0;
}

// The sizes and offsets are set first, since summary() and clear_entries() compute addresses from
// them. The hash area is left uninitialised.
static void block_init(ks_map_index_t *idx, const void *table, size_t alloc, size_t n_entries) {
    idx->memo.state = KS_MAP_INDEX_MEMO_NONE;
    idx->memo.key_tag = 0;
    idx->table_tag = table_tag(table);
    idx->alloc = alloc;
    idx->n_entries = n_entries;
    idx->n_words = (alloc + 31) / 32;
    idx->hashes_at = idx->n_words + summary_words(idx->n_words);
    idx->entries_at = idx->hashes_at + hash_words_for(alloc, n_entries);
    uint32_t *sum = summary(idx);
    size_t n_sum = summary_words(idx->n_words);
    memset(idx->words, 0, (idx->n_words + n_sum) * 4);
    // Bits past the last slot count as live so that no search returns them;
    // so do the summary bits of words past the last one.
    if (alloc % 32 != 0) {
        // With 100 slots the fourth word becomes 0xFFFFFFF0, leaving slots 96 to 99 free. Without
        // the test above, a multiple of 32 would shift by 0 and mark the whole last word live.
        idx->words[idx->n_words - 1] = ~0u << (alloc % 32);
    }
    if (idx->n_words % 32 != 0) {
        sum[n_sum - 1] = ~0u << (idx->n_words % 32);
    }
    clear_entries(idx);
}

// Returns nullptr when the memory is not available, so the caller must be able to go on without an
// index.
ks_map_index_t *ks_map_index_new(const void *table, size_t alloc, bool with_entries) {
    size_t n_entries = with_entries ? entries_for(alloc) : 0;
    // The block holds no pointers, so the collector need not scan it.
    ks_map_index_t *idx = (ks_map_index_t *)m_malloc_maybe_without_collect(block_bytes(alloc, n_entries));
    if (idx != nullptr) {
        block_init(idx, table, alloc, n_entries);
    }
    return idx;
}

// The bitmap for placing keys while rehashing a table of up to SCRATCH_SLOTS
// slots lives here rather than in the heap: a rehash that uses it runs no
// Python code and allocates nothing until it is done with it.
#define SCRATCH_SLOTS (8192)
// Room for the header, 256 bitmap words and 8 summary words; no hashes or entries, as block_init
// is given zero entries for it.
static uint32_t scratch_block[(sizeof(ks_map_index_t) + 4 * (SCRATCH_SLOTS / 32 + SCRATCH_SLOTS / 1024)) / 4];

// There is one scratch block, so each successful call wipes the result of the one before. Larger
// tables get nullptr.
ks_map_index_t *ks_map_index_scratch_bits(const void *table, size_t alloc) {
    if (alloc > SCRATCH_SLOTS) {
        return nullptr;
    }
    ks_map_index_t *idx = (ks_map_index_t *)scratch_block;
    block_init(idx, table, alloc, 0);
    return idx;
}


// Only reserves the memory. The block must not be used until ks_map_index_copy has filled it.
ks_map_index_t *ks_map_index_alloc_like(const ks_map_index_t *idx) {
    return (ks_map_index_t *)m_malloc_maybe_without_collect(block_bytes(idx->alloc, idx->n_entries));
}

// dst must have room for a block of src's alloc and n_entries, as ks_map_index_alloc_like
// provides. The tag is set again because the copied one belongs to the old table.
void ks_map_index_copy(ks_map_index_t *dst, const ks_map_index_t *src, const void *table) {
    memcpy(dst, src, block_bytes(src->alloc, src->n_entries));
    dst->table_tag = table_tag(table);
}

// ---------------------------------------------------------------------------
// Bitmap.

static inline void set_live(ks_map_index_t *idx, size_t slot) {
    ks_map_index_set_live(idx, slot);
}


void ks_map_index_clear_live(ks_map_index_t *idx, size_t slot) {
    uint32_t *w = &idx->words[slot / 32];
    // A full word is about to get a free bit, so its summary bit must go too, or next_open_word
    // would skip it. The test has to come before the bit is cleared. Slot 2100 is bit 20 of word
    // 65, whose summary bit is bit 1 of summary word 2.
    if (*w == ~0u) {
        summary(idx)[slot / 1024] &= ~(1u << (slot / 32 % 32));
    }
    *w &= ~(1u << (slot % 32));
}

// The first bitmap word at or after word `from` that is not full; n_words if none.
static size_t next_open_word(const ks_map_index_t *idx, size_t from) {
    const uint32_t *sum = summary(idx);
    size_t n_sum = summary_words(idx->n_words);
    size_t s = from / 32;
    if (s >= n_sum) {
        return idx->n_words;
    }
    // Hides the words before `from` in the first summary word only; the later ones are taken
    // whole.
    uint32_t open = ~sum[s] & (~0u << (from % 32));
    while (open == 0) {
        if (++s == n_sum) {
            return idx->n_words;
        }
        open = ~sum[s];
    }
    return s * 32 + __builtin_ctz(open);
}

// Searches in a circle: the rest of start's word, the later words, the words before it, and last
// the low bits of start's own word. start must be below alloc, since its word is read unchecked.
static inline size_t first_free(const ks_map_index_t *idx, size_t start) {
    size_t w = start / 32;
    uint32_t free_bits = ~idx->words[w] & (~0u << (start % 32));
    if (free_bits != 0) {
        return w * 32 + __builtin_ctz(free_bits);
    }
    size_t v = next_open_word(idx, w + 1);
    if (v < idx->n_words) {
        return v * 32 + __builtin_ctz(~idx->words[v]);
    }
    v = next_open_word(idx, 0);
    if (v < w) {
        return v * 32 + __builtin_ctz(~idx->words[v]);
    }
    // Every other word is full, so only the bits below start are left. For start 40 these are bits
    // 0 to 7 of word 1, slots 32 to 39.
    if (v == w) {
        free_bits = ~idx->words[w] & ((1u << (start % 32)) - 1);
        if (free_bits != 0) {
            return w * 32 + __builtin_ctz(free_bits);
        }
    }
    return KS_MAP_INDEX_NO_SLOT;
}

size_t ks_map_index_first_free(const ks_map_index_t *idx, size_t start) {
    return first_free(idx, start);
}

size_t ks_map_index_first_live(const ks_map_index_t *idx) {
    for (size_t w = 0; w < idx->n_words; w++) {
        uint32_t live = idx->words[w];
        if (w == idx->n_words - 1 && idx->alloc % 32 != 0) {
            // Drops the padding bits that block_init set past the last slot, which would otherwise
            // pass for live slots in an empty table.
            live &= ~(~0u << (idx->alloc % 32));
        }
        if (live != 0) {
            return w * 32 + __builtin_ctz(live);
        }
    }
    return KS_MAP_INDEX_NO_SLOT;
}

// ---------------------------------------------------------------------------
// Entries.

// An entry read as a 32-bit value whatever the width.
static inline uint32_t entry_get(const ks_map_index_t *idx, size_t pos) {
    if (entries_wide(idx)) {
        return ((const uint32_t *)entries(idx))[pos];
    }
    uint32_t e = ((const uint16_t *)entries(idx))[pos];
    // Widened so that callers compare with one tombstone value; left as it is, 0xFFFF would read
    // as slot 65534.
    return e == ENTRY16_TOMB ? ENTRY_TOMB : e;
}

// Callers pass ENTRY_TOMB at either width; the cast to 16 bits turns it into ENTRY16_TOMB.
static inline void entry_put(ks_map_index_t *idx, size_t pos, uint32_t e) {
    if (entries_wide(idx)) {
        ((uint32_t *)entries(idx))[pos] = e;
    } else {
        ((uint16_t *)entries(idx))[pos] = (uint16_t)e;
    }
}

static inline size_t entry_pos(const ks_map_index_t *idx, uint32_t kept) {
    return ks_map_index_entry_pos(idx, kept);
}

static inline size_t entry_next(const ks_map_index_t *idx, size_t pos) {
    // The number of entries is generally not a power of two, so the wrap is a comparison and not a
    // mask.
    return pos + 1 == idx->n_entries ? 0 : pos + 1;
}

// Tombstones count here, because a probe run ends only at an empty entry. With 158 entries the
// limit is 158 - 19 = 139.
static inline bool below_limit(const ks_map_index_t *idx) {
    return idx->filled <= idx->n_entries - idx->n_entries / 8;
}

void ks_map_index_probe_forget(ks_map_index_t *idx, const ks_map_index_probe_t *p) {
    // A tombstone and not an empty entry: keys further along the same run would become unreachable
    // if the run ended here. filled stays as it is, since the entry is still not empty.
    entry_put(idx, p->pos, ENTRY_TOMB);
}

// Does not look for an existing entry of the slot and does not touch the live bitmap; both are up
// to the caller. A false result means the entry was stored but filled has passed the limit, which
// ks_map_index_rebuild can bring down by dropping tombstones.
bool ks_map_index_enter(ks_map_index_t *idx, uint32_t wide, size_t slot) {
    wide = kept_hash(idx, wide);
    hash_put(idx, slot, wide);
    size_t pos = entry_pos(idx, wide);
    uint32_t e;
    while ((e = entry_get(idx, pos)) != ENTRY_EMPTY && e != ENTRY_TOMB) {
        pos = entry_next(idx, pos);
    }
    entry_put(idx, pos, (uint32_t)slot + 1);
    // The reused tombstone was already counted in filled.
    if (e == ENTRY_TOMB) {
        return true;
    }
    idx->filled++;
    return below_limit(idx);
}

// Does the work of first_free, set_live and ks_map_index_enter in one step, with the width decided
// once outside the probe loop. The table must have a free slot, as the result of first_free is
// used unchecked, and the fill limit is not reported.
size_t ks_map_index_place(ks_map_index_t *idx, size_t start, uint32_t wide) {
    size_t slot = first_free(idx, start);
    set_live(idx, slot);
    uint32_t *h = (uint32_t *)idx->words + idx->hashes_at;
    size_t n = idx->n_entries;
    if (entries_wide(idx)) {
        h[slot] = wide;
        uint32_t *e = (uint32_t *)entries(idx);
        size_t pos = entry_pos(idx, wide);
        while (e[pos] != ENTRY_EMPTY) {
            pos = pos + 1 == n ? 0 : pos + 1;
        }
        e[pos] = (uint32_t)slot + 1;
    } else {
        wide &= 0xFFFF;
        ((uint16_t *)h)[slot] = (uint16_t)wide;
        uint16_t *e = (uint16_t *)entries(idx);
        size_t pos = entry_pos(idx, wide);
        while (e[pos] != ENTRY_EMPTY) {
            pos = pos + 1 == n ? 0 : pos + 1;
        }
        e[pos] = (uint16_t)(slot + 1);
    }
    idx->filled++;
    return slot;
}

// The counterpart of ks_map_index_place for a block without entries, such as the scratch one. It
// needs a free slot as well.
size_t ks_map_index_place_bit(ks_map_index_t *idx, size_t start) {
    size_t slot = first_free(idx, start);
    set_live(idx, slot);
    return slot;
}

// Gets rid of tombstones by entering each live slot again from its stored hash, so the table's
// keys are not read. The bitmap must be up to date before the call.
void ks_map_index_rebuild(ks_map_index_t *idx) {
    clear_entries(idx);

    for (size_t w = 0; w < idx->n_words; w++) {
        uint32_t live = idx->words[w];
        while (live != 0) {
            size_t slot = w * 32 + __builtin_ctz(live);
            // Clears the lowest set bit, so 1100 becomes 1000 and the next turn sees the next
            // slot.
            live &= live - 1;
            // Padding bits lie above the real slots in the last word, so nothing after the first
            // of them is a slot.
            if (slot >= idx->alloc) {
                break;
            }
            ks_map_index_enter(idx, hash_get(idx, slot), slot);
        }
    }
}

// Finds the entry through the stored hash, so the key itself is not needed. Candidates are
// compared by slot number, because different keys may share a hash.
void ks_map_index_forget_slot(ks_map_index_t *idx, size_t slot) {
    ks_map_index_probe_t p;
    ks_map_index_probe_start(idx, hash_get(idx, slot), &p);
    size_t s;
    while ((s = ks_map_index_probe_next(idx, &p)) != KS_MAP_INDEX_NO_SLOT) {
        if (s == slot) {
            ks_map_index_probe_forget(idx, &p);
            break;
        }
    }
    ks_map_index_clear_live(idx, slot);
}

// Expects a freshly initialised block with entries. On false the index covers only the slots
// before the refused key and must not be used for lookups. stride counts objects: with stride 2
// the key of slot 3 is table[6].
bool ks_map_index_fill(ks_map_index_t *idx, const ks_obj_t *table, size_t stride) {
    for (size_t slot = 0; slot < idx->alloc; slot++) {
        ks_obj_t key = table[slot * stride];
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        uint32_t wide;
        if (!ks_map_index_hash(key, &wide)) {
            return false;
        }
        ks_map_index_set_live(idx, slot);
        // The result can be ignored: a fresh block gets at most alloc entries, which is below the
        // limit, 100 against 139 for 100 slots.
        ks_map_index_enter(idx, wide, slot);
    }
    return true;
}

// One key that cannot be hashed rules the index out for the whole table. A table without keys
// gives KS_MAP_INDEX_NO_STR.
uintptr_t ks_map_index_survey(const ks_obj_t *table, size_t alloc, size_t stride) {
    bool any_string = false;
    for (size_t slot = 0; slot < alloc; slot++) {
        ks_obj_t key = table[slot * stride];
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        if (!ks_map_index_can_hash(key)) {
            return KS_MAP_INDEX_OFF;
        }
        // The scan goes on after a string is found, because a later key may still turn the answer
        // into KS_MAP_INDEX_OFF.
        any_string = any_string || ks_obj_is_str(key);
    }
    return any_string ? KS_MAP_INDEX_UNKNOWN : KS_MAP_INDEX_NO_STR;
}
