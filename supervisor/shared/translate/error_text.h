// Compile-time lookup behind KS_ERROR_TEXT: the build-time compressor writes a
// table of every message text found in the sources, sorted by hash, with a
// pointer to its compressed record. KS_ERROR_TEXT("text") finds the record while
// compiling, so each use is a constant address in read-only data. A text that
// the table lacks stops the compilation in message_not_in_compressed_table,
// with the text shown in the compiler's note.
#pragma once

#include <stdint.h>
#include <stddef.h>

#include "genhdr/compressed_translations.h"

namespace ks_translation {

constexpr uint32_t text_hash(const char *s, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) {
        h = (h ^ (uint8_t)s[i]) * 0x01000193u;
    }
    return h;
}

constexpr bool text_equal(const char *stored, const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (stored[i] != s[i]) {
            return false;
        }
    }
    return stored[n] == '\0';
}

// Deliberately not constexpr: reaching it at compile time is the error.
void message_not_in_compressed_table(const char *text);

template <size_t N>
consteval const compressed_string *lookup(const char (&text)[N]) {
    uint32_t h = text_hash(text, N - 1);
    size_t lo = 0;
    size_t hi = count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (table[mid].hash < h) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (; lo < count && table[lo].hash == h; lo++) {
        if (text_equal(table[lo].text, text, N - 1)) {
            return table[lo].msg;
        }
    }
    message_not_in_compressed_table(text);
    return nullptr;
}

}  // namespace ks_translation
