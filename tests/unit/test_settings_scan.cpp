// The settings scanner over in-memory files: which line answers a key, quoted
// strings with their escapes, bare values, malformed lines, table headers, and the
// counting of bytes beyond a fixed buffer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "supervisor/shared/settings.h"

namespace {

// Stands in for a settings file: scan() hands its address to the scanner as the source's context,
// and next_byte() walks pos through text, so a test needs nothing but a string.
struct text_source {
    std::string text;
    size_t pos = 0;
};

int next_byte(void *ctx) {
    text_source *t = static_cast<text_source *>(ctx);
    // pos stays where it is at the end, so further calls keep answering -1.
    if (t->pos >= t->text.size()) return -1;
    // The cast keeps bytes from 0x80 up positive. Where char is signed, a 0xFF byte would
    // otherwise come back as -1 and pass for the end of the file.
    return uint8_t(t->text[t->pos++]);
}

struct scan_result {
    settings_err_t err;
    std::string value;
    bool quoted;
    size_t len;  // counted length (may exceed the buffer)
};

// cap must not exceed the 256 bytes of buf, since the vstr is told cap and not the real size.
scan_result scan(const std::string &file, const char *key, size_t cap = 64) {
    text_source t{file};
    settings_source_t src = {next_byte, &t};
    char buf[256];
    vstr_t v;
    vstr_init_fixed_buf(&v, cap, buf);
    bool quoted = false;
    settings_err_t err = settings_scan(&src, key, &v, &quoted);
    // v.len also counts bytes that found no room, so it is clamped before buf is read: with cap 16
    // and a counted length of 20, 16 bytes are taken. Unclamped, the string would include bytes
    // that were never stored.
    size_t kept = v.len < cap ? v.len : cap;
    return {err, std::string(buf, kept), quoted, v.len};
}

struct scan_case {
    const char *file;
    const char *key;
    settings_err_t err;
    const char *value;
    // Tells text from a bare value: "65536" in quotes yields the same characters as the bare
    // number would.
    bool quoted;
};

TEST(SettingsScan, Table) {
    // Escapes are undone twice, first by C++ and then by the scanner. In the row "a\\tb" the file
    // holds a backslash and a t, which become a tab inside quotes and stay two characters in a
    // bare value.
    const scan_case cases[] = {
        {"A = 1\n", "A", SETTINGS_OK, "1", false},
        {"OMBRIXDSK_HEAP_START_SIZE = 0x10000\n", "OMBRIXDSK_HEAP_START_SIZE", SETTINGS_OK, "0x10000", false},
        {"N = 42 # the answer\n", "N", SETTINGS_OK, "42", false},
        {"N=42\t \r\n", "N", SETTINGS_OK, "42", false},
        {"   N = 7\n", "N", SETTINGS_OK, "7", false},  // indented
        {"N = 7", "N", SETTINGS_OK, "7", false},       // no final newline
        {"# N = 1\nN = 2\n", "N", SETTINGS_OK, "2", false},
        {"\n\nN = 3\nN = 4\n", "N", SETTINGS_OK, "3", false},  // first match wins
        {"FOO = 1\n", "FO", SETTINGS_ERR_NOT_FOUND, "", false},
        {"FOO = 1\n", "FOOBAR", SETTINGS_ERR_NOT_FOUND, "", false},
        {"foo = 1\n", "FOO", SETTINGS_ERR_NOT_FOUND, "", false},
        {"FOO 1\nFOO = 2\n", "FOO", SETTINGS_OK, "2", false},
        {"[table]\nN = 1\n", "N", SETTINGS_ERR_NOT_FOUND, "", false},
        {"M = 0\n  [t]\nN = 1\n", "N", SETTINGS_ERR_NOT_FOUND, "", false},
        {"N =\n", "N", SETTINGS_ERR_BAD_VALUE, "", false},
        {"N =", "N", SETTINGS_ERR_BAD_VALUE, "", false},
        {"", "N", SETTINGS_ERR_NOT_FOUND, "", false},
        {"S = \"hello\"\n", "S", SETTINGS_OK, "hello", true},
        {"S = \"a\\tb\"\n", "S", SETTINGS_OK, "a\tb", true},
        {"S = a\\tb\n", "S", SETTINGS_OK, "a\\tb", false},
        {"S = \"q\\\"x\\\\\"\n", "S", SETTINGS_OK, "q\"x\\", true},
        {"S = \"\\b\\f\\n\\r\\v\\z\"\n", "S", SETTINGS_OK, "\b\f\n\r\vz", true},
        {"S = \"\\u00e9\"\n", "S", SETTINGS_OK, "\xc3\xa9", true},
        {"S = \"\\U0001F40D\"\n", "S", SETTINGS_OK, "\xf0\x9f\x90\x8d", true},
        {"S = \"\\U00110000\"\n", "S", SETTINGS_ERR_UNICODE, "", true},
        {"S = \"\\u00g9\"\n", "S", SETTINGS_ERR_BAD_VALUE, "", true},
        {"S = \"open\n", "S", SETTINGS_ERR_BAD_VALUE, "open", true},
        {"S = \"open", "S", SETTINGS_ERR_BAD_VALUE, "open", true},
        {"S = \"x\\\n", "S", SETTINGS_ERR_BAD_VALUE, "x", true},
        {"S = \"x\" y\n", "S", SETTINGS_ERR_BAD_VALUE, "x", true},
        {"S = \"x\"   # note\n", "S", SETTINGS_OK, "x", true},
        {"S = \"has # hash\"\n", "S", SETTINGS_OK, "has # hash", true},
        {"S = 'single'\n", "S", SETTINGS_OK, "'single'", false},
        {"S = \"65536\"\n", "S", SETTINGS_OK, "65536", true},
        {"B = true\n", "B", SETTINGS_OK, "true", false},
    };
    for (const scan_case &c : cases) {
        SCOPED_TRACE(std::string("file ") + c.file + " key " + c.key);
        scan_result r = scan(c.file, c.key);
        EXPECT_EQ(r.err, c.err);
        // A row that expects an error is judged by its code alone; its value and quoted columns
        // are not compared.
        if (c.err == SETTINGS_OK) {
            EXPECT_EQ(r.value, c.value);
            EXPECT_EQ(r.quoted, c.quoted);
        }
    }
}

TEST(SettingsScan, FixedBufferCountsWhatDoesNotFit) {
    scan_result r = scan("LONG = 0123456789abcdef0123\n", "LONG", 16);
    EXPECT_EQ(r.err, SETTINGS_OK);
    // The value is 16 hex digits plus 0123, hence 20 counted and 16 kept.
    EXPECT_EQ(r.len, 20u);
    EXPECT_EQ(r.value, "0123456789abcdef");
    // Trailing blanks past the end are not counted either.
    r = scan("LONG = 0123456789abcdef0123   \n", "LONG", 8);
    // Value and blanks make 23 characters and only 8 fit, so the blanks cannot be found by looking
    // back through the buffer.
    EXPECT_EQ(r.len, 20u);
}

}  // namespace
