// The flash block device over the NOR model: geometry and the presented disk, the
// RAM page cache and the erased-block fast path (counted in erases), write errors
// returned to the caller, and power cuts at every flash operation of a rewrite
// sequence: after each cut and restart every page is wholly old or wholly new, and
// new whenever its write-back had returned.
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "flash_test_image.h"

namespace {

constexpr uint32_t BLOCKS = 118520;
constexpr uint32_t PER_PAGE = 8;
using block_t = std::vector<uint8_t>;

// Text-like block content (what FAT metadata and program files look like).
block_t text_block(uint32_t seed) {
    static const char *words[] = {"print", "import ", "board", " = ", "led.value", "\n", "time.sleep(0.5)",
                                  "# comment ", "def f(x):", "    return", "0123456789"};
    std::mt19937 rng(seed);
    block_t b;
    while (b.size() < FLASH_BLOCK_SIZE) {
        const char *w = words[rng() % 11];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(FLASH_BLOCK_SIZE);
    return b;
}

block_t random_block(uint32_t seed) {
    std::mt19937 rng(seed);
    block_t b(FLASH_BLOCK_SIZE);
    for (auto &c : b) c = uint8_t(rng());
    return b;
}

const block_t erased_block(FLASH_BLOCK_SIZE, 0xFF);

class SupervisorFlash : public FlashTestImage {
   public:
    block_t read(uint32_t block) {
        block_t b(FLASH_BLOCK_SIZE);
        EXPECT_EQ(supervisor_flash_read_blocks(b.data(), block, 1), 0u);
        return b;
    }
    ks_uint_t write(uint32_t block, const block_t &b) { return supervisor_flash_write_blocks(b.data(), block, 1); }
    vx_nor_flash_stats stats() {
        vx_nor_flash_stats s;
        vx_nor_flash_get_stats(&s);
        return s;
    }
};

TEST_F(SupervisorFlash, GeometryAndPresentedDisk) {
    EXPECT_EQ(supervisor_flash_get_block_size(), 512u);
    EXPECT_EQ(supervisor_flash_get_block_count(), BLOCKS);
    uint8_t mbr[512];
    ASSERT_EQ(flash_read_blocks(KS_OBJ_NULL, mbr, 0, 1), 0u);
    const uint8_t entry[16] = {0x00, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xF8, 0xCE, 0x01, 0x00};
    EXPECT_EQ(memcmp(mbr + 0x1BE, entry, 16), 0);
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    for (int i = 0; i < 0x1BE; i++) ASSERT_EQ(mbr[i], 0) << i;
    // Disk block n is flash block n - 1; a read from 0 spans both.
    ASSERT_EQ(write(0, text_block(1)), 0u);
    uint8_t two[1024];
    ASSERT_EQ(flash_read_blocks(KS_OBJ_NULL, two, 0, 2), 0u);
    EXPECT_EQ(memcmp(two, mbr, 512), 0);
    EXPECT_EQ(memcmp(two + 512, text_block(1).data(), 512), 0);
    // One block written at 0 is accepted and dropped; more than one fails whole,
    // writing nothing (not even the blocks after 0).
    EXPECT_EQ(flash_write_blocks(KS_OBJ_NULL, two, 0, 1), 0u);
    memcpy(two + 512, text_block(9).data(), 512);
    EXPECT_NE(flash_write_blocks(KS_OBJ_NULL, two, 0, 2), 0u);
    EXPECT_EQ(read(0), text_block(1));
    ASSERT_EQ(flash_read_blocks(KS_OBJ_NULL, two, 0, 1), 0u);
    EXPECT_EQ(memcmp(two, mbr, 512), 0);
    ks_int_t out;
    ASSERT_TRUE(flash_ioctl(KS_OBJ_NULL, KS_BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &out));
    EXPECT_EQ(out, ks_int_t(BLOCKS + 1));
    ASSERT_TRUE(flash_ioctl(KS_OBJ_NULL, KS_BLOCKDEV_IOCTL_BLOCK_SIZE, 0, &out));
    EXPECT_EQ(out, 512);
    EXPECT_FALSE(flash_ioctl(KS_OBJ_NULL, 99, 0, &out));
    // The blocks end before the scratch page; the last block is usable.
    EXPECT_NE(write(BLOCKS, text_block(2)), 0u);
    uint8_t b[512];
    EXPECT_NE(supervisor_flash_read_blocks(b, BLOCKS, 1), 0u);
    ASSERT_EQ(write(BLOCKS - 1, text_block(3)), 0u);
    EXPECT_EQ(read(BLOCKS - 1), text_block(3));
}

TEST_F(SupervisorFlash, ErasedBlocksAreProgrammedInPlace) {
    // 1 MB into erased flash: no erase at all, each byte programmed once.
    for (uint32_t blk = 100; blk < 100 + 2048; blk++) ASSERT_EQ(write(blk, text_block(blk)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    EXPECT_EQ(stats().pages_erased, 0u);
    EXPECT_EQ(stats().bytes_programmed, 2048u * 512);
    for (uint32_t blk = 100; blk < 100 + 2048; blk += 97) EXPECT_EQ(raw(blk), text_block(blk));
}

TEST_F(SupervisorFlash, RewritesShareOneErasePerPage) {
    for (uint32_t blk = 0; blk < 16; blk++) ASSERT_EQ(write(blk, text_block(blk)), 0u);
    // Rewrite every block of both pages several times before one write-back.
    for (int round = 0; round < 3; round++)
        for (uint32_t blk = 0; blk < 16; blk++) ASSERT_EQ(write(blk, text_block(1000 * round + blk)), 0u);
    // Only page 0 went back so far (the cache moved to page 1); reads see the newest data.
    for (uint32_t blk = 0; blk < 16; blk++) EXPECT_EQ(read(blk), text_block(2000 + blk));
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    for (uint32_t blk = 0; blk < 16; blk++) EXPECT_EQ(raw(blk), text_block(2000 + blk));
    supervisor_flash_stats_t fs;
    supervisor_flash_get_stats(&fs);
    // Each page: one erase of the page per write-back of the round-robin above,
    // plus the journal's scratch erases, which are counted separately.
    uint64_t page_erases = stats().pages_erased - fs.journal_erases;
    EXPECT_LE(page_erases, 6u);
    EXPECT_EQ(fs.unjournaled_rewrites, 0u);
    // Untouched blocks of a rewritten page keep their content.
    ASSERT_EQ(write(20, text_block(20)), 0u);
    ASSERT_EQ(write(21, text_block(21)), 0u);
    ASSERT_EQ(write(20, text_block(99)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    EXPECT_EQ(raw(20), text_block(99));
    EXPECT_EQ(raw(21), text_block(21));
    EXPECT_EQ(raw(22), erased_block);
}

TEST_F(SupervisorFlash, UnchangedRewritesEraseNothing) {
    for (uint32_t blk = 64; blk < 72; blk++) ASSERT_EQ(write(blk, text_block(blk)), 0u);
    uint64_t before = stats().pages_erased;
    for (uint32_t blk = 64; blk < 72; blk += 3) ASSERT_EQ(write(blk, text_block(blk)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    EXPECT_EQ(stats().pages_erased, before);
    ASSERT_EQ(write(65, text_block(1)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    EXPECT_GT(stats().pages_erased, before);
    EXPECT_EQ(raw(65), text_block(1));
}

TEST_F(SupervisorFlash, IncompressiblePagesGoThroughABorrowedErasedPage) {
    for (uint32_t blk = 40; blk < 48; blk++) ASSERT_EQ(write(blk, random_block(blk)), 0u);
    for (uint32_t blk = 40; blk < 48; blk++) ASSERT_EQ(write(blk, random_block(blk + 100)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    for (uint32_t blk = 40; blk < 48; blk++) EXPECT_EQ(raw(blk), random_block(blk + 100));
    supervisor_flash_stats_t fs;
    supervisor_flash_get_stats(&fs);
    EXPECT_EQ(fs.borrowed_rewrites, 1u);
    EXPECT_EQ(fs.unjournaled_rewrites, 0u);
    // The borrowed page (the last one below the scratch page) is erased again.
    for (uint32_t blk = BLOCKS - PER_PAGE; blk < BLOCKS; blk++) EXPECT_EQ(raw(blk), erased_block);
    // With no erased page among those searched, the page is rewritten without a copy.
    for (uint32_t blk = BLOCKS - 70 * PER_PAGE; blk < BLOCKS; blk += PER_PAGE) ASSERT_EQ(write(blk, text_block(blk)), 0u);
    ASSERT_EQ(write(41, random_block(7)), 0u);
    ASSERT_EQ(supervisor_flash_release_cache(), 0);
    EXPECT_EQ(raw(41), random_block(7));
    supervisor_flash_get_stats(&fs);
    EXPECT_EQ(fs.unjournaled_rewrites, 1u);
}

// Failed erases and programs reach the caller unless a retry absorbed them (a
// failing journal write falls back to a plain rewrite); either way the data stays
// cached and a later write-back (once the flash works again) stores it.
struct fault_case {
    const char *name;
    vx_nor_flash_op op;
    int count;
    bool must_fail;
};

TEST_F(SupervisorFlash, FlashErrorsAreReported) {
    const fault_case cases[] = {{"one erase", VX_NOR_ERASE, 1, false}, {"one program", VX_NOR_PROGRAM, 1, false},
                                {"every erase", VX_NOR_ERASE, 100, true},
                                {"every program", VX_NOR_PROGRAM, 100, true}};
    uint32_t base = 200;
    for (const fault_case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t blk = base; blk < base + 8; blk++) ASSERT_EQ(write(blk, text_block(blk)), 0u);
        ASSERT_EQ(supervisor_flash_release_cache(), 0);
        ASSERT_EQ(write(base + 3, text_block(7777)), 0u);
        vx_nor_flash_fail_next(c.op, c.count);
        int first = supervisor_flash_release_cache();
        vx_nor_flash_fail_next(c.op, 0);
        if (c.must_fail) {
            EXPECT_EQ(first, 1);
        }
        // Reads see the new data, and it is on flash after the next write-back.
        EXPECT_EQ(read(base + 3), text_block(7777));
        ASSERT_EQ(supervisor_flash_release_cache(), 0);
        EXPECT_EQ(raw(base + 3), text_block(7777));
        EXPECT_EQ(raw(base + 4), text_block(base + 4));
        base += 8;
    }
    // A program into erased flash that fails fails the block write.
    vx_nor_flash_fail_next(VX_NOR_PROGRAM, 1);
    EXPECT_NE(write(5000, text_block(1)), 0u);
    vx_nor_flash_fail_next(VX_NOR_PROGRAM, 0);
    // A write that must first write the previous page back fails when that fails.
    ASSERT_EQ(write(base + 800, text_block(3)), 0u);
    ASSERT_EQ(write(base, text_block(1)), 0u);
    ASSERT_EQ(write(base, text_block(2)), 0u);
    vx_nor_flash_fail_next(VX_NOR_ERASE, 100);
    EXPECT_NE(write(base + 800, text_block(4)), 0u);
    vx_nor_flash_fail_next(VX_NOR_ERASE, 0);
    EXPECT_EQ(read(base), text_block(2));
}

// One sequence of writes and write-backs over pages with old content. Each step's
// content is kept; a step whose write-back returned 0 marks its pages as stored.
struct update_script {
    std::map<uint32_t, block_t> old_content;
    std::vector<std::map<uint32_t, block_t>> snapshots;  // [0] old, [k] after step k
    std::map<uint32_t, size_t> stored_step;              // page -> last step stored
};

void run_updates(SupervisorFlash *t, update_script *s, bool check, block_t (*content)(uint32_t)) {
    s->snapshots = {s->old_content};
    auto step = [&](std::initializer_list<uint32_t> blocks, uint32_t seed, std::initializer_list<uint32_t> pages) {
        bool ok = true;
        std::map<uint32_t, block_t> next = s->snapshots.back();
        for (uint32_t blk : blocks) {
            block_t b = content(seed + blk);
            ok = t->write(blk, b) == 0 && ok;
            next[blk] = b;
        }
        ok = supervisor_flash_release_cache() == 0 && ok;
        s->snapshots.push_back(next);
        if (check) {
            EXPECT_TRUE(ok);
        }
        if (ok) {
            for (uint32_t p : pages) s->stored_step[p] = s->snapshots.size() - 1;
        }
    };
    step({0, 1, 2, 3, 4, 5, 6, 7}, 500, {0});  // a whole page
    step({10, 13}, 600, {1});                  // two blocks of a page
    step({16, 17, 30}, 700, {2, 3});           // two pages, one write-back between
    step({1}, 800, {0});                       // page 0 again
    step({12}, 900, {1});
    step({25, 9}, 950, {3, 1});
}

// Text-like pages go through deflated records, random ones through a borrowed page.
class PowerCut : public SupervisorFlash, public ::testing::WithParamInterface<bool> {};

TEST_P(PowerCut, AtEveryFlashOperation) {
    block_t (*content)(uint32_t) = GetParam() ? random_block : text_block;
    auto prepare = [&](update_script *s) {
        for (uint32_t blk = 0; blk < 32; blk++) {
            s->old_content[blk] = content(blk);
            ASSERT_EQ(write(blk, s->old_content[blk]), 0u);
        }
        ASSERT_EQ(supervisor_flash_release_cache(), 0);
        // The scratch page starts with records of its own, as on a used board.
        for (uint32_t blk = 0; blk < 32; blk += 9) ASSERT_EQ(write(blk, s->old_content[blk]), 0u);
        ASSERT_EQ(supervisor_flash_release_cache(), 0);
    };
    // A dry run counts the operations of the script.
    update_script dry;
    prepare(&dry);
    long start = vx_nor_flash_operations();
    run_updates(this, &dry, true, content);
    long total = vx_nor_flash_operations() - start;
    ASSERT_GT(total, 20);
    int recovered = 0;
    for (long cut = 0; cut <= total; cut++) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(total));
        power_cycle();
        ASSERT_EQ(flash_area_erase(fa, 0, 64 * 1024), 0);
        ASSERT_EQ(flash_area_erase(fa, off_t(BLOCKS) * 512, 4096), 0);  // blank scratch page
        ASSERT_EQ(flash_area_erase(fa, off_t(BLOCKS - 64 * PER_PAGE) * 512, 64 * 4096), 0);  // pages to borrow
        power_cycle();
        update_script s;
        prepare(&s);
        vx_nor_flash_cut_after(cut);
        run_updates(this, &s, false, content);
        power_cycle();
        supervisor_flash_stats_t fs;
        supervisor_flash_get_stats(&fs);
        recovered += int(fs.recovered_pages);
        for (uint32_t page = 0; page < 4; page++) {
            // The page holds one of its states from the last stored one on.
            size_t from = s.stored_step.count(page) ? s.stored_step[page] : 0;
            bool matched = false;
            for (size_t k = from; k < s.snapshots.size() && !matched; k++) {
                bool same = true;
                for (uint32_t blk = page * PER_PAGE; blk < (page + 1) * PER_PAGE; blk++)
                    same = same && read(blk) == s.snapshots[k][blk];
                matched = same;
            }
            EXPECT_TRUE(matched) << "page " << page << " is torn or lost a returned write-back";
        }
        // The device keeps working after the restart.
        ASSERT_EQ(write(3, text_block(4242)), 0u);
        ASSERT_EQ(supervisor_flash_release_cache(), 0);
        EXPECT_EQ(raw(3), text_block(4242));
    }
    // Some cuts fell between the erase of a page and its last program.
    EXPECT_GT(recovered, 0);
    supervisor_flash_stats_t fs;
    supervisor_flash_get_stats(&fs);
    EXPECT_EQ(fs.unjournaled_rewrites, 0u);
}

INSTANTIATE_TEST_SUITE_P(Content, PowerCut, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "RandomPages" : "TextPages"; });

}  // namespace
