// TLSF allocator and the supervisor heap over it: allocation, free and merging,
// realloc in place and by moving, several pools, largest free size with fit size,
// and the system malloc fallback.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "lib/tlsf/tlsf.h"
#include "supervisor/shared/port_heap.h"
#include "vx/host.h"

namespace {

struct arena {
    alignas(16) unsigned char mem[64 * 1024];
};

// The callback captures nothing, so it converts to the plain function pointer the walk takes; the
// running maximum travels through the user pointer. A pool with no free block gives 0.
size_t largest_free_block(pool_t pool) {
    size_t largest = 0;
    tlsf_walk_pool(
        pool, [](void *, size_t size, int used, void *user) {
            size_t *l = static_cast<size_t *>(user);
            if (!used && size > *l) *l = size;
        },
        &largest);
    return largest;
}

// Adds 1 for each free block and 0 for each used one. The tests read a result of 1 after freeing
// everything as proof that all neighbours were merged.
size_t free_blocks(pool_t pool) {
    size_t n = 0;
    tlsf_walk_pool(
        pool, [](void *, size_t, int used, void *user) { *static_cast<size_t *>(user) += !used; }, &n);
    return n;
}

TEST(Tlsf, AllocationsAreAlignedDisjointAndReturnToOneFreeBlock) {
    static arena a;
    tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
    ASSERT_NE(t, nullptr);
    pool_t pool = tlsf_get_pool(t);
    size_t initial = largest_free_block(pool);
    // The control structure and the pool's own overhead come out of the same 64 KiB, so the first
    // free block is smaller than the arena; at most 16 further bytes may be lost.
    EXPECT_GT(initial, sizeof a.mem - tlsf_size() - tlsf_pool_overhead() - 16);

    const size_t sizes[] = {1, 7, 8, 9, 24, 100, 255, 256, 257, 1000, 4096, 5000};
    void *blocks[std::size(sizes)];
    for (size_t i = 0; i < std::size(sizes); i++) {
        blocks[i] = tlsf_malloc(t, sizes[i]);
        ASSERT_NE(blocks[i], nullptr) << sizes[i];
        EXPECT_EQ(uintptr_t(blocks[i]) % 8, 0u);
        EXPECT_GE(tlsf_block_size(blocks[i]), sizes[i]);
        // Each block gets its own fill value, 1 to 12, so two blocks that overlapped would show up
        // as a wrong byte in the loop below.
        memset(blocks[i], int(i + 1), sizes[i]);
    }
    for (size_t i = 0; i < std::size(sizes); i++)
        for (size_t k = 0; k < sizes[i]; k++) ASSERT_EQ(static_cast<unsigned char *>(blocks[i])[k], i + 1);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(tlsf_check_pool(pool), 0);

    // Free in an order that exercises merging with both neighbours.
    for (size_t i = 0; i < std::size(sizes); i += 2) tlsf_free(t, blocks[i]);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(tlsf_check_pool(pool), 0);
    // The blocks were cut one after another from a single free block, so each odd-numbered one now
    // has free memory on both sides. Freeing the 7-byte block, for example, has to join the holes
    // left by the 1-byte and 8-byte ones.
    for (size_t i = 1; i < std::size(sizes); i += 2) tlsf_free(t, blocks[i]);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(tlsf_check_pool(pool), 0);
    EXPECT_EQ(free_blocks(pool), 1u);
    // Getting the initial size back, not just a single block, shows that no header space was lost
    // in splitting and merging.
    EXPECT_EQ(largest_free_block(pool), initial);
}

TEST(Tlsf, RefusesWhatCannotFitAndZeroSizes) {
    static arena a;
    tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
    EXPECT_EQ(tlsf_malloc(t, 0), nullptr);
    EXPECT_EQ(tlsf_malloc(t, sizeof a.mem), nullptr);
    // Rounding this size up to a multiple of 8 with (n + 7) & ~7 wraps to 0, so it has to be
    // refused and not served as a tiny request.
    EXPECT_EQ(tlsf_malloc(t, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(tlsf_create_with_pool(a.mem, 64, sizeof a.mem), nullptr);
    // Pools above the declared maximum, and pools too small for one block, are refused.
    static arena b;
    // The third argument is the largest pool the heap will ever accept, and it binds the first
    // pool too: 64 KiB against a limit of 1024.
    EXPECT_EQ(tlsf_create_with_pool(b.mem, sizeof b.mem, 1024), nullptr);
    EXPECT_EQ(tlsf_add_pool(t, b.mem, 8), nullptr);
    tlsf_t limited = tlsf_create_with_pool(b.mem, 4096, 4096);
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(tlsf_add_pool(limited, b.mem + 8192, 8192), nullptr);
    // Same address as the refused call, but 2048 is within the limit of 4096. The offset of 8192
    // keeps this pool clear of the first, which occupies bytes 0 to 4095.
    EXPECT_NE(tlsf_add_pool(limited, b.mem + 8192, 2048), nullptr);
}

TEST(Tlsf, ExhaustionThenReuse) {
    static arena a;
    tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
    // 65536 / 48 is 1365, so the arena runs out long before this array does and the loop ends on a
    // null result.
    void *blocks[4096];
    size_t n = 0;
    while (n < std::size(blocks) && (blocks[n] = tlsf_malloc(t, 48)) != nullptr) n++;
    // More than 900 blocks out of 65536 bytes means under 73 bytes spent per 48-byte request,
    // control structure included.
    EXPECT_GT(n, 900u);
    EXPECT_EQ(tlsf_malloc(t, 48), nullptr);
    tlsf_free(t, blocks[n / 2]);
    void *again = tlsf_malloc(t, 48);
    // Both neighbours of the freed block are in use, so it cannot merge, and it is the only hole
    // that 48 bytes fit in.
    EXPECT_EQ(again, blocks[n / 2]);
    // This also releases again, which is the same pointer as blocks[n / 2]; freeing it separately
    // would be a double free.
    for (size_t i = 0; i < n; i++) tlsf_free(t, blocks[i]);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(free_blocks(tlsf_get_pool(t)), 1u);
}

TEST(Tlsf, ReallocGrowsInPlaceShrinksAndMovesKeepingContent) {
    static arena a;
    tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
    char *p = static_cast<char *>(tlsf_malloc(t, 100));
    for (int i = 0; i < 100; i++) p[i] = char(i);
    // The free space after the block lets it grow in place.
    char *grown = static_cast<char *>(tlsf_realloc(t, p, 2000));
    EXPECT_EQ(grown, p);
    EXPECT_GE(tlsf_block_size(grown), 2000u);
    for (int i = 0; i < 100; i++) ASSERT_EQ(grown[i], char(i));
    char *shrunk = static_cast<char *>(tlsf_realloc(t, grown, 40));
    EXPECT_EQ(shrunk, p);
    // A block size under 100 shows that the tail was split off and returned to the pool, not kept
    // inside the block.
    EXPECT_LT(tlsf_block_size(shrunk), 100u);
    // A neighbour in the way forces a move.
    void *wall = tlsf_malloc(t, 64);
    char *moved = static_cast<char *>(tlsf_realloc(t, shrunk, 3000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    // Only the first 40 bytes are compared, because the shrink to 40 gave up the rest.
    for (int i = 0; i < 40; i++) ASSERT_EQ(moved[i], char(i));
    EXPECT_EQ(tlsf_check(t), 0);
    // A failed realloc leaves the block alone.
    EXPECT_EQ(tlsf_realloc(t, moved, sizeof a.mem), nullptr);
    for (int i = 0; i < 40; i++) ASSERT_EQ(moved[i], char(i));
    // Size 0 frees; null allocates.
    EXPECT_EQ(tlsf_realloc(t, moved, 0), nullptr);
    // The moved block was already released by the realloc to size 0, so only the wall is left to
    // free.
    tlsf_free(t, wall);
    void *fresh = tlsf_realloc(t, nullptr, 32);
    EXPECT_NE(fresh, nullptr);
    tlsf_free(t, fresh);
    EXPECT_EQ(free_blocks(tlsf_get_pool(t)), 1u);
}

TEST(Tlsf, SecondPoolServesWhenTheFirstIsFull) {
    static arena a, b;
    tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
    // Asking for the raw size of the largest free block can fail, since the search rounds a
    // request up to the next list step; tlsf_fit_size turns it into a size that can be had.
    void *big = tlsf_malloc(t, tlsf_fit_size(t, largest_free_block(tlsf_get_pool(t))));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(tlsf_malloc(t, 1024), nullptr);
    // The start lies 4 bytes past a 16-byte boundary, so the pool has to accept memory that is not
    // aligned; taking 4 off the length keeps its end at the end of the arena.
    pool_t second = tlsf_add_pool(t, b.mem + 4, sizeof b.mem - 4);
    ASSERT_NE(second, nullptr);
    void *p = tlsf_malloc(t, 1024);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(static_cast<unsigned char *>(p), b.mem);
    EXPECT_LT(static_cast<unsigned char *>(p), b.mem + sizeof b.mem);
    tlsf_free(t, big);
    tlsf_free(t, p);
    EXPECT_EQ(tlsf_check(t), 0);
    EXPECT_EQ(tlsf_check_pool(second), 0);
}

TEST(Tlsf, FitSizeIsAlwaysObtainableFromTheLargestFreeBlock) {
    static arena a;
    // Each reserve leaves a largest free block of a different size, so the fit size is tried at
    // several places in the size lists. The heap is built anew in the same arena every turn, which
    // discards the previous one.
    for (size_t reserve : {0u, 100u, 3000u, 20000u, 40000u}) {
        tlsf_t t = tlsf_create_with_pool(a.mem, sizeof a.mem, sizeof a.mem);
        void *r = reserve ? tlsf_malloc(t, reserve) : nullptr;
        size_t largest = largest_free_block(tlsf_get_pool(t));
        size_t fit = tlsf_fit_size(t, largest);
        EXPECT_LE(fit, largest);
        // For a largest block of 3200 the fit size may be no lower than 3200 - 100 - 8 = 3092.
        EXPECT_GE(fit, largest - largest / 32 - 8) << "fit size loses at most one list step";
        void *p = tlsf_malloc(t, fit);
        EXPECT_NE(p, nullptr) << "reserve " << reserve << " fit " << fit;
        tlsf_free(t, p);
        tlsf_free(t, r);
    }
}

// ---- Supervisor heap ----------------------------------------------------------------

std::string kernel_log;

// The heap is set up once for the whole suite and shared by its tests, so each test has to free
// what it takes or the sizes seen by later ones change. Log capture is on only around the init
// call, which leaves just the init messages in kernel_log.
class PortHeap : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        vx_log_capture([](const char *text, size_t n) { kernel_log.append(text, n); });
        port_heap_init();
        vx_log_capture(nullptr);
    }
};

bool in_region(const void *p, int region) { return p >= ram_bounds[region].start && p < ram_bounds[region].end; }

TEST_F(PortHeap, InitAnnouncesTheOneRegionAndSkipsTheEmptyOnes) {
    char expected[128];
    snprintf(expected, sizeof expected, "Init heap at %p - %p with size 801360\n", (void *)ram_bounds[0].start,
             (void *)ram_bounds[0].end);
    EXPECT_EQ(kernel_log, std::string(expected) +
                              "Skipping region because the linker filled it up.\n"
                              "Skipping region because the linker filled it up.\n");
    EXPECT_EQ(ram_bounds[0].end - ram_bounds[0].start, 801360);
}

TEST_F(PortHeap, BlocksComeFromThePoolAndAreCounted) {
    size_t used = port_heap_get_used_size();
    void *p = port_malloc(8192, false);
    ASSERT_TRUE(in_region(p, 0));
    // A lower bound, because the used size may also count rounding and block overhead; the exact
    // comparison comes after the free.
    EXPECT_GE(port_heap_get_used_size(), used + 8192);
    void *q = port_realloc(p, 16384, false);
    ASSERT_TRUE(in_region(q, 0));
    EXPECT_GE(port_heap_get_used_size(), used + 16384);
    port_free(q);
    EXPECT_EQ(port_heap_get_used_size(), used);
    port_free(nullptr);
}

TEST_F(PortHeap, LargestFreeShrinksWithUseAndCanBeAllocated) {
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_GT(largest, 700000u);
    EXPECT_LT(largest, 801360u);
    void *p = port_malloc(largest, false);
    ASSERT_TRUE(in_region(p, 0)) << "the reported size must be obtainable from the pool";
    // The tail is what lies between the fit size and the real block. With a largest size of 700001
    // it has to stay below 43750.
    EXPECT_LT(port_heap_get_largest_free_size(), largest / 16) << "only the split-off tail is left";
    port_free(p);
    EXPECT_EQ(port_heap_get_largest_free_size(), largest);
}

TEST_F(PortHeap, FallsBackToMallocWhenThePoolIsFullAndFreesThereToo) {
    size_t used = port_heap_get_used_size();
    void *fill = port_malloc(port_heap_get_largest_free_size(), false);
    ASSERT_TRUE(in_region(fill, 0));
    // With the pool filled, only the small tail remains, far below 200000 bytes, so the request
    // has to be met outside the region.
    char *outside = static_cast<char *>(port_malloc(200000, false));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(in_region(outside, 0));
    memset(outside, 0x5A, 200000);
    // Reallocating and freeing a fallback block must not touch the pool.
    outside = static_cast<char *>(port_realloc(outside, 300000, false));
    ASSERT_NE(outside, nullptr);
    // This is the last byte of the old block, so the whole content was carried over to the larger
    // one.
    EXPECT_EQ(outside[199999], 0x5A);
    port_free(outside);
    port_free(fill);
    EXPECT_EQ(port_heap_get_used_size(), used);
    EXPECT_GT(port_heap_get_largest_free_size(), 700000u);
}

}  // namespace
