// Compressed messages: every message of the build expands back to its text,
// lengths and buffer sizes agree, and expansion never writes past L + 1 bytes.
#include <string>

#include "heap_support.h"

namespace {

class TranslateTest : public HeapTest<8 * 1024> {};

TEST_F(TranslateTest, EveryMessageExpandsToItsSourceText) {
    ASSERT_GT(ks_translation::count, 10u);
    for (size_t i = 0; i < ks_translation::count; i++) {
        const ks_translation::entry &e = ks_translation::table[i];
        size_t len = strlen(e.text);
        ASSERT_EQ(e.msg->data, len) << e.text;
        ASSERT_EQ(decompress_length(e.msg), len + 1) << e.text;
        std::string buf(len + 1 + 8, '\xEE');
        decompress(e.msg, buf.data());
        EXPECT_STREQ(buf.c_str(), e.text);
        EXPECT_EQ(buf.substr(len + 1), std::string(8, '\xEE')) << "wrote past the buffer: " << e.text;
    }
    RecordProperty("messages", (int)ks_translation::count);
}

TEST_F(TranslateTest, TableIsSortedByHashAndTextsAreDistinct) {
    for (size_t i = 1; i < ks_translation::count; i++) {
        const auto &a = ks_translation::table[i - 1];
        const auto &b = ks_translation::table[i];
        ASSERT_TRUE(a.hash < b.hash || (a.hash == b.hash && strcmp(a.text, b.text) < 0)) << b.text;
        ASSERT_EQ(a.hash, ks_translation::text_hash(a.text, strlen(a.text)));
        ASSERT_NE(a.msg, b.msg);
    }
}

TEST_F(TranslateTest, CompileTimeLookupNamesTheRecordOfTheText) {
    static const ks_rom_error_text_t in_table = KS_ERROR_TEXT("maximum recursion depth exceeded");
    char buf[64];
    EXPECT_STREQ(decompress(in_table, buf), "maximum recursion depth exceeded");
    // The same text written twice, or split into adjacent literals, is one record.
    EXPECT_EQ(KS_ERROR_TEXT("maximum recursion " "depth exceeded"), in_table);
}

TEST_F(TranslateTest, TextWithBuiltinNamesExpands) {
    // The compressor refers to built-in names such as __init__ by number.
    const char *text = "__init__ should return None";
    char buf[64];
    EXPECT_STREQ(decompress(KS_ERROR_TEXT("__init__ should return None"), buf), text);
}

TEST_F(TranslateTest, ExpansionWorksWhileTheHeapIsLocked) {
    gc_lock();
    vstr_t v;
    char fixed[64];
    vstr_init_fixed_buf(&v, sizeof(fixed), fixed);
    ks_print_t print = {&v, [](void *d, const char *s, size_t n) { vstr_add_strn((vstr_t *)d, s, n); }};
    ks_printf(&print, "%S", KS_ERROR_TEXT("name too long"));
    gc_unlock();
    EXPECT_EQ(std::string(v.buf, v.len), "name too long");
}

}  // namespace
