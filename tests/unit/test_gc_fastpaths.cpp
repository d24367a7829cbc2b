// The heap's quick paths against what they stand for: one-block allocations
// through the front end land where the first-fit search would put them, also
// after frees, collections and growth; marking finds the size of every
// allocation it traces (heads at each place in a table byte, the area's last
// block) and keeps the right area in view while a structure hops between
// areas.
#include <random>
#include <vector>

#include "heap_support.h"

namespace {

class FastGcTest : public HeapTest<64 * 1024> {};
class FastSmallHeapTest : public GrowingHeapTest {};

ks_state_mem_area_t *area_holding(const void *p) {
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        if ((const uint8_t *)p >= a->gc_pool_start && (const uint8_t *)p < a->gc_pool_end) {
            return a;
        }
    }
    return nullptr;
}

// The number of p's area in the list (the list's length when off the heap).
size_t area_index(const void *p) {
    const ks_state_mem_area_t *holder = area_holding(p);
    size_t n = 0;
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr && a != holder; a = a->next) {
        n++;
    }
    return n;
}

// The first free block at or after the search position, read entry by entry:
// what a one-block request must get.
void *model_one_block(void) {
    for (ks_state_mem_area_t *a = KS_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        for (size_t b = a->gc_last_free_atb_index * 4; b < a->gc_alloc_table_byte_len * 4; b++) {
            if (((a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3) == 0) {
                return a->gc_pool_start + b * GC_BLOCK_BYTES;
            }
        }
    }
    return nullptr;
}

bool zeroed_block(const void *p) {
    const uint32_t *w = (const uint32_t *)p;
    return w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0;
}

// Every way into the heap for one block, with the collect and finaliser bits
// each must leave on the head.
enum front_t { VIA_M_MALLOC, VIA_OBJ, VIA_OBJ_FINALISED, VIA_RAW, VIA_MAYBE_RAW, VIA_HELPER_RAW, VIA_GC_ALLOC };

const ks_obj_type_t *const TEST_TYPE = &ks_type_object;

void *alloc_via(front_t how, size_t bytes) {
    switch (how) {
        case VIA_M_MALLOC:
            return m_malloc(bytes);
        case VIA_OBJ:
            return ks_obj_malloc_helper(bytes, TEST_TYPE);
        case VIA_OBJ_FINALISED:
            return ks_obj_malloc_with_finaliser_helper(bytes, TEST_TYPE);
        case VIA_RAW:
            return m_malloc_without_collect(bytes);
        case VIA_MAYBE_RAW:
            return m_malloc_maybe_without_collect(bytes);
        case VIA_HELPER_RAW:
            return m_malloc_helper(bytes, M_MALLOC_RAISE);
        default:
            return gc_alloc(bytes, 0);
    }
}

bool head_bit(const uint8_t *table, const ks_state_mem_area_t *a, const void *p) {
    size_t b = (size_t)((const uint8_t *)p - a->gc_pool_start) / GC_BLOCK_BYTES;
    return (table[b / 8] >> (b % 8)) & 1;
}

// A long mixed run of one-block requests through every front-end entry, frees
// (which move the search position back), resizes and collections (which
// reset it): every block is the model's first free one, zeroed, with the bits
// its entry asks for, and the tables stay sound.
TEST_F(FastGcTest, OneBlockRequestsTakeTheFirstFreeBlockThroughEveryEntry) {
    constexpr size_t SLOTS = 200;
    static void *slots[SLOTS];  // static memory: never a root
    memset(slots, 0, sizeof(slots));
    std::mt19937 rng(99);
    size_t checked = 0;
    for (size_t n = 0; n < 60000; n++) {
        uint32_t r = rng();
        size_t k = (r >> 8) % SLOTS;
        switch (r % 16) {
            case 0 ... 8: {
                gc_free(slots[k]);
                slots[k] = nullptr;
                void *want = model_one_block();
                if (want == nullptr) {
                    break;  // it would collect: keep the run collection-free here
                }
                front_t how = (front_t)((r >> 16) % 7);
                size_t bytes = 1 + (r >> 20) % 16;
                memset(want, 0x5A, GC_BLOCK_BYTES);  // stale contents to be cleared
                void *p = alloc_via(how, bytes);
                ASSERT_EQ(p, want) << "step " << n << " entry " << how;
                ks_state_mem_area_t *a = area_holding(p);
                if (how == VIA_OBJ || how == VIA_OBJ_FINALISED) {
                    ASSERT_EQ(((ks_obj_base_t *)p)->type, TEST_TYPE);
                    ASSERT_EQ(((uint32_t *)p)[1] | ((uint32_t *)p)[2] | ((uint32_t *)p)[3], 0u);
                } else {
                    ASSERT_TRUE(zeroed_block(p)) << "step " << n;
                }
                bool raw = how == VIA_RAW || how == VIA_MAYBE_RAW || how == VIA_HELPER_RAW;
                ASSERT_EQ(head_bit(a->gc_collect_table_start, a, p), !raw) << "step " << n;
                ASSERT_EQ(head_bit(a->gc_finaliser_table_start, a, p), how == VIA_OBJ_FINALISED) << "step " << n;
                if (how == VIA_OBJ_FINALISED) {
                    ((ks_obj_base_t *)p)->type = nullptr;  // no finaliser to look up
                }
                slots[k] = p;
                checked++;
                break;
            }
            case 9 ... 11:
                gc_free(slots[k]);
                slots[k] = nullptr;
                break;
            case 12 ... 13:
                if (slots[k] != nullptr) {
                    // Growing in place or moving, and shrinking, free blocks
                    // behind the search position.
                    void *p = gc_realloc(slots[k], (1 + (r >> 20) % 5) * GC_BLOCK_BYTES, (r >> 24) & 1);
                    if (p != nullptr) {
                        slots[k] = p;
                    }
                }
                break;
            case 14:
                // A big raw block now and then, so that the search runs past
                // used words and the quick case misses.
                if (slots[k] == nullptr) {
                    slots[k] = gc_alloc(GC_BLOCK_BYTES * (20 + (r >> 20) % 40), GC_ALLOC_FLAG_DO_NOT_COLLECT);
                }
                break;
            default:
                if (n % 97 == 0) {
                    gc_collect();  // nothing is rooted: the heap empties
                    memset(slots, 0, sizeof(slots));
                }
                break;
        }
        if (n % 500 == 0) {
            const char *fault = gc_check_tables();
            ASSERT_EQ(fault, nullptr) << "step " << n << ": " << fault;
        }
    }
    EXPECT_GT(checked, 20000u);
    EXPECT_EQ(gc_check_tables(), nullptr);
}

// A free whose blocks join free blocks before them makes a run that starts
// before the freed allocation, and before where an earlier search for that
// length had found its place: the next search of that length must find the
// joined run (first fit), not start where the earlier one left off.
TEST_F(FastGcTest, FreeJoiningAnEarlierRunReopensItForLongerSearches) {
    uint8_t *pool = KS_STATE_MEM(area).gc_pool_start;
    struct {
        size_t before, length, after;
    } cases[] = {{2, 10, 1}, {1, 8, 3}, {3, 50, 2}, {5, 9, 4}, {4, 100, 1}};
    for (auto c : cases) {
        void *x = gc_alloc(c.before * GC_BLOCK_BYTES, 0);    // blocks [0, before)
        void *y = gc_alloc(c.length * GC_BLOCK_BYTES, 0);    // the search finds it just after x
        void *fence = gc_alloc(c.after * GC_BLOCK_BYTES, 0);
        ASSERT_EQ(x, pool);
        ASSERT_EQ(y, pool + c.before * GC_BLOCK_BYTES);
        gc_free(x);
        gc_free(y);  // joins [0, before): a run of before + length from block 0
        ASSERT_EQ(gc_check_tables(), nullptr) << c.length;
        void *again = gc_alloc(c.length * GC_BLOCK_BYTES, 0);
        EXPECT_EQ(again, pool) << c.before << " + " << c.length;
        gc_free(again);
        gc_free(fence);
        EXPECT_EQ(used_bytes(), 0u);
        clean_collect();  // forgets what the searches learnt
    }
}

// Allocating only from the front end in a small first area: the quick case
// must carry on into the areas added when the heap grows, and after a
// collection start again from the first area's first free block.
KS_NOINLINE void fill_with_chain(size_t n) {
    void **head = nullptr;
    for (size_t i = 0; i < n; i++) {
        void *want = model_one_block();
        void **node = (void **)ks_obj_malloc_helper(16, TEST_TYPE);
        if (want != nullptr && (void *)node != want) {
            ADD_FAILURE() << "node " << i << " is not the first free block";
            return;
        }
        node[1] = head;
        node[2] = (void *)(uintptr_t)(2 * i + 1);
        head = node;
        KS_STATE_THREAD(stop_iteration_arg) = head;
    }
}

KS_NOINLINE size_t rooted_nodes(void) {
    size_t n = 0;
    for (void **p = (void **)KS_STATE_THREAD(stop_iteration_arg); p != nullptr; p = (void **)p[1], n++) {
        if (gc_nbytes(p) != 16 || ((ks_obj_base_t *)p)->type != TEST_TYPE) {
            return 0;
        }
    }
    return n;
}

TEST_F(FastSmallHeapTest, QuickAllocationsFollowTheHeapAsItGrowsAndCollects) {
    fill_with_chain(3000);
    EXPECT_GT(heap_area_count(), 2u);
    EXPECT_EQ(rooted_nodes(), 3000u);
    EXPECT_EQ(gc_check_tables(), nullptr);
    set_root(0);
    clean_collect();
    EXPECT_EQ(heap_area_count(), 1u);
    EXPECT_EQ(used_bytes(), 0u);
    void *p = ks_obj_malloc_helper(16, TEST_TYPE);
    EXPECT_EQ(p, KS_STATE_MEM(area).gc_pool_start);
}

// ---- marking

// A rooted chain whose nodes take one to five blocks, with heads at every
// place in a table byte (filler of every length between them, dropped), and
// the only link to the next node in the node's last word: marking must see
// each node whole, also where the head is the last entry of its table byte
// and the tails start in the next.
KS_NOINLINE void build_sized_chain(size_t n, std::vector<uintptr_t> *nodes) {
    void **next = nullptr;
    for (size_t i = 0; i < n; i++) {
        gc_alloc(GC_BLOCK_BYTES * (i % 4), 0);  // filler, never rooted
        size_t blocks = 1 + (i * 7) % 5;
        void **node = (void **)gc_alloc(blocks * GC_BLOCK_BYTES, 0);
        node[0] = (void *)(uintptr_t)(2 * blocks + 1);
        node[blocks * 4 - 1] = next;
        next = node;
        nodes->push_back(hide(node));
    }
    KS_STATE_THREAD(stop_iteration_arg) = next;
}

TEST_F(FastGcTest, MarkingSeesEveryBlockOfTracedAllocations) {
    std::vector<uintptr_t> nodes;
    build_sized_chain(300, &nodes);
    // Heads of multi-block nodes at each of the four places in a table byte.
    bool place_seen[4] = {};
    for (uintptr_t h : nodes) {
        size_t b = (size_t)((uint8_t *)unhide(h) - KS_STATE_MEM(area).gc_pool_start) / GC_BLOCK_BYTES;
        if (hidden_nbytes(h) > GC_BLOCK_BYTES) {
            place_seen[b % 4] = true;
        }
    }
    for (bool seen : place_seen) {
        EXPECT_TRUE(seen);
    }
    clean_collect();
    EXPECT_EQ(gc_check_tables(), nullptr);
    size_t bytes = 0;
    for (uintptr_t h : nodes) {
        size_t nb = hidden_nbytes(h);
        ASSERT_NE(nb, 0u);
        ASSERT_EQ(((uintptr_t *)unhide(h))[0], 2 * (nb / GC_BLOCK_BYTES) + 1);
        bytes += nb;
    }
    EXPECT_EQ(used_bytes(), bytes);  // the filler went
    set_root(0);
    clean_collect();
    EXPECT_EQ(used_bytes(), 0u);
}

// The area's last block holds the only link to an object: the entry after it
// is the table's spare byte, which must read as "not a tail".
KS_NOINLINE uintptr_t fill_to_the_last_block(size_t last_blocks, uintptr_t *child) {
    ks_state_mem_area_t *a = &KS_STATE_MEM(area);
    size_t total = a->gc_alloc_table_byte_len * 4;
    void **kid = (void **)gc_alloc(16, 0);
    kid[1] = (void *)(uintptr_t)77;
    void *filler = gc_alloc((total - 1 - last_blocks) * GC_BLOCK_BYTES, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void **last = (void **)gc_alloc(last_blocks * GC_BLOCK_BYTES, 0);
    if (filler == nullptr || (uint8_t *)last != a->gc_pool_end - last_blocks * GC_BLOCK_BYTES) {
        return 0;
    }
    last[last_blocks * 4 - 1] = kid;
    *child = hide(kid);
    return hide(last);
}

TEST_F(FastGcTest, AllocationEndingAtTheAreasLastBlockIsTracedWhole) {
    for (size_t last_blocks : {1u, 2u, 3u}) {
        uintptr_t child = 0;
        uintptr_t last = fill_to_the_last_block(last_blocks, &child);
        ASSERT_NE(last, 0u) << last_blocks;
        set_root(last);
        clean_collect();
        EXPECT_EQ(gc_check_tables(), nullptr);
        EXPECT_EQ(hidden_nbytes(last), last_blocks * GC_BLOCK_BYTES);
        ASSERT_EQ(hidden_nbytes(child), 16u) << last_blocks;
        EXPECT_EQ(((uintptr_t *)unhide(child))[1], 77u);
        EXPECT_EQ(used_bytes(), (last_blocks + 1) * GC_BLOCK_BYTES);  // the filler went
        set_root(0);
        clean_collect();
        EXPECT_EQ(used_bytes(), 0u);
    }
}

// A chain that hops between three or more areas (its next node in the area of
// the node before, in the one before that, or in another) must survive whole,
// and what was left out of it must go.
KS_NOINLINE void build_hopping(std::vector<uintptr_t> *nodes, size_t *areas) {
    std::vector<std::vector<void **>> by_area;
    // Allocate while the heap grows; keep everything rooted through a chain.
    void **keep = nullptr;
    for (size_t i = 0; i < 4000; i++) {
        void **node = (void **)gc_alloc(16 * (1 + i % 2), 0);
        node[0] = keep;
        keep = node;
        KS_STATE_THREAD(stop_iteration_arg) = keep;
        size_t ai = area_index(node);
        if (ai >= by_area.size()) {
            by_area.resize(ai + 1);
        }
        by_area[ai].push_back(node);
    }
    *areas = by_area.size();
    // Relink: each next node comes from an area picked at random, so that it
    // lies in the area of the node before, in the one before that, or in
    // another one.
    std::vector<size_t> at(by_area.size(), 0);
    std::mt19937 rng(5);
    void **head = nullptr;
    for (size_t k = 0;; k++) {
        size_t ai = rng() % by_area.size();
        if (at[ai] >= by_area[ai].size()) {
            break;
        }
        void **node = by_area[ai][at[ai]++];
        node[0] = head;
        node[1] = (void *)(uintptr_t)(2 * k + 1);
        head = node;
        nodes->push_back(hide(node));
    }
    // The rest is garbage.
    for (size_t ai = 0; ai < by_area.size(); ai++) {
        for (size_t j = at[ai]; j < by_area[ai].size(); j++) {
            by_area[ai][j][0] = nullptr;
        }
    }
    KS_STATE_THREAD(stop_iteration_arg) = head;
}

TEST_F(FastSmallHeapTest, StructuresHoppingBetweenAreasSurvive) {
    std::vector<uintptr_t> nodes;
    size_t areas = 0;
    build_hopping(&nodes, &areas);
    ASSERT_GE(areas, 3u);
    clean_collect();
    EXPECT_EQ(gc_check_tables(), nullptr);
    size_t bytes = 0;
    for (uintptr_t h : nodes) {
        ASSERT_NE(hidden_nbytes(h), 0u);
        bytes += hidden_nbytes(h);
    }
    EXPECT_EQ(used_bytes(), bytes);
    size_t k = nodes.size();
    for (void **p = (void **)KS_STATE_THREAD(stop_iteration_arg); p != nullptr; p = (void **)p[0]) {
        ASSERT_EQ((uintptr_t)p[1], 2 * --k + 1);
    }
    EXPECT_EQ(k, 0u);
    set_root(0);
    clean_collect();
    EXPECT_EQ(used_bytes(), 0u);
}

}  // namespace
