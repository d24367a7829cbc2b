// Text put together in the caller's memory: a local vstr stays there until it
// outgrows it, then moves to the heap keeping every byte; str results made
// from it (copied while local, adopted once on the heap) and the written-in-
// place results own data the collector keeps while the str lives, and an
// equal interned string is preferred over a new object.
#include <string>

#include "heap_support.h"
#include "py/objstr.h"

namespace {

class StrLocalTest : public HeapTest<32 * 1024> {};

std::string text(const vstr_t &v) {
    return std::string(v.buf, v.len);
}

std::string str_text(ks_obj_t s) {
    size_t len;
    const char *d = ks_obj_str_get_data(s, &len);
    return std::string(d, len);
}

TEST_F(StrLocalTest, LocalBufferMovesToTheHeapOnlyWhenFull) {
    char local[8];
    vstr_t v;
    vstr_init_local(&v, sizeof(local), local);
    vstr_add_strn(&v, "abcdefgh", 8);
    EXPECT_EQ(v.buf, local);
    EXPECT_FALSE(gc_ptr_on_heap(v.buf));
    vstr_add_byte(&v, 'i');
    EXPECT_NE(v.buf, local);
    EXPECT_TRUE(gc_ptr_on_heap(v.buf));
    EXPECT_EQ(v.alloc, ((8 + 1 + 16) & ~7u) + 8);  // the heap growth rule
    EXPECT_EQ(text(v), "abcdefghi");
    vstr_add_strn(&v, "0123456789012345678901234567890123456789", 40);
    EXPECT_EQ(text(v), "abcdefghi0123456789012345678901234567890123456789");
    vstr_clear(&v);
    EXPECT_EQ(v.buf, nullptr);
}

TEST_F(StrLocalTest, ExtendAndTerminatorGrowOutOfTheLocalBuffer) {
    char local[4];
    vstr_t v;
    vstr_init_local(&v, sizeof(local), local);
    vstr_add_strn(&v, "wxyz", 4);
    char *s = vstr_null_terminated_str(&v);
    EXPECT_TRUE(gc_ptr_on_heap(s));
    EXPECT_STREQ(s, "wxyz");
    EXPECT_EQ(v.alloc, 5u);
    // clearing a vstr still in its local memory frees nothing
    char other[4];
    vstr_t w;
    vstr_init_local(&w, sizeof(other), other);
    size_t before = used_bytes();
    vstr_clear(&w);
    EXPECT_EQ(used_bytes(), before);
}

// Builds a str through a local vstr of the given text (in a frame of its own,
// so no stale pointer to the data stays on the test's frame) and hides it.
KS_NOINLINE uintptr_t hidden_str_from_local(const std::string &t, size_t local_size) {
    char local[64];
    vstr_t v;
    vstr_init_local(&v, local_size, local);
    vstr_add_strn(&v, t.data(), t.size());
    ks_obj_t s = ks_str_from_local_vstr(&ks_type_str, &v, local, true);
    EXPECT_FALSE(ks_obj_is_qstr(s));
    return hide(KS_OBJ_TO_PTR(s));
}

KS_NOINLINE uintptr_t hidden_data_of(uintptr_t h) {
    return hide(((ks_obj_str_t *)unhide(h))->data);
}

KS_NOINLINE void expect_str(uintptr_t h, const std::string &t) {
    EXPECT_EQ(str_text(KS_OBJ_FROM_PTR(unhide(h))), t);
    EXPECT_EQ(((ks_obj_str_t *)unhide(h))->hash, qstr_compute_hash((const uint8_t *)t.data(), t.size()));
}

// Whether copied from the local memory or adopted from the heap, the text
// lives in a block of its own that the collector keeps with the str (and
// frees with it).
TEST_F(StrLocalTest, StrFromLocalVstrOwnsItsData) {
    const std::string cases[] = {"zq", std::string(40, 'k') + "!"};
    for (const std::string &t : cases) {
        uintptr_t s = hidden_str_from_local(t, 16);
        uintptr_t data = hidden_data_of(s);
        set_root(s);
        clean_collect();
        ASSERT_NE(hidden_nbytes(data), 0u) << t;
        expect_str(s, t);
        set_root(0);
        clean_collect();
        EXPECT_EQ(hidden_nbytes(data), 0u) << t;
    }
}

TEST_F(StrLocalTest, ResultsEqualToAnInternedStringAreIt) {
    // from a local vstr, still local and after it moved to the heap
    for (size_t local_size : {64u, 2u}) {
        char local[64];
        vstr_t v;
        vstr_init_local(&v, local_size, local);
        vstr_add_str(&v, "append");
        ks_obj_t s = ks_str_from_local_vstr(&ks_type_str, &v, local, true);
        EXPECT_EQ(s, KS_OBJ_NEW_QSTR(KS_QSTR_append)) << local_size;
    }
    // written in place; the object is given back to the heap
    size_t before = used_bytes();
    ks_str_result_t r;
    uint8_t *p = ks_str_result_init(&r, &ks_type_str, 6);
    memcpy(p, "insert", 6);
    EXPECT_EQ(ks_str_result_finish(&r), KS_OBJ_NEW_QSTR(KS_QSTR_insert));
    EXPECT_EQ(used_bytes(), before);
    p = ks_str_result_init(&r, &ks_type_str, 3);
    memcpy(p, "q\xc3\xa9", 3);
    ks_obj_t s = ks_str_result_finish_checked(&r);
    EXPECT_EQ(str_text(s), "q\xc3\xa9");
    p = ks_str_result_init(&r, &ks_type_str, 2);
    memcpy(p, "\xc3q", 2);
    ks_obj_t exc = raised_by([&] { ks_str_result_finish_checked(&r); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_UnicodeError);
}

TEST_F(StrLocalTest, BytesFromALocalVstrAreCopied) {
    char local[16];
    vstr_t v;
    vstr_init_local(&v, sizeof(local), local);
    vstr_add_strn(&v, "\x00\xff\x01", 3);
    ks_obj_t b = ks_str_from_local_vstr(&ks_type_bytes, &v, local, false);
    ASSERT_TRUE(ks_obj_is_type(b, &ks_type_bytes));
    const ks_obj_str_t *o = (const ks_obj_str_t *)KS_OBJ_TO_PTR(b);
    EXPECT_TRUE(gc_ptr_on_heap(o->data));
    EXPECT_EQ(std::string((const char *)o->data, o->len), std::string("\x00\xff\x01", 3));
    EXPECT_EQ(o->data[3], 0);
}

}  // namespace
