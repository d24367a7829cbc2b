// The supervisor heap: TLSF pools over the free RAM regions, the system malloc as
// fallback. A block is returned to the allocator it came from, decided by whether
// its address lies inside one of the pools.
#include "supervisor/shared/port_heap.h"

#include <stdint.h>
#include <stdlib.h>
#include <zephyr/sys/printk.h>

#include "lib/tlsf/tlsf.h"

namespace {

// The on-chip RAM the linker left free, 801,360 bytes up to the end of RAM.
constexpr size_t FREE_RAM_SIZE = 801360;
alignas(16) char free_ram[FREE_RAM_SIZE];

constexpr size_t MIN_REGION = 1024;

tlsf_t heap;
pool_t pools[RAM_REGION_COUNT];
size_t pool_count;
size_t bytes_in_use;
char *zephyr_arena_start, *zephyr_arena_end;

bool in_pool(const void *ptr) {
    for (size_t i = 0; i < RAM_REGION_COUNT; i++)
        if (pools[i] && ptr >= ram_bounds[i].start && ptr < ram_bounds[i].end) return true;
    return false;
}

bool in_zephyr_arena(const void *ptr) { return ptr >= zephyr_arena_start && ptr < zephyr_arena_end; }

// Goes to the system allocator: no pool at all, Zephyr's own arena, or any address
// outside the pools (blocks the fallback handed out).
bool system_block(const void *ptr) { return pool_count == 0 || in_zephyr_arena(ptr) || !in_pool(ptr); }

void largest_free(void *, size_t size, int used, void *user) {
    size_t *largest = static_cast<size_t *>(user);
    if (!used && size > *largest) *largest = size;
}

}  // namespace

const struct ram_region ram_bounds[RAM_REGION_COUNT] = {
    {free_ram, free_ram + FREE_RAM_SIZE},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

void port_heap_init(void) {
    // Learn where the system allocator's arena lies.
    void *probe_block = malloc(32);
    uintptr_t probe = uintptr_t(probe_block);
    free(probe_block);
    for (size_t i = 0; i < RAM_REGION_COUNT; i++) {
        char *start = ram_bounds[i].start, *end = ram_bounds[i].end;
        size_t size = size_t(end - start);
        if (size < MIN_REGION) {
            printk("Skipping region because the linker filled it up.\n");
            continue;
        }
        if (probe >= uintptr_t(start) && probe < uintptr_t(end)) {
            zephyr_arena_start = start;
            zephyr_arena_end = end;
            printk("Skipping region because Zephyr malloc is within bounds\n");
            continue;
        }
        printk("Init heap at %p - %p with size %d\n", static_cast<void *>(start), static_cast<void *>(end), int(size));
        if (!heap) {
            heap = tlsf_create_with_pool(start, size, OMBRIXDSK_MAX_RAM_SIZE);
            pools[i] = heap ? tlsf_get_pool(heap) : nullptr;
        } else {
            pools[i] = tlsf_add_pool(heap, start + 4, size - 4);
        }
        if (pools[i]) pool_count++;
    }
}

void *port_malloc(size_t size, bool) {
    if (pool_count > 0) {
        void *block = tlsf_malloc(heap, size);
        if (block) {
            bytes_in_use += tlsf_block_size(block);
            return block;
        }
    }
    return malloc(size);
}

void port_free(void *ptr) {
    if (!ptr) return;
    if (system_block(ptr)) {
        free(ptr);
        return;
    }
    bytes_in_use -= tlsf_block_size(ptr);
    tlsf_free(heap, ptr);
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) return port_malloc(size, dma_capable);
    if (system_block(ptr)) return realloc(ptr, size);
    size_t old_size = tlsf_block_size(ptr);
    void *block = tlsf_realloc(heap, ptr, size);
    if (block) bytes_in_use = bytes_in_use - old_size + tlsf_block_size(block);
    else if (size == 0) bytes_in_use -= old_size;
    return block;
}

size_t port_heap_get_largest_free_size(void) {
    if (pool_count == 0) return 65536;
    size_t largest = 0;
    for (size_t i = 0; i < RAM_REGION_COUNT; i++)
        if (pools[i]) tlsf_walk_pool(pools[i], largest_free, &largest);
    return tlsf_fit_size(heap, largest);
}

size_t port_heap_get_used_size(void) { return bytes_in_use; }
