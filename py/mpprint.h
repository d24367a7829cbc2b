// Print sinks and formatted output (ks_printf with %q and %S), and the handle
// type of compressed messages. Every user-visible message in the sources is
// written KS_ERROR_TEXT("..."); the build compresses them all (see
// supervisor/shared/translate/) and the macro yields a ks_rom_error_text_t that
// is expanded on demand with decompress() or printed with %S.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include "py/ksconfig.h"

typedef void (*ks_print_strn_t)(void *data, const char *str, size_t len);

typedef struct _ks_print_t {
    void *data;
    ks_print_strn_t print_strn;
} ks_print_t;

typedef struct _ks_print_ext_t {
    ks_print_t base;
    const char *item_separator;
    const char *key_separator;
} ks_print_ext_t;

#define KS_PRINT_GET_EXT(print) ((ks_print_ext_t *)print)

// Compressed message: byte 0 is the expanded length, the bit stream follows.
typedef struct {
    uint8_t data;
    uint8_t tail[];
} compressed_string;
typedef const compressed_string *ks_rom_error_text_t;

#include "supervisor/shared/translate/translate.h"

extern const ks_print_t ks_plat_print;
extern const ks_print_t ks_sys_stdout_print;

#define PF_FLAG_LEFT_ADJUST (0x001)
#define PF_FLAG_SHOW_SIGN (0x002)
#define PF_FLAG_SPACE_SIGN (0x004)
#define PF_FLAG_SHOW_PREFIX (0x008)
#define PF_FLAG_PAD_AFTER_SIGN (0x010)
#define PF_FLAG_CENTER_ADJUST (0x020)
#define PF_FLAG_ADD_PERCENT (0x040)
#define PF_FLAG_SHOW_OCTAL_LETTER (0x080)
#define PF_FLAG_FORCE_POINT (0x100)
#define PF_FLAG_SEP_POS (9)  // the group character sits in bits 9-16
#define PF_FLAG_GROUP_FOUR (1u << 17)   // digits are grouped in fours (bases other than 10)
#define PF_FLAG_COUNT_BYTES (1u << 18)  // the width counts bytes, not characters (byte strings)

int ks_print_str(const ks_print_t *print, const char *str);
int ks_print_strn(const ks_print_t *print, const char *str, size_t len, unsigned int flags, char fill, int width);
int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, unsigned int flags, char fill, int width, int prec);
int ks_print_ks_int(const ks_print_t *print, void *x /* ks_obj_t */, unsigned int base, int base_char,
    int flags, char fill, int width, int prec);
int ks_printf(const ks_print_t *print, const char *fmt, ...);
int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args);
int ks_cprintf(const ks_print_t *print, ks_rom_error_text_t compressed_fmt, ...);
int ks_vcprintf(const ks_print_t *print, ks_rom_error_text_t compressed_fmt, va_list args);

// A vstr that starts in the caller's memory (buf, alloc bytes) and moves to
// the heap when it outgrows it, as a heap vstr grows (vstr_clear may be
// given it, but need not be while vstr.buf is still buf). For short text put
// together on the stack.
struct _vstr_t;
void vstr_init_local(struct _vstr_t *vstr, size_t alloc, char *buf);

// Copies n bytes from src to dst. The C library's copy starts a string
// instruction even for a few bytes, while most pieces of text are short:
// up to 64 bytes are moved here in a few overlapping word moves, all loads
// before the stores (so, like memmove, it allows overlap at those sizes).
static inline void ks_copy_bytes(void *dst, const void *src, size_t n) {
    uint8_t *d = (uint8_t *)dst;
    const uint8_t *s = (const uint8_t *)src;
    if (n >= 16) {
        if (n > 64) {
            __builtin_memmove(d, s, n);
            return;
        }
        struct w16 {
            uint8_t b[16];
        } a, b, c, e;
        if (n <= 32) {
            __builtin_memcpy(&a, s, 16);
            __builtin_memcpy(&b, s + n - 16, 16);
            __builtin_memcpy(d, &a, 16);
            __builtin_memcpy(d + n - 16, &b, 16);
            return;
        }
        __builtin_memcpy(&a, s, 16);
        __builtin_memcpy(&b, s + 16, 16);
        __builtin_memcpy(&c, s + n - 32, 16);
        __builtin_memcpy(&e, s + n - 16, 16);
        __builtin_memcpy(d, &a, 16);
        __builtin_memcpy(d + 16, &b, 16);
        __builtin_memcpy(d + n - 32, &c, 16);
        __builtin_memcpy(d + n - 16, &e, 16);
        return;
    }
    if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, s, 8);
        __builtin_memcpy(&b, s + n - 8, 8);
        __builtin_memcpy(d, &a, 8);
        __builtin_memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, s, 4);
        __builtin_memcpy(&b, s + n - 4, 4);
        __builtin_memcpy(d, &a, 4);
        __builtin_memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {
        uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
        d[0] = a;
        d[n / 2] = b;
        d[n - 1] = c;
    }
}

// The digits of u in the given base (2 to 36, letters from base_char on),
// written leftwards so that they end just before `end`; returns the first.
// Bases 10 and 16 have loops of their own, without divisions.
static inline char *ks_print_digits_before(char *end, ks_uint_t u, unsigned int base, int base_char) {
    char *b = end;
    if (base == 10) {
        do {
            *--b = (char)('0' + u % 10);
            u /= 10;
        } while (u != 0);
    } else if (base == 16) {
        do {
            unsigned d = (unsigned)(u & 15);
            *--b = d < 10 ? (char)('0' + d) : (char)(base_char + d - 10);
            u >>= 4;
        } while (u != 0);
    } else {
        do {
            unsigned d = (unsigned)(u % base);
            *--b = d < 10 ? (char)('0' + d) : (char)(base_char + d - 10);
            u /= base;
        } while (u != 0);
    }
    return b;
}
