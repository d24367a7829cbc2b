// Single-precision floats: the object-word encoding of known values, the
// decimal reader (including saturation and huge exponent texts), and the
// formatter: fixed expectations per directive plus a round trip over a table
// of floats spread across the whole range.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include "py/obj.h"
#include "py/formatfloat.h"

namespace {

uint32_t word_of(float f) {
    return (uint32_t)(uintptr_t)ks_obj_new_float(f);
}

float bits_to_float(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

bool parse(const char *s, float *out) {
    const char *top = s + strlen(s);
    const char *end = ks_parse_float_internal(s, top, out);
    return end == top;
}

std::string fmt(float f, char c, int prec, char sign = 0, size_t size = 40) {
    char buf[40];
    int n = ks_format_float(f, buf, size, c, prec, sign);
    EXPECT_EQ((size_t)n, strlen(buf));
    return std::string(buf, n);
}

TEST(FloatWord, KnownValues) {
    EXPECT_EQ(word_of(0.0f), 0x80800002u);
    EXPECT_EQ(word_of(1.0f), 0xC0000002u);
    EXPECT_EQ(word_of(-1.0f), 0x40000002u);
    EXPECT_EQ(word_of(INFINITY), 0x00000002u);
    EXPECT_EQ(word_of(3.14159265f), 0xC0C90FDAu);
    EXPECT_EQ(word_of(NAN), 0x00400002u);
    // 0.1 comes back with its two lowest bits copied from bits 3..2.
    uint32_t b;
    float back = ks_obj_float_get(ks_obj_new_float(0.1f));
    memcpy(&b, &back, 4);
    EXPECT_EQ(b, 0x3DCCCCCFu);
}

TEST(FloatParse, Table) {
    struct {
        const char *text;
        float value;
    } cases[] = {
        {"0", 0.0f}, {"1", 1.0f}, {"-2.5", -2.5f}, {"+.5", 0.5f}, {"5.", 5.0f},
        {"1e10", 1e10f}, {"1E-5", 1e-5f}, {"1_000.25", 1000.25f}, {"123456789012", 123456789012.0f},
        {"0.000000000000000000000000000000000000011754944", 1.1754944e-38f},
        {"3.4028235e38", 3.4028235e38f}, {"1.4e-45", 1.4e-45f}, {"100000000000000000000e-20", 1.0f},
        {"0.1", 0.1f}, {"2.5e+3", 2500.0f}, {"inf", INFINITY}, {"-Infinity", -INFINITY},
    };
    for (auto &c : cases) {
        float f = -999;
        ASSERT_TRUE(parse(c.text, &f)) << c.text;
        EXPECT_EQ(word_of(f), word_of(c.value)) << c.text;
    }
    float f;
    ASSERT_TRUE(parse("nan", &f));
    EXPECT_TRUE(f != f);
}

TEST(FloatParse, SaturatesAndReadsHugeExponentTexts) {
    float f;
    ASSERT_TRUE(parse("1e200", &f));
    EXPECT_EQ(f, INFINITY);
    ASSERT_TRUE(parse("-1e39", &f));
    EXPECT_EQ(f, -INFINITY);
    ASSERT_TRUE(parse("1e-130", &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(signbit(f));
    ASSERT_TRUE(parse("-1e-46", &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(signbit(f));
    ASSERT_TRUE(parse("1e99999999999999999999999999", &f));
    EXPECT_EQ(f, INFINITY);
    ASSERT_TRUE(parse("1e-99999999999999999999999999", &f));
    EXPECT_EQ(f, 0.0f);
    // Many digits with a large opposite exponent still meet in range.
    std::string many = "1" + std::string(400, '0') + "e-400";
    ASSERT_TRUE(parse(many.c_str(), &f));
    EXPECT_EQ(f, 1.0f);
    std::string tiny = "0." + std::string(300, '0') + "1e301";
    ASSERT_TRUE(parse(tiny.c_str(), &f));
    EXPECT_EQ(f, 1.0f);
    ASSERT_TRUE(parse("0e999999999", &f));
    EXPECT_EQ(f, 0.0f);
}

TEST(FloatParse, RejectsIncompleteNumbers) {
    float f;
    const char *bad[] = {"", ".", "e5", "1e", "1e+", "-", "in"};
    for (const char *s : bad) {
        const char *top = s + strlen(s);
        const char *end = ks_parse_float_internal(s, top, &f);
        EXPECT_TRUE(end == NULL || end != top) << s;
    }
}

TEST(FloatFormat, Directives) {
    EXPECT_EQ(fmt(0.1f, 'g', 99), "0.1");
    EXPECT_EQ(fmt(1e16f, 'g', 99), "1e+16");
    EXPECT_EQ(fmt(1e15f, 'g', 99), "1000000000000000");
    EXPECT_EQ(fmt(-0.0f, 'g', 99), "-0");
    EXPECT_EQ(fmt(123.0f, 'g', 99), "123");
    EXPECT_EQ(fmt(1.5e-7f, 'g', 99), "1.5e-07");
    EXPECT_EQ(fmt(0.0001f, 'g', 99), "0.0001");
    // pi's word keeps 3.1415925, halfway between 3.141592 and 3.141593; the
    // lower candidate reads back to the same word, the upper one does not.
    EXPECT_EQ(fmt(3.14159265f, 'g', 99), "3.141592");
    EXPECT_EQ(fmt(1e100f, 'g', 99), "inf");
    EXPECT_EQ(fmt(-INFINITY, 'G', 99), "-INF");
    EXPECT_EQ(fmt(NAN, 'g', 99), "nan");
    EXPECT_EQ(fmt(3.14159f, 'f', 2), "3.14");
    EXPECT_EQ(fmt(3.14159f, 'f', 1, '+'), "+3.1");
    EXPECT_EQ(fmt(2.5f, 'f', 0), "2");  // exact halves go to even
    EXPECT_EQ(fmt(3.5f, 'f', 0), "4");
    EXPECT_EQ(fmt(9.996f, 'f', 2), "10.00");
    EXPECT_EQ(fmt(0.001f, 'f', 2), "0.00");
    EXPECT_EQ(fmt(0.006f, 'f', 2), "0.01");
    EXPECT_EQ(fmt(0.05f, 'f', 2), "0.05");
    EXPECT_EQ(fmt(0.1f, 'f', 12), "0.100000000000");
    EXPECT_EQ(fmt(1234.5f, 'f', -1), "1234.500000");
    EXPECT_EQ(fmt(12345.678f, 'e', 6), "1.234568e+04");
    EXPECT_EQ(fmt(12345.678f, 'E', 2), "1.23E+04");
    EXPECT_EQ(fmt(1e-40f, 'e', 1), "1.0e-40");
    EXPECT_EQ(fmt(0.0f, 'e', 3), "0.000e+00");
    EXPECT_EQ(fmt(1e-5f, 'g', -1), "1e-05");
    EXPECT_EQ(fmt(123456.0f, 'g', -1), "123456");
    EXPECT_EQ(fmt(1234567.0f, 'g', -1), "1.23457e+06");
    EXPECT_EQ(fmt(0.5f, 'g', 0), "0.5");
    EXPECT_EQ(fmt(100.0f, 'g', 2), "1e+02");
    EXPECT_EQ(fmt(1e30f, 'f', 2, 0, 30), "1e+30");  // does not fit: g rules
    EXPECT_EQ(fmt(1e30f, 'f', 2), "1000000000000000000000000000000.00");
    EXPECT_EQ(fmt(3e38f, 'e', 3), "3.000e+38");
    // The smallest subnormals share the word of 0.0: six digits always match.
    EXPECT_EQ(fmt(1e-45f, 'g', 99), "1.4013e-45");
}

// Every repr reads back to the same object word and has at most 9 digits.
TEST(FloatFormat, ReprRoundTripTable) {
    uint32_t state = 12345;
    int checked = 0;
    for (int i = 0; i < 20000; i++) {
        state = state * 1664525u + 1013904223u;
        float f = bits_to_float(state);
        if (!isfinite(f)) {
            continue;
        }
        f = ks_obj_float_get(ks_obj_new_float(f));
        std::string s = fmt(f, 'g', 99);
        float back;
        ASSERT_TRUE(parse(s.c_str(), &back)) << s;
        ASSERT_EQ(word_of(back), word_of(f)) << s;
        // Significant digits: leading and trailing zeros do not count.
        std::string d;
        for (char c : s) {
            if (c == 'e') {
                break;
            }
            if (c >= '0' && c <= '9') {
                d += c;
            }
        }
        d.erase(0, d.find_first_not_of('0'));
        d.erase(d.find_last_not_of('0') + 1);
        ASSERT_LE(d.size(), 9u) << s;
        checked++;
    }
    EXPECT_GT(checked, 19000);
}

TEST(FloatFormat, DecimalExpSaturates) {
    EXPECT_EQ(ks_decimal_exp(1.0f, 39), INFINITY);
    EXPECT_EQ(ks_decimal_exp(1.0f, -46), 0.0f);
    EXPECT_EQ(ks_decimal_exp(5.0f, 2000000000), INFINITY);
    EXPECT_EQ(ks_decimal_exp(5.0f, -2000000000), 0.0f);
    EXPECT_EQ(ks_decimal_exp(3.0f, 2), 300.0f);
}

}  // namespace
