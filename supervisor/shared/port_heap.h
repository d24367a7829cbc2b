// The supervisor heap: memory that must outlive or surround an interpreter. A TLSF
// allocator over the RAM regions the linker left free, with the system malloc as its
// fallback.
#pragma once

#include <stddef.h>

void port_heap_init(void);
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size(void);
// Bytes of TLSF blocks now handed out.
size_t port_heap_get_used_size(void);

// The RAM regions (start, end pairs) the heap may use.
struct ram_region {
    char *start;
    char *end;
};
#define RAM_REGION_COUNT 3
extern const struct ram_region ram_bounds[RAM_REGION_COUNT];
#define OMBRIXDSK_MAX_RAM_SIZE 0xF0000u
