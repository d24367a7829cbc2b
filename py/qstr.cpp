// Interned strings. The two read-only pools (generated into genhdr/qstrdefs.pools.h)
// hold the built-in names; strings interned at run time are appended to pools
// allocated in the heap, whose capacity doubles each time, and their text is
// packed into shared heap chunks. Pools form a list from newest to oldest, so a
// number is found by walking back until it is at least the pool's first number.
#include <string.h>

#include "py/qstr.h"
#include "py/ksstate.h"
#include "py/runtime.h"

#include "genhdr/qstrdefs.pools.h"

#define QSTR_CHUNK_MIN (128)
#define QSTR_MAX_LEN (255)

static_assert(sizeof(qstr_pool_t) == 24, "pool header is six words");

// Which (hash, length) pairs occur in the two read-only pools: one bit per
// length for each hash byte. A string whose pair is absent cannot be a built-in
// name, so the lookup skips those pools; it finds exactly what the full search
// would. Built once per process from the read-only tables.
static uint8_t flash_pairs[256][256 / 8];
static bool flash_pairs_ready;

static void flash_pairs_build(void) {
    for (const qstr_pool_t *pool = &ks_qstr_const_pool; pool != nullptr; pool = pool->prev) {
        for (size_t i = 0; i < pool->len; i++) {
            flash_pairs[pool->hashes[i]][pool->lengths[i] / 8] |= (uint8_t)(1u << (pool->lengths[i] % 8));
        }
    }
    flash_pairs_ready = true;
}

static bool flash_pair_present(size_t hash, size_t len) {
    return len <= QSTR_MAX_LEN && (flash_pairs[hash][len / 8] & (1u << (len % 8))) != 0;
}

void qstr_init(void) {
    if (!flash_pairs_ready) {
        flash_pairs_build();
    }
    qstr_reset();
}

void qstr_reset(void) {
    KS_STATE_VM(last_pool) = &ks_qstr_const_pool;
    KS_STATE_VM(qstr_last_chunk) = nullptr;
    KS_STATE_VM(qstr_last_alloc) = 0;
    KS_STATE_VM(qstr_last_used) = 0;
}

size_t qstr_compute_hash(const uint8_t *data, size_t len) {
    size_t hash = 5381;
    for (const uint8_t *top = data + len; data < top; data++) {
        hash = (hash * 33) ^ *data;
    }
    hash &= 0xFF;
    return hash == 0 ? 1 : hash;
}

static const qstr_pool_t *find_qstr(qstr *q) {
    const qstr_pool_t *pool = KS_STATE_VM(last_pool);
    while (*q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *q -= pool->total_prev_len;
    return pool;
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    if (str_len == 0) {
        return KS_QSTR_;
    }
    size_t hash = qstr_compute_hash((const uint8_t *)str, str_len);
    bool maybe_built_in = !flash_pairs_ready || flash_pair_present(hash, str_len);
    for (const qstr_pool_t *pool = KS_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        if (pool->total_prev_len < KS_QSTRnumber_of && !maybe_built_in) {
            break;  // only the read-only pools are left, and they cannot hold it
        }
        if (pool->len == 0) {
            continue;
        }
        size_t lo = 0;
        size_t hi = pool->len - 1;
        if (pool->is_sorted) {
            while (hi - lo > 1) {
                size_t mid = (lo + hi) / 2;
                if (strncmp(str, pool->qstrs[mid], str_len) > 0) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
        }
        // The hash bytes are searched with memchr: a long run-time pool is
        // passed many entries per step, and only entries whose hash byte
        // matches are compared further.
        const qstr_hash_t *hashes = pool->hashes;
        const qstr_hash_t *at = hashes + lo;
        const qstr_hash_t *end = hashes + hi + 1;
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
    qstr q = qstr_find_strn(str, len);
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
    size_t hash = qstr_compute_hash((const uint8_t *)text, len);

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
    return pool->total_prev_len + at;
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
