// Element codes: half-float encoding and decoding, and the integer readers
// and writers of the packed layouts.
#include <gtest/gtest.h>
#include <math.h>

#include "py/binary.h"

static float f32(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

TEST(HalfFloat, DecodesExactly) {
    struct { uint16_t h; float f; } cases[] = {
        {0x0000, 0.0f}, {0x3c00, 1.0f}, {0xc000, -2.0f}, {0x7bff, 65504.0f},
        {0x0001, 5.9604645e-8f},  // the smallest subnormal
        {0x03ff, 6.0975552e-5f},  // the largest subnormal
        {0x0400, 6.1035156e-5f},  // the smallest normal
        {0x3555, 0.33325195f},
    };
    for (auto &c : cases) {
        EXPECT_EQ(ks_decode_half(c.h), c.f) << std::hex << c.h;
    }
    EXPECT_TRUE(isinf(ks_decode_half(0x7c00)));
    EXPECT_TRUE(isinf(ks_decode_half(0xfc00)) && ks_decode_half(0xfc00) < 0);
    EXPECT_TRUE(isnan(ks_decode_half(0x7e00)));
}

TEST(HalfFloat, EncodesWithRoundingOnTheFirstDroppedBit) {
    EXPECT_EQ(ks_encode_half(1.0f), 0x3c00);
    EXPECT_EQ(ks_encode_half(-2.0f), 0xc000);
    EXPECT_EQ(ks_encode_half(65504.0f), 0x7bff);
    // 1 + 2^-11 sits exactly half-way: the first dropped bit rounds up
    EXPECT_EQ(ks_encode_half(1.0f + 1.0f / 2048), 0x3c01);
    EXPECT_EQ(ks_encode_half(1.0f + 1.0f / 4096), 0x3c00);
    // a mantissa that rounds over carries into the exponent
    EXPECT_EQ(ks_encode_half(f32(0x3fffffff)), 0x4000);
    // every half value survives a round trip
    for (uint32_t h = 0; h < 0x7c00; h++) {
        ASSERT_EQ(ks_encode_half(ks_decode_half((uint16_t)h)), h) << std::hex << h;
    }
}

TEST(HalfFloat, SmallAndLargeExponents) {
    // single-precision exponents 101-111 give subnormal halves, lower ones zero
    EXPECT_EQ(ks_encode_half(f32(112u << 23)), 0x0200);
    EXPECT_EQ(ks_encode_half(f32(103u << 23)), 0x0001);
    EXPECT_EQ(ks_encode_half(f32(100u << 23)), 0x0000);
    EXPECT_EQ(ks_encode_half(-f32(90u << 23)), 0x8000);
    // too large for a half: infinity, for 176 and above and below it
    EXPECT_EQ(ks_encode_half(f32(176u << 23)), 0x7c00);
    EXPECT_EQ(ks_encode_half(f32(150u << 23)), 0x7c00);
    EXPECT_EQ(ks_encode_half(-INFINITY), 0xfc00);
    EXPECT_EQ(ks_encode_half(NAN) & 0x7c00, 0x7c00);
    EXPECT_NE(ks_encode_half(NAN) & 0x03ff, 0);
}

TEST(PackedInts, ReadAndWriteBothByteOrders) {
    uint8_t buf[8];
    ks_binary_set_int(4, true, buf, 0x01020304u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(ks_binary_get_int(4, false, true, buf), 0x01020304);
    ks_binary_set_int(2, false, buf, 0xfffe);
    EXPECT_EQ(ks_binary_get_int(2, true, false, buf), -2);
    EXPECT_EQ(ks_binary_get_int(2, false, false, buf), 0xfffe);
    ks_binary_set_int(8, false, buf, 0x8000000000000000ull);
    EXPECT_EQ(ks_binary_get_int(8, true, false, buf), INT64_MIN);
}
