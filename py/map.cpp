// Maps and sets. A map is either an open-addressing hash table with linear
// probing (key 0 = empty slot, key 4 = deleted slot that keeps probe chains
// intact) or, when is_ordered, an array of `used` entries in insertion order
// searched linearly. Tables grow only when an insertion finds every slot live.
// Interned-string keys hash with their stored 8-bit hash and, while every key
// is interned, compare as words.
//
// A key's __hash__ or __eq__ may run Python code that changes the very map
// being searched. After every such call the lookup checks that the map still
// has the same table (address and size) and that the slot just compared still
// holds the same key; if not, it raises RuntimeError rather than touching a
// table that may have been freed or carrying on with a stale probe. A rehash
// builds the new table privately (it never compares keys, which are distinct)
// and installs it only once every key has been placed.
//
// Large tables carry a lookup index (py/map_index.h) that gives the same
// answers as the linear probe without walking the chain: the slot of an equal
// key, the first slot that is not live from a start slot, the first live
// slot. Every write to a table goes through this file (or the helpers it
// offers the dict and set types), which keeps the index in step.
#include <string.h>

#include "py/obj.h"
#include "py/runtime.h"
#include "py/map_index.h"

// See py/runtime.h: moved on by every new key and every table a map is given.
uint64_t ks_map_keys_added;

static const uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389, 521, 691, 919,
    1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};

size_t ks_map_hash_size_for(size_t x) {
    for (size_t i = 0; i < KS_ARRAY_SIZE(hash_allocation_sizes); i++) {
        if (hash_allocation_sizes[i] >= x) {
            return hash_allocation_sizes[i];
        }
    }
    return (x + (x >> 1)) | 1;
}

KS_NORETURN static void map_changed(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("dictionary changed during lookup"));
}

KS_NORETURN static void set_changed(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("set changed during lookup"));
}

// The hash of an arbitrary key; may run Python code. Small ints and str
// objects are hashed here as the hash operation would.
static size_t key_hash(ks_obj_t key) {
    if (ks_obj_is_qstr(key)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(key));
    }
    if (ks_obj_is_small_int(key)) {
        return (size_t)KS_OBJ_SMALL_INT_VALUE(key);
    }
    if (ks_obj_is_exact_type(key, &ks_type_str)) {
        const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(key);
        return s->hash != 0 ? s->hash : qstr_compute_hash(s->data, s->len);
    }
    return (size_t)KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, key));
}

// The hash of an indexable key from its wide hash: a string's hash is the low
// byte of the same recurrence (never 0).
static size_t indexable_key_hash(ks_obj_t key, uint32_t wide) {
    if (ks_obj_is_str(key)) {
        return (wide & 0xFF) != 0 ? (wide & 0xFF) : 1;
    }
    return key_hash(key);
}

// Whether two keys certainly differ without asking their types.
static bool keys_certainly_differ(ks_obj_t a, ks_obj_t b) {
    return (ks_obj_is_qstr(a) && ks_obj_is_qstr(b)) || (ks_obj_is_small_int(a) && ks_obj_is_small_int(b));
}

// Whether two byte strings of len bytes are equal; short keys (the usual
// dict keys) are compared here rather than by a call.
static inline bool same_bytes(const uint8_t *a, const uint8_t *b, size_t len) {
    if (len > 12) {
        return memcmp(a, b, len) == 0;
    }
    for (size_t i = 0; i < len; i++) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Whether two indexable keys are equal (no Python code runs for them); two
// str objects compare their text here.
static bool indexable_keys_equal(ks_obj_t stored, ks_obj_t key, bool words_only) {
    if (stored == key) {
        return true;
    }
    if (words_only || keys_certainly_differ(stored, key)) {
        return false;
    }
    if (ks_obj_is_exact_type(stored, &ks_type_str) && ks_obj_is_exact_type(key, &ks_type_str)) {
        const ks_obj_str_t *a = (const ks_obj_str_t *)KS_OBJ_TO_PTR(stored);
        const ks_obj_str_t *b = (const ks_obj_str_t *)KS_OBJ_TO_PTR(key);
        return a->len == b->len && same_bytes(a->data, b->data, a->len);
    }
    return ks_obj_equal(stored, key);
}

// ---------------------------------------------------------------------------
// Table blocks. A table is `alloc` slots of `stride` words (a map slot is a
// key and a value, a set slot a key); a large one has the tail word after its
// slots (see py/map_index.h).

static const size_t MAP_STRIDE = 2;
static const size_t SET_STRIDE = 1;

static inline uintptr_t *tail_of(ks_obj_t *table, size_t alloc, size_t stride) {
    return (uintptr_t *)&table[alloc * stride];
}

static inline bool is_index_block(uintptr_t tail) {
    return tail != KS_MAP_INDEX_UNKNOWN && tail != KS_MAP_INDEX_OFF && tail != KS_MAP_INDEX_NO_STR;
}

// A zeroed table; a large one gets the tail word, its index not yet known.
static ks_obj_t *table_new(size_t alloc, size_t stride, bool with_tail) {
    return m_new0(ks_obj_t, alloc * stride + (with_tail ? 1 : 0));
}

// The index in the tail of a table when it describes this table, else null.
static ks_map_index_t *tail_index(ks_obj_t *table, size_t alloc, size_t stride) {
    uintptr_t tail = *tail_of(table, alloc, stride);
    if (!is_index_block(tail)) {
        return nullptr;
    }
    ks_map_index_t *idx = (ks_map_index_t *)tail;
    return ks_map_index_fits(idx, table, alloc) ? idx : nullptr;
}

// Frees the table's index, if any, and puts `state` in its tail.
static void index_set_state(ks_obj_t *table, size_t alloc, size_t stride, uintptr_t state) {
    ks_map_index_t *idx = tail_index(table, alloc, stride);
    if (idx != nullptr) {
        m_del(ks_map_index_t, idx, 1);
    }
    *tail_of(table, alloc, stride) = state;
}

// Whether `table` of `alloc` slots is still the owner's table: allocating may
// collect, and finalisers may change any map.
typedef bool (*table_installed_t)(void *owner, const ks_obj_t *table, size_t alloc);

// The index of a table with a tail, built now when there is none yet and the
// table holds a string key (or is about to: add_string); null when the table
// goes without one, or when the owner changed it while the index was made.
static ks_map_index_t *index_of(ks_obj_t *table, size_t alloc, size_t stride, bool add_string,
    table_installed_t installed, void *owner) {
    uintptr_t *tail = tail_of(table, alloc, stride);
    if (is_index_block(*tail) && !ks_map_index_off) {
        ks_map_index_t *idx = (ks_map_index_t *)*tail;
        if (ks_map_index_fits(idx, table, alloc)) {
            return idx;  // the common case
        }
    }
    if (ks_map_index_off) {
        index_set_state(table, alloc, stride, KS_MAP_INDEX_OFF);
        return nullptr;
    }
    uintptr_t before = *tail;
    if (before == KS_MAP_INDEX_OFF || (before == KS_MAP_INDEX_NO_STR && !add_string)) {
        return nullptr;
    }
    ks_map_index_t *idx = tail_index(table, alloc, stride);
    if (idx != nullptr) {
        return idx;
    }
    uintptr_t state = ks_map_index_survey(table, alloc, stride);
    if (state == KS_MAP_INDEX_OFF || (state == KS_MAP_INDEX_NO_STR && !add_string)) {
        *tail = state;
        return nullptr;
    }
    idx = ks_map_index_new(table, alloc, true);
    if (!installed(owner, table, alloc)) {
        if (idx != nullptr) {
            m_del(ks_map_index_t, idx, 1);
        }
        return nullptr;
    }
    if (*tail != before) {
        // The map was used meanwhile and has seen to its index.
        if (idx != nullptr) {
            m_del(ks_map_index_t, idx, 1);
        }
        return tail_index(table, alloc, stride);
    }
    if (idx == nullptr || !ks_map_index_fill(idx, table, stride)) {
        if (idx != nullptr) {
            m_del(ks_map_index_t, idx, 1);
        }
        *tail = KS_MAP_INDEX_OFF;
        return nullptr;
    }
    *tail = (uintptr_t)idx;
    return idx;
}

static void table_free(ks_obj_t *table, size_t alloc, size_t stride, bool with_tail) {
    if (table == nullptr) {
        return;
    }
    if (with_tail) {
        index_set_state(table, alloc, stride, KS_MAP_INDEX_UNKNOWN);
    }
    m_del(ks_obj_t, table, alloc * stride);
}

// The plain probe stored a key into `slot`: keep the index in step.
static void index_note_added(ks_obj_t *table, size_t alloc, size_t stride, size_t slot) {
    uintptr_t *tail = tail_of(table, alloc, stride);
    if (*tail == KS_MAP_INDEX_OFF) {
        return;
    }
    ks_obj_t key = table[slot * stride];
    if (ks_obj_is_small_int(key) && !is_index_block(*tail)) {
        return;  // indexable, and no index to enter it in
    }
    uint32_t wide;
    if (!ks_map_index_hash(key, &wide)) {
        index_set_state(table, alloc, stride, KS_MAP_INDEX_OFF);
        return;
    }
    ks_map_index_t *idx = tail_index(table, alloc, stride);
    if (idx != nullptr) {
        ks_map_index_set_live(idx, slot);
        if (!ks_map_index_enter(idx, wide, slot)) {
            ks_map_index_rebuild(idx);
        }
    } else if (*tail == KS_MAP_INDEX_NO_STR && ks_obj_is_str(key)) {
        *tail = KS_MAP_INDEX_UNKNOWN;  // the next lookup builds the index
    }
}

// The plain probe is about to vacate `slot`, whose key is still in it.
static void index_note_removed(ks_obj_t *table, size_t alloc, size_t stride, size_t slot) {
    ks_map_index_t *idx = tail_index(table, alloc, stride);
    if (idx != nullptr) {
        ks_map_index_forget_slot(idx, slot);
    }
}

// Copying a table slot for slot copies its index too: the block for the copy
// is taken first (the allocation may collect, so the caller checks the source
// afterwards), then the slots and the index are copied with nothing between.
static ks_map_index_t *index_copy_block(ks_obj_t *src, size_t alloc, size_t stride, bool src_has_tail) {
    ks_map_index_t *idx = src_has_tail && !ks_map_index_off ? tail_index(src, alloc, stride) : nullptr;
    return idx != nullptr ? ks_map_index_alloc_like(idx) : nullptr;
}

// The tail of dst, just copied slot for slot from src: a copy of src's index
// in block (from index_copy_block) when src has one, else what src's tail
// knows about the keys, which holds for dst too (an index is built on its
// first lookup).
static void index_copy(ks_obj_t *dst, ks_obj_t *src, size_t alloc, size_t stride, bool src_has_tail,
    ks_map_index_t *block) {
    ks_map_index_t *idx = src_has_tail ? tail_index(src, alloc, stride) : nullptr;
    if (block != nullptr) {
        if (idx != nullptr) {
            ks_map_index_copy(block, idx, dst);
            *tail_of(dst, alloc, stride) = (uintptr_t)block;
            return;
        }
        m_del(ks_map_index_t, block, 1);
    }
    uintptr_t state = src_has_tail ? *tail_of(src, alloc, stride) : KS_MAP_INDEX_UNKNOWN;
    if (state != KS_MAP_INDEX_OFF && state != KS_MAP_INDEX_NO_STR) {
        state = KS_MAP_INDEX_UNKNOWN;
    }
    *tail_of(dst, alloc, stride) = state;
}

// Rehashing into a fresh table: the keys are distinct, so each goes into the
// first empty slot from its start slot, found through a bitmap of the new
// table when it is large (the chain walk over a table of string keys is long).
// When the keys are all indexable the new table's index is made while the
// keys are placed, its bitmap doing the placing; an old index gives every
// key's wide hash, so no key is hashed again. When the heap has no room for
// the new index beside the two tables, the placing bitmap is kept outside
// the heap and the index is made once the old table is freed.
typedef struct _rehash_fill_t {
    ks_obj_t *table;
    size_t alloc;
    size_t stride;
    uintptr_t keys;  // what ks_map_index_survey says of the keys, or OFF for a small table
    ks_map_index_t *bits;  // bitmap of the new table, or null
    bool bits_in_heap;
    ks_map_index_t *old_idx;  // the old table's index, or null
    ks_map_index_t *idx;  // the new table's index being made (also bits), or null
    bool idx_complete;  // every key placed so far is entered in idx
} rehash_fill_t;

static void rehash_fill_start(rehash_fill_t *fill, ks_obj_t *old_table, size_t old_alloc, bool old_tail,
    size_t new_alloc, size_t stride, bool new_tail, bool want_index) {
    // The old tail may already know the keys: no string (all indexable), one
    // that cannot be indexed, or an index (all indexable; strings seen).
    uintptr_t keys = KS_MAP_INDEX_UNKNOWN;
    bool known = false;
    ks_map_index_t *old_idx = nullptr;
    if (old_tail) {
        keys = *tail_of(old_table, old_alloc, stride);
        known = keys == KS_MAP_INDEX_OFF || keys == KS_MAP_INDEX_NO_STR;
        old_idx = ks_map_index_off ? nullptr : tail_index(old_table, old_alloc, stride);
        if (old_idx != nullptr) {
            keys = KS_MAP_INDEX_UNKNOWN;
            known = true;
        } else {
            index_set_state(old_table, old_alloc, stride, KS_MAP_INDEX_UNKNOWN);
        }
    }
    if (!new_tail || ks_map_index_off) {
        keys = KS_MAP_INDEX_OFF;
    } else if (!known) {
        keys = ks_map_index_survey(old_table, old_alloc, stride);
    }
    fill->keys = keys;
    fill->table = table_new(new_alloc, stride, new_tail);
    fill->alloc = new_alloc;
    fill->stride = stride;
    fill->bits = nullptr;
    fill->bits_in_heap = false;
    fill->idx = nullptr;
    fill->idx_complete = false;
    if (fill->keys == KS_MAP_INDEX_UNKNOWN) {
        // String keys, all indexable: hashing them runs no Python code.
        if (want_index) {
            fill->idx = ks_map_index_new(fill->table, new_alloc, true);
            fill->bits = fill->idx;
            fill->bits_in_heap = false;
            fill->idx_complete = fill->idx != nullptr;
        }
        if (fill->bits == nullptr) {
            fill->bits = ks_map_index_scratch_bits(fill->table, new_alloc);
        }
        if (fill->bits == nullptr) {
            fill->bits = ks_map_index_new(fill->table, new_alloc, false);
            fill->bits_in_heap = true;
        }
    }
    // The allocations may have collected, and a finaliser may have changed
    // the map; its old index is trusted only while it still describes the
    // old table (the caller checks that the table itself is unchanged).
    if (old_idx != nullptr && (tail_index(old_table, old_alloc, stride) != old_idx
                                  || !ks_map_index_hashes_serve(old_idx, new_alloc))) {
        old_idx = nullptr;
    }
    fill->old_idx = old_idx;
}

// The start hash of the live key in old slot i; may run Python code unless
// the keys are indexable.
static size_t rehash_fill_hash(rehash_fill_t *fill, size_t i, ks_obj_t key, uint32_t *wide) {
    if (fill->old_idx != nullptr) {
        *wide = ks_map_index_slot_hash(fill->old_idx, i);
        return indexable_key_hash(key, *wide);
    }
    if (fill->idx_complete && ks_map_index_hash(key, wide)) {
        return indexable_key_hash(key, *wide);
    }
    fill->idx_complete = false;
    return key_hash(key);
}

// Whether every key has its hash in the old index and goes into the new one:
// then no code runs and nothing is allocated while the keys move.
static inline bool rehash_fill_known(const rehash_fill_t *fill) {
    return fill->old_idx != nullptr && fill->idx_complete;
}

// The new slot of the key in old slot i, when rehash_fill_known.
static inline size_t rehash_fill_place_known(rehash_fill_t *fill, size_t i, ks_obj_t key) {
    uint32_t kept = ks_map_index_slot_hash(fill->old_idx, i);
    return ks_map_index_place(fill->idx, indexable_key_hash(key, kept) % fill->alloc, kept);
}

// Placing by probing the new table (no bitmap), a small int or an interned
// string is hashed here: its hash runs no code, so the checks that guard
// against a key's hash changing the map are not needed for it. False for
// other keys and when a bitmap places the keys.
static inline bool rehash_fill_place_word(const rehash_fill_t *fill, ks_obj_t key, size_t *slot) {
    size_t hash;
    if (fill->bits != nullptr) {
        return false;
    } else if (ks_obj_is_small_int(key)) {
        hash = (size_t)KS_OBJ_SMALL_INT_VALUE(key);
    } else if (ks_obj_is_qstr(key)) {
        hash = qstr_hash(KS_OBJ_QSTR_VALUE(key));
    } else {
        return false;
    }
    size_t alloc = fill->alloc;
    size_t stride = fill->stride;
    const ks_obj_t *table = fill->table;
    size_t pos = hash < alloc ? hash : hash % alloc;
    while (table[pos * stride] != KS_OBJ_NULL) {
        pos = pos + 1 == alloc ? 0 : pos + 1;
    }
    *slot = pos;
    return true;
}

static size_t rehash_fill_place(rehash_fill_t *fill, size_t hash, uint32_t wide) {
    size_t pos;
    if (fill->bits != nullptr) {
        pos = fill->idx_complete ? ks_map_index_place(fill->idx, hash % fill->alloc, wide)
                                 : ks_map_index_place_bit(fill->bits, hash % fill->alloc);
    } else {
        pos = hash % fill->alloc;
        while (fill->table[pos * fill->stride] != KS_OBJ_NULL) {
            pos = (pos + 1) % fill->alloc;
        }
    }
    return pos;
}

// Once the new table is installed (and the old one freed): decides its tail,
// and builds its index when it has string keys and no key that cannot be
// indexed is in it or about to be added (want_index false). The allocation
// may collect, and finalisers may change the map: `installed` tells whether
// the table is still the map's.
static void rehash_fill_finish(rehash_fill_t *fill, bool want_index, table_installed_t installed, void *owner) {
    if (fill->bits_in_heap && fill->bits != nullptr) {
        m_del(ks_map_index_t, fill->bits, 1);
    }
    if (fill->alloc < KS_MAP_INDEX_MIN_ALLOC || ks_map_index_off) {
        return;
    }
    uintptr_t *tail = tail_of(fill->table, fill->alloc, fill->stride);
    if (fill->idx != nullptr) {
        // Nothing was allocated since the table was installed.
        if (fill->idx_complete) {
            *tail = (uintptr_t)fill->idx;
        } else {
            m_del(ks_map_index_t, fill->idx, 1);
            *tail = KS_MAP_INDEX_OFF;  // a key met while placing cannot be indexed
        }
        return;
    }
    if (fill->keys != KS_MAP_INDEX_UNKNOWN || !want_index) {
        *tail = want_index ? fill->keys : KS_MAP_INDEX_OFF;
        return;
    }
    ks_map_index_t *idx = ks_map_index_new(fill->table, fill->alloc, true);
    if (idx == nullptr) {
        return;  // left to the next lookup
    }
    if (!installed(owner, fill->table, fill->alloc) || *tail != KS_MAP_INDEX_UNKNOWN) {
        m_del(ks_map_index_t, idx, 1);  // the map changed meanwhile and has seen to its table
        return;
    }
    if (ks_map_index_fill(idx, fill->table, fill->stride)) {
        *tail = (uintptr_t)idx;
    } else {
        m_del(ks_map_index_t, idx, 1);
        *tail = KS_MAP_INDEX_OFF;
    }
}

// ---------------------------------------------------------------------------
// Maps.

static inline bool map_has_tail(const ks_map_t *map) {
    return !map->is_ordered && !map->is_fixed && map->alloc >= KS_MAP_INDEX_MIN_ALLOC;
}

static inline ks_obj_t *map_words(const ks_map_t *map) {
    return (ks_obj_t *)map->table;
}

static bool map_table_installed(void *map, const ks_obj_t *table, size_t alloc) {
    return map_words((ks_map_t *)map) == table && ((ks_map_t *)map)->alloc == alloc;
}

static inline ks_map_index_t *map_index(ks_map_t *map, bool add_string) {
    return map_has_tail(map) ? index_of(map_words(map), map->alloc, MAP_STRIDE, add_string, map_table_installed, map)
                             : nullptr;
}

void ks_map_init(ks_map_t *map, size_t n) {
    if (n == 0) {
        map->alloc = 0;
        map->table = nullptr;
    } else {
        map->table = (ks_map_elem_t *)table_new(n, MAP_STRIDE, n >= KS_MAP_INDEX_MIN_ALLOC);
        map->alloc = n;
    }
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void ks_map_init_fixed_table(ks_map_t *map, size_t n, const ks_obj_t *table) {
    ks_map_keys_added++;
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (ks_map_elem_t *)table;
}

ks_map_t *ks_map_new(size_t n) {
    ks_map_t *map = m_new_obj(ks_map_t);
    ks_map_init(map, n);
    return map;
}

void ks_map_deinit(ks_map_t *map) {
    if (!map->is_fixed) {
        table_free(map_words(map), map->alloc, MAP_STRIDE, map_has_tail(map));
    }
    map->used = 0;
    map->alloc = 0;
}

void ks_map_free(ks_map_t *map) {
    ks_map_deinit(map);
    m_del_obj(ks_map_t, map);
}

void ks_map_clear(ks_map_t *map) {
    if (!map->is_fixed) {
        table_free(map_words(map), map->alloc, MAP_STRIDE, map_has_tail(map));
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

// Grows a map; its index is kept unless a key that cannot be indexed is about
// to be added (want_index false).
static void map_rehash(ks_map_t *map, bool want_index) {
    size_t old_alloc = map->alloc;
    size_t old_used = map->used;
    ks_map_elem_t *old_table = map->table;
    bool old_tail = map_has_tail(map);
    size_t new_alloc = ks_map_hash_size_for(old_alloc + 1);
    rehash_fill_t fill;
    rehash_fill_start(&fill, (ks_obj_t *)old_table, old_alloc, old_tail, new_alloc, MAP_STRIDE,
        !map->is_ordered && !map->is_fixed && new_alloc >= KS_MAP_INDEX_MIN_ALLOC, want_index);
    ks_map_elem_t *new_table = (ks_map_elem_t *)fill.table;
    bool all_qstrs = true;
    bool known = rehash_fill_known(&fill);
    if (known && (map->table != old_table || map->alloc != old_alloc || map->used != old_used)) {
        map_changed();
    }
    for (size_t i = 0; i < old_alloc; i++) {
        ks_obj_t key = old_table[i].key;
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        if (known) {
            size_t pos = rehash_fill_place_known(&fill, i, key);
            new_table[pos].key = key;
            new_table[pos].value = old_table[i].value;
            all_qstrs = all_qstrs && ks_obj_is_qstr(key);
            continue;
        }
        size_t pos;
        if (rehash_fill_place_word(&fill, key, &pos)) {
            new_table[pos].key = key;
            new_table[pos].value = old_table[i].value;
            all_qstrs = all_qstrs && ks_obj_is_qstr(key);
            continue;
        }
        if (map->table != old_table || map->alloc != old_alloc || map->used != old_used) {
            map_changed();
        }
        uint32_t wide = 0;
        size_t hash = rehash_fill_hash(&fill, i, key, &wide);
        if (map->table != old_table || map->alloc != old_alloc || map->used != old_used || old_table[i].key != key) {
            map_changed();
        }
        pos = rehash_fill_place(&fill, hash, wide);
        new_table[pos].key = key;
        new_table[pos].value = old_table[i].value;
        all_qstrs = all_qstrs && ks_obj_is_qstr(key);
    }
    map->alloc = new_alloc;
    map->table = new_table;
    map->all_keys_are_qstrs = all_qstrs;
    table_free((ks_obj_t *)old_table, old_alloc, MAP_STRIDE, old_tail);
    rehash_fill_finish(&fill, want_index, map_table_installed, map);
}

void ks_map_rehash(ks_map_t *map) {
    map_rehash(map, true);
}

static void note_new_key(ks_map_t *map, ks_obj_t key) {
    map->used++;
    ks_map_keys_added++;
    if (!ks_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
}

// Marks a removed slot empty when the chain ends after it, else deleted.
static void map_vacate(ks_map_t *map, size_t pos) {
    map->used--;
    map->table[pos].key = map->table[(pos + 1) % map->alloc].key == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
}

static ks_map_elem_t *ordered_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind, bool words_only) {
    ks_map_elem_t *table = map->table;
    size_t alloc = map->alloc;
    for (size_t i = 0; i < map->used; i++) {
        ks_map_elem_t *elem = &table[i];
        ks_obj_t key = elem->key;
        bool match = key == index;
        if (!match && !words_only && !keys_certainly_differ(key, index)) {
            match = ks_obj_equal(key, index);
            if (map->table != table || map->alloc != alloc || i >= map->used || elem->key != key) {
                map_changed();
            }
        }
        if (!match) {
            continue;
        }
        if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
            ks_obj_t value = elem->value;
            map->used--;
            memmove(elem, elem + 1, (map->used - i) * sizeof(ks_map_elem_t));
            elem = &table[map->used];
            elem->key = KS_OBJ_NULL;
            elem->value = value;
        }
        return elem;
    }
    if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        map->table = m_renew(ks_map_elem_t, map->table, map->alloc, map->alloc + 4);
        memset(map->table + map->alloc, 0, 4 * sizeof(ks_map_elem_t));
        map->alloc += 4;
    }
    ks_map_elem_t *elem = &map->table[map->used];
    elem->key = index;
    elem->value = KS_OBJ_NULL;
    note_new_key(map, index);
    return elem;
}

// Adds an indexable key whose probe (of the entries) ended without a match.
// Sets *full (and changes nothing) when every slot is live.
static ks_map_elem_t *indexed_add(ks_map_t *map, ks_map_index_t *idx, ks_obj_t index, ks_map_index_probe_t *probe,
    bool *full) {
    size_t slot = ks_map_index_first_free(idx, indexable_key_hash(index, probe->wide) % map->alloc);
    if (slot == KS_MAP_INDEX_NO_SLOT) {
        *full = true;
        return nullptr;
    }
    ks_map_elem_t *elem = &map->table[slot];
    elem->key = index;
    elem->value = KS_OBJ_NULL;
    note_new_key(map, index);
    ks_map_index_set_live(idx, slot);
    if (!ks_map_index_probe_store(idx, probe, slot)) {
        ks_map_index_rebuild(idx);
    }
    idx->memo.key_tag = ~(uintptr_t)index;
    idx->memo.state = KS_MAP_INDEX_MEMO_FOUND;
    idx->memo.slot = slot;
    return elem;
}

// A lookup of an indexable key in a table whose keys are all indexable. Sets
// *full (and changes nothing) when the key must be added but every slot is live.
static ks_map_elem_t *indexed_lookup(ks_map_t *map, ks_map_index_t *idx, ks_obj_t index, uint32_t wide,
    ks_map_lookup_kind_t kind, bool words_only, bool *full) {
    ks_map_elem_t *table = map->table;
    ks_map_index_probe_t probe;
    ks_map_index_probe_start(idx, wide, &probe);
    size_t slot;
    while ((slot = ks_map_index_probe_next(idx, &probe)) != KS_MAP_INDEX_NO_SLOT) {
        if (indexable_keys_equal(table[slot].key, index, words_only)) {
            idx->memo.key_tag = ~(uintptr_t)index;
            if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                idx->memo.state = KS_MAP_INDEX_MEMO_NONE;
                ks_map_index_probe_forget(idx, &probe);
                ks_map_index_clear_live(idx, slot);
                map_vacate(map, slot);
            } else {
                idx->memo.state = KS_MAP_INDEX_MEMO_FOUND;
                idx->memo.slot = slot;
            }
            return &table[slot];
        }
    }
    if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        idx->memo.key_tag = ~(uintptr_t)index;
        idx->memo.state = KS_MAP_INDEX_MEMO_MISSING;
        idx->memo.pos = probe.pos;
        idx->memo.reuse = probe.reuse;
        idx->memo.kept = probe.wide;
        idx->memo.count = ks_map_keys_added;
        return nullptr;
    }
    return indexed_add(map, idx, index, &probe, full);
}

// The index of a map's table when it has one now (none is made here).
static inline ks_map_index_t *current_index(ks_map_t *map) {
    uintptr_t tail = *tail_of(map_words(map), map->alloc, MAP_STRIDE);
    if (!is_index_block(tail) || ks_map_index_off) {
        return nullptr;
    }
    ks_map_index_t *idx = (ks_map_index_t *)tail;
    return ks_map_index_fits(idx, map_words(map), map->alloc) ? idx : nullptr;
}

// A lookup of the very word the index's memo is about (see py/map_index.h),
// answered from the memo without hashing; false when the memo does not
// decide it (nothing changed then).
static bool memo_lookup(ks_map_t *map, ks_map_index_t *idx, ks_obj_t index, ks_map_lookup_kind_t kind,
    bool words_only, ks_map_elem_t **out) {
    ks_map_index_memo_t *memo = &idx->memo;
    if (memo->state == KS_MAP_INDEX_MEMO_FOUND) {
        size_t slot = memo->slot;
        ks_obj_t key = map->table[slot].key;
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL || !indexable_keys_equal(key, index, words_only)) {
            return false;
        }
        if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
            memo->state = KS_MAP_INDEX_MEMO_NONE;
            ks_map_index_forget_slot(idx, slot);
            map_vacate(map, slot);
        }
        *out = &map->table[slot];
        return true;
    }
    if (memo->state != KS_MAP_INDEX_MEMO_MISSING || memo->count != ks_map_keys_added) {
        return false;
    }
    if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        *out = nullptr;
        return true;
    }
    ks_map_index_probe_t probe;
    probe.pos = memo->pos;
    probe.reuse = memo->reuse;
    probe.wide = memo->kept;
    bool full = false;
    ks_map_elem_t *elem = indexed_add(map, idx, index, &probe, &full);
    if (full) {
        return false;
    }
    *out = elem;
    return true;
}

// Stores a new key into a slot found by the plain probe.
static ks_map_elem_t *plain_store(ks_map_t *map, ks_map_elem_t *elem, ks_obj_t index) {
    elem->key = index;
    elem->value = KS_OBJ_NULL;
    note_new_key(map, index);
    if (map_has_tail(map)) {
        index_note_added(map_words(map), map->alloc, MAP_STRIDE, elem - map->table);
    }
    return elem;
}

// The chain walk from the key's start slot (any key, any table).
static ks_map_elem_t *plain_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind, bool words_only) {
    size_t hash = key_hash(index);
    // The hash may have run code that changed the map: read it afresh.
    words_only = words_only && map->all_keys_are_qstrs;
    if (map->alloc == 0) {
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        ks_map_rehash(map);
    }
    for (;;) {
        ks_map_elem_t *table = map->table;
        size_t alloc = map->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        ks_map_elem_t *avail = nullptr;
        do {
            ks_map_elem_t *elem = &table[pos];
            ks_obj_t key = elem->key;
            if (key == KS_OBJ_NULL) {
                if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                return plain_store(map, avail != nullptr ? avail : elem, index);
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = elem;
                }
            } else {
                bool match = key == index;
                if (!match && !words_only && !keys_certainly_differ(key, index)) {
                    match = ks_obj_equal(key, index);
                    if (map->table != table || map->alloc != alloc || elem->key != key) {
                        map_changed();
                    }
                }
                if (match) {
                    if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                        if (map_has_tail(map)) {
                            index_note_removed(map_words(map), alloc, MAP_STRIDE, pos);
                        }
                        map_vacate(map, pos);
                    }
                    return elem;
                }
            }
            pos = (pos + 1) % alloc;
        } while (pos != start);
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        if (avail != nullptr) {
            return plain_store(map, avail, index);
        }
        map_rehash(map, ks_map_index_can_hash(index));
    }
}

// Small-int keys in a hash table that keeps no index and will not make one
// (int-keyed dicts: a small table, or a large one known to hold no string or
// to hold a key that cannot be indexed): the probe compares words while it
// meets only small ints, interned strings (which never equal an int) and
// empty or deleted slots, and there is no index to update. Any other key
// (whose type decides equality) is left to the general lookup, which starts
// afresh: false, with nothing changed.
static KS_NOINLINE bool small_int_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind, bool words_only,
    ks_map_elem_t **out) {
    for (bool grown = false;; grown = true) {
        ks_map_elem_t *table = map->table;
        size_t alloc = map->alloc;
        if (alloc >= KS_MAP_INDEX_MIN_ALLOC) {
            uintptr_t tail = *tail_of(map_words(map), alloc, MAP_STRIDE);
            if (tail != KS_MAP_INDEX_NO_STR && tail != KS_MAP_INDEX_OFF) {
                if (!grown) {
                    return false;  // an index, or one may be made now
                }
                *out = plain_lookup(map, index, kind, words_only);  // as after any growth
                return true;
            }
        }
        size_t hash = (size_t)KS_OBJ_SMALL_INT_VALUE(index);
        size_t start = hash < alloc ? hash : hash % alloc;
        size_t pos = start;
        ks_map_elem_t *avail = nullptr;
        do {
            ks_map_elem_t *elem = &table[pos];
            ks_obj_t key = elem->key;
            if (key == index) {
                if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    map_vacate(map, pos);
                }
                *out = elem;
                return true;
            }
            if (key == KS_OBJ_NULL) {
                avail = avail != nullptr ? avail : elem;
                break;
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = elem;
                }
            } else if (!ks_obj_is_small_int(key) && !ks_obj_is_qstr(key)) {
                return false;
            }
            pos = pos + 1 == alloc ? 0 : pos + 1;
        } while (pos != start);
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            *out = nullptr;
            return true;
        }
        if (avail != nullptr) {
            avail->key = index;
            avail->value = KS_OBJ_NULL;
            note_new_key(map, index);
            *out = avail;
            return true;
        }
        map_rehash(map, true);  // every slot is live
    }
}

// ---------------------------------------------------------------------------
// Read-only member tables. The member tables of the built-in types and
// modules are constant data of the firmware image: nothing writes them and
// they never go away, so looking up a built-in name in one always gives the
// same answer. A small direct-mapped cache keeps those answers (the slot, or
// that the name is absent), keyed by table, entry count and name. Only tables
// inside the image's read-only data take part: other fixed tables (the
// keyword arguments of a call, wrapped where they lie on the machine stack or
// in the heap, read-only copies of heap dicts) can change or be freed and are
// always scanned. Built-in names have the same numbers in every run; names
// interned at run time never match a key of these tables and are not cached.

// The image's read-only data lies between the end of the code and the start
// of the writable data (the linker provides both addresses).
extern "C" const char etext[];
extern "C" const char __preinit_array_start[];

static inline bool table_in_rom(const void *table) {
    return (const char *)table >= etext && (const char *)table < __preinit_array_start;
}

bool ks_map_table_is_rom(const void *table) {
    return table_in_rom(table);
}

#define ROM_CACHE_BITS (9)
typedef struct _rom_cache_entry_t {
    const ks_map_elem_t *table;  // null: unused
    uint32_t tag;  // name << 16 | entry count
    int32_t slot;  // -1: the name is not in the table
} rom_cache_entry_t;
static rom_cache_entry_t rom_cache[1 << ROM_CACHE_BITS];

// The first slot of a words-only ordered table holding key, or null.
static inline ks_map_elem_t *scan_words(ks_map_elem_t *table, size_t used, ks_obj_t key) {
    for (ks_map_elem_t *e = table, *top = table + used; e < top; e++) {
        if (e->key == key) {
            return e;
        }
    }
    return nullptr;
}

static ks_map_elem_t *rom_lookup(ks_map_elem_t *table, size_t used, ks_obj_t key) {
    uint32_t name = (uint32_t)KS_OBJ_QSTR_VALUE(key);
    uint32_t tag = name << 16 | (uint32_t)used;
    uint32_t h = ((uint32_t)(uintptr_t)table ^ name << 7) * 0x9E3779B1u;
    rom_cache_entry_t *c = &rom_cache[h >> (32 - ROM_CACHE_BITS)];
    if (c->table == table && c->tag == tag) {
        return c->slot < 0 ? nullptr : &table[c->slot];
    }
    ks_map_elem_t *elem = scan_words(table, used, key);
    c->table = table;
    c->tag = tag;
    c->slot = elem == nullptr ? -1 : (int32_t)(elem - table);
    return elem;
}

// The flags and count word of a map (the bit fields, low bits first).
static const size_t MAP_HEAD_FLAGS = 7;  // all_keys_are_qstrs, is_fixed, is_ordered
static inline size_t map_head(const ks_map_t *map) {
    size_t head;
    memcpy(&head, map, sizeof(head));
    return head;
}

static ks_map_elem_t *map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind);

ks_map_elem_t *ks_map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind) {
    size_t head = map_head(map);
    if ((head & MAP_HEAD_FLAGS) == MAP_HEAD_FLAGS && kind == KS_MAP_LOOKUP) {
        // A fixed, ordered table of interned names: keys compare as words.
        size_t used = head >> 3;
        if (ks_obj_is_qstr(index)) {
            if (KS_OBJ_QSTR_VALUE(index) < KS_QSTRnumber_of && used <= 0xFFFF && table_in_rom(map->table)) {
                return rom_lookup(map->table, used, index);
            }
            return scan_words(map->table, used, index);
        }
        if (!ks_obj_is_exact_type(index, &ks_type_str)) {
            return nullptr;  // only a str can equal an interned name
        }
    }
    if (ks_obj_is_small_int(index) && !map->is_ordered && !map->is_fixed && map->alloc != 0) {
        bool words_only = map->all_keys_are_qstrs;
        if (words_only && kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;  // only interned names are in the table
        }
        ks_map_elem_t *elem;
        if (small_int_lookup(map, index, kind, words_only, &elem)) {
            return elem;
        }
    }
    return map_lookup(map, index, kind);
}

// Lookups other than of names in fixed tables: kept out of line so that
// those stay short.
static KS_NOINLINE ks_map_elem_t *map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind) {
    bool words_only = map->all_keys_are_qstrs;
    if (words_only && !ks_obj_is_qstr(index)) {
        if (ks_obj_is_exact_type(index, &ks_type_str)) {
            words_only = false;
        } else if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
    }
    if (map->is_ordered) {
        return ordered_lookup(map, index, kind, words_only);
    }
    if (map->alloc == 0 && kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map_has_tail(map)) {
        ks_map_index_t *idx = current_index(map);
        ks_map_elem_t *elem;
        if (idx != nullptr && idx->memo.key_tag == ~(uintptr_t)index
            && memo_lookup(map, idx, index, kind, words_only, &elem)) {
            return elem;
        }
    }
    uint32_t wide;
    if (map_has_tail(map) && ks_map_index_hash_inline(index, &wide)) {
        ks_map_index_t *idx;
        bool add_string = kind == KS_MAP_LOOKUP_ADD_IF_NOT_FOUND && ks_obj_is_str(index);
        while ((idx = map_index(map, add_string)) != nullptr) {
            // Making the index may have collected, and a finaliser may have
            // stored a key that is not interned.
            words_only = words_only && map->all_keys_are_qstrs;
            bool full = false;
            ks_map_elem_t *elem = indexed_lookup(map, idx, index, wide, kind, words_only, &full);
            if (!full) {
                return elem;
            }
            map_rehash(map, true);
        }
    }
    return plain_lookup(map, index, kind, words_only);
}

void ks_map_copy_table(ks_map_t *dst, const ks_map_t *src) {
    ks_map_index_t *block = nullptr;
    if (src->alloc != 0 && map_has_tail(src) && !src->is_ordered) {
        block = index_copy_block(map_words(src), src->alloc, MAP_STRIDE, true);
    }
    // Allocating (here or for dst's table) may collect, and a finaliser may
    // have resized src since dst was made for it.
    if (dst->alloc != src->alloc) {
        map_changed();
    }
    ks_map_keys_added++;
    dst->used = src->used;
    dst->all_keys_are_qstrs = src->all_keys_are_qstrs;
    dst->is_fixed = 0;
    dst->is_ordered = src->is_ordered;
    if (src->alloc == 0) {
        return;
    }
    memcpy(dst->table, src->table, src->alloc * sizeof(ks_map_elem_t));
    if (map_has_tail(dst)) {
        index_copy(map_words(dst), map_words(src), src->alloc, MAP_STRIDE, map_has_tail(src), block);
    }
}

bool ks_map_pop_item(ks_map_t *map, ks_obj_t *key, ks_obj_t *value) {
    if (map->is_ordered) {
        if (map->used == 0) {
            return false;
        }
        ks_map_elem_t *elem = &map->table[map->used - 1];
        *key = elem->key;
        *value = elem->value;
        map->used--;
        elem->key = KS_OBJ_NULL;
        elem->value = KS_OBJ_NULL;
        return true;
    }
    ks_map_index_t *idx = map_index(map, false);
    size_t pos = 0;
    if (idx != nullptr) {
        pos = ks_map_index_first_live(idx);
        if (pos == KS_MAP_INDEX_NO_SLOT) {
            return false;
        }
        ks_map_index_forget_slot(idx, pos);
    } else {
        while (pos < map->alloc && !ks_map_slot_is_filled(map, pos)) {
            pos++;
        }
        if (pos == map->alloc) {
            return false;
        }
    }
    ks_map_elem_t *elem = &map->table[pos];
    *key = elem->key;
    *value = elem->value;
    map->used--;
    elem->key = KS_OBJ_SENTINEL;  // always a deleted marker, whatever follows
    elem->value = KS_OBJ_NULL;
    return true;
}

// ---------------------------------------------------------------------------
// Sets: the same probing over keys only.

static inline bool set_has_tail(const ks_set_t *set) {
    return set->alloc >= KS_MAP_INDEX_MIN_ALLOC;
}

static bool set_table_installed(void *set, const ks_obj_t *table, size_t alloc) {
    return ((ks_set_t *)set)->table == table && ((ks_set_t *)set)->alloc == alloc;
}

static inline ks_map_index_t *set_index(ks_set_t *set, bool add_string) {
    return set_has_tail(set) ? index_of(set->table, set->alloc, SET_STRIDE, add_string, set_table_installed, set)
                             : nullptr;
}

void ks_set_init(ks_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : table_new(n, SET_STRIDE, n >= KS_MAP_INDEX_MIN_ALLOC);
}

void ks_set_clear(ks_set_t *set) {
    table_free(set->table, set->alloc, SET_STRIDE, set_has_tail(set));
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

static void set_rehash(ks_set_t *set, bool want_index) {
    size_t old_alloc = set->alloc;
    size_t old_used = set->used;
    ks_obj_t *old_table = set->table;
    bool old_tail = set_has_tail(set);
    size_t new_alloc = ks_map_hash_size_for(old_alloc + 1);
    rehash_fill_t fill;
    rehash_fill_start(&fill, old_table, old_alloc, old_tail, new_alloc, SET_STRIDE,
        new_alloc >= KS_MAP_INDEX_MIN_ALLOC, want_index);
    bool known = rehash_fill_known(&fill);
    if (known && (set->table != old_table || set->alloc != old_alloc || set->used != old_used)) {
        set_changed();
    }
    for (size_t i = 0; i < old_alloc; i++) {
        ks_obj_t key = old_table[i];
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        if (known) {
            fill.table[rehash_fill_place_known(&fill, i, key)] = key;
            continue;
        }
        size_t pos;
        if (rehash_fill_place_word(&fill, key, &pos)) {
            fill.table[pos] = key;
            continue;
        }
        if (set->table != old_table || set->alloc != old_alloc || set->used != old_used) {
            set_changed();
        }
        uint32_t wide = 0;
        size_t hash = rehash_fill_hash(&fill, i, key, &wide);
        if (set->table != old_table || set->alloc != old_alloc || set->used != old_used || old_table[i] != key) {
            set_changed();
        }
        fill.table[rehash_fill_place(&fill, hash, wide)] = key;
    }
    set->alloc = new_alloc;
    set->table = fill.table;
    table_free(old_table, old_alloc, SET_STRIDE, old_tail);
    rehash_fill_finish(&fill, want_index, set_table_installed, set);
}

void ks_set_rehash(ks_set_t *set) {
    set_rehash(set, true);
}

// Marks a removed slot empty when the chain ends after it, else deleted.
static void set_vacate(ks_set_t *set, size_t pos) {
    set->table[pos] = set->table[(pos + 1) % set->alloc] == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
    set->used--;
}

// As indexed_lookup, for sets.
static ks_obj_t set_indexed_lookup(ks_set_t *set, ks_map_index_t *idx, ks_obj_t index, uint32_t wide, bool add,
    bool remove, bool *full) {
    ks_obj_t *table = set->table;
    ks_map_index_probe_t probe;
    ks_map_index_probe_start(idx, wide, &probe);
    size_t slot;
    while ((slot = ks_map_index_probe_next(idx, &probe)) != KS_MAP_INDEX_NO_SLOT) {
        ks_obj_t key = table[slot];
        if (indexable_keys_equal(key, index, false)) {
            if (remove) {
                ks_map_index_probe_forget(idx, &probe);
                ks_map_index_clear_live(idx, slot);
                set_vacate(set, slot);
            }
            return key;
        }
    }
    if (!add) {
        return KS_OBJ_NULL;
    }
    slot = ks_map_index_first_free(idx, indexable_key_hash(index, wide) % set->alloc);
    if (slot == KS_MAP_INDEX_NO_SLOT) {
        *full = true;
        return KS_OBJ_NULL;
    }
    table[slot] = index;
    set->used++;
    ks_map_index_set_live(idx, slot);
    if (!ks_map_index_probe_store(idx, &probe, slot)) {
        ks_map_index_rebuild(idx);
    }
    return index;
}

static ks_obj_t set_plain_store(ks_set_t *set, ks_obj_t *slot, ks_obj_t index) {
    *slot = index;
    set->used++;
    if (set_has_tail(set)) {
        index_note_added(set->table, set->alloc, SET_STRIDE, slot - set->table);
    }
    return index;
}

static ks_obj_t set_plain_lookup(ks_set_t *set, ks_obj_t index, bool add, bool remove) {
    size_t hash = key_hash(index);
    if (set->alloc == 0) {
        if (!add) {
            return KS_OBJ_NULL;
        }
        ks_set_rehash(set);
    }
    for (;;) {
        ks_obj_t *table = set->table;
        size_t alloc = set->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        ks_obj_t *avail = nullptr;
        do {
            ks_obj_t key = table[pos];
            if (key == KS_OBJ_NULL) {
                if (!add) {
                    return KS_OBJ_NULL;
                }
                return set_plain_store(set, avail != nullptr ? avail : &table[pos], index);
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = &table[pos];
                }
            } else {
                bool match = ks_obj_equal(key, index);
                if (set->table != table || set->alloc != alloc || table[pos] != key) {
                    set_changed();
                }
                if (match) {
                    if (remove) {
                        if (set_has_tail(set)) {
                            index_note_removed(table, alloc, SET_STRIDE, pos);
                        }
                        set_vacate(set, pos);
                    }
                    return key;
                }
            }
            pos = (pos + 1) % alloc;
        } while (pos != start);
        if (!add) {
            return KS_OBJ_NULL;
        }
        if (avail != nullptr) {
            return set_plain_store(set, avail, index);
        }
        set_rehash(set, ks_map_index_can_hash(index));
    }
}

ks_obj_t ks_set_lookup(ks_set_t *set, ks_obj_t index, ks_map_lookup_kind_t kind) {
    bool add = (kind & KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (kind & KS_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    if (set->alloc == 0 && !add) {
        return KS_OBJ_NULL;
    }
    uint32_t wide;
    if (set_has_tail(set) && ks_map_index_hash_inline(index, &wide)) {
        ks_map_index_t *idx;
        bool add_string = add && ks_obj_is_str(index);
        while ((idx = set_index(set, add_string)) != nullptr) {
            bool full = false;
            ks_obj_t key = set_indexed_lookup(set, idx, index, wide, add, remove, &full);
            if (!full) {
                return key;
            }
            set_rehash(set, true);
        }
    }
    return set_plain_lookup(set, index, add, remove);
}

ks_obj_t ks_set_remove_first(ks_set_t *set) {
    ks_map_index_t *idx = set_index(set, false);
    if (idx != nullptr) {
        size_t pos = ks_map_index_first_live(idx);
        if (pos == KS_MAP_INDEX_NO_SLOT) {
            return KS_OBJ_NULL;
        }
        ks_obj_t key = set->table[pos];
        ks_map_index_forget_slot(idx, pos);
        set_vacate(set, pos);
        return key;
    }
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (ks_set_slot_is_filled(set, pos)) {
            ks_obj_t key = set->table[pos];
            set_vacate(set, pos);
            return key;
        }
    }
    return KS_OBJ_NULL;
}

void ks_set_copy_table(ks_set_t *dst, const ks_set_t *src) {
    ks_map_index_t *block = nullptr;
    if (set_has_tail(src)) {
        block = index_copy_block(src->table, src->alloc, SET_STRIDE, true);
    }
    if (dst->alloc != src->alloc) {
        set_changed();  // a finaliser resized src (see ks_map_copy_table)
    }
    dst->used = src->used;
    if (src->alloc == 0) {
        return;
    }
    memcpy(dst->table, src->table, src->alloc * sizeof(ks_obj_t));
    if (set_has_tail(dst)) {
        index_copy(dst->table, src->table, src->alloc, SET_STRIDE, true, block);
    }
}

void ks_set_move_table(ks_set_t *dst, ks_set_t *src) {
    table_free(dst->table, dst->alloc, SET_STRIDE, set_has_tail(dst));
    dst->alloc = src->alloc;
    dst->used = src->used;
    dst->table = src->table;
    src->alloc = 0;
    src->used = 0;
    src->table = nullptr;
}
