// Helpers shared by the sequence types: repetition, slice resolution, lexicographic
// comparison, and index/count by equality.
#pragma once

#include "py/obj.h"
#include "py/gc.h"
#include "py/ksstate.h"
#include "py/misc.h"

// Memory for a container record or its item array (zeroed, MemoryError when
// the heap is full): a one-block request mostly ends in the collector's quick
// case, inlined here; anything else goes through the allocation front end.
static inline void *ks_seq_malloc(size_t n_bytes) {
    void *p = gc_alloc_quick(&ks_state_ctx.mem, KS_STATE_THREAD(gc_lock_depth), n_bytes, 0);
    return p != nullptr ? p : m_malloc(n_bytes);
}
static inline void *ks_seq_obj_malloc(size_t n_bytes, const ks_obj_type_t *type) {
    ks_obj_base_t *o = (ks_obj_base_t *)ks_seq_malloc(n_bytes);
    o->type = type;
    return o;
}

size_t ks_seq_multiply_len(size_t item_sz, size_t len);
void ks_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest);
// Resolves a slice against len for copying: a negative step moves stop to one
// past it, never beyond start + 1; a positive step never leaves stop below
// start. Whether the step is 1.
static inline bool ks_seq_get_fast_slice_indexes(ks_uint_t len, ks_obj_t index, ks_bound_slice_t *indexes) {
    ks_obj_slice_indices(index, len, indexes);
    if (indexes->step < 0) {
        indexes->stop++;
        if (indexes->stop > indexes->start + 1) {
            indexes->stop = indexes->start + 1;
        }
    } else if (indexes->stop < indexes->start) {
        indexes->stop = indexes->start;
    }
    return indexes->step == 1;
}
ks_obj_t ks_seq_extract_slice(ks_obj_t *seq, ks_bound_slice_t *indexes);
bool ks_seq_cmp_bytes(ks_uint_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2);
bool ks_seq_cmp_objs(ks_uint_t op, const ks_obj_t *items1, size_t len1, const ks_obj_t *items2, size_t len2);
ks_obj_t ks_seq_index_obj(const ks_obj_t *items, size_t len, size_t n_args, const ks_obj_t *args);
ks_obj_t ks_seq_count_obj(const ks_obj_t *items, size_t len, ks_obj_t value);

#define ks_seq_copy(dest, src, len, item_t) memcpy(dest, src, (len) * sizeof(item_t))
#define ks_seq_cat(dest, src1, len1, src2, len2, item_t) \
    do { \
        memcpy(dest, src1, (len1) * sizeof(item_t)); \
        memcpy(dest + (len1), src2, (len2) * sizeof(item_t)); \
    } while (0)
#define ks_seq_clear(start, len, alloc_len, item_sz) memset((uint8_t *)(start) + (len) * (item_sz), 0, ((alloc_len) - (len)) * (item_sz))

// The polymorphic sequence iterator built in a caller's iteration buffer:
// {type, iternext, the sequence, the position}.
typedef struct _ks_obj_seq_iter_t {
    ks_obj_base_t base;
    ks_fun_1_t iternext;
    ks_obj_t seq;
    size_t cur;
} ks_obj_seq_iter_t;
ks_obj_t ks_seq_iter_new(ks_obj_iter_buf_t *iter_buf, ks_fun_1_t iternext, ks_obj_t seq);

// The caller's iteration buffer, or a fresh heap one when there is none.
static inline void *ks_iter_buf_or_alloc(ks_obj_iter_buf_t *iter_buf) {
    return iter_buf != nullptr ? (void *)iter_buf : m_malloc(sizeof(ks_obj_iter_buf_t));
}
