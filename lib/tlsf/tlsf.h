// Two-level segregated fit allocator over one or more caller-supplied memory pools.
//
// Free blocks are kept in size-class lists indexed by two levels: the first level is
// the power of two of the size, the second splits each power of two into 32 equal
// steps. Two bitmaps say which lists are non-empty, so finding a fitting block is a
// couple of bit scans: allocation and free are O(1). Every block starts with an 8-byte
// header (previous physical block, size and flags); payloads are 8-byte aligned.
// The control record lives at the start of the memory given to tlsf_create_with_pool.
#pragma once

#include <stddef.h>

typedef void *tlsf_t;
typedef void *pool_t;

// Walker called for every block of a pool: payload pointer, payload size, used flag.
typedef void (*tlsf_walker)(void *ptr, size_t size, int used, void *user);

// Creates an allocator in `mem` (control record first, the rest becomes the first
// pool). `max_bytes` is the largest pool the allocator must manage; bigger pools are
// refused. Returns null when the memory is too small.
tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_bytes);
// Adds a further pool; returns its handle or null when it is too small or too big.
pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);
// The pool made by tlsf_create_with_pool.
pool_t tlsf_get_pool(tlsf_t tlsf);

void *tlsf_malloc(tlsf_t tlsf, size_t bytes);
void tlsf_free(tlsf_t tlsf, void *ptr);
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t bytes);

// Usable payload size of an allocated block.
size_t tlsf_block_size(void *ptr);
// Largest request that a free block of `size` payload bytes is sure to satisfy.
size_t tlsf_fit_size(tlsf_t tlsf, size_t size);
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user);
// Fixed costs: bytes of the control record, and bytes a pool loses to bookkeeping.
size_t tlsf_size(void);
size_t tlsf_pool_overhead(void);
// Checks the free lists and every block of every pool; 0 when consistent.
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);
