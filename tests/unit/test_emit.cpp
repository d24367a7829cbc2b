// The function-data encodings: varints (unsigned and signed, with their sign
// groups), the signature and size header round trip, jump operands and the
// line-number table decoder, against byte strings written from the format.
#include <gtest/gtest.h>
#include <vector>
#include "py/bc.h"

static std::vector<uint8_t> enc_uint(ks_uint_t v) {
    // Seven bits go into a byte, so eight bytes hold 56 bits; the widest value used in these
    // tests, -0x40000000, takes five.
    uint8_t buf[8];
    size_t n = ks_encode_uint(buf, v);
    return std::vector<uint8_t>(buf, buf + n);
}

static std::vector<uint8_t> enc_sint(ks_int_t v) {
    uint8_t buf[8];
    size_t n = ks_encode_sint(buf, v);
    return std::vector<uint8_t>(buf, buf + n);
}

TEST(BytecodeFormat, VarintBytes) {
    EXPECT_EQ((std::vector<uint8_t>{0x00}), enc_uint(0));
    EXPECT_EQ((std::vector<uint8_t>{0x7f}), enc_uint(127));
    EXPECT_EQ((std::vector<uint8_t>{0x81, 0x00}), enc_uint(128));
    // 300 = 2 * 128 + 44: the high group comes first with the continuation bit set (0x82), then
    // 0x2c.
    EXPECT_EQ((std::vector<uint8_t>{0x82, 0x2c}), enc_uint(300));
    EXPECT_EQ((std::vector<uint8_t>{0x30}), enc_sint(48));
    // Bit 6 of the first byte is the sign: 0x6f is 111, and 111 - 128 = -17. This is why 64 and
    // -65 below need an extra leading group, while 63 and -64 do not.
    EXPECT_EQ((std::vector<uint8_t>{0x6f}), enc_sint(-17));
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x40}), enc_sint(64));    // leading 0x00 group
    EXPECT_EQ((std::vector<uint8_t>{0xff, 0x3f}), enc_sint(-65));   // leading 0x7f group
    EXPECT_EQ((std::vector<uint8_t>{0x40}), enc_sint(-64));
    EXPECT_EQ((std::vector<uint8_t>{0x3f}), enc_sint(63));
}

TEST(BytecodeFormat, VarintRoundTrip) {
    // The values sit on both sides of the limits for one byte (-64 to 63) and two bytes (-8192 to
    // 8191).
    const ks_int_t values[] = {0, 1, -1, 63, 64, -64, -65, 8191, 8192, -8192, -8193, 0x3fffffff, -0x40000000};
    for (ks_int_t v : values) {
        std::vector<uint8_t> b = enc_sint(v);
        const uint8_t *p = b.data();
        EXPECT_EQ(v, ks_decode_sint(&p)) << v;
        // The decoder must stop exactly after the last byte, since the next operand is read from
        // the same pointer.
        EXPECT_EQ(b.data() + b.size(), p);
        if (v >= 0) {
            std::vector<uint8_t> u = enc_uint((ks_uint_t)v);
            // The value decoder does not move the pointer; the separate skip function returns the
            // position after the varint.
            EXPECT_EQ((ks_uint_t)v, ks_decode_uint_value(u.data()));
            EXPECT_EQ(u.data() + u.size(), ks_decode_uint_skip(u.data()));
        }
    }
}

// Byte sink for the encoders: env is the vector that receives the bytes in the order they are
// written.
static void collect(void *env, uint8_t b) {
    ((std::vector<uint8_t> *)env)->push_back(b);
}

TEST(BytecodeFormat, SignatureBytesAndRoundTrip) {
    // frame 1, nothing else: one byte
    std::vector<uint8_t> one;
    // The frame size is stored less one, so the smallest frame gives a zero byte.
    ks_bc_prelude_sig_encode(1, 0, 0, 0, 0, 0, collect, &one);
    EXPECT_EQ((std::vector<uint8_t>{0x00}), one);
    // frame 3 (S = 2), E 1, A 2: 0 0010 1 10
    std::vector<uint8_t> small;
    ks_bc_prelude_sig_encode(3, 1, 0, 2, 0, 0, collect, &small);
    EXPECT_EQ((std::vector<uint8_t>{0x16}), small);
    // generator flag needs a second byte: F bit 6
    std::vector<uint8_t> gen;
    ks_bc_prelude_sig_encode(1, 0, KS_SCOPE_FLAG_GENERATOR, 0, 0, 0, collect, &gen);
    // 0x80 is the first byte with nothing but its continuation bit set, as its own fields are
    // zero.
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x40}), gen);

    // Frame size 16 is stored as 15 and just fills the four S bits of the first byte; 19, 300 and
    // 1000 spill into further bytes. The other fields are mixed so that they spill too.
    struct { size_t S, E, F, A, K, D; } cases[] = {
        {1, 0, 0, 0, 0, 0}, {19, 0, 0, 17, 0, 0}, {300, 5, 0x1f, 40, 9, 7}, {16, 1, 0x11, 3, 1, 1}, {1000, 0, 0x08, 0, 12, 0},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> b;
        ks_bc_prelude_sig_encode(c.S, c.E, c.F, c.A, c.K, c.D, collect, &b);
        const uint8_t *p = b.data();
        size_t S, E, F, A, K, D;
        ks_bc_prelude_sig_decode(&p, &S, &E, &F, &A, &K, &D);
        EXPECT_EQ(b.data() + b.size(), p);
        EXPECT_EQ(c.S, S);
        EXPECT_EQ(c.E, E);
        EXPECT_EQ(c.F, F);
        EXPECT_EQ(c.A, A);
        EXPECT_EQ(c.K, K);
        EXPECT_EQ(c.D, D);
    }
}

TEST(BytecodeFormat, SizeHeaderRoundTrip) {
    std::vector<uint8_t> b;
    ks_bc_prelude_size_encode(5, 1, collect, &b);
    EXPECT_EQ((std::vector<uint8_t>{0x0b}), b);  // 000101 1
    // {63, 1} is the largest pair that fits one byte, with six bits for the first value and one
    // for the second; 64 forces another byte.
    const size_t cases[][2] = {{0, 0}, {63, 1}, {64, 0}, {1000, 3}, {70000, 200}};
    for (auto &c : cases) {
        std::vector<uint8_t> e;
        ks_bc_prelude_size_encode(c[0], c[1], collect, &e);
        const uint8_t *p = e.data();
        size_t I, C;
        ks_bc_prelude_size_decode(&p, &I, &C);
        EXPECT_EQ(e.data() + e.size(), p);
        EXPECT_EQ(c[0], I);
        EXPECT_EQ(c[1], C);
    }
}

TEST(BytecodeFormat, JumpOperands) {
    const uint8_t s1[] = {0x40 + 5};
    const uint8_t *p = s1;
    // A one-byte signed operand has its top bit clear and is stored with 0x40 added, so it spans
    // -64 to 63.
    EXPECT_EQ(5, ks_bc_decode_slab(&p));
    const uint8_t s2[] = {0x00};
    p = s2;
    EXPECT_EQ(-64, ks_bc_decode_slab(&p));
    const uint8_t s3[] = {0xbc, 0x7f};  // 0x3fbc - 0x4000
    p = s3;
    EXPECT_EQ(-68, ks_bc_decode_slab(&p));
    // Both bytes must be consumed, because the distance counts from the end of the operand.
    EXPECT_EQ(s3 + 2, p);
    const uint8_t u1[] = {0xc2, 0xbb};
    p = u1;
    // The second byte gives all eight of its bits: 0x42 + (0xbb << 7) = 24002.
    EXPECT_EQ(24002u, ks_bc_decode_ulab(&p));
}

TEST(BytecodeFormat, LineTableLookup) {
    // 3 bytes on line 1, then +7 lines (two-byte form), then 31 bytes, 11 bytes +1 line
    const uint8_t table[] = {0x83, 0x07, 0x1f, 0x2b};
    const uint8_t *top = table + sizeof(table);
    EXPECT_EQ(1u, ks_bytecode_get_source_line(table, top, 0));
    EXPECT_EQ(1u, ks_bytecode_get_source_line(table, top, 2));
    EXPECT_EQ(8u, ks_bytecode_get_source_line(table, top, 3));
    EXPECT_EQ(8u, ks_bytecode_get_source_line(table, top, 44));
    EXPECT_EQ(9u, ks_bytecode_get_source_line(table, top, 45));
    EXPECT_EQ(9u, ks_bytecode_get_source_line(table, top, 1000));
    // a two-byte entry carries up to 2047 lines
    const uint8_t big[] = {0xf0, 0xff};
    EXPECT_EQ(2048u, ks_bytecode_get_source_line(big, big + 2, 0));
}
