// The growable byte buffer: growth sizes, fixed buffers, UTF-8 appends,
// insertion and cutting.
#include <string>

#include "heap_support.h"

namespace {

class VstrTest : public HeapTest<16 * 1024> {};

// Goes by the length, not by a terminator, since a vstr's buffer need not end in a zero byte.
std::string text(const vstr_t &v) {
    return std::string(v.buf, v.len);
}

// The rule adds 16 to the length needed, rounds down to a multiple of 8 and adds 8: 10 + 16 = 26
// becomes 24, then 32. Growth happens only when the bytes do not fit, so 10 + 22 fills the 32
// exactly and the next byte triggers the step to 56.
TEST_F(VstrTest, GrowthFollowsTheRoundingRule) {
    vstr_t v;
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u);
    vstr_add_strn(&v, "0123456789", 10);
    EXPECT_EQ(v.alloc, ((0 + 10 + 16) & ~7u) + 8);  // 32
    vstr_add_strn(&v, "0123456789012345678901", 22);
    EXPECT_EQ(v.alloc, 32u);  // exactly full
    vstr_add_byte(&v, 'z');
    EXPECT_EQ(v.alloc, ((32 + 1 + 16) & ~7u) + 8);  // 56
    EXPECT_EQ(text(v), "01234567890123456789012345678901z");
    vstr_clear(&v);
    EXPECT_EQ(v.buf, nullptr);
}

// The returned pointer is the old end of the allocation (5), not the end of the text, and the
// length stays 0: the caller gets raw room and has to account for it.
TEST_F(VstrTest, ExtendGrowsByExactlyTheRequest) {
    vstr_t v;
    vstr_init(&v, 5);
    char *p = vstr_extend(&v, 3);
    EXPECT_EQ(v.alloc, 8u);
    EXPECT_EQ(p, v.buf + 5);
    EXPECT_EQ(v.len, 0u);
}

TEST_F(VstrTest, InitLenReservesOneMoreAndSizeMaxRaises) {
    vstr_t v;
    vstr_init_len(&v, 10);
    EXPECT_EQ(v.len, 10u);
    EXPECT_EQ(v.alloc, 11u);
    // One more than SIZE_MAX wraps to 0, so the call must raise instead of allocating nothing for
    // a huge length.
    ks_obj_t exc = raised_by([] {
        vstr_t w;
        vstr_init_len(&w, SIZE_MAX);
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_MemoryError);
}

TEST_F(VstrTest, FixedBufferTakesItsSizeThenRaises) {
    char buf[4];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    ks_obj_t exc = raised_by([&] {
        for (char c : std::string("abcd")) {
            vstr_add_byte(&v, (uint8_t)c);
        }
    });
    EXPECT_EQ(exc, KS_OBJ_NULL);
    EXPECT_EQ(text(v), "abcd");
    exc = raised_by([&] { vstr_add_byte(&v, 'e'); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_RuntimeError);
    EXPECT_EQ(raised_message(exc), "");
    EXPECT_EQ(v.buf, buf);
    // All four bytes are taken by text, so the terminator would need a fifth, and a fixed buffer
    // cannot grow.
    exc = raised_by([&] { vstr_null_terminated_str(&v); });
    EXPECT_NE(exc, KS_OBJ_NULL);
}

// The cases sit on the edges of the encoded lengths: 0x7F is the last one-byte value and 0x80 the
// first of two bytes, 0x7FF the last of two, 0xFFFF the last of three. The expected bytes are
// compared as a C string, so code point 0 cannot be added here without a length.
TEST_F(VstrTest, AddCharEncodesUtf8) {
    struct {
        unichar c;
        const char *bytes;
    } cases[] = {
        {0x41, "A"}, {0x7F, "\x7f"}, {0x80, "\xc2\x80"}, {0x7FF, "\xdf\xbf"},
        {0x20AC, "\xe2\x82\xac"}, {0xFFFF, "\xef\xbf\xbf"}, {0x1F600, "\xf0\x9f\x98\x80"},
    };
    for (auto c : cases) {
        vstr_t v;
        vstr_init(&v, 1);
        vstr_add_char(&v, c.c);
        EXPECT_EQ(text(v), c.bytes) << std::hex << c.c;
        vstr_clear(&v);
    }
}

// Pieces of every length around the short-copy limit, into a growing and a
// fixed buffer, land byte for byte and in order (growth keeps what is there).
TEST_F(VstrTest, AddStrnCopiesShortAndLongPiecesExactly) {
    const std::string src = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    vstr_t v;
    vstr_init(&v, 1);
    std::string want;
    // Piece n starts at offset n and is n bytes long, so each differs from the one before; the
    // last covers 20 to 39, well inside the 62 characters. The empty piece at n = 0 must change
    // nothing.
    for (size_t n = 0; n <= 20; n++) {
        vstr_add_strn(&v, src.data() + n, n);
        want.append(src, n, n);
        ASSERT_EQ(text(v), want) << n;
    }
    vstr_clear(&v);
    char buf[12];
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    vstr_add_strn(&v, "abcdefgh", 8);
    // 8 + 4 fills the 12 bytes exactly, which must not raise: no room is set aside for a
    // terminator.
    vstr_add_strn(&v, "ijkl", 4);
    EXPECT_EQ(text(v), "abcdefghijkl");
}

TEST_F(VstrTest, InsertClampsThePosition) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_str(&v, "ace");
    vstr_ins_byte(&v, 1, 'b');
    vstr_ins_byte(&v, 3, 'd');
    // Position 99 is cut down to the current length 5, so the byte is appended.
    vstr_ins_byte(&v, 99, 'f');
    // 0x140 & 0xFF is 0x40, the '@' in the expected text; unlike vstr_add_char, this does no UTF-8
    // encoding.
    vstr_ins_char(&v, 0, 0x140);  // only the low byte
    EXPECT_EQ(text(v), "@abcdef");
}

TEST_F(VstrTest, CuttingHandlesEveryRange) {
    struct {
        size_t pos, n;
        const char *left;
    } cases[] = {
        {0, 0, "abcdef"}, {0, 2, "cdef"}, {2, 2, "abef"}, {4, 2, "abcd"},
        {4, 10, "abcd"}, {6, 1, "abcdef"}, {9, 1, "abcdef"}, {0, 6, ""},
    };
    // A range that runs past the end, such as 4 and 10, is cut to the end of the text; one that
    // starts at or after the end (6 or 9) removes nothing.
    for (auto c : cases) {
        vstr_t v;
        vstr_init(&v, 8);
        vstr_add_str(&v, "abcdef");
        vstr_cut_out_bytes(&v, c.pos, c.n);
        EXPECT_EQ(text(v), c.left) << c.pos << "," << c.n;
        vstr_clear(&v);
    }
    vstr_t v;
    vstr_init(&v, 8);
    vstr_add_str(&v, "abcdef");
    vstr_cut_tail_bytes(&v, 2);
    EXPECT_EQ(text(v), "abcd");
    // Cutting more than the 4 bytes left empties the text instead of wrapping the length, and the
    // vstr can still be appended to.
    vstr_cut_tail_bytes(&v, 10);
    EXPECT_EQ(v.len, 0u);
    vstr_add_str(&v, "xyz");
    vstr_cut_head_bytes(&v, 1);
    EXPECT_EQ(text(v), "yz");
}

TEST_F(VstrTest, NullTerminationGrowsByOneWhenFull) {
    vstr_t v;
    vstr_init(&v, 3);
    vstr_add_str(&v, "abc");
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abc");
    // Grows by exactly one byte, where the append rule would have given ((3 + 1 + 16) & ~7) + 8 =
    // 24. The terminator is not counted in the length, and the second call finds room and leaves
    // the allocation alone.
    EXPECT_EQ(v.alloc, 4u);
    EXPECT_EQ(v.len, 3u);
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abc");
    EXPECT_EQ(v.alloc, 4u);
}

TEST_F(VstrTest, PrintSinkAndPrintfAppend) {
    vstr_t v;
    ks_print_t print;
    vstr_init_print(&v, 2, &print);
    // The text outgrows the initial 2 bytes while printing, so the sink has to grow the buffer;
    // vstr_printf then carries on after it in the same vstr.
    ks_printf(&print, "%s=%d", "n", 42);
    vstr_printf(&v, ";%x", 255);
    EXPECT_EQ(text(v), "n=42;ff");
}

TEST_F(VstrTest, HeapVstrAndItsBufferAreFreedTogether) {
    vstr_t *v = vstr_new(40);
    vstr_add_str(v, "hello");
    char *buf = v->buf;
    // The heap hands out whole blocks, so the 40 bytes asked for occupy 48.
    EXPECT_EQ(gc_nbytes(buf), 48u);
    vstr_free(v);
    // The pointer is stale by now and serves only as an address to look up; 0 means no live block
    // starts there. The zero total below covers the vstr itself as well.
    EXPECT_EQ(gc_nbytes(buf), 0u);
    EXPECT_EQ(used_bytes(), 0u);
}

}  // namespace
