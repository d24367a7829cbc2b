// The collected heap: 16-byte blocks in one or more areas, a two-bit allocation
// table per block plus finaliser and collect bits, first-fit allocation and a
// conservative mark-and-sweep collection run when an allocation fails.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#define GC_BLOCK_BYTES (16)
#define GC_MARK_STACK_SIZE (64)

#define GC_ALLOC_FLAG_HAS_FINALISER (1)
#define GC_ALLOC_FLAG_DO_NOT_COLLECT (2)

typedef struct _ks_state_mem_area_t {
    struct _ks_state_mem_area_t *next;
    uint8_t *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    uint8_t *gc_finaliser_table_start;
    uint8_t *gc_collect_table_start;
    uint8_t *gc_pool_start;
    uint8_t *gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
} ks_state_mem_area_t;

typedef struct _ks_state_mem_t {
    ks_state_mem_area_t area;
    int gc_stack_overflow;
    size_t gc_block_stack[GC_MARK_STACK_SIZE];
    ks_state_mem_area_t *gc_area_stack[GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    ks_state_mem_area_t *gc_last_free_area;
} ks_state_mem_t;

typedef struct _gc_info_t {
    size_t total;
    size_t used;
    size_t free;
    size_t max_free;
    size_t num_1block;
    size_t num_2block;
    size_t max_block;
    size_t max_new_split;
} gc_info_t;

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit(void);
void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
size_t gc_nbytes(const void *ptr);
void gc_lock(void);
void gc_unlock(void);
bool gc_is_locked(void);
bool gc_alloc_possible(void);
bool gc_ptr_on_heap(const void *ptr);
size_t gc_get_max_new_split(void);
size_t compute_heap_size(size_t total_blocks);

void gc_collect(void);  // the driver: every root, then gc_collect_end
void gc_collect_start(void);
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end(void);
void gc_sweep_all(void);
// Runs at once the finaliser of every allocation with one that `select` picks,
// and clears its finaliser bit; nothing is freed. The heap is not locked, so the
// finalisers may allocate.
void gc_run_finalisers_selected(bool (*select)(void *obj, void *ctx), void *ctx);
void gc_helper_collect_regs_and_stack(void);
void gc_info(gc_info_t *info);
void gc_dump_info(const struct _ks_print_t *print);

// Sets the finaliser and collect bits of a new allocation's head block s.
static inline void gc_set_head_bits(ks_state_mem_area_t *a, size_t s, unsigned int alloc_flags) {
    uint8_t m = (uint8_t)(1u << (s % 8));
    // A free block's finaliser bit is always clear (free, the finaliser scan
    // and the sweep see to that), so only setting it is needed.
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        a->gc_finaliser_table_start[s / 8] |= m;
    }
    uint8_t *ctb = &a->gc_collect_table_start[s / 8];
    *ctb = (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) ? (uint8_t)(*ctb & ~m) : (uint8_t)(*ctb | m);
}

// The quick case of allocation, inlined into the allocation front end: a
// one-block request takes the first free entry of the allocation-table word
// at the search position of the search area. No free block lies before that
// position, so this is the block the full first-fit search would choose; the
// search also leaves the position just after it. Null when the request is not
// one block, the heap is locked or absent, or the word has no free entry:
// gc_alloc then does the whole search (and the collection when it fails).
static inline void *gc_alloc_quick(ks_state_mem_t *mem, uint16_t lock_depth, size_t n_bytes, unsigned int alloc_flags) {
    ks_state_mem_area_t *a = mem->gc_last_free_area;
    if (n_bytes - 1 >= GC_BLOCK_BYTES || a == nullptr || lock_depth != 0) {
        return nullptr;
    }
    size_t i = a->gc_last_free_atb_index;
    if (i + 4 > a->gc_alloc_table_byte_len) {
        return nullptr;
    }
    uint8_t *atb = a->gc_alloc_table_start + i;
    uint32_t w;
    __builtin_memcpy(&w, atb, 4);
    uint32_t free_entries = ~(w | (w >> 1)) & 0x55555555u;  // bit 0 of each free entry
    if (free_entries == 0) {
        return nullptr;
    }
    unsigned bit = (unsigned)__builtin_ctz(free_entries);
    w |= 1u << bit;  // the entry becomes a head
    __builtin_memcpy(atb, &w, 4);
    size_t e = i * 4 + bit / 2;
    a->gc_last_free_atb_index = i + (bit + 2) / 8;
    if (e > a->gc_last_used_block) {
        a->gc_last_used_block = e;
    }
    uint32_t *p = (uint32_t *)(a->gc_pool_start + e * GC_BLOCK_BYTES);
    p[0] = p[1] = p[2] = p[3] = 0;
    gc_set_head_bits(a, e, alloc_flags);
    return p;
}

// Port allocator for further heap areas (the supervisor heap).
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size(void);
