// Interned strings. The two read-only pools (generated into genhdr/qstrdefs.pools.h)
// hold the built-in names; strings interned at run time are appended to pools
// allocated in the heap, whose capacity doubles each time, and their text is
// packed into shared heap chunks. Pools form a list from newest to oldest, so a
// number is found by walking back until it is at least the pool's first number.
#include <string.h>

#include "py/qstr.h"
#include "py/ksstate.h"
#include "py/runtime.h"
#include "py/gc.h"
#include "py/objstr.h"

#include "genhdr/qstrdefs.pools.h"

#define QSTR_CHUNK_MIN (128)
#define QSTR_MAX_LEN (255)

static_assert(sizeof(qstr_pool_t) == 24, "pool header is six words");

// Both lookups go through open-addressed hash indexes keyed by the full
// 32-bit value of the string hash (its low byte is the stored hash), so a
// lookup compares text only with the few entries whose index tag matches.
// An index slot holds the qstr number in its low 19 bits and 13 further bits
// of the mixed hash as a tag; 0 is an empty slot (number 0 has no text).
// Entries are never removed during a run, so a probe stops at the first empty
// slot. The pools stay the authority: an index only tells where to look.
#define INDEX_Q_BITS (19)
#define INDEX_Q_MASK ((1u << INDEX_Q_BITS) - 1)
#define INDEX_TAG_MASK (~INDEX_Q_MASK)

// The 32-bit accumulator of the string hash (before it is cut to a byte).
static uint32_t wide_hash(const uint8_t *data, size_t len) {
    uint32_t hash = 5381;
    const uint8_t *top = data + len;
    for (; top - data >= 4; data += 4) {
        hash = (hash * 33) ^ data[0];
        hash = (hash * 33) ^ data[1];
        hash = (hash * 33) ^ data[2];
        hash = (hash * 33) ^ data[3];
    }
    for (; data < top; data++) {
        hash = (hash * 33) ^ *data;
    }
    return hash;
}

static size_t byte_hash(uint32_t wide) {
    size_t hash = wide & 0xFF;
    return hash == 0 ? 1 : hash;
}

// Spreads the accumulator (whose high bits change little for short strings)
// and the length over all 32 bits.
static uint32_t index_mix(uint32_t wide, size_t len) {
    uint32_t x = wide ^ ((uint32_t)len * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

static inline const qstr_pool_t *find_qstr(qstr *q);

// A quick "certainly not interned" test in front of the lookups: one bit per
// shape (length, first and last byte, spread over SHAPE_BITS bits) that some
// interned string has. The bits of the read-only entries are set once per
// process; each run starts from them, and every string interned during the
// run sets its bit before it can be found. Bits are never cleared during a
// run, so a clear bit proves that no pool holds the text; a set bit only
// says the index must be asked. Most texts built at run time (pieces of
// data, formatted numbers) have shapes no name has.
#define SHAPE_LOG2 (15)
#define SHAPE_WORDS ((1u << SHAPE_LOG2) / 32)
static uint32_t flash_shapes[SHAPE_WORDS];
static uint32_t run_shapes[SHAPE_WORDS];

static inline uint32_t shape_of(const char *str, size_t len) {
    uint32_t key = ((uint32_t)len << 16) | ((uint32_t)(uint8_t)str[0] << 8) | (uint8_t)str[len - 1];
    return (key * 0x9E3779B1u) >> (32 - SHAPE_LOG2);
}

static void shape_put(uint32_t *shapes, const char *str, size_t len) {
    uint32_t k = shape_of(str, len);
    shapes[k / 32] |= 1u << (k % 32);
}

// len is 1 .. the longest interned length.
static inline bool shape_may_be_interned(const char *str, size_t len) {
    uint32_t k = shape_of(str, len);
    return (run_shapes[k / 32] >> (k % 32)) & 1;
}

// The text of q equals the wanted bytes (q's pool holds it).
static inline __attribute__((always_inline)) bool entry_matches(qstr q, const char *str, size_t len, size_t hash) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->hashes[q] == hash && pool->lengths[q] == len && memcmp(pool->qstrs[q], str, len) == 0;
}

static inline __attribute__((always_inline)) qstr index_find(const uint32_t *slots, size_t mask, uint32_t mixed, const char *str, size_t len, size_t hash) {
    uint32_t tag = mixed & INDEX_TAG_MASK;
    for (size_t i = mixed & mask;; i = (i + 1) & mask) {
        uint32_t e = slots[i];
        if (e == 0) {
            return KS_QSTRnull;
        }
        if ((e & INDEX_TAG_MASK) == tag && entry_matches(e & INDEX_Q_MASK, str, len, hash)) {
            return e & INDEX_Q_MASK;
        }
    }
}

static void index_put(uint32_t *slots, size_t mask, uint32_t mixed, qstr q) {
    size_t i = mixed & mask;
    while (slots[i] != 0) {
        i = (i + 1) & mask;
    }
    slots[i] = (mixed & INDEX_TAG_MASK) | (uint32_t)q;
}

// The read-only pools' index: built once per process from the flash tables,
// a third full. The main pool goes in first, so if a text were in both pools
// the probe would meet the main pool's number first, as the newest-first
// search of the pools does.
#define FLASH_INDEX_SIZE (4096)
static_assert(FLASH_INDEX_SIZE >= 2 * KS_QSTRnumber_of, "flash index at most half full");
static uint32_t flash_index[FLASH_INDEX_SIZE];
static bool flash_index_ready;

// Enters every read-only entry into an index of `mask` + 1 slots.
static void put_flash_entries(uint32_t *slots, size_t mask) {
    for (const qstr_pool_t *pool = &ks_qstr_const_pool; pool != nullptr; pool = pool->prev) {
        for (size_t i = 0; i < pool->len; i++) {
            qstr q = pool->total_prev_len + i;
            if (q == KS_QSTRnull) {
                continue;
            }
            uint32_t wide = wide_hash((const uint8_t *)pool->qstrs[i], pool->lengths[i]);
            index_put(slots, mask, index_mix(wide, pool->lengths[i]), q);
        }
    }
}

static void flash_index_build(void) {
    put_flash_entries(flash_index, FLASH_INDEX_SIZE - 1);
    for (const qstr_pool_t *pool = &ks_qstr_const_pool; pool != nullptr; pool = pool->prev) {
        for (size_t i = 0; i < pool->len; i++) {
            if (pool->lengths[i] != 0) {
                shape_put(flash_shapes, pool->qstrs[i], pool->lengths[i]);
            }
        }
    }
    memcpy(run_shapes, flash_shapes, sizeof(run_shapes));
    flash_index_ready = true;
}

// Once a run interns strings, one index in the supervisor heap (it holds
// numbers only, no heap pointers, so the collector need not see it) covers
// the read-only entries and the run-time numbers KS_QSTRnumber_of .. end-1,
// so a lookup makes a single probe. It is kept at most half full and rebuilt
// when it grows. It is trusted only while it covers exactly the numbers the
// pools hold. Should the supervisor heap refuse memory (or a string be
// interned that the index does not follow), the index is dropped for the
// rest of the run: lookups then use the flash index and search the run-time
// pools, as they do before the first string is interned.
static struct {
    uint32_t *slots;
    size_t mask;  // slot count - 1, or 0 when there are no slots
    size_t count;  // entries, read-only ones included
    qstr end;
    bool dropped;
} run_index = {nullptr, 0, 0, KS_QSTRnumber_of, false};

static void run_index_reset(void) {
    if (run_index.slots != nullptr) {
        port_free(run_index.slots);
    }
    run_index.slots = nullptr;
    run_index.mask = 0;
    run_index.count = 0;
    run_index.end = KS_QSTRnumber_of;
    run_index.dropped = false;
}

static void run_index_drop(void) {
    run_index_reset();
    run_index.dropped = true;
}

static bool run_index_grow(void) {
    size_t size = run_index.slots == nullptr ? FLASH_INDEX_SIZE : 2 * (run_index.mask + 1);
    uint32_t *slots = (uint32_t *)port_malloc(size * sizeof(uint32_t), false);
    if (slots == nullptr) {
        return false;
    }
    if (size == FLASH_INDEX_SIZE) {
        memcpy(slots, flash_index, sizeof(flash_index));
    } else {
        memset(slots, 0, size * sizeof(uint32_t));
        put_flash_entries(slots, size - 1);
    }
    for (qstr q = KS_QSTRnumber_of; q < run_index.end; q++) {
        size_t len;
        const uint8_t *data = qstr_data(q, &len);
        index_put(slots, size - 1, index_mix(wide_hash(data, len), len), q);
    }
    if (run_index.slots != nullptr) {
        port_free(run_index.slots);
    }
    run_index.slots = slots;
    run_index.mask = size - 1;
    run_index.count = (KS_QSTRnumber_of - 1) + (run_index.end - KS_QSTRnumber_of);
    return true;
}

// Records the newest run-time string q.
static void run_index_add(qstr q, uint32_t wide, size_t len) {
    if (run_index.dropped) {
        return;
    }
    if (q != run_index.end) {
        run_index_drop();  // it would no longer match the pools
        return;
    }
    if ((run_index.slots == nullptr || (run_index.count + 1) * 2 > run_index.mask + 1) && !run_index_grow()) {
        run_index_drop();
        return;
    }
    index_put(run_index.slots, run_index.mask, index_mix(wide, len), q);
    run_index.count++;
    run_index.end = q + 1;
}

void qstr_init(void) {
    if (!flash_index_ready) {
        flash_index_build();
    }
    qstr_reset();
}

void qstr_reset(void) {
    KS_STATE_VM(last_pool) = &ks_qstr_const_pool;
    KS_STATE_VM(qstr_last_chunk) = nullptr;
    KS_STATE_VM(qstr_last_alloc) = 0;
    KS_STATE_VM(qstr_last_used) = 0;
    run_index_reset();
    memcpy(run_shapes, flash_shapes, sizeof(run_shapes));
}

size_t qstr_compute_hash(const uint8_t *data, size_t len) {
    return byte_hash(wide_hash(data, len));
}

// The read-only pools sit at fixed numbers, so a built-in name is answered
// without walking the run-time pools in front of them; only run-time names
// walk the list, newest pool first.
static inline __attribute__((always_inline)) const qstr_pool_t *find_qstr(qstr *q) {
    if (*q < KS_QSTRnumber_of) {
        if (*q < KS_QSTRnumber_of_static) {
            return &ks_qstr_const_pool_static;
        }
        *q -= KS_QSTRnumber_of_static;
        return &ks_qstr_const_pool;
    }
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    while (*q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *q -= pool->total_prev_len;
    return pool;
}

// Linear search of the run-time entries numbered from `from` on, newest pool
// first, with the hash bytes as a filter.
static qstr scan_run_pools(qstr from, const char *str, size_t str_len, size_t hash) {
    for (const qstr_pool_t *pool = KS_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        if (pool->total_prev_len + pool->len <= from || pool->total_prev_len < KS_QSTRnumber_of) {
            break;
        }
        size_t lo = from > pool->total_prev_len ? from - pool->total_prev_len : 0;
        const qstr_hash_t *hashes = pool->hashes;
        const qstr_hash_t *at = hashes + lo;
        const qstr_hash_t *end = hashes + pool->len;
        while (at < end && (at = (const qstr_hash_t *)memchr(at, (int)hash, (size_t)(end - at))) != nullptr) {
            size_t i = (size_t)(at - hashes);
            if (pool->lengths[i] == str_len && memcmp(pool->qstrs[i], str, str_len) == 0) {
                return pool->total_prev_len + i;
            }
            at++;
        }
    }
    return KS_QSTRnull;
}

static qstr find_wide(const char *str, size_t str_len, uint32_t wide) {
    if (str_len == 0) {
        return KS_QSTR_;
    }
    if (str_len > QSTR_MAX_LEN) {
        return KS_QSTRnull;  // no pool entry is longer
    }
    if (!flash_index_ready) {
        flash_index_build();
    }
    if (!shape_may_be_interned(str, str_len)) {
        return KS_QSTRnull;
    }
    size_t hash = byte_hash(wide);
    uint32_t mixed = index_mix(wide, str_len);
    const qstr_pool_t *last = KS_STATE_VM(last_pool);
    qstr total = last == nullptr ? 0 : last->total_prev_len + last->len;
    if (run_index.slots != nullptr && run_index.end == total) {
        return index_find(run_index.slots, run_index.mask, mixed, str, str_len, hash);  // the usual case
    }
    // Without a run-time index that matches the pools: the flash index, and
    // the run-time pools searched in turn.
    if (total > KS_QSTRnumber_of) {
        qstr q = scan_run_pools(KS_QSTRnumber_of, str, str_len, hash);
        if (q != KS_QSTRnull) {
            return q;
        }
    }
    return index_find(flash_index, FLASH_INDEX_SIZE - 1, mixed, str, str_len, hash);
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    if (str_len == 0 || str_len > QSTR_MAX_LEN) {
        return str_len == 0 ? KS_QSTR_ : KS_QSTRnull;
    }
    if (flash_index_ready && !shape_may_be_interned(str, str_len)) {
        return KS_QSTRnull;  // no need for the hash either
    }
    return find_wide(str, str_len, wide_hash((const uint8_t *)str, str_len));
}

qstr qstr_find_strn_hash(const char *str, size_t str_len, size_t *hash) {
    uint32_t wide = wide_hash((const uint8_t *)str, str_len);
    *hash = byte_hash(wide);
    if (str_len - 1 < QSTR_MAX_LEN && flash_index_ready && !shape_may_be_interned(str, str_len)) {
        return KS_QSTRnull;  // the usual answer for new text, without a call
    }
    return find_wide(str, str_len, wide);
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

// Room for n bytes of text in the open chunk, growing it in place or opening
// a new one. Returns null only when no memory could be found.
static char *chunk_room(size_t n) {
    char *chunk = KS_STATE_VM(qstr_last_chunk);
    if (chunk != nullptr) {
        size_t used = KS_STATE_VM(qstr_last_used);
        size_t alloc = KS_STATE_VM(qstr_last_alloc);
        if (used + n <= alloc) {
            return chunk + used;
        }
        if (m_realloc_maybe(chunk, alloc + n, false) != nullptr) {
            KS_STATE_VM(qstr_last_alloc) = alloc + n;
            return chunk + used;
        }
        m_realloc_maybe(chunk, used, false);
        KS_STATE_VM(qstr_last_chunk) = nullptr;
    }
    size_t alloc = n < QSTR_CHUNK_MIN ? QSTR_CHUNK_MIN : n;
    chunk = (char *)m_malloc_maybe_without_collect(alloc);
    if (chunk == nullptr) {
        alloc = n;
        chunk = (char *)m_malloc_maybe_without_collect(alloc);
        if (chunk == nullptr) {
            return nullptr;
        }
    }
    KS_STATE_VM(qstr_last_chunk) = chunk;
    KS_STATE_VM(qstr_last_alloc) = alloc;
    KS_STATE_VM(qstr_last_used) = 0;
    return chunk;
}

qstr qstr_from_strn(const char *str, size_t len) {
    uint32_t wide = len > QSTR_MAX_LEN ? 0 : wide_hash((const uint8_t *)str, len);
    qstr q = find_wide(str, len, wide);
    if (q != KS_QSTRnull) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        ks_raise_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("name too long"));
    }
    size_t n = len + 1;
    char *text = chunk_room(n);
    if (text == nullptr) {
        m_malloc_fail(n);
    }
    memcpy(text, str, len);
    text[len] = '\0';
    KS_STATE_VM(qstr_last_used) += n;
    size_t hash = byte_hash(wide);

    qstr_pool_t *pool = (qstr_pool_t *)KS_STATE_VM(last_pool);
    if (pool->len >= pool->alloc) {
        size_t new_alloc = pool->alloc * 2;
        size_t bytes = sizeof(qstr_pool_t) + new_alloc * (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
        qstr_pool_t *fresh = (qstr_pool_t *)m_malloc_maybe(bytes);
        if (fresh == nullptr) {
            KS_STATE_VM(qstr_last_chunk) = nullptr;
            m_malloc_fail(bytes);
        }
        fresh->prev = pool;
        fresh->total_prev_len = pool->total_prev_len + pool->len;
        fresh->is_sorted = 0;
        fresh->alloc = new_alloc;
        fresh->len = 0;
        fresh->hashes = (qstr_hash_t *)(fresh->qstrs + new_alloc);
        fresh->lengths = (qstr_len_t *)(fresh->hashes + new_alloc);
        KS_STATE_VM(last_pool) = fresh;
        pool = fresh;
    }
    size_t at = pool->len++;
    pool->hashes[at] = (qstr_hash_t)hash;
    pool->lengths[at] = (qstr_len_t)len;
    pool->qstrs[at] = text;
    shape_put(run_shapes, text, len);
    q = pool->total_prev_len + at;
    run_index_add(q, wide, len);
    return q;
}

size_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->hashes[q];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->lengths[q];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->qstrs[q];
}

const uint8_t *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_qstr(&q);
    *len = pool->lengths[q];
    return (const uint8_t *)pool->qstrs[q];
}
