// ASCII character classes (one attribute byte per code 0-127; every code from
// 128 up is in no class) and the UTF-8 walking helpers. Decoding does not
// validate; utf8_check does.
#include <string.h>

#include "py/misc.h"

// Character tests look up bits in one attribute table, while the UTF-8 functions work from the
// byte pattern alone: a continuation byte never starts a character. The walkers that take only a
// pointer stop at the first byte that is not a continuation byte, so text must be followed by such
// a byte, for instance a terminating zero. Functions that take a length stay within it.
enum {
    FL_SPACE = 0x01,
    FL_DIGIT = 0x02,
    FL_ALPHA = 0x04,
    FL_UPPER = 0x08,
    FL_LOWER = 0x10,
    FL_XDIGIT = 0x20,
};

#define AT_SP FL_SPACE
// Digits carry the hex bit too, as do the letters A to F in either case, so one mask test answers
// the hex question.
#define AT_DI (FL_DIGIT | FL_XDIGIT)
#define AT_UX (FL_ALPHA | FL_UPPER | FL_XDIGIT)
#define AT_UP (FL_ALPHA | FL_UPPER)
#define AT_LX (FL_ALPHA | FL_LOWER | FL_XDIGIT)
#define AT_LO (FL_ALPHA | FL_LOWER)

static const uint8_t attr[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, AT_SP, AT_SP, AT_SP, AT_SP, AT_SP, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    AT_SP, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, AT_DI, 0, 0, 0, 0, 0, 0,
    0, AT_UX, AT_UX, AT_UX, AT_UX, AT_UX, AT_UX, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP,
    AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, AT_UP, 0, 0, 0, 0, 0,
    0, AT_LX, AT_LX, AT_LX, AT_LX, AT_LX, AT_LX, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO,
    AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, AT_LO, 0, 0, 0, 0, 0,
};

// The range test must come first, as it keeps the index inside the table. Any one bit of fl is
// enough for a match.
static inline bool has(unichar c, uint8_t fl) {
    return c < 128 && (attr[c] & fl) != 0;
}

bool unichar_isspace(unichar c) {
    return has(c, FL_SPACE);
}
bool unichar_isalpha(unichar c) {
    return has(c, FL_ALPHA);
}
bool unichar_isprint(unichar c) {
    return c >= 32 && c < 127;
}
bool unichar_isdigit(unichar c) {
    return has(c, FL_DIGIT);
}
bool unichar_isxdigit(unichar c) {
    return has(c, FL_XDIGIT);
}
// Digits are accepted, so this suits the later characters of an identifier; a caller must test the
// first one separately.
bool unichar_isident(unichar c) {
    return has(c, FL_ALPHA | FL_DIGIT) || c == '_';
}
bool unichar_isalnum(unichar c) {
    return has(c, FL_ALPHA | FL_DIGIT);
}
bool unichar_isupper(unichar c) {
    return has(c, FL_UPPER);
}
bool unichar_islower(unichar c) {
    return has(c, FL_LOWER);
}
// ASCII cases lie 32 apart, so 'A' (65) becomes 97. Everything else, non-ASCII included, is
// returned unchanged.
unichar unichar_tolower(unichar c) {
    return unichar_isupper(c) ? c + 32 : c;
}
unichar unichar_toupper(unichar c) {
    return unichar_islower(c) ? c - 32 : c;
}
// The character must already be known to be a hex digit. For 'B', 0x42 - 0x30 is 18, above 9, so
// 0x62 - 0x61 + 10 gives 11.
ks_uint_t unichar_xdigit_value(unichar c) {
    ks_uint_t n = c - '0';
    if (n > 9) {
        n = (c | 0x20) - 'a' + 10;
    }
    return n;
}

unichar utf8_get_char(const uint8_t *s) {
    unichar ord = *s++;
    if (!UTF8_IS_NONASCII(ord)) {
        return ord;
    }
    ord &= 0x7F;
    // Clears the lead byte's length bits, leaving its payload. For E2 82 AC, 0x62 loses 0x40 and
    // 0x20 and becomes 2; the continuation bytes then make it 0x82 and 0x20AC.
    for (unichar mask = 0x40; ord & mask; mask >>= 1) {
        ord &= ~mask;
    }
    while (UTF8_IS_CONT(*s)) {
        ord = (ord << 6) | (*s++ & 0x3F);
    }
    return ord;
}

const uint8_t *utf8_next_char(const uint8_t *s) {
    ++s;
    while (UTF8_IS_CONT(*s)) {
        ++s;
    }
    return s;
}


// Eight bytes at a time: whether any of them has its top bit set (is not
// ASCII). Text is mostly ASCII, so the UTF-8 walks below skip such runs whole.
static inline bool any_nonascii8(const uint8_t *p) {
    // Copying with memcpy allows any alignment of p, and the mask tests the top bit of every byte
    // whatever the byte order.
    uint32_t a, b;
    memcpy(&a, p, 4);
    memcpy(&b, p + 4, 4);
    return ((a | b) & 0x80808080u) != 0;
}

size_t utf8_charlen(const uint8_t *str, size_t len) {
    size_t n = 0;
    const uint8_t *top = str + len;
    while (top - str >= 8 && !any_nonascii8(str)) {
        str += 8;
        n += 8;
    }
    // Counts each byte that is not a continuation byte, so 61 C3 A9 gives 2. This loop takes over
    // from the first block with a non-ASCII byte to the end.
    for (; str < top; str++) {
        if (!UTF8_IS_CONT(*str)) {
            n++;
        }
    }
    return n;
}

// The code points that start in [s, ptr).
size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *ptr) {
    // The guard keeps a negative distance from turning into a huge unsigned length.
    return ptr > s ? utf8_charlen(s, (size_t)(ptr - s)) : 0;
}

bool utf8_check(const uint8_t *p, size_t len) {
    // Continuation bytes still due for the current character.
    uint8_t need = 0;
    const uint8_t *top = p + len;
    while (p < top) {
        // ASCII runs may be skipped only between characters, since an ASCII byte where a
        // continuation byte is due must be rejected.
        if (need == 0) {
            while (top - p >= 8 && !any_nonascii8(p)) {
                p += 8;
            }
            uint32_t w;
            if (top - p >= 4 && (memcpy(&w, p, 4), (w & 0x80808080u) == 0)) {
                p += 4;
            }
            while (p < top && *p < 0x80) {
                p++;
            }
            if (p == top) {
                break;
            }
        }
        uint8_t c = *p++;
        if (need) {
            if (!UTF8_IS_CONT(c)) {
                return false;
            }
            need--;
        } else if (c >= 0x80) {
            if (c < 0xC0 || c >= 0xF8) {
                return false;  // a stray continuation byte, or no valid lead
            }
            need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        }
    }
    // Text cut inside a character fails: E2 82 alone ends with need 1. Empty text passes.
    return need == 0;
}
