// Interned strings: the flash pools, run-time numbering and pool growth, the
// length limit, chunk sharing, and survival across collections.
#include <string>

#include "heap_support.h"
#include "py/objstr.h"

namespace {

class QstrTest : public HeapTest<32 * 1024> {};

TEST_F(QstrTest, EmptyStringIsNumberOne) {
    EXPECT_EQ(qstr_find_strn("", 0), (qstr)KS_QSTR_);
    EXPECT_EQ(qstr_from_strn("", 0), (qstr)1);
    EXPECT_STREQ(qstr_str(1), "");
    EXPECT_EQ(qstr_len(1), 0u);
}

TEST_F(QstrTest, EveryFlashEntryIsFoundAtItsOwnNumber) {
    size_t before = used_bytes();
    size_t checked = 0;
    for (qstr q = 2; q < KS_QSTRnumber_of; q++) {
        size_t len;
        const char *s = (const char *)qstr_data(q, &len);
        if (len > 0 && s[0] == '\x7f') {
            continue;  // reserved padding
        }
        ASSERT_EQ(qstr_find_strn(s, len), q) << s;
        ASSERT_EQ(qstr_from_strn(s, len), q) << s;
        ASSERT_EQ(qstr_hash(q), qstr_compute_hash((const uint8_t *)s, len)) << s;
        checked++;
    }
    EXPECT_GT(checked, 216u);
    EXPECT_EQ(used_bytes(), before);  // nothing was interned anew
    EXPECT_EQ(qstr_from_str("__init__"), (qstr)17);
    EXPECT_EQ((qstr)KS_QSTR___init__, (qstr)17);
    EXPECT_EQ(qstr_from_str("<module>"), (qstr)KS_QSTR__lt_module_gt_);
}

TEST_F(QstrTest, HashFollowsTheDefinition) {
    struct {
        const char *s;
        size_t hash;
    } cases[] = {
        {"", 5},           // 5381 & 0xFF
        {"a", 0xC4},       // (5381 * 33) ^ 'a'
        {"__init__", 0x5F},
    };
    for (auto c : cases) {
        size_t h = 5381;
        for (const char *p = c.s; *p; p++) {
            h = (h * 33) ^ (uint8_t)*p;
        }
        h &= 0xFF;
        EXPECT_EQ(h ? h : 1, c.hash) << c.s;
        EXPECT_EQ(qstr_compute_hash((const uint8_t *)c.s, strlen(c.s)), c.hash) << c.s;
    }
}

TEST_F(QstrTest, RunTimeNumbersStartAt1335AndThe21stOpensAPoolOf40) {
    char name[16];
    for (int i = 0; i < 20; i++) {
        snprintf(name, sizeof(name), "rt_name_%d", i);
        ASSERT_EQ(qstr_from_str(name), (qstr)(1335 + i));
    }
    const qstr_pool_t *first = KS_STATE_VM(last_pool);
    EXPECT_EQ(first->alloc, 20u);
    EXPECT_EQ(first->total_prev_len, 1335u);
    EXPECT_EQ(first->prev, &ks_qstr_const_pool);
    EXPECT_EQ(qstr_from_str("rt_name_20"), (qstr)1355);
    const qstr_pool_t *second = KS_STATE_VM(last_pool);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->alloc, 40u);
    EXPECT_EQ(second->total_prev_len, 1355u);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(gc_nbytes(second), 24u + 12 * 20 + 8);  // 264 bytes in whole blocks
    EXPECT_STREQ(qstr_str(1335), "rt_name_0");
    EXPECT_STREQ(qstr_str(1355), "rt_name_20");
    EXPECT_EQ(qstr_from_str("rt_name_7"), (qstr)1342);
    EXPECT_EQ(QSTR_TOTAL(), 1356u);
}

TEST_F(QstrTest, LengthLimitIs255Bytes) {
    std::string s255(255, 'x'), s256(256, 'y');
    qstr q = qstr_from_strn(s255.data(), s255.size());
    EXPECT_EQ(q, (qstr)1335);
    EXPECT_EQ(qstr_len(q), 255u);
    ks_obj_t exc = raised_by([&] { qstr_from_strn(s256.data(), s256.size()); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_RuntimeError);
    EXPECT_EQ(raised_message(exc), "name too long");
    EXPECT_EQ(qstr_from_str("after"), (qstr)1336);
}

TEST_F(QstrTest, PrefixesAreToldApartAndShareAChunk) {
    qstr ab = qstr_from_str("ab");
    qstr abc = qstr_from_str("abc");
    EXPECT_NE(ab, abc);
    EXPECT_EQ(qstr_find_strn("abc", 2), ab);
    EXPECT_EQ(qstr_find_strn("abcd", 3), abc);
    EXPECT_EQ(qstr_find_strn("abx", 3), (qstr)KS_QSTRnull);
    EXPECT_EQ(qstr_str(abc), qstr_str(ab) + 3);  // packed with their terminators
    EXPECT_EQ(KS_STATE_VM(qstr_last_used), 7u);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 128u);
}

TEST_F(QstrTest, FullChunkGrowsInPlaceOrIsReplaced) {
    qstr_from_str("~");  // a name no module interns
    char *first = KS_STATE_VM(qstr_last_chunk);  // the first pool follows it
    std::string a(200, 'a'), b(100, 'b'), c(60, 'c');
    qstr qa = qstr_from_strn(a.data(), a.size());
    char *second = KS_STATE_VM(qstr_last_chunk);
    EXPECT_NE(second, first);
    EXPECT_EQ(gc_nbytes(first), 16u);  // trimmed to the 2 bytes it holds
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 201u);
    EXPECT_EQ(qstr_str(qa), second);
    // Nothing follows the second chunk: it grows in place by exactly the text.
    qstr qb = qstr_from_strn(b.data(), b.size());
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), second);
    EXPECT_EQ(KS_STATE_VM(qstr_last_alloc), 302u);
    EXPECT_EQ(qstr_str(qb), second + 201);
    // A block right after it (earlier holes filled first): the next text opens
    // a new chunk.
    char *blocker;
    do {
        blocker = (char *)m_malloc(16);
    } while (blocker < second + 302);
    qstr qc = qstr_from_strn(c.data(), c.size());
    EXPECT_NE(KS_STATE_VM(qstr_last_chunk), second);
    EXPECT_EQ(gc_nbytes(second), 304u);
    EXPECT_EQ(std::string(qstr_str(qc)), c);
    EXPECT_EQ(std::string(qstr_str(qb)), b);
    EXPECT_STREQ(qstr_str(qstr_find_strn("~", 1)), "~");
}

KS_NOINLINE void intern_many(int n) {
    char name[24];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof(name), "collected_%d", i);
        qstr_from_str(name);
    }
}

TEST_F(QstrTest, RunTimeStringsSurviveCollections) {
    intern_many(300);
    clean_collect();
    void *filler[64];
    for (auto &f : filler) {
        f = m_malloc(48);  // would reuse freed text or pool blocks
        memset(f, '#', 48);
    }
    clean_collect();
    char name[24];
    for (int i = 0; i < 300; i++) {
        snprintf(name, sizeof(name), "collected_%d", i);
        ASSERT_STREQ(qstr_str(1335 + i), name);
        ASSERT_EQ(qstr_find_strn(name, strlen(name)), (qstr)(1335 + i));
    }
    EXPECT_EQ(gc_check_tables(), nullptr);
}

TEST_F(QstrTest, ResetForgetsRunTimeStrings) {
    EXPECT_EQ(qstr_from_str("again"), (qstr)1335);
    EXPECT_EQ(qstr_from_str("other"), (qstr)1336);
    qstr_reset();
    EXPECT_EQ(KS_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(qstr_find_strn("other", 5), (qstr)KS_QSTRnull);
    EXPECT_EQ(qstr_from_str("other"), (qstr)1335);
}

TEST_F(QstrTest, ExhaustedHeapRaisesMemoryErrorAndInternsNothing) {
    // A locked heap gives no memory at all, like a full one that cannot grow.
    size_t before = QSTR_TOTAL();
    gc_lock();
    ks_obj_t exc = raised_by([] { qstr_from_str("cannot be stored"); });
    gc_unlock();
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_MemoryError);
    EXPECT_EQ(QSTR_TOTAL(), before);
    EXPECT_EQ(qstr_find_strn("cannot be stored", 16), (qstr)KS_QSTRnull);
}

KS_NOINLINE void intern_numbered(const char *prefix, int n) {
    char name[32];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof(name), "%s%d", prefix, i);
        qstr_from_str(name);
    }
}

// The run-time index is rebuilt each time it grows and must keep finding
// every string, in every pool, and nothing that was never interned.
TEST_F(QstrTest, ManyRunTimeStringsAreFoundThroughEveryGrowth) {
    intern_numbered("k", 2500);
    char name[32];
    for (int i = 0; i < 2500; i++) {
        snprintf(name, sizeof(name), "k%d", i);
        ASSERT_EQ(qstr_find_strn(name, strlen(name)), (qstr)(1335 + i)) << name;
        ASSERT_EQ(qstr_from_str(name), (qstr)(1335 + i)) << name;
        snprintf(name, sizeof(name), "k%dx", i);
        ASSERT_EQ(qstr_find_strn(name, strlen(name)), (qstr)KS_QSTRnull) << name;
    }
    EXPECT_EQ(QSTR_TOTAL(), 1335u + 2500);
    // Built-in names are still found at their flash numbers.
    EXPECT_EQ(qstr_find_strn("__init__", 8), (qstr)KS_QSTR___init__);
    EXPECT_EQ(qstr_find_strn("append", 6), (qstr)KS_QSTR_append);
    qstr_reset();
    EXPECT_EQ(qstr_find_strn("k7", 2), (qstr)KS_QSTRnull);
    EXPECT_EQ(qstr_from_str("k7"), (qstr)1335);
    EXPECT_EQ(qstr_find_strn("k7", 2), (qstr)1335);
    EXPECT_EQ(qstr_find_strn("k0", 2), (qstr)KS_QSTRnull);
}

TEST_F(QstrTest, LookupWithHashGivesTheStoredHash) {
    std::string long_text(300, 'z');
    long_text[0] = 'k';
    std::string prefix = long_text.substr(0, 255);
    qstr_from_strn(prefix.data(), prefix.size());
    struct {
        const char *s;
        size_t len;
    } cases[] = {
        {"", 0}, {"a", 1}, {"__init__", 8}, {"not interned", 12}, {long_text.data(), long_text.size()},
        {prefix.data(), prefix.size()},
    };
    for (auto c : cases) {
        size_t hash = 0;
        qstr q = qstr_find_strn_hash(c.s, c.len, &hash);
        EXPECT_EQ(hash, qstr_compute_hash((const uint8_t *)c.s, c.len)) << c.len;
        EXPECT_EQ(q, qstr_find_strn(c.s, c.len)) << c.len;
    }
    // Longer than any interned string: never found, even when its first 255
    // bytes are interned.
    EXPECT_EQ(qstr_find_strn(long_text.data(), long_text.size()), (qstr)KS_QSTRnull);
    EXPECT_NE(qstr_find_strn(prefix.data(), prefix.size()), (qstr)KS_QSTRnull);
}

// If the pool list no longer matches the run-time index (here it is cut back
// by hand, which only a reset does in the system), lookups must fall back to
// searching the pools, and interning must stay correct from then on.
TEST_F(QstrTest, PoolsThatNoLongerMatchTheIndexAreSearchedInstead) {
    intern_numbered("old", 30);
    KS_STATE_VM(last_pool) = &ks_qstr_const_pool;
    EXPECT_EQ(qstr_find_strn("old3", 4), (qstr)KS_QSTRnull);
    intern_numbered("new", 70);  // several pools, past the old count
    char name[32];
    for (int i = 0; i < 70; i++) {
        snprintf(name, sizeof(name), "new%d", i);
        ASSERT_EQ(qstr_find_strn(name, strlen(name)), (qstr)(1335 + i)) << name;
        ASSERT_EQ(qstr_from_str(name), (qstr)(1335 + i)) << name;
    }
    EXPECT_EQ(qstr_find_strn("old3", 4), (qstr)KS_QSTRnull);
    EXPECT_EQ(qstr_find_strn("__init__", 8), (qstr)KS_QSTR___init__);
    EXPECT_EQ(QSTR_TOTAL(), 1335u + 70);
    // A reset brings the index back.
    qstr_reset();
    intern_numbered("again", 40);
    EXPECT_EQ(qstr_find_strn("again39", 7), (qstr)(1335 + 39));
    EXPECT_EQ(qstr_find_strn("new5", 4), (qstr)KS_QSTRnull);
}

// Lookups first ask a table of the shapes (length, first and last byte) that
// interned strings have. Every string interned at run time must be findable
// right away, whatever its shape, by every lookup (the plain find, the find
// that also hashes, interning again, and new str objects, which must give the
// interned word); after a reset only the built-in shapes remain.
TEST_F(QstrTest, ShapeFilterNeverHidesAnInternedString) {
    const char *texts[] = {"\x01z\x02", "Q", "\xff", "item5=0x5;", "zz\x7e", "a_very_unusual_name_"};
    std::string longest(255, 'k');
    longest[0] = '\x03';
    for (const char *t : texts) {
        ASSERT_EQ(qstr_find_strn(t, strlen(t)), (qstr)KS_QSTRnull) << t;
    }
    ASSERT_EQ(qstr_find_strn(longest.data(), longest.size()), (qstr)KS_QSTRnull);
    qstr first = QSTR_TOTAL();
    for (const char *t : texts) {
        qstr q = qstr_from_str(t);
        size_t hash = 0;
        EXPECT_EQ(qstr_find_strn(t, strlen(t)), q) << t;
        EXPECT_EQ(qstr_find_strn_hash(t, strlen(t), &hash), q) << t;
        EXPECT_EQ(hash, qstr_compute_hash((const uint8_t *)t, strlen(t))) << t;
        EXPECT_EQ(qstr_from_str(t), q) << t;
        if (utf8_check((const uint8_t *)t, strlen(t))) {
            EXPECT_EQ(ks_obj_new_str(t, strlen(t)), KS_OBJ_NEW_QSTR(q)) << t;
        }
    }
    qstr q_long = qstr_from_strn(longest.data(), longest.size());
    EXPECT_EQ(qstr_find_strn(longest.data(), longest.size()), q_long);
    EXPECT_EQ(QSTR_TOTAL(), first + 7);
    // Same shape as an interned string but other text: still not found.
    EXPECT_EQ(qstr_find_strn("item6=0x6;", 10), (qstr)KS_QSTRnull);
    qstr_reset();
    for (const char *t : texts) {
        EXPECT_EQ(qstr_find_strn(t, strlen(t)), (qstr)KS_QSTRnull) << t;
    }
    EXPECT_EQ(qstr_find_strn("__init__", 8), (qstr)KS_QSTR___init__);
    EXPECT_EQ(qstr_from_str("Q"), (qstr)KS_QSTRnumber_of);
    EXPECT_EQ(qstr_find_strn("Q", 1), (qstr)KS_QSTRnumber_of);
}

}  // namespace
