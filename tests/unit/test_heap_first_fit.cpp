// Placement against a plain first-fit model over long random runs: every
// allocation (also one that collected or grew the heap first, and the new
// block of a moving reallocation) must be the first run of its length in the
// whole heap, read block by block from the first area's first block, as the
// tables stood just before it. The check is made afterwards from the tables as
// they are then, so collections in the middle need no prediction: the model
// reads the tables with the new allocation's blocks taken as free (and, for a
// move, the old allocation's blocks taken as used). Whatever the search
// remembers about free runs, and its quick cases, must never change a choice;
// every new allocation must also come zeroed with its head's bits as asked,
// and measure its own size.
#include <random>

#include "heap_support.h"

namespace {

class FirstFitHeapTest : public GrowingHeapTest {};

struct block_range {
    const ks_state_mem_area_t *area;
    size_t first;
    size_t end;
    bool holds(const ks_state_mem_area_t *a, size_t b) const {
        return a == area && b >= first && b < end;
    }
};

block_range range_of(const void *p, size_t blocks) {
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        if ((const uint8_t *)p >= a->gc_pool_start && (const uint8_t *)p < a->gc_pool_end) {
            size_t b = (size_t)((const uint8_t *)p - a->gc_pool_start) / GC_BLOCK_BYTES;
            return {a, b, b + blocks};
        }
    }
    return {nullptr, 0, 0};
}

// The first run of `blocks` free blocks, in area order and block order, with
// the blocks of `as_free` read as free and those of `as_used` as used; null
// when the heap has none.
void *model_first_fit(size_t blocks, block_range as_free, block_range as_used) {
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        size_t run = 0;
        for (size_t b = 0; b < a->gc_alloc_table_byte_len * 4; b++) {
            unsigned state = (a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
            bool free = as_free.holds(a, b) || (state == 0 && !as_used.holds(a, b));
            run = free ? run + 1 : 0;
            if (run == blocks) {
                return a->gc_pool_start + (b + 1 - blocks) * GC_BLOCK_BYTES;
            }
        }
    }
    return nullptr;
}

constexpr size_t SLOTS = 192;

// Request sizes in bytes: mostly one to three blocks (the quick cases), some
// runs of a few table words, a few long runs.
size_t request_bytes(uint32_t r) {
    switch (r % 32) {
        case 0:
            return 16 * 47 + (r >> 5) % 6000;
        case 1 ... 3:
            return 16 * 14 + (r >> 5) % 600;
        case 4 ... 9:
            return 1 + (r >> 5) % 256;
        default:
            return 1 + (r >> 5) % 48;
    }
}

// A new allocation is zeroed, has its head's bits as asked and its size known
// from its head (and from nowhere inside it); it is then
// filled with a pattern (no word of which is a block address) so that reuse of
// its blocks shows up, its type word left null.
bool fresh_allocation(void *p, size_t blocks, unsigned flags) {
    block_range at = range_of(p, blocks);
    const uint8_t *bytes = (const uint8_t *)p;
    for (size_t i = 0; i < blocks * GC_BLOCK_BYTES; i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    // Its size, from its head only.
    if (gc_nbytes(p) != blocks * GC_BLOCK_BYTES || gc_nbytes(bytes + 4) != 0
        || (blocks > 1 && gc_nbytes(bytes + (blocks - 1) * GC_BLOCK_BYTES) != 0)) {
        return false;
    }
    bool fin = (at.area->gc_finaliser_table_start[at.first / 8] >> (at.first % 8)) & 1;
    bool collect = (at.area->gc_collect_table_start[at.first / 8] >> (at.first % 8)) & 1;
    memset((uint8_t *)p + sizeof(void *), 0xA5, blocks * GC_BLOCK_BYTES - sizeof(void *));
    return fin == ((flags & GC_ALLOC_FLAG_HAS_FINALISER) != 0) && collect == ((flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) == 0);
}

std::mt19937 ff_rng;  // static memory: never a root
size_t ff_checked[4];  // allocations checked: 1, 2, 3 and more blocks

// One step on the live set (kept on the Python stack, a root); false with a
// message when a placement differs from the model.
KS_NOINLINE bool first_fit_step(void **slots, std::string *fault) {
    uint32_t r = ff_rng();
    size_t k = (r >> 8) % SLOTS;
    switch (r % 16) {
        case 0 ... 6: {  // allocate, dropping what the slot held
            size_t bytes = request_bytes(ff_rng());
            size_t blocks = (bytes + GC_BLOCK_BYTES - 1) / GC_BLOCK_BYTES;
            unsigned flags = (r >> 16) % 5 == 0 ? GC_ALLOC_FLAG_DO_NOT_COLLECT : 0;
            if ((r >> 16) % 7 == 0) {
                flags |= GC_ALLOC_FLAG_HAS_FINALISER;  // word 0 (the type) stays null: no call
            }
            slots[k] = nullptr;
            void *p = gc_alloc(bytes, flags);
            if (p == nullptr) {
                return true;  // the port heap ran out: nothing to place
            }
            slots[k] = p;
            void *want = model_first_fit(blocks, range_of(p, blocks), {nullptr, 0, 0});
            ff_checked[blocks < 4 ? blocks - 1 : 3]++;
            if (want != p) {
                *fault = "allocation of " + std::to_string(blocks) + " blocks";
                return false;
            }
            if (!fresh_allocation(p, blocks, flags)) {
                *fault = "contents or bits of a new allocation of " + std::to_string(blocks) + " blocks";
                return false;
            }
            return true;
        }
        case 7 ... 9:
            gc_free(slots[k]);
            slots[k] = nullptr;
            return true;
        case 10 ... 12: {  // resize in place, or move
            void *old = slots[k];
            if (old == nullptr) {
                return true;
            }
            size_t have = gc_nbytes(old) / GC_BLOCK_BYTES;
            size_t want_blocks = (r >> 16) % 3 == 0 ? (have + 1) / 2 : have + 1 + (r >> 18) % 20;
            block_range old_range = range_of(old, have);
            void *p = gc_realloc(old, want_blocks * GC_BLOCK_BYTES, true);
            if (p == nullptr || p == old) {
                return true;
            }
            slots[k] = p;
            ff_checked[3]++;
            if (model_first_fit(want_blocks, range_of(p, want_blocks), old_range) != p) {
                *fault = "move to " + std::to_string(want_blocks) + " blocks";
                return false;
            }
            return true;
        }
        case 13 ... 14:  // drop without freeing: the next collection takes it
            slots[k] = nullptr;
            return true;
        default:
            if ((r >> 16) % 8 == 0) {
                gc_collect();
            }
            return true;
    }
}

KS_NOINLINE std::string run_first_fit(uint32_t seed, size_t steps) {
    void **slots = (void **)ks_pystack_alloc(SLOTS * sizeof(void *));
    memset(slots, 0, SLOTS * sizeof(void *));
    ff_rng.seed(seed);
    std::string fault;
    for (size_t n = 0; n < steps; n++) {
        if (!first_fit_step(slots, &fault)) {
            fault += " at step " + std::to_string(n);
            break;
        }
        if (n % 2000 == 0) {
            const char *bad = gc_check_tables();
            if (bad != nullptr) {
                fault = std::string(bad) + " at step " + std::to_string(n);
                break;
            }
        }
    }
    KS_STATE_THREAD(pystack_cur) = (uint8_t *)slots;
    return fault;
}

TEST_F(FirstFitHeapTest, EveryPlacementIsThePlainFirstFitThroughCollectionsAndGrowth) {
    memset(ff_checked, 0, sizeof(ff_checked));
    for (uint32_t seed : {3u, 41u, 977u}) {
        std::string fault = run_first_fit(seed, 60000);
        EXPECT_EQ(fault, "") << "seed " << seed;
        EXPECT_EQ(gc_check_tables(), nullptr);
        gc_sweep_all();
        EXPECT_EQ(used_bytes(), 0u);
    }
    // Every kind of request was checked many times.
    for (size_t c : ff_checked) {
        EXPECT_GT(c, 5000u);
    }
    EXPECT_GT(heap_area_count(), 0u);
}

}  // namespace
