// Formatted output to print sinks. Padding is written in chunks taken from
// constant strings; zero padding with a group separator follows the separator
// pattern so the filled digits stay grouped. ks_printf understands the usual C
// directives plus %q (interned string), %S (compressed message) and %b.
#include <string.h>

#include "py/mpprint.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/formatfloat.h"

// Text, integers and floats are turned into bytes and passed to a sink through its print_strn
// callback with its data pointer; nothing is kept between calls. ks_vprintf parses a format and
// hands each directive to a helper, while ks_print_ks_int formats the interpreter's own integers
// for direct callers. The helpers split a number into a head (sign and prefix) and digits, and
// padding ends up in print_padded and write_padding. Return values count bytes written, even where
// the width is measured in characters.
static const char pad_spaces[] = "                ";
static const char pad_zeros[] = "0000000000000000";
// Each group pattern holds two periods, so a chunk of one period can start at any phase: the
// furthest read here is 3 + 4 = 7 of 8 characters, and for the period of 5 it is 4 + 5 = 9 of 10.
static const char pad_group_comma3[] = "000,000,";    // period 4
static const char pad_group_under3[] = "000_000_";    // period 4
static const char pad_group_comma4[] = "0000,0000,";  // period 5
static const char pad_group_under4[] = "0000_0000_";  // period 5

int ks_print_str(const ks_print_t *print, const char *str) {
    size_t len = strlen(str);
    // An empty string does not call the sink at all.
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

// Writes count characters of padding: from `pattern` (period chars repeating,
// starting at phase), or the single character fill when pattern is null.
static void write_padding(const ks_print_t *print, const char *pattern, int period, int phase, char fill, int count) {
    while (count > 0) {
        // Chunks are at most one period long, so every full chunk ends where the pattern repeats
        // and the same phase fits the next one. A zero or negative count writes nothing.
        int n = count < period ? count : period;
        if (pattern != nullptr) {
            print->print_strn(print->data, pattern + phase, (size_t)n);
        } else {
            print->print_strn(print->data, &fill, 1);
            n = 1;
        }
        count -= n;
    }
}

// Pads the two pieces a and b together to width, as one text.
static int print_padded(const ks_print_t *print, const char *a, size_t alen, const char *b, size_t blen,
    unsigned int flags, char fill, int width) {
    int len = (int)(alen + blen);
    // This first value counts bytes, and the character count below replaces it unless the flags
    // ask for bytes. For "é" in a width of 3, len is 2 but one character shows, so pad is 2 and
    // the return value is 4.
    int pad = width - len;
    if (width > 0 && !(flags & PF_FLAG_COUNT_BYTES)) {
        // text is aligned by characters: continuation bytes take no room
        pad = width - (int)(utf8_charlen((const uint8_t *)a, alen) + utf8_charlen((const uint8_t *)b, blen));
    }
    const char *pattern = nullptr;
    int period = 1;
    int phase = 0;
    // The group separator character travels in eight bits of the flags; 0 means no grouping.
    char group = (char)((flags >> PF_FLAG_SEP_POS) & 0xFF);
    if (fill == ' ' || fill == '\0') {
        pattern = pad_spaces;
        period = 16;
    } else if (fill == '0' && (group == 0 || !(flags & PF_FLAG_PAD_AFTER_SIGN))) {
        // zeros are grouped only where they join the digits (after the sign)
        pattern = pad_zeros;
        period = 16;
    } else if (fill == '0') {
        bool four = flags & PF_FLAG_GROUP_FOUR;
        pattern = group == '_' ? (four ? pad_group_under4 : pad_group_under3)
                               : (four ? pad_group_comma4 : pad_group_comma3);
        period = four ? 5 : 4;
        // At a width that is a multiple of the period the fill would begin with a separator, so
        // the field grows by one. For "1,234" in width 8, pad goes from 3 to 4 and width to 9.
        if (width % period == 0) {
            pad++;
            width++;
        }
        // Picks the start in the pattern that makes the fill line up with the digits. With width 9
        // and period 4 the phase is 2, the fill is "0,00" and the text becomes "0,001,234".
        phase = period - 1 - width % period;
    }
    int left = 0;
    int right = 0;
    if (pad > 0) {
        if (flags & PF_FLAG_CENTER_ADJUST) {
            // When the padding is odd, the extra character goes to the right: 5 splits into 2 and
            // 3.
            left = pad / 2;
            right = pad - left;
        } else if (flags & PF_FLAG_LEFT_ADJUST) {
            right = pad;
        } else {
            left = pad;
        }
    }
    write_padding(print, pattern, period, phase, fill, left);
    if (alen) {
        print->print_strn(print->data, a, alen);
    }
    if (blen) {
        print->print_strn(print->data, b, blen);
    }
    write_padding(print, pattern, period, phase, fill, right);
    return len + left + right;
}

int ks_print_strn(const ks_print_t *print, const char *str, size_t len, unsigned int flags, char fill, int width) {
    return print_padded(print, str, len, nullptr, 0, flags, fill, width);
}

// A sign or prefix and digits: with zero padding the head goes first and the
// fill between it and the digits, otherwise both are padded as one text.
static int print_head_and_digits(const ks_print_t *print, const char *head, size_t head_len, const char *digits,
    size_t len, unsigned int flags, char fill, int width) {
    if (flags & PF_FLAG_PAD_AFTER_SIGN) {
        if (head_len) {
            print->print_strn(print->data, head, head_len);
        }
        // The head has used part of the width, so only the rest is left for the digits. For "-"
        // and "42" in width 6 the digits get 5, which gives "-00042". A remainder below zero
        // simply adds no padding.
        return (int)head_len + ks_print_strn(print, digits, len, flags, fill, width - (int)head_len);
    }
    return print_padded(print, head, head_len, digits, len, flags, fill, width);
}

// Machine integers for %d, %u, %x, %X, %p: digits into a 16-byte buffer from
// the right, headed by the sign (or the "0x" of a pointer).
static int print_machine_int(const ks_print_t *print, unsigned int x, bool is_signed, int base, int base_char,
    const char *prefix, unsigned int flags, char fill, int width) {
    char head[3];
    size_t head_len = 0;
    if (is_signed) {
        if ((int)x < 0) {
            head[head_len++] = '-';
            // Negating the unsigned value gives the right magnitude even for the smallest int,
            // whose positive counterpart does not fit a signed int.
            x = -x;
        } else if (flags & PF_FLAG_SHOW_SIGN) {
            head[head_len++] = '+';
        } else if (flags & PF_FLAG_SPACE_SIGN) {
            head[head_len++] = ' ';
        }
    }
    for (; *prefix; prefix++) {
        head[head_len++] = *prefix;
    }
    char buf[16];
    // Digits are written backwards from the end of the buffer, so the returned pointer marks the
    // first one and the length is the distance to the end.
    char *b = ks_print_digits_before(buf + sizeof(buf), x, (unsigned)base, base_char);
    return print_head_and_digits(print, head, head_len, b, (size_t)(buf + sizeof(buf) - b), flags, fill, width);
}

int ks_print_ks_int(const ks_print_t *print, void *x, unsigned int base, int base_char, int flags, char fill,
    int width, int prec) {
    ks_obj_t obj = (ks_obj_t)x;
    // Bools and instances of int subclasses are turned into a plain int first, so the steps below
    // deal only with small ints and exact int objects.
    if (!ks_obj_is_small_int(obj) && !ks_obj_is_exact_type(obj, &ks_type_int)) {
        obj = ks_obj_new_int(ks_obj_get_int(obj));
    }
    // Zero padding to the width goes after the sign and the prefix; the
    // precision still asks for that many digits at least.
    bool zero_pad = fill == '0' && !(flags & (PF_FLAG_LEFT_ADJUST | PF_FLAG_CENTER_ADJUST));
    char prefix[4];
    size_t prefix_len = 0;
    if (flags & PF_FLAG_SHOW_PREFIX) {
        if (base == 2) {
            prefix[prefix_len++] = '0';
            // Prefix letters are offsets from base_char, which keeps their case in step with the
            // digits: 'a' + 1 is 'b', 'a' + 14 is 'o' and 'a' + 23 is 'x', while 'A' gives the
            // capitals.
            prefix[prefix_len++] = (char)(base_char + 1);
        } else if (base == 8) {
            prefix[prefix_len++] = '0';
            if (flags & PF_FLAG_SHOW_OCTAL_LETTER) {
                prefix[prefix_len++] = (char)(base_char + 14);
            }
        } else if (base == 16) {
            prefix[prefix_len++] = '0';
            prefix[prefix_len++] = (char)(base_char + 23);
        }
    }
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size = 0;
    char group = (char)((flags >> PF_FLAG_SEP_POS) & 0xFF);
    if (group != 0 && base != 10) {
        // Outside base 10 the separators come after every four digits, and this flag makes the
        // zero padding in print_padded follow the same spacing.
        flags |= PF_FLAG_GROUP_FOUR;
    }
    // room in front of the digits for a sign and a prefix
    char small_digits[8 + 8 * sizeof(ks_int_t)];
    char *digits;
    bool in_small = ks_obj_is_small_int(obj) && group == 0;
    if (in_small) {
        // A small int without digit groups: its digits (and '-') are written
        // here from the right, as the integer formatter would write them.
        ks_int_t v = KS_OBJ_SMALL_INT_VALUE(obj);
        // The magnitude is taken in the unsigned type, because negating the most negative value as
        // signed would overflow.
        ks_uint_t u = v < 0 ? -(ks_uint_t)v : (ks_uint_t)v;
        char *end = small_digits + sizeof(small_digits);
        digits = ks_print_digits_before(end, u, base, base_char);
        if (v < 0) {
            *--digits = '-';
        }
        fmt_size = (size_t)(end - digits);
    } else {
        // The formatter may replace buf with a larger heap buffer and update buf_size. digits can
        // point into it, so it must stay alive until the output is done.
        digits = ks_obj_int_formatted(&buf, &buf_size, &fmt_size, obj, (int)base, "", (char)base_char, group);
    }

    // The sign, then the prefix, in one short string.
    char head[6];
    size_t head_len = 0;
    // The '-' moves from the digits to the head so that the prefix can go between them: -255 in
    // hex with a prefix becomes "-0x" and "ff".
    if (fmt_size > 0 && digits[0] == '-') {
        head[head_len++] = '-';
        digits++;
        fmt_size--;
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        head[head_len++] = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        head[head_len++] = ' ';
    }
    ks_copy_bytes(head + head_len, prefix, prefix_len);
    head_len += prefix_len;

    if (in_small && prec <= 1 && width <= (int)(head_len + fmt_size)) {
        // Nothing to pad: the head is put before the digits and both go out
        // in one piece.
        digits -= head_len;
        ks_copy_bytes(digits, head, head_len);
        print->print_strn(print->data, digits, head_len + fmt_size);
        return (int)(head_len + fmt_size);
    }

    int len = 0;
    if (prec > 1) {
        // The body is the head plus the digits after the precision has been met. For 42 with
        // precision 5 and width 8, body is 5 and pad is 3, which gives three spaces and then
        // "00042".
        int body = ((int)fmt_size > prec ? (int)fmt_size : prec) + (int)head_len;
        int pad = width - body;
        if (pad > 0 && !(flags & PF_FLAG_LEFT_ADJUST) && !zero_pad) {
            write_padding(print, pad_spaces, 16, 0, ' ', pad);
            len += pad;
        }
        print->print_strn(print->data, head, head_len);
        len += (int)head_len;
        // Zero fill for the width comes after the head and before the precision zeros, so the sign
        // stays in front.
        if (pad > 0 && zero_pad) {
            write_padding(print, pad_zeros, 16, 0, '0', pad);
            len += pad;
        }
        if (prec > (int)fmt_size) {
            write_padding(print, pad_zeros, 16, 0, '0', prec - (int)fmt_size);
            len += prec - (int)fmt_size;
        }
        print->print_strn(print->data, digits, fmt_size);
        len += (int)fmt_size;
        if (pad > 0 && (flags & PF_FLAG_LEFT_ADJUST)) {
            write_padding(print, pad_spaces, 16, 0, ' ', pad);
            len += pad;
        }
    } else {
        len = print_head_and_digits(print, head, head_len, digits, fmt_size, (unsigned)flags, fill, width);
    }
    // Freed only when the formatter switched to its own buffer, and only now, since the digits
    // were read from it above.
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
    return len;
}

int ks_print_float(const ks_print_t *print, ks_float_t f, char fmt, unsigned int flags, char fill, int width,
    int prec) {
    char buf[33];
    char sign = 0;
    if (flags & PF_FLAG_SHOW_SIGN) {
        sign = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        sign = ' ';
    }
    // Room is kept for ".0" and "%".
    int len = ks_format_float(f, buf, sizeof(buf) - 3, fmt, prec, sign);
    // A failed conversion is treated as empty text, so the code below does not index with a
    // negative length.
    if (len < 0) {
        len = 0;
    }
    if (flags & PF_FLAG_FORCE_POINT) {
        bool has_point = false;
        for (int i = 0; i < len; i++) {
            char c = buf[i];
            // An exponent already marks the text as a float, and 'n' catches both "nan" and "inf".
            // Only plain digits such as "3" get the ending and become "3.0".
            if (c == '.' || c == 'e' || c == 'E' || c == 'n' || c == 'N') {
                has_point = true;
                break;
            }
        }
        if (!has_point) {
            buf[len++] = '.';
            buf[len++] = '0';
        }
    }
    if (flags & PF_FLAG_ADD_PERCENT) {
        buf[len++] = '%';
    }
    buf[len] = '\0';
    char *s = buf;
    int chrs = 0;
    // In ASCII the space, '+' and '-' sort below '0', so this finds a leading sign. With zero
    // fill, "-1.5" in width 7 sends '-' first and pads the rest to 6, giving "-0001.5".
    if ((flags & PF_FLAG_PAD_AFTER_SIGN) && len > 0 && buf[0] < '0') {
        print->print_strn(print->data, buf, 1);
        s++;
        len--;
        chrs = 1;
        width--;
    }
    return chrs + ks_print_strn(print, s, (size_t)len, flags, fill, width);
}

int ks_printf(const ks_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = ks_vprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

int ks_vprintf(const ks_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *f = fmt;
        // Literal text up to the next '%' goes to the sink in one call.
        while (*f != '\0' && *f != '%') {
            f++;
        }
        if (f > fmt) {
            print->print_strn(print->data, fmt, (size_t)(f - fmt));
            chrs += (int)(f - fmt);
            fmt = f;
        }
        if (*fmt == '\0') {
            break;
        }
        fmt++;  // the '%'

        unsigned int flags = 0;
        char fill = ' ';
        // Flags may come in any order and repeat. A zero before the width is taken here as a flag,
        // so in "%05d" the width that remains is 5.
        for (;; fmt++) {
            if (*fmt == '-') {
                flags |= PF_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= PF_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= PF_FLAG_SPACE_SIGN;
            } else if (*fmt == '0') {
                flags |= PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        for (; '0' <= *fmt && *fmt <= '9'; fmt++) {
            width = width * 10 + *fmt - '0';
        }
        // -1 stands for no precision. A lone '.' gives 0, and a negative value passed through '*'
        // is also taken as 0. Only the precision can come from an argument; the width is read as
        // digits.
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                fmt++;
                prec = va_arg(args, int);
            } else {
                prec = 0;
                for (; '0' <= *fmt && *fmt <= '9'; fmt++) {
                    prec = prec * 10 + *fmt - '0';
                }
            }
            if (prec < 0) {
                prec = 0;
            }
        }
        // The 'l' is skipped without changing how the argument is read: integer directives still
        // fetch an int, so a long may be passed only where it has the same size.
        if (*fmt == 'l') {
            fmt++;
        }
        // A format that ends inside a directive stops here, and nothing is written for the
        // unfinished part.
        if (*fmt == '\0') {
            break;
        }
        char c = *fmt++;
        switch (c) {
            case 'b':
                // Small types such as bool and char are promoted to int in variable arguments, so
                // they have to be fetched as int here and in the next case.
                if (va_arg(args, int)) {
                    chrs += ks_print_strn(print, "true", 4, flags, fill, width);
                } else {
                    chrs += ks_print_strn(print, "false", 5, flags, fill, width);
                }
                break;
            case 'c': {
                char ch = (char)va_arg(args, int);
                chrs += ks_print_strn(print, &ch, 1, flags, fill, width);
                break;
            }
            case 'q': {
                qstr q = va_arg(args, qstr);
                size_t len;
                const char *s = (const char *)qstr_data(q, &len);
                // The precision cuts the text by bytes, not characters.
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += ks_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'S': {
                ks_rom_error_text_t msg = va_arg(args, ks_rom_error_text_t);
                char text[decompress_length(msg)];
                // The message is expanded into a stack array and printed as plain text, so any '%'
                // inside it is not treated as a directive.
                decompress(msg, text);
                size_t len = strlen(text);
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += ks_print_strn(print, text, len, flags, fill, width);
                break;
            }
            case 's': {
                const char *s = va_arg(args, const char *);
                if (s == nullptr) {
                    s = "(null)";
                }
                // With a precision, strnlen reads no further than that many bytes, so the string
                // need not be terminated within them.
                size_t len = prec >= 0 ? strnlen(s, (size_t)prec) : strlen(s);
                chrs += ks_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'd':
                // A precision is parsed for integers but not passed on, so it has no effect on
                // their digits.
                chrs += print_machine_int(print, (unsigned)va_arg(args, int), true, 10, 'a', "", flags, fill, width);
                break;
            case 'u':
                chrs += print_machine_int(print, va_arg(args, unsigned int), false, 10, 'a', "", flags, fill, width);
                break;
            case 'x':
            case 'X':
                chrs += print_machine_int(print, va_arg(args, unsigned int), false, 16, c == 'x' ? 'a' : 'A', "",
                    flags, fill, width);
                break;
            case 'p':
            case 'P':
                // "0x" and the digits fill the width together.
                chrs += print_machine_int(print, (unsigned int)(uintptr_t)va_arg(args, void *), false, 16,
                    c == 'p' ? 'a' : 'A', "0x", flags, fill, width);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                // A float argument arrives as a double through variable arguments and is narrowed
                // back here. A missing precision goes on as -1.
                ks_float_t f = (ks_float_t)va_arg(args, double);
                chrs += ks_print_float(print, f, c, flags, fill, width, prec);
                break;
            }
            default:
                // The character after '%' is written by itself, which is also how "%%" prints one
                // percent sign. No argument is consumed.
                print->print_strn(print->data, &c, 1);
                chrs += 1;
                break;
        }
    }
    return chrs;
}

int ks_cprintf(const ks_print_t *print, ks_rom_error_text_t compressed_fmt, ...) {
    va_list ap;
    va_start(ap, compressed_fmt);
    int ret = ks_vcprintf(print, compressed_fmt, ap);
    va_end(ap);
    return ret;
}

int ks_vcprintf(const ks_print_t *print, ks_rom_error_text_t compressed_fmt, va_list args) {
    // The format is expanded on the stack for the length of the call and then parsed like an
    // ordinary one, so its directives take arguments from the same list.
    char fmt[decompress_length(compressed_fmt)];
    decompress(compressed_fmt, fmt);
    return ks_vprintf(print, fmt, args);
}
