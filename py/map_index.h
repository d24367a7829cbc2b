// Lookup index beside large hash tables (dicts and sets).
//
// A hash table of a map or set is probed linearly from hash mod alloc, and a
// string key's hash is its 8-bit string hash, so a table of thousands of
// strings has at most 256 start slots and a lookup may walk most of it. The
// table layout is the design (it fixes iteration order) and stays exactly as
// the probing rules make it; the index only answers the same questions fast:
//   - which slot holds a key equal to k (at most one does, and the linear
//     probe from k's start slot reaches it without crossing an empty slot);
//   - which slot a new key takes: the first slot that is not live going
//     cyclically from its start slot (none when every slot is live);
//   - which slot is the first live one (set.pop, dict.popitem).
//
// A table of at least KS_MAP_INDEX_MIN_ALLOC slots (of an unordered, owned
// map, or of a set) is allocated with one word after its last slot, the tail.
// The tail holds the address of an index block in the collected heap (so the
// collector reaches the block through the table; the block itself is not
// scanned) or a state: not looked at yet (built on the next lookup), no string
// key (such a table probes fast enough and goes without, saving the memory),
// or a key that cannot be indexed (so until the next rehash). The block
// records which table and size it was built for; a block that does not match
// is ignored and replaced. A rehash makes the new table's index once the old
// table is freed, so it needs little more memory than the two tables.

// Indexable keys are those whose equality and hash are fixed and need no
// Python code: interned strings, exact str objects, small ints, bools, exact
// int objects and None. Equal indexable keys have equal wide hashes (strings:
// the string-hash recurrence over all 32 bits; numbers: their hash value).
//
// The block holds a bitmap of live slots (with a summary bit per full word),
// the hash of every live slot's key, and an open-addressing array of slot
// numbers keyed by that hash (about one and a half entries a slot). Tables of
// up to 65534 slots keep the low 16 bits of the wide hash and 16-bit entries
// (0 empty, slot + 1, or the all-ones tombstone); larger ones keep all 32
// bits and 32-bit entries. A probe passes over slots whose kept hash differs
// without reading their keys, and rebuilding the entries, forgetting a slot,
// growing the table and copying it never hash a key again (except once, when
// a table outgrows 16-bit entries). The index adds about 5 bytes a slot to a
// table of 8 (a map) or 4 (a set) bytes a slot.
// The table address is stored inverted, so the collector does not take the
// block for a reference to the table.
#pragma once

#include "py/obj.h"

#define KS_MAP_INDEX_MIN_ALLOC (59)
// Tail words other than an index block.
#define KS_MAP_INDEX_UNKNOWN ((uintptr_t)0)  // not looked at yet
#define KS_MAP_INDEX_OFF ((uintptr_t)2)  // a key cannot be indexed (or no room)
#define KS_MAP_INDEX_NO_STR ((uintptr_t)6)  // no string key when last looked at
#define KS_MAP_INDEX_NO_SLOT ((size_t)-1)

// The last lookup in a map's table: the key word looked up (inverted, so the
// collector never takes it for a reference), and either the slot where a key
// equal to it was found or added, or, when it was missing, where its probe
// ended, with the count of keys added to maps then (ks_map_keys_added). A
// lookup of the same word that follows (d.get(k) then d[k] = v, k in d then
// d[k]) starts from there without hashing the key again: a found slot is
// used only while it holds a key equal to the word (keys are unique, so that
// is its slot); a miss holds while no key has been added anywhere since
// (removals cannot make a key appear, and they only turn entries into
// tombstones, so the probe's end and first tombstone stay valid).
#define KS_MAP_INDEX_MEMO_NONE (0)
#define KS_MAP_INDEX_MEMO_FOUND (1)
#define KS_MAP_INDEX_MEMO_MISSING (2)
typedef struct _ks_map_index_memo_t {
    uintptr_t key_tag;  // ~key
    size_t state;  // KS_MAP_INDEX_MEMO_*
    size_t slot;  // found: the key's slot
    size_t pos, reuse;  // missing: the probe's end and first tombstone
    uint32_t kept;  // missing: the hash kept for the key
    uint64_t count;  // missing: ks_map_keys_added then
} ks_map_index_memo_t;

typedef struct _ks_map_index_t {
    ks_map_index_memo_t memo;  // maps only (see above)
    uintptr_t table_tag;  // ~(address of the table it describes)
    size_t alloc;  // slots of that table
    size_t n_entries;  // about 1.5 * alloc, so at most two thirds hold a slot
    size_t filled;  // entries holding a slot or a tombstone
    size_t n_words;  // level-0 bitmap words; the summary words follow them
    size_t hashes_at;  // words[] index of the hash kept for slot 0
    size_t entries_at;  // words[] index of the first entry
    uint32_t words[];  // bitmap, summary, then the slots' hashes and the entries
} ks_map_index_t;

// Test hook: while set, every table is used without an index (tables met with
// one drop it), so a test can run the plain probe beside the indexed one.
extern bool ks_map_index_off;

// Whether a key is indexable, and its wide hash (false for any other key).
bool ks_map_index_can_hash(ks_obj_t key);
bool ks_map_index_hash(ks_obj_t key, uint32_t *wide);
// The wide hash of a string's bytes (the string-hash recurrence over 32 bits).
static inline uint32_t ks_map_index_bytes_hash(const uint8_t *data, size_t len) {
    uint32_t h = 5381;
    const uint8_t *top = data + len;
    for (; top - data >= 4; data += 4) {
        h = (h * 33) ^ data[0];
        h = (h * 33) ^ data[1];
        h = (h * 33) ^ data[2];
        h = (h * 33) ^ data[3];
    }
    for (; data < top; data++) {
        h = (h * 33) ^ *data;
    }
    return h;
}
// ks_map_index_hash with str objects, the common key of indexed tables, inline.
static inline bool ks_map_index_hash_inline(ks_obj_t key, uint32_t *wide) {
    if (ks_obj_is_exact_type(key, &ks_type_str)) {
        const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(key);
        *wide = ks_map_index_bytes_hash(s->data, s->len);
        return true;
    }
    return ks_map_index_hash(key, wide);
}

// A fresh block for a table of alloc slots, none live, or null when the heap
// has no room. The allocation may collect (and so run finalisers). Without
// entries the block is only a bitmap, for placing keys while rehashing.
ks_map_index_t *ks_map_index_new(const void *table, size_t alloc, bool with_entries);
// A bitmap-only block outside the heap, for a rehash that runs no Python code
// and allocates nothing while it uses it; null when the table is too large.
ks_map_index_t *ks_map_index_scratch_bits(const void *table, size_t alloc);
static inline bool ks_map_index_fits(const ks_map_index_t *idx, const void *table, size_t alloc) {
    return idx->table_tag == ~(uintptr_t)table && idx->alloc == alloc;
}
// A block of the same size as idx (uninitialised), or null when the heap has
// no room; the allocation may collect. ks_map_index_copy then makes it a copy
// of idx describing table (a slot-for-slot copy of idx's table).
ks_map_index_t *ks_map_index_alloc_like(const ks_map_index_t *idx);
void ks_map_index_copy(ks_map_index_t *dst, const ks_map_index_t *src, const void *table);
// The hash kept for the key in a live slot (blocks with entries only): the
// wide hash, or its low 16 bits in a block of up to 65534 slots. Whether the
// kept hashes serve a table of alloc slots (not when 16 bits were kept and
// the new block would need all 32).
#define KS_MAP_INDEX_NARROW_MAX_ALLOC ((size_t)0xFFFE)
static inline uint32_t ks_map_index_slot_hash(const ks_map_index_t *idx, size_t slot) {
    const uint32_t *h = idx->words + idx->hashes_at;
    return idx->alloc > KS_MAP_INDEX_NARROW_MAX_ALLOC ? h[slot] : ((const uint16_t *)h)[slot];
}
bool ks_map_index_hashes_serve(const ks_map_index_t *idx, size_t alloc);
// What a table's keys (every stride words) allow: KS_MAP_INDEX_OFF when one
// cannot be indexed, KS_MAP_INDEX_NO_STR when none is a string, else
// KS_MAP_INDEX_UNKNOWN (an index can be built).
uintptr_t ks_map_index_survey(const ks_obj_t *table, size_t alloc, size_t stride);
// Enters every live slot of an empty index's table; false when a key cannot
// be indexed.
bool ks_map_index_fill(ks_map_index_t *idx, const ks_obj_t *table, size_t stride);

// Slot bitmap.
// (The summary has a bit per full word of the bitmap and follows it.)
static inline void ks_map_index_set_live(ks_map_index_t *idx, size_t slot) {
    uint32_t *w = &idx->words[slot / 32];
    uint32_t bits = *w | 1u << (slot % 32);
    *w = bits;
    if (bits == ~0u) {
        idx->words[idx->n_words + slot / 1024] |= 1u << (slot / 32 % 32);
    }
}
void ks_map_index_clear_live(ks_map_index_t *idx, size_t slot);
// The first slot that is not live, going cyclically from start; NO_SLOT if none.
size_t ks_map_index_first_free(const ks_map_index_t *idx, size_t start);
// The lowest live slot; NO_SLOT if none.
size_t ks_map_index_first_live(const ks_map_index_t *idx);

// Entries. A probe walks the chain of one wide hash: next gives each candidate
// slot (one whose key has that wide hash) in turn and NO_SLOT at the end of
// the chain.
typedef struct _ks_map_index_probe_t {
    size_t pos;  // position of the last candidate, or of the empty entry that ended the chain
    size_t reuse;  // first tombstone passed, or NO_SLOT
    uint32_t wide;  // the hash looked for
} ks_map_index_probe_t;

// The home position of a kept hash in the entries: the hash is spread over
// 32 bits by a Fibonacci multiply and then scaled to the array (multiply,
// keep the top word).
static inline size_t ks_map_index_entry_pos(const ks_map_index_t *idx, uint32_t kept) {
    return (size_t)(((uint64_t)(kept * 0x9E3779B1u) * idx->n_entries) >> 32);
}

// Probes run inline in the lookups (they are most of a lookup's work).
static inline void ks_map_index_probe_start(const ks_map_index_t *idx, uint32_t wide, ks_map_index_probe_t *p) {
    uint32_t kept = idx->alloc > KS_MAP_INDEX_NARROW_MAX_ALLOC ? wide : (wide & 0xFFFF);
    size_t home = ks_map_index_entry_pos(idx, kept);
    p->pos = home == 0 ? idx->n_entries - 1 : home - 1;
    p->reuse = KS_MAP_INDEX_NO_SLOT;
    p->wide = kept;
}

template <typename Entry>
static inline size_t ks_map_index_probe_chain(const ks_map_index_t *idx, ks_map_index_probe_t *p) {
    const Entry *e = (const Entry *)(idx->words + idx->entries_at);
    const Entry *h = (const Entry *)(idx->words + idx->hashes_at);
    const Entry tomb = (Entry)~(Entry)0;
    size_t n = idx->n_entries;
    size_t pos = p->pos;
    for (;;) {
        pos = pos + 1 == n ? 0 : pos + 1;
        Entry x = e[pos];
        if (x == 0) {
            p->pos = pos;
            return KS_MAP_INDEX_NO_SLOT;
        }
        if (x == tomb) {
            if (p->reuse == KS_MAP_INDEX_NO_SLOT) {
                p->reuse = pos;
            }
            continue;
        }
        if (h[x - 1] == p->wide) {
            p->pos = pos;
            return (size_t)x - 1;
        }
    }
}

static inline size_t ks_map_index_probe_next(const ks_map_index_t *idx, ks_map_index_probe_t *p) {
    // Narrow blocks keep 16-bit hashes and entries, wide ones 32-bit.
    if (idx->alloc > KS_MAP_INDEX_NARROW_MAX_ALLOC) {
        return ks_map_index_probe_chain<uint32_t>(idx, p);
    }
    return ks_map_index_probe_chain<uint16_t>(idx, p);
}
// After next gave NO_SLOT: record slot (and its hash) for the key of this chain. Returns
// false when the entries need rebuilding (too many tombstones).
static inline bool ks_map_index_probe_store(ks_map_index_t *idx, ks_map_index_probe_t *p, size_t slot) {
    bool reuse = p->reuse != KS_MAP_INDEX_NO_SLOT;
    size_t pos = reuse ? p->reuse : p->pos;
    uint32_t *words = idx->words;
    if (idx->alloc > KS_MAP_INDEX_NARROW_MAX_ALLOC) {
        ((uint32_t *)(words + idx->hashes_at))[slot] = p->wide;
        ((uint32_t *)(words + idx->entries_at))[pos] = (uint32_t)slot + 1;
    } else {
        ((uint16_t *)(words + idx->hashes_at))[slot] = (uint16_t)p->wide;
        ((uint16_t *)(words + idx->entries_at))[pos] = (uint16_t)(slot + 1);
    }
    if (reuse) {
        return true;
    }
    idx->filled++;
    return idx->filled <= idx->n_entries - idx->n_entries / 8;  // used entries, tombstones too: at most 7/8
}
// The last candidate's key left the table.
void ks_map_index_probe_forget(ks_map_index_t *idx, const ks_map_index_probe_t *p);

// Enters slot, with its hash, for a key known to be absent from the entries.
// Returns false when the entries need rebuilding (too many tombstones).
bool ks_map_index_enter(ks_map_index_t *idx, uint32_t wide, size_t slot);
// Placing keys into a fresh table while it is filled by a rehash (the keys
// are distinct, the entries hold no tombstone and have room for every slot):
// the first slot that is not live from start becomes live and is entered with
// its hash; the bitmap-only form only marks it.
size_t ks_map_index_place(ks_map_index_t *idx, size_t start, uint32_t wide);
size_t ks_map_index_place_bit(ks_map_index_t *idx, size_t start);
// Re-enters every live slot into fresh entries, by the stored hashes.
void ks_map_index_rebuild(ks_map_index_t *idx);
// Drops a live slot from the bitmap and the entries.
void ks_map_index_forget_slot(ks_map_index_t *idx, size_t slot);

// Table helpers for the dict and set types, which must not write tables directly.
// dst was made with ks_map_init(dst, src->alloc) (or ks_set_init): copy entries.
void ks_map_copy_table(ks_map_t *dst, const ks_map_t *src);
void ks_set_copy_table(ks_set_t *dst, const ks_set_t *src);
// dict.popitem: take the last entry of an ordered map, or the first live one of
// a hash map, whose slot becomes deleted. False when the map is empty.
bool ks_map_pop_item(ks_map_t *map, ks_obj_t *key, ks_obj_t *value);
// Frees dst's table and gives it src's (src is left empty).
void ks_set_move_table(ks_set_t *dst, ks_set_t *src);

// Whether a table lies in the firmware image's read-only data (the member
// tables of built-in types and modules): lookups in such a table are cached.
bool ks_map_table_is_rom(const void *table);
