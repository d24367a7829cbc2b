// The collected heap: block accounting, marking through deep structures,
// finalisers, growth and release of extra areas, exhaustion, reallocation,
// and a long randomised run with a table check after every collection.
#include <random>
#include <vector>

#include "heap_support.h"
#include "supervisor/shared/port_heap.h"

namespace {

class GcTest : public HeapTest<64 * 1024> {};
class SmallHeapTest : public GrowingHeapTest {};

size_t area_count() {
    return heap_area_count();
}

KS_NOINLINE uintptr_t alloc_hidden(size_t n, unsigned flags) {
    return hide(gc_alloc(n, flags));
}

TEST_F(GcTest, RequestSizesRoundToWholeBlocks) {
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    struct {
        size_t request, bytes;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {1000, 1008}};
    for (auto c : cases) {
        void *p = gc_alloc(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        EXPECT_EQ(gc_nbytes(p), c.bytes) << c.request;
    }
    EXPECT_EQ(gc_check_tables(), nullptr);
}

TEST_F(GcTest, AllocationIsZeroedAfterReuse) {
    uint8_t *p = (uint8_t *)gc_alloc(64, 0);
    memset(p, 0xAB, 64);
    gc_free(p);
    uint8_t *q = (uint8_t *)gc_alloc(64, 0);
    ASSERT_EQ(q, p);
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(q[i], 0) << i;
    }
}

// A singly linked list of one-block nodes: word 0 of each node is the next one.
void **build_chain(size_t n) {
    void **head = nullptr;
    for (size_t i = 0; i < n; i++) {
        void **node = (void **)gc_alloc(16, 0);
        node[0] = head;
        node[1] = (void *)(uintptr_t)(i * 2 + 1);
        head = node;
    }
    return head;
}

KS_NOINLINE uintptr_t build_hidden_chain(size_t n, std::vector<uintptr_t> *nodes) {
    void **head = build_chain(n);
    for (void **p = head; p != nullptr; p = (void **)p[0]) {
        nodes->push_back(hide(p));
    }
    return hide(head);
}

// Length of the chain rooted in the state record, checking each node's number.
KS_NOINLINE size_t rooted_chain_length(void) {
    size_t n = 0;
    for (void **p = (void **)KS_STATE_THREAD(stop_iteration_arg); p != nullptr; p = (void **)p[0]) {
        n++;
    }
    size_t i = 0;
    for (void **p = (void **)KS_STATE_THREAD(stop_iteration_arg); p != nullptr; p = (void **)p[0], i++) {
        if ((uintptr_t)p[1] != (n - 1 - i) * 2 + 1) {
            return 0;
        }
    }
    return n;
}

TEST_F(GcTest, ChainsDeeperThanTheMarkStackSurviveAndUnreachableOnesGo) {
    std::vector<uintptr_t> live_nodes, dead_nodes;
    build_hidden_chain(300, &dead_nodes);
    // The live chain's head is a root of the state record.
    set_root(build_hidden_chain(500, &live_nodes));
    clean_collect();
    EXPECT_EQ(gc_check_tables(), nullptr);
    for (uintptr_t h : live_nodes) {
        ASSERT_EQ(hidden_nbytes((h)), 16u);
    }
    EXPECT_EQ(rooted_chain_length(), 500u);
    for (uintptr_t h : dead_nodes) {
        ASSERT_EQ(hidden_nbytes((h)), 0u);
    }
    set_root(0);
    clean_collect();
    for (uintptr_t h : live_nodes) {
        ASSERT_EQ(hidden_nbytes((h)), 0u);
    }
    EXPECT_EQ(used_bytes(), 0u);
}

// Roots: a pointer into the second block of a two-block allocation, and an
// unaligned pointer into a one-block allocation.
KS_NOINLINE void make_interior_roots(uintptr_t *two, uintptr_t *one) {
    uint8_t *p = (uint8_t *)gc_alloc(32, 0);
    uint8_t *q = (uint8_t *)gc_alloc(16, 0);
    KS_STATE_THREAD(stop_iteration_arg) = p + 16;
    KS_STATE_THREAD(dict_locals) = (ks_obj_dict_t *)(q + 4);
    *two = hide(p);
    *one = hide(q);
}

TEST_F(GcTest, InteriorPointersDoNotKeepAllocationsAlive) {
    uintptr_t two, one;
    make_interior_roots(&two, &one);
    clean_collect();
    EXPECT_EQ(hidden_nbytes(two), 0u);
    EXPECT_EQ(hidden_nbytes(one), 0u);
    KS_STATE_THREAD(dict_locals) = nullptr;
    set_root(0);
}

// A raw and a traced block, each the only holder of a child block.
KS_NOINLINE void make_raw_and_traced(uintptr_t *from_raw, uintptr_t *from_traced) {
    void **raw = (void **)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void **traced = (void **)gc_alloc(16, 0);
    raw[0] = gc_alloc(16, 0);
    traced[0] = gc_alloc(16, 0);
    *from_raw = hide(raw[0]);
    *from_traced = hide(traced[0]);
    KS_STATE_THREAD(stop_iteration_arg) = raw;
    KS_STATE_THREAD(ks_pending_exception) = traced;
}

TEST_F(GcTest, RawBlocksAreNotTraced) {
    uintptr_t from_raw, from_traced;
    make_raw_and_traced(&from_raw, &from_traced);
    clean_collect();
    EXPECT_EQ(hidden_nbytes(from_raw), 0u);
    EXPECT_EQ(hidden_nbytes(from_traced), 16u);
    set_root(0);
    KS_STATE_THREAD(ks_pending_exception) = nullptr;
}

KS_NOINLINE uintptr_t alloc_on_pystack(void **slot_out) {
    void **slot = (void **)ks_pystack_alloc(8);
    slot[0] = gc_alloc(48, 0);
    *slot_out = slot;
    return hide(slot[0]);
}

TEST_F(GcTest, PystackAndMachineStackAreRoots) {
    void *slot;
    uintptr_t h = alloc_on_pystack(&slot);
    void *volatile on_stack = gc_alloc(16, 0);
    clean_collect();
    EXPECT_EQ(hidden_nbytes(h), 48u);
    EXPECT_EQ(gc_nbytes(on_stack), 16u);
    ks_pystack_free(slot);
    clean_collect();
    EXPECT_EQ(hidden_nbytes(h), 0u);
}

// ---- finalisers

int del_calls;
ks_obj_t last_finalised;

ks_obj_t counting_del(ks_obj_t self) {
    del_calls++;
    last_finalised = self;
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(counting_del_obj, counting_del);

ks_obj_t allocating_del(ks_obj_t self) {
    del_calls++;
    m_malloc(16);  // the heap is locked during a collection
    del_calls += 100;
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(allocating_del_obj, allocating_del);

const ks_rom_map_elem_t counting_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&counting_del_obj)},
};
KS_DEFINE_CONST_DICT(counting_locals, counting_locals_table);
const ks_rom_map_elem_t allocating_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&allocating_del_obj)},
};
KS_DEFINE_CONST_DICT(allocating_locals, allocating_locals_table);

extern const ks_obj_type_t finalised_type;
KS_DEFINE_CONST_OBJ_TYPE(finalised_type, KS_QSTR_object, 0, locals_dict, &counting_locals);
extern const ks_obj_type_t allocating_type;
KS_DEFINE_CONST_OBJ_TYPE(allocating_type, KS_QSTR_object, 0, locals_dict, &allocating_locals);

KS_NOINLINE uintptr_t new_finalised(const ks_obj_type_t *type) {
    return hide(ks_obj_malloc_with_finaliser_helper(16, type));
}

TEST_F(GcTest, FinaliserRunsOnceWhenTheObjectIsCollected) {
    del_calls = 0;
    uintptr_t kept = new_finalised(&finalised_type);
    uintptr_t dropped = new_finalised(&finalised_type);
    set_root(kept);
    clean_collect();
    EXPECT_EQ(del_calls, 1);
    EXPECT_EQ(hide(last_finalised), dropped);
    EXPECT_EQ(hidden_nbytes(dropped), 0u);
    clean_collect();
    EXPECT_EQ(del_calls, 1);
    set_root(0);
    clean_collect();
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(hide(last_finalised), kept);
    clean_collect();
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

TEST_F(GcTest, FinaliserThatAllocatesFailsAndTheCollectionContinues) {
    del_calls = 0;
    new_finalised(&allocating_type);
    new_finalised(&finalised_type);
    clean_collect();  // the MemoryError is reported on the console
    EXPECT_EQ(del_calls, 2);  // both ran, the allocating one stopped at m_malloc
    EXPECT_EQ(used_bytes(), 0u);
    EXPECT_FALSE(gc_is_locked());
    EXPECT_NE(gc_alloc(16, 0), nullptr);
}

TEST_F(GcTest, FinaliserOfAnObjectWithoutTypeIsSkippedAndItsBitCleared) {
    uintptr_t h = alloc_hidden(16, GC_ALLOC_FLAG_HAS_FINALISER);
    clean_collect();
    EXPECT_EQ(hidden_nbytes(h), 0u);
    // The block comes back without a finaliser bit.
    void *q = gc_alloc(16, 0);
    EXPECT_EQ(hide(q), h);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

TEST_F(GcTest, SweepAllRunsEveryFinaliser) {
    del_calls = 0;
    set_root(new_finalised(&finalised_type));
    new_finalised(&finalised_type);
    gc_sweep_all();
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(used_bytes(), 0u);
    set_root(0);
}

bool pick_allocating(void *obj, void *ctx) {
    ++*static_cast<int *>(ctx);
    return *static_cast<const ks_obj_type_t **>(obj) == &allocating_type;
}

TEST_F(GcTest, SelectedFinalisersRunAtOnceMayAllocateAndFreeNothing) {
    del_calls = 0;
    uintptr_t picked = new_finalised(&allocating_type);
    uintptr_t other = new_finalised(&finalised_type);
    set_root(picked);
    int asked = 0;
    gc_run_finalisers_selected(pick_allocating, &asked);
    EXPECT_EQ(asked, 2);  // only allocations with a finaliser are offered
    EXPECT_EQ(del_calls, 101);  // the heap is not locked: its allocation worked
    EXPECT_NE(hidden_nbytes(picked), 0u);
    EXPECT_NE(hidden_nbytes(other), 0u);
    set_root(0);
    clean_collect();  // the picked one's finaliser does not run twice
    EXPECT_EQ(del_calls, 102);
    EXPECT_EQ(hide(last_finalised), other);
    EXPECT_EQ(used_bytes(), 0u);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

// ---- reallocation

TEST_F(GcTest, ReallocShrinksInPlaceAndGrowsOnlyWhenAllowed) {
    uint8_t *a = (uint8_t *)gc_alloc(64, 0);
    uint8_t *b = (uint8_t *)gc_alloc(16, 0);
    memset(a, 7, 64);
    EXPECT_EQ(gc_realloc(a, 64, false), a);
    EXPECT_EQ(gc_realloc(a, 20, false), a);
    EXPECT_EQ(gc_nbytes(a), 32u);
    // The two freed blocks follow a: growing back stays in place and zeroes them.
    EXPECT_EQ(gc_realloc(a, 64, false), a);
    EXPECT_EQ(a[31], 7);
    EXPECT_EQ(a[32], 0);
    // b is right after a: no room in place.
    EXPECT_EQ(gc_realloc(a, 80, false), nullptr);
    EXPECT_EQ(gc_nbytes(a), 64u);
    uint8_t *moved = (uint8_t *)gc_realloc(a, 80, true);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[0], 7);
    EXPECT_EQ(gc_nbytes(a), 0u);
    EXPECT_EQ(gc_nbytes(b), 16u);
    EXPECT_EQ(gc_realloc(moved, 0, true), nullptr);
    EXPECT_EQ(gc_nbytes(moved), 0u);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

// A raw block moved by growth, rooted, holding the only pointer to a child.
KS_NOINLINE uintptr_t make_moved_raw_parent(void) {
    void **raw = (void **)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    gc_alloc(16, 0);  // blocks growth in place
    raw = (void **)gc_realloc(raw, 48, true);
    raw[0] = gc_alloc(16, 0);
    KS_STATE_THREAD(stop_iteration_arg) = raw;
    return hide(raw[0]);
}

KS_NOINLINE uintptr_t make_moved_finalised(void) {
    void *obj = ks_obj_malloc_with_finaliser_helper(16, &finalised_type);
    gc_alloc(16, 0);
    return hide(gc_realloc(obj, 64, true));
}

TEST_F(GcTest, MovedBlockKeepsItsFinaliserAndCollectBits) {
    uintptr_t child = make_moved_raw_parent();
    clean_collect();
    EXPECT_EQ(hidden_nbytes(child), 0u);  // still raw after the move
    set_root(0);

    del_calls = 0;
    uintptr_t moved = make_moved_finalised();
    clean_collect();
    EXPECT_EQ(del_calls, 1);
    EXPECT_EQ(hide(last_finalised), moved);
}

// ---- locking and failures

TEST_F(GcTest, LockedHeapRefusesAllocationAndMallocRaises) {
    gc_lock();
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    ks_obj_t exc = raised_by([] { m_malloc(16); });
    gc_unlock();
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_MemoryError);
}

TEST_F(GcTest, FreeIsIgnoredWhileLockedTwice) {
    void *p = gc_alloc(16, 0);
    gc_lock();
    gc_lock();
    gc_free(p);
    gc_unlock();
    gc_unlock();
    EXPECT_EQ(gc_nbytes(p), 16u);
    gc_free(p);
    EXPECT_EQ(gc_nbytes(p), 0u);
}

TEST_F(GcTest, ZeroByteRequestsGiveNullWithoutRaising) {
    EXPECT_EQ(m_malloc(0), nullptr);
    EXPECT_EQ(m_malloc_without_collect(0), nullptr);
}

TEST_F(GcTest, TrackedAllocationsStayAliveUntilFreed) {
    uintptr_t ha = hide((uint8_t *)m_tracked_calloc(4, 10) - 8);
    uintptr_t hb = hide((uint8_t *)m_tracked_calloc(1, 100) - 8);
    clean_collect();
    EXPECT_GE(hidden_nbytes(ha), 48u);
    EXPECT_GE(hidden_nbytes(hb), 108u);
    m_tracked_free((uint8_t *)unhide(ha) + 8);
    m_tracked_free((uint8_t *)unhide(hb) + 8);
    EXPECT_EQ(KS_STATE_VM(m_tracked_head), nullptr);
    EXPECT_EQ(used_bytes(), 0u);
}

TEST_F(GcTest, InfoCountsBlocksAndRuns) {
    gc_alloc(16, 0);
    gc_alloc(32, 0);
    gc_alloc(32, 0);
    void *big = gc_alloc(160, 0);
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used, 16u + 32 + 32 + 160);
    EXPECT_EQ(info.num_1block, 1u);
    EXPECT_EQ(info.num_2block, 2u);
    EXPECT_EQ(info.max_block, 10u);
    EXPECT_EQ(info.total, info.used + info.free);
    EXPECT_EQ(info.max_free * 16, info.free);
    gc_free(big);
    gc_info(&info);
    EXPECT_EQ(info.used, 80u);
}

// ---- area layout

TEST(GcLayout, TablesNeverOverlapThePool) {
    alignas(16) static uint8_t buf[4096 + 16];
    for (size_t total = 100; total < 4096; total++) {
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        uint8_t *end = buf + 4096;
        gc_init(end - total, end);
        ASSERT_EQ(gc_check_tables(), nullptr) << total;
        // Fill the area with traced, finalised blocks, then check block 0 survived.
        uint8_t *first = (uint8_t *)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
        ASSERT_NE(first, nullptr);
        memset(first, 0x5A, 16);
        size_t blocks = KS_STATE_MEM(area).gc_alloc_table_byte_len * 4;
        for (size_t i = 1; i < blocks; i++) {
            ASSERT_NE(gc_alloc(16, GC_ALLOC_FLAG_HAS_FINALISER), nullptr);
        }
        for (int i = 0; i < 16; i++) {
            ASSERT_EQ(first[i], 0x5A) << "area of " << total << " bytes";
        }
    }
    memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
}

TEST(GcLayout, ComputedHeapSizeHoldsTheBlocksAtAnyAlignment) {
    alignas(16) static uint8_t buf[70000];
    for (size_t blocks = 1; blocks < 1000; blocks += 7) {
        for (size_t offset = 0; offset < 16; offset += 4) {
            memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
            size_t size = compute_heap_size(blocks);
            gc_add(buf + offset, buf + offset + size);
            ks_state_mem_area_t *a = KS_STATE_MEM(area).next;
            ASSERT_EQ((void *)a, (void *)(buf + offset));
            ASSERT_GE(a->gc_alloc_table_byte_len * 4, blocks) << blocks << " at +" << offset;
        }
    }
    memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
}

// ---- growth

TEST_F(SmallHeapTest, LargeAllocationAddsAnAreaThatALaterCollectionGivesBack) {
    size_t port_before = port_heap_get_used_size();
    gc_info_t info;
    gc_info(&info);
    size_t first_total = info.total;
    uintptr_t big = alloc_hidden(20000, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    ASSERT_GE(hidden_nbytes(big), 20000u);
    EXPECT_EQ(area_count(), 2u);
    gc_info(&info);
    EXPECT_GT(info.total, first_total + 20000);
    EXPECT_GT(port_heap_get_used_size(), port_before);
    EXPECT_EQ(gc_check_tables(), nullptr);
    clean_collect();
    EXPECT_EQ(area_count(), 1u);
    gc_info(&info);
    EXPECT_EQ(info.total, first_total);
    EXPECT_EQ(port_heap_get_used_size(), port_before);
}

TEST_F(SmallHeapTest, VeryLargeAllocationGetsAnAreaOfItsOwn) {
    // A request of 96 KiB or more is put at the start of a new area sized for
    // it, even though the heap could grow around it; small requests that
    // follow keep to the other areas.
    uintptr_t big = alloc_hidden(100000, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    ASSERT_NE(big, 0u);
    ASSERT_EQ(area_count(), 2u);
    ks_state_mem_area_t *own = KS_STATE_MEM(area).next;
    EXPECT_EQ((void *)own->gc_pool_start, unhide(big));
    EXPECT_LT((size_t)(own->gc_pool_end - own->gc_pool_start), 100000u + 4 * 16);
    for (int i = 0; i < 100; i++) {
        uintptr_t small = alloc_hidden(32, 0);
        uint8_t *p = (uint8_t *)unhide(small);
        EXPECT_FALSE(p >= own->gc_pool_start && p < own->gc_pool_end);
    }
    EXPECT_EQ(gc_check_tables(), nullptr);
    clean_collect();
    EXPECT_EQ(area_count(), 1u);
}

TEST_F(SmallHeapTest, DisabledCollectionGrowsInsteadOfCollecting) {
    KS_STATE_MEM(gc_auto_collect_enabled) = 0;
    std::vector<uintptr_t> blocks;
    for (int i = 0; i < 1000; i++) {
        blocks.push_back(alloc_hidden(32, 0));  // all garbage, but never collected
    }
    for (uintptr_t h : blocks) {
        ASSERT_EQ(hidden_nbytes((h)), 32u);
    }
    EXPECT_GT(area_count(), 1u);
    clean_collect();
    EXPECT_EQ(area_count(), 1u);
}

// Nodes of the rooted chain, or 0 when one of them is not of the given size.
KS_NOINLINE size_t rooted_chain_blocks(size_t bytes) {
    size_t n = 0;
    for (void **p = (void **)KS_STATE_THREAD(stop_iteration_arg); p != nullptr; p = (void **)p[0], n++) {
        if (gc_nbytes(p) != bytes) {
            return 0;
        }
    }
    return n;
}

TEST_F(SmallHeapTest, ExhaustionRaisesMemoryErrorAndLeavesTheHeapSound) {
    ks_obj_t exc = raised_by([] { m_malloc(64 * 1024 * 1024); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_MemoryError);
    EXPECT_EQ(raised_message(exc), "memory allocation failed, allocating 67108864 bytes");
    EXPECT_EQ(gc_check_tables(), nullptr);
    EXPECT_EQ(area_count(), 1u);

    // Fill everything the port can give with live 4 KB blocks chained together.
    size_t port_before = port_heap_get_used_size();
    volatile size_t count = 0;
    exc = raised_by([&] {
        void **head = nullptr;
        for (;;) {
            void **node = (void **)m_malloc(4096);
            node[0] = head;
            head = node;
            KS_STATE_THREAD(stop_iteration_arg) = head;
            count = count + 1;
        }
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_MemoryError);
    EXPECT_GT(count, 100u);
    EXPECT_EQ(gc_check_tables(), nullptr);
    EXPECT_EQ(rooted_chain_blocks(4096), count);
    KS_STATE_THREAD(stop_iteration_arg) = nullptr;
    clean_collect();
    EXPECT_EQ(area_count(), 1u);
    EXPECT_EQ(port_heap_get_used_size(), port_before);
    EXPECT_NE(m_malloc(1000), nullptr);
}

// A wide node overflows the 64-entry mark stack: a root table of 400 pointers
// to nodes spread over several areas, each node pointing at a leaf (half of
// them raw data, the other half pointing at a tip) and all carrying the node's
// number. Every node and leaf must
// survive intact, in whatever area the children left untraced lie, while
// garbage built the same way goes.
KS_NOINLINE void build_wide(size_t n, bool root_it, std::vector<uintptr_t> *all) {
    void **table = (void **)gc_alloc(n * sizeof(void *), 0);
    all->push_back(hide(table));
    if (root_it) {
        KS_STATE_THREAD(stop_iteration_arg) = table;
    }
    for (size_t i = 0; i < n; i++) {
        void **node = (void **)gc_alloc(16 * (1 + i % 3), 0);
        uintptr_t *leaf = (uintptr_t *)gc_alloc(16 + 16 * (i % 5), i % 2 ? GC_ALLOC_FLAG_DO_NOT_COLLECT : 0);
        node[0] = (void *)(2 * i + 1);
        node[1] = leaf;
        leaf[0] = 2 * i + 1;
        if (i % 2 == 0) {
            // A traced leaf has a tip of its own, one level further down.
            uintptr_t *tip = (uintptr_t *)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
            tip[0] = 2 * i + 1;
            leaf[1] = (uintptr_t)tip;
            all->push_back(hide(tip));
        }
        // Filler between nodes, dropped at once, spreads them out.
        gc_alloc(16 * (i % 7), 0);
        table[i] = node;
        all->push_back(hide(node));
        all->push_back(hide(leaf));
    }
}

// Index of the first node or leaf of the rooted table that is not intact, or n.
KS_NOINLINE size_t first_broken_wide(size_t n) {
    void **table = (void **)KS_STATE_THREAD(stop_iteration_arg);
    for (size_t i = 0; i < n; i++) {
        void **node = (void **)table[i];
        uintptr_t *leaf = (uintptr_t *)node[1];
        if (gc_nbytes(node) != 16 * (1 + i % 3) || node[0] != (void *)(2 * i + 1)
            || gc_nbytes(leaf) != 16 + 16 * (i % 5) || leaf[0] != 2 * i + 1) {
            return i;
        }
        uintptr_t *tip = (uintptr_t *)leaf[1];
        if (i % 2 == 0 && (gc_nbytes(tip) != 16 || tip[0] != 2 * i + 1)) {
            return i;
        }
    }
    return n;
}

TEST_F(SmallHeapTest, WideNodesOverflowingTheMarkStackKeepEveryChild) {
    std::vector<uintptr_t> live, dead;
    build_wide(400, true, &live);
    EXPECT_GT(area_count(), 1u);
    clean_collect();
    EXPECT_EQ(first_broken_wide(400), 400u);
    build_wide(400, false, &dead);
    clean_collect();
    EXPECT_EQ(gc_check_tables(), nullptr);
    EXPECT_EQ(first_broken_wide(400), 400u);
    for (uintptr_t h : dead) {
        ASSERT_EQ(hidden_nbytes(h), 0u);
    }
    set_root(0);
    clean_collect();
    EXPECT_EQ(used_bytes(), 0u);
}

// A comb: a spine of wide tables deeper than the mark stack, each holding
// traced nodes (each with a raw leaf) and, at a varying place, the next table.
// Marking stops and resumes wide tables while the stack is deep; every object
// must survive and then go once the root is dropped.
constexpr size_t COMB_DEPTH = 150;
constexpr size_t COMB_WIDTH = 30;

KS_NOINLINE void build_comb(std::vector<uintptr_t> *all) {
    void **next = nullptr;
    for (size_t d = 0; d < COMB_DEPTH; d++) {
        void **table = (void **)gc_alloc(COMB_WIDTH * sizeof(void *), 0);
        size_t spine_at = d % 3 == 0 ? COMB_WIDTH - 1 : (d * 7) % COMB_WIDTH;
        for (size_t i = 0; i < COMB_WIDTH; i++) {
            if (i == spine_at) {
                table[i] = next;
                continue;
            }
            void **node = (void **)gc_alloc(16, 0);
            uintptr_t *leaf = (uintptr_t *)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
            leaf[0] = d * COMB_WIDTH + i;
            node[1] = leaf;
            table[i] = node;
            all->push_back(hide(node));
            all->push_back(hide(leaf));
        }
        all->push_back(hide(table));
        next = table;
    }
    KS_STATE_THREAD(stop_iteration_arg) = next;
}

TEST_F(SmallHeapTest, CombOfWideTablesDeeperThanTheMarkStackSurvives) {
    std::vector<uintptr_t> all;
    build_comb(&all);
    clean_collect();
    EXPECT_EQ(gc_check_tables(), nullptr);
    EXPECT_EQ(KS_STATE_MEM(gc_auto_collect_enabled), 1);
    size_t lost = 0;
    for (uintptr_t h : all) {
        lost += hidden_nbytes(h) == 0;
    }
    EXPECT_EQ(lost, 0u);
    set_root(0);
    clean_collect();
    EXPECT_EQ(used_bytes(), 0u);
}

// ---- first fit against a plain model

// The block the first-fit rule picks for a run of `blocks`, read entry by entry
// from the search position; false when no area has such a run.
bool model_first_fit(size_t blocks, ks_state_mem_area_t **area, size_t *block) {
    for (ks_state_mem_area_t *a = KS_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        size_t run = 0;
        for (size_t b = a->gc_last_free_atb_index * 4; b < a->gc_alloc_table_byte_len * 4; b++) {
            unsigned state = (a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
            run = state == 0 ? run + 1 : 0;
            if (run == blocks) {
                *area = a;
                *block = b + 1 - blocks;
                return true;
            }
        }
    }
    return false;
}

// Sizes in blocks: short runs, runs of a few table words, and long runs, so
// that every way the search passes a fragmented table is taken.
size_t model_blocks(uint32_t r) {
    switch (r % 8) {
        case 0:
            return 47 + (r >> 3) % 400;
        case 1:
            return 14 + (r >> 3) % 40;
        case 2:
            return 2 + (r >> 3) % 14;
        default:
            return 1 + (r >> 3) % 3;
    }
}

// What earlier searches remember about long free runs must never hide a run
// that frees, shrinking or a collection brought back: a long mixed sequence
// with no collection in the middle checks every placement against the model.
TEST_F(GcTest, EveryPlacementIsTheModelsFirstFit) {
    constexpr size_t SLOTS = 96;
    static void *slots[SLOTS];  // static memory: never a root
    memset(slots, 0, sizeof(slots));
    std::mt19937 rng(2024);
    size_t checked_long = 0;
    for (size_t n = 0; n < 40000; n++) {
        uint32_t r = rng();
        size_t k = (r >> 8) % SLOTS;
        switch (r % 10) {
            case 0 ... 4: {
                size_t blocks = model_blocks(rng());
                ks_state_mem_area_t *a;
                size_t b;
                if (!model_first_fit(blocks, &a, &b)) {
                    break;  // the allocation would collect: keep the sequence collection-free
                }
                gc_free(slots[k]);
                slots[k] = nullptr;
                // The free may have opened an earlier run.
                ASSERT_TRUE(model_first_fit(blocks, &a, &b));
                slots[k] = gc_alloc(blocks * GC_BLOCK_BYTES, 0);
                ASSERT_EQ(slots[k], a->gc_pool_start + b * GC_BLOCK_BYTES) << "step " << n << ", " << blocks << " blocks";
                checked_long += blocks >= 47;
                break;
            }
            case 5 ... 6:
                gc_free(slots[k]);
                slots[k] = nullptr;
                break;
            case 7 ... 8:
                if (slots[k] != nullptr) {
                    size_t have = gc_nbytes(slots[k]) / GC_BLOCK_BYTES;
                    size_t want = (r >> 20) % 2 ? have / 2 + 1 : have + 1 + (r >> 21) % 30;
                    void *p = gc_realloc(slots[k], want * GC_BLOCK_BYTES, false);
                    if (p != nullptr) {
                        ASSERT_EQ(p, slots[k]);
                    }
                }
                break;
            default:
                if (n % 500 == 9) {
                    gc_collect();  // nothing is rooted: the heap empties
                    memset(slots, 0, sizeof(slots));
                }
                break;
        }
        if (n % 1000 == 0) {
            ASSERT_EQ(gc_check_tables(), nullptr) << "step " << n;
        }
    }
    EXPECT_GT(checked_long, 1000u);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

// ---- placement

// Where allocations land is part of the heap's behaviour: object addresses give
// identity hashes, and those order sets and dicts of objects. A seeded sequence
// of allocations, frees, reallocations, link stores, drops and collections in
// an 8 KB first area that grows is replayed here, and a fingerprint of every
// result (area number and block of each pointer, the areas' search positions,
// the final tables) must stay exactly the recorded one. The live set is kept on
// the Python stack and the machine stack is scrubbed before every step, so only
// the step's own frames hold heap pointers when a collection runs.

struct placement_run {
    uint64_t hash = 1469598103934665603ull;
    void add(uint64_t v) {
        for (int i = 0; i < 8; i++) {
            hash = (hash ^ ((v >> (8 * i)) & 0xff)) * 1099511628211ull;
        }
    }
};

// Area number and block of p, (0, 0) for null, (99, offset) if off the heap.
uint64_t heap_position(const void *p) {
    if (p == nullptr) {
        return 0;
    }
    uint64_t n = 1;
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next, n++) {
        if ((const uint8_t *)p >= a->gc_pool_start && (const uint8_t *)p < a->gc_pool_end) {
            return (n << 32) | (uint64_t)((const uint8_t *)p - a->gc_pool_start);
        }
    }
    return (99ull << 32) | (uintptr_t)p;
}

void add_area_state(placement_run *run) {
    size_t n = 0;
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next, n++) {
        run->add(a->gc_alloc_table_byte_len);
        run->add(a->gc_last_free_atb_index);
        run->add(a->gc_last_used_block);
        if (a == KS_STATE_MEM(gc_last_free_area)) {
            run->add(1000 + n);
        }
    }
    run->add(n);
}

void add_tables(placement_run *run) {
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        size_t len = a->gc_alloc_table_byte_len;
        size_t bits = (4 * len + 7) / 8;
        for (size_t i = 0; i < len; i++) {
            run->add(a->gc_alloc_table_start[i]);
        }
        for (size_t i = 0; i < bits; i++) {
            run->add(a->gc_finaliser_table_start[i]);
            run->add(a->gc_collect_table_start[i]);
        }
    }
}

constexpr size_t PLACEMENT_SLOTS = 160;

// Bytes of a request: mostly one to three blocks, some medium, a few large.
size_t placement_size(uint32_t r) {
    switch (r % 16) {
        case 0:
            return 16 + (r >> 4) % 2400;
        case 1:
        case 2:
            return 16 + (r >> 4) % 600;
        default:
            return 1 + (r >> 4) % 48;
    }
}

// One step on the live set; returns the values it wants fingerprinted. Its
// random inputs stay below 2^27, under every heap address, so that no word of
// this frame or its caller's can pass for a heap pointer.
KS_NOINLINE uint64_t placement_step(void **slots, uint32_t op, uint32_t r, uint32_t sz) {
    size_t k = r % PLACEMENT_SLOTS;
    uint32_t r2 = r >> 8;
    switch (op % 100) {
        default: {  // 0-49: allocate into a slot, dropping what was there
            unsigned flags = 0;
            if (r2 % 7 == 0) {
                flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
            }
            if (r2 % 11 == 0) {
                flags |= GC_ALLOC_FLAG_HAS_FINALISER;
            }
            slots[k] = gc_alloc(placement_size(sz), flags);
            return heap_position(slots[k]);
        }
        case 50 ... 64:  // free explicitly
            gc_free(slots[k]);
            slots[k] = nullptr;
            return 1;
        case 65 ... 79: {  // resize, in place or moving
            if (slots[k] == nullptr) {
                return 2;
            }
            size_t old_bytes = gc_nbytes(slots[k]);
            size_t n = r2 % 3 == 0 ? old_bytes / 2 + 1 : old_bytes + placement_size(sz);
            void *p = gc_realloc(slots[k], n, (r2 & 0x40) != 0);
            if (p != nullptr) {
                slots[k] = p;
            }
            return heap_position(p) ^ ((uint64_t)gc_nbytes(slots[k]) << 48);
        }
        case 80 ... 91: {  // link one live object from another (word 0 stays null)
            size_t j = r2 % PLACEMENT_SLOTS;
            if (slots[k] == nullptr || slots[j] == nullptr) {
                return 3;
            }
            size_t words = gc_nbytes(slots[k]) / sizeof(void *);
            size_t w = 1 + sz % (words - 1);
            // Now and then a pointer into the object rather than at its head.
            ((void **)slots[k])[w] = (uint8_t *)slots[j] + ((r2 & 0x300) == 0 ? 16 : 0);
            return 4 + w;
        }
        case 92 ... 98:  // drop without freeing
            slots[k] = nullptr;
            return 5;
        case 99:
            gc_collect();
            return 6;
    }
}

// The generator and the fingerprint live in static memory, which the collector
// does not scan: their words cannot keep anything alive by chance.
std::mt19937 placement_rng;
placement_run placement_print;

KS_NOINLINE uint64_t run_placement(uint32_t seed, size_t steps) {
    void **slots = (void **)ks_pystack_alloc(PLACEMENT_SLOTS * sizeof(void *));
    memset(slots, 0, PLACEMENT_SLOTS * sizeof(void *));
    placement_rng.seed(seed);
    placement_print = placement_run();
    for (size_t n = 0; n < steps; n++) {
        uint32_t op = placement_rng() >> 5;
        uint32_t r = placement_rng() >> 5;
        uint32_t sz = placement_rng() >> 5;
        scrub_stack();
        placement_print.add(placement_step(slots, op, r, sz));
        if (n % 64 == 0) {
            add_area_state(&placement_print);
        }
    }
    add_area_state(&placement_print);
    add_tables(&placement_print);
    KS_STATE_THREAD(pystack_cur) = (uint8_t *)slots;
    return placement_print.hash;
}

TEST_F(SmallHeapTest, PlacementOfASeededSequenceIsFixed) {
    struct {
        uint32_t seed;
        size_t steps;
        uint64_t expected;
    } cases[] = {
        {1, 20000, 0x2c04135f3c214e01ull},
        {77, 60000, 0x913ae1f131700ac6ull},
    };
    for (auto c : cases) {
        uint64_t got = run_placement(c.seed, c.steps);
        EXPECT_EQ(gc_check_tables(), nullptr);
        EXPECT_EQ(got, c.expected) << "seed " << c.seed << ": 0x" << std::hex << got;
        gc_sweep_all();
        EXPECT_EQ(used_bytes(), 0u);
    }
}

// Millions of objects of mixed sizes, some pointing at others, some with a
// finaliser, in an 8 KB first area that grows; every survivor's contents are
// checked when it is dropped. Word 0 is the type of a finalised object, else a
// child; word 1 holds the word count, with the top bit marking a finaliser.
constexpr uint32_t FINALISED = 0x80000000u;

bool contents_intact(const uint32_t *w) {
    size_t words = w[1] & ~FINALISED;
    for (size_t i = 2; i < words; i++) {
        if (w[i] != (uint32_t)(words * 2654435761u + i)) {
            return false;
        }
    }
    return true;
}

struct stress_result {
    size_t finalised;
    size_t largest_heap;
};

// The randomised run itself, in a frame of its own so that nothing of it stays
// on the stack once it returns.
KS_NOINLINE stress_result run_stress(void) {
    constexpr size_t SLOTS = 256;
    uint32_t *slots[SLOTS] = {};  // the live set, on the machine stack
    std::mt19937 rng(12345);
    size_t collections = 0;
    size_t finalised = 0;
    size_t max_total = 0;
    for (size_t n = 0; n < 3000000; n++) {
        size_t k = rng() % SLOTS;
        if (slots[k] != nullptr) {
            bool intact = contents_intact(slots[k]);
            if (intact && !(slots[k][1] & FINALISED) && slots[k][0] != 0) {
                intact = contents_intact((uint32_t *)(uintptr_t)slots[k][0]);
            }
            if (!intact) {
                ADD_FAILURE() << "live object overwritten before allocation " << n;
                return {};
            }
        }
        unsigned r = rng();
        size_t bytes = (r & 7) == 0 ? 16 + (r >> 8) % 1500 : 8 + (r >> 8) % 120;
        bool fin = (r & 0x30) == 0;
        uint32_t *p = (uint32_t *)gc_alloc(bytes, fin ? GC_ALLOC_FLAG_HAS_FINALISER : 0);
        if (p == nullptr) {
            ADD_FAILURE() << "allocation failed at " << n;
            return {};
        }
        size_t words = bytes / 4;
        p[1] = (uint32_t)words | (fin ? FINALISED : 0);
        for (size_t i = 2; i < words; i++) {
            p[i] = (uint32_t)(words * 2654435761u + i);
        }
        if (fin) {
            p[0] = (uintptr_t)&finalised_type;
            finalised++;
        } else {
            uint32_t *child = slots[rng() % SLOTS];
            // One level only, so a dropped object's child is still checkable.
            if (child != nullptr && !(child[1] & FINALISED) && child[0] == 0) {
                p[0] = (uintptr_t)child;
            }
        }
        slots[k] = p;
        if (n % 50000 == 0) {
            gc_collect();
            collections++;
            const char *fault = gc_check_tables();
            if (fault != nullptr) {
                ADD_FAILURE() << fault << " after collection " << collections;
                return {};
            }
            gc_info_t info;
            gc_info(&info);
            max_total = std::max(max_total, info.total);
        }
    }
    EXPECT_EQ(gc_check_tables(), nullptr);
    return {finalised, max_total};
}

TEST_F(SmallHeapTest, StressMixedSizesWithTableChecks) {
    del_calls = 0;
    stress_result r = run_stress();
    clean_collect();
    EXPECT_EQ(area_count(), 1u);
    EXPECT_EQ(used_bytes(), 0u);
    EXPECT_EQ((size_t)del_calls, r.finalised);
    EXPECT_EQ(gc_check_tables(), nullptr);
    RecordProperty("largest_heap_bytes", (int)r.largest_heap);
}

}  // namespace
