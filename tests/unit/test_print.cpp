// Formatted output: ks_printf directives, padding (including grouped zero
// fill), integer objects in every base, floats, and compressed formats.
#include <string>

#include "heap_support.h"

namespace {

// Each test prints through print, whose output collects in the growing buffer v, and take() then
// hands back the text and empties v for the next check. The base SetUp has to run before
// vstr_init_print, since the buffer needs a working heap. Most checks compare both the text and
// the returned count, so a printer that writes the right characters but miscounts them still
// fails.
class PrintTest : public HeapTest<16 * 1024> {
protected:
    vstr_t v;
    ks_print_t print;
    void SetUp() override {
        HeapTest<16 * 1024>::SetUp();
        vstr_init_print(&v, 16, &print);
    }
    // Copies by length, so v needs no terminating zero. Resetting len keeps the buffer but makes
    // the next output start at its front; without it, outputs would run together.
    std::string take() {
        std::string s(v.buf, v.len);
        v.len = 0;
        return s;
    }
};

// Evaluates the call once, then empties v, so checks can follow one another in a test. The count
// must equal the bytes written, padding included. The trailing underscores keep the locals from
// clashing with names used in the arguments.
#define EXPECT_PRINTS(expected, ...) \
    do { \
        int n_ = ks_printf(&print, __VA_ARGS__); \
        std::string got_ = take(); \
        EXPECT_EQ(got_, expected) << #__VA_ARGS__; \
        EXPECT_EQ((size_t)n_, got_.size()) << #__VA_ARGS__; \
    } while (0)

TEST_F(PrintTest, StringDirectives) {
    EXPECT_PRINTS("   ab", "%5s", "ab");
    EXPECT_PRINTS("ab   |", "%-5s|", "ab");
    EXPECT_PRINTS("a", "%.1s", "ab");
    EXPECT_PRINTS("ab", "%.*s", 2, "abcdef");
    EXPECT_PRINTS("", "%.*s", -3, "abcdef");  // a negative precision counts as 0
    EXPECT_PRINTS("[x]", "[%c]", 'x');
    // Any nonzero int prints as true, not just 1.
    EXPECT_PRINTS("false true", "%b %b", 0, 7);
    EXPECT_PRINTS("   true", "%7b", 1);
}

TEST_F(PrintTest, IntegerDirectives) {
    // Zeros go between sign and digits, and the sign counts towards the width: one sign plus seven
    // digits makes 8.
    EXPECT_PRINTS("-0000005", "%08d", -5);
    EXPECT_PRINTS("+5", "%+d", 5);
    EXPECT_PRINTS(" 5", "% d", 5);
    EXPECT_PRINTS("   -3", "%5d", -3);
    EXPECT_PRINTS("7   |", "%-4d|", 7);
    EXPECT_PRINTS("0", "%d", 0);
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude can't be had by a plain
    // signed negation.
    EXPECT_PRINTS("-2147483648 2147483647", "%d %d", INT32_MIN, INT32_MAX);
    EXPECT_PRINTS("4294967295", "%u", 4294967295u);
    EXPECT_PRINTS("00042", "%05u", 42u);
    EXPECT_PRINTS("ff FF", "%x %X", 255u, 255u);
    EXPECT_PRINTS("5", "%ld", 5L);
    EXPECT_PRINTS("12", "%.5d", 12);  // precision is ignored for integers
}

TEST_F(PrintTest, PointerDirective) {
    EXPECT_PRINTS("0x1234abcd", "%p", (void *)0x1234abcd);
    EXPECT_PRINTS("0x1234ABCD", "%P", (void *)0x1234abcd);
    EXPECT_PRINTS("    0x1234", "%10p", (void *)0x1234);
    // The 0x counts towards the width and stays in front of the zeros: 2 + 8 characters make 10.
    EXPECT_PRINTS("0x00001234", "%010p", (void *)0x1234);
}

TEST_F(PrintTest, QstrAndLiteralDirectives) {
    EXPECT_PRINTS("<>", "<%q>", (qstr)1);
    EXPECT_PRINTS("__init__|__i", "%q|%.3q", (qstr)KS_QSTR___init__, (qstr)KS_QSTR___init__);
    EXPECT_PRINTS("100%", "100%%");
    // An unknown directive letter prints as itself and takes no argument, so the 1 is still there
    // for %d.
    EXPECT_PRINTS("y1", "%y%d", 1);
    // A format that ends inside a directive prints nothing for the unfinished part, even after
    // flags and a width as in the next check.
    EXPECT_PRINTS("abc", "abc%");
    EXPECT_PRINTS("abc", "abc%-5");
}

TEST_F(PrintTest, CompressedDirectiveAndFormats) {
    EXPECT_PRINTS("[name too long]", "[%S]", KS_ERROR_TEXT("name too long"));
    // The precision cuts the decompressed text, not its compressed bytes.
    EXPECT_PRINTS("name|", "%.4S|", KS_ERROR_TEXT("name too long"));
    // Here the format itself is compressed, while its arguments are passed as usual.
    int n = ks_cprintf(&print, KS_ERROR_TEXT("memory allocation failed, allocating %u bytes"), 4096u);
    EXPECT_EQ(take(), "memory allocation failed, allocating 4096 bytes");
    EXPECT_EQ(n, 47);
}

TEST_F(PrintTest, PaddingChoices) {
    struct {
        const char *s;
        // Besides the flag bits, this carries the group separator character, shifted up by
        // PF_FLAG_SEP_POS.
        unsigned flags;
        // A zero character as fill means spaces.
        char fill;
        int width;
        // Grouped zero fill may exceed the width by one: "1,234" at width 8 would start with a
        // comma (",001,234"), so another zero is added, giving nine characters. When centring, an
        // odd leftover goes to the right: width 7 puts two spaces before "ab" and three after.
        const char *out;
    } cases[] = {
        {"ab", 0, ' ', 5, "   ab"},
        {"ab", 0, '\0', 4, "  ab"},
        {"ab", PF_FLAG_LEFT_ADJUST, ' ', 5, "ab   "},
        {"ab", PF_FLAG_CENTER_ADJUST, ' ', 7, "  ab   "},
        {"ab", PF_FLAG_CENTER_ADJUST, '*', 6, "**ab**"},
        {"ab", 0, '*', 4, "**ab"},
        {"ab", 0, ' ', 1, "ab"},
        {"", 0, ' ', 3, "   "},
        {"7", 0, '0', 20, "00000000000000000007"},
        {"x", 0, ' ', 40, "                                       x"},
        // Zero fill after the sign keeps the group separators in step:
        // every fourth place in base 10, every fifth in the other bases.
        {"1,234", PF_FLAG_PAD_AFTER_SIGN | (',' << PF_FLAG_SEP_POS), '0', 8, "0,001,234"},
        {"1,234", PF_FLAG_PAD_AFTER_SIGN | (',' << PF_FLAG_SEP_POS), '0', 7, "001,234"},
        {"1,234", PF_FLAG_PAD_AFTER_SIGN | (',' << PF_FLAG_SEP_POS), '0', 13, "0,000,001,234"},
        {"1_234", PF_FLAG_PAD_AFTER_SIGN | ('_' << PF_FLAG_SEP_POS), '0', 8, "0_001_234"},
        {"1_234_567", PF_FLAG_PAD_AFTER_SIGN | ('_' << PF_FLAG_SEP_POS), '0', 12, "0_001_234_567"},
        {"12_3456", PF_FLAG_PAD_AFTER_SIGN | PF_FLAG_GROUP_FOUR | ('_' << PF_FLAG_SEP_POS), '0', 9, "0012_3456"},
        {"12_3456", PF_FLAG_PAD_AFTER_SIGN | PF_FLAG_GROUP_FOUR | ('_' << PF_FLAG_SEP_POS), '0', 10, "0_0012_3456"},
        // Zero fill beside the text (not after a sign) is plain zeros.
        {"1_234", '_' << PF_FLAG_SEP_POS, '0', 8, "0001_234"},
        {"1_234", PF_FLAG_LEFT_ADJUST | ('_' << PF_FLAG_SEP_POS), '0', 8, "1_234000"},
        // Widths count characters; byte strings count bytes.
        {"\xc3\xbc", 0, ' ', 3, "  \xc3\xbc"},
        {"\xc3\xbc", PF_FLAG_COUNT_BYTES, ' ', 3, " \xc3\xbc"},
        {"\xe4\xb8\xad!", PF_FLAG_LEFT_ADJUST, '*', 4, "\xe4\xb8\xad!**"},
    };
    for (auto c : cases) {
        int n = ks_print_strn(&print, c.s, strlen(c.s), c.flags, c.fill, c.width);
        std::string got = take();
        EXPECT_EQ(got, c.out) << c.s << " width " << c.width;
        // The count is in bytes even where the width is in characters: the two-byte letter at
        // width 3 gets two spaces and returns 4.
        EXPECT_EQ((size_t)n, got.size());
    }
}

TEST_F(PrintTest, IntegerObjects) {
    struct {
        ks_int_t value;
        unsigned base;
        // Sets the case of both the digits above 9 and the prefix letter: 'A' gives 0XFF.
        int base_char;
        int flags;
        char fill;
        // The precision is a minimum number of digits, without the sign: 7 with precision 3
        // becomes "007", then is padded to width 6. Sign and prefix do count towards the width, so
        // -255 at width 8 has room for three zeros.
        int width, prec;
        const char *out;
    } cases[] = {
        {255, 16, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0, "0xff"},
        {255, 16, 'A', PF_FLAG_SHOW_PREFIX, ' ', 0, 0, "0XFF"},
        {5, 2, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0, "0b101"},
        {8, 8, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0, "010"},
        {8, 8, 'a', PF_FLAG_SHOW_PREFIX | PF_FLAG_SHOW_OCTAL_LETTER, ' ', 0, 0, "0o10"},
        {-5, 10, 'a', PF_FLAG_PAD_AFTER_SIGN, '0', 6, 0, "-00005"},
        {-255, 16, 'a', PF_FLAG_PAD_AFTER_SIGN | PF_FLAG_SHOW_PREFIX, '0', 8, 0, "-0x000ff"},
        {42, 10, 'a', PF_FLAG_SHOW_SIGN, ' ', 5, 0, "  +42"},
        {42, 10, 'a', PF_FLAG_SPACE_SIGN, ' ', 0, 0, " 42"},
        {42, 10, 'a', 0, '0', 3, 5, "00042"},  // zero fill: precision becomes width
        {7, 10, 'a', 0, ' ', 6, 3, "   007"},
        {-7, 10, 'a', PF_FLAG_LEFT_ADJUST, ' ', 7, 3, "-007   "},
        {1234567, 10, 'a', ',' << PF_FLAG_SEP_POS, ' ', 0, 0, "1,234,567"},
        {-1073741824, 10, 'a', 0, ' ', 0, 0, "-1073741824"},
    };
    for (auto c : cases) {
        int n = ks_print_ks_int(&print, KS_OBJ_NEW_SMALL_INT(c.value), c.base, c.base_char, c.flags, c.fill, c.width,
            c.prec);
        std::string got = take();
        EXPECT_EQ(got, c.out) << c.value << " base " << c.base;
        EXPECT_EQ((size_t)n, got.size());
    }
}

TEST_F(PrintTest, LargeIntegerObjectsAndBooleans) {
    // The largest unsigned 64-bit value is too big for a small int, so this goes through the big
    // integer digits.
    ks_print_ks_int(&print, ks_obj_new_int_from_ull(18446744073709551615ull), 10, 'a', 0, ' ', 0, 0);
    EXPECT_EQ(take(), "18446744073709551615");
    ks_print_ks_int(&print, ks_obj_new_int_from_ll(-(1ll << 40)), 16, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0);
    EXPECT_EQ(take(), "-0x10000000000");
    // A bool prints as its integer value, padded like any other number.
    ks_print_ks_int(&print, ks_const_true, 10, 'a', 0, ' ', 3, 0);
    EXPECT_EQ(take(), "  1");
}

TEST_F(PrintTest, Floats) {
    EXPECT_PRINTS("1.500", "%.3f", 1.5);
    EXPECT_PRINTS("-0001.25", "%08.2f", -1.25);
    EXPECT_PRINTS("+1.25", "%+.2f", 1.25);
    EXPECT_PRINTS("   3.14", "%7.2f", 3.14159);
    struct {
        float f;
        char fmt;
        // Forcing the point adds ".0" only when the text has neither point nor exponent, so 1e+20
        // stays as it is. The percent flag only appends the sign; it doesn't multiply by 100.
        unsigned flags;
        int prec;
        const char *out;
    } cases[] = {
        {2.0f, 'g', PF_FLAG_FORCE_POINT, -1, "2.0"},
        {2.5f, 'g', PF_FLAG_FORCE_POINT, -1, "2.5"},
        {1e20f, 'g', PF_FLAG_FORCE_POINT, -1, "1e+20"},
        {50.0f, 'f', PF_FLAG_ADD_PERCENT, 1, "50.0%"},
    };
    for (auto c : cases) {
        ks_print_float(&print, c.f, c.fmt, c.flags, ' ', 0, c.prec);
        EXPECT_EQ(take(), c.out) << c.f;
    }
}

}  // namespace
