// The two formatting mini-languages: `pattern % args` and str.format (which
// f-strings use too), and the format-spec interpreter shared with format().
// Output goes through a vstr sink; numbers use the integer and float printers.
#include <limits.h>
#include <string.h>

#include "py/objstr.h"
#include "py/runtime.h"

// Run between printed objects by the general printer; missing in builds
// without a supervisor (unit tests), hence the weak reference.
void background_callback_run_all(void) __attribute__((weak));

// The steps the general printer takes before it prints any object:
// background work, and nothing printed while a keyboard interrupt waits.
static bool before_printing(void) {
    // The weak symbol's address is null when nothing defines it, so it has to be tested before the
    // call.
    if (background_callback_run_all) {
        background_callback_run_all();
    }
    // False means the keyboard interrupt is the pending exception. Callers then drop their text
    // without raising anything here, while formatting itself goes on to the next piece.
    return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_kbd_exception));
}

// Appends to a result being built: in place while the buffer has room (the
// usual case for a short result in its stack room), else through the vstr.
static inline void out_strn(vstr_t *v, const char *s, size_t n) {
    // The subtraction is unsigned, so this relies on len never being above alloc. An exact fit
    // still goes in place; no room is kept for a terminator.
    if (n <= v->alloc - v->len) {
        ks_copy_bytes(v->buf + v->len, s, n);
        v->len += n;
        return;
    }
    vstr_add_strn(v, s, n);
}

// The sink of the results built here.
static void out_print_strn(void *data, const char *s, size_t n) {
    // The vstr travels as the printer's opaque data pointer, so a ks_print_t built with this
    // function must have a vstr_t there. This lets the number and object printers append to the
    // same buffer that out_strn fills directly.
    out_strn((vstr_t *)data, s, n);
}

// o in str form. A str goes straight to the sink from its data, after the
// general printer's first steps; everything else goes through the general
// printer.
static void print_str_form(const ks_print_t *print, ks_obj_t o) {
    if (!ks_obj_is_str(o)) {
        ks_obj_print_helper(print, o, PRINT_STR);
        return;
    }
    if (!before_printing()) {
        return;
    }
    GET_STR_DATA_LEN(o, data, len);
    print->print_strn(print->data, (const char *)data, len);
}

// A small int without flags, width or precision: sign, prefix, digits.
static void out_small_int(vstr_t *out, ks_int_t v, unsigned base, int base_char, const char *prefix, size_t prefix_len) {
    // Room for one digit per bit, the longest case (base 2), plus 8 bytes that cover a sign and a
    // two-character prefix. A longer prefix or a new caller must stay within those 8.
    char buf[8 + 8 * sizeof(ks_int_t)];
    char *end = buf + sizeof(buf);
    // The magnitude is taken in unsigned arithmetic because negating the most negative signed
    // value would overflow. The text is built backwards from the end of buf: for -255 in base 16
    // with "0x", first "ff", then "0xff", then "-0xff".
    char *d = ks_print_digits_before(end, v < 0 ? -(ks_uint_t)v : (ks_uint_t)v, base, base_char);
    d -= prefix_len;
    ks_copy_bytes(d, prefix, prefix_len);
    if (v < 0) {
        *--d = '-';
    }
    out_strn(out, d, (size_t)(end - d));
}

// A str's text, or a small int in decimal, straight into the result, as the
// general printer would print it in str form; false for other objects.
static bool out_plain(vstr_t *out, ks_obj_t o) {
    // The result tells whether the object was of a kind handled here, not whether text was
    // written. It is true even when before_printing holds the text back, so that the caller does
    // not print the object a second time.
    if (ks_obj_is_str(o)) {
        if (before_printing()) {
            GET_STR_DATA_LEN(o, data, len);
            out_strn(out, (const char *)data, len);
        }
        return true;
    }
    if (ks_obj_is_small_int(o)) {
        if (before_printing()) {
            out_small_int(out, KS_OBJ_SMALL_INT_VALUE(o), 10, 'a', "", 0);
        }
        return true;
    }
    return false;
}

// This never returns, so the parsers below need no error result or break after calling it.
KS_NORETURN static void format_error(ks_rom_error_text_t msg) {
    ks_raise_ValueError(msg);
}

// Prints o in the given form, cut to prec characters (prec < 0: all).
static void print_text_cut(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind, int prec,
    unsigned flags, char fill, int width, bool raw_bytes) {
    if (prec < 0 && width <= 0) {
        // Neither cut nor padded: the text goes straight to the sink.
        if (raw_bytes) {
            size_t len;
            const uint8_t *d = ks_str_data_of(o, &len);
            if (len) {
                print->print_strn(print->data, (const char *)d, len);
            }
        } else if (kind == PRINT_STR) {
            print_str_form(print, o);
        } else {
            ks_obj_print_helper(print, o, kind);
        }
        return;
    }
    vstr_t v;
    char v_local[64];
    vstr_init_local(&v, sizeof(v_local), v_local);
    ks_print_t p = {&v, out_print_strn};
    if (raw_bytes) {
        size_t len;
        const uint8_t *d = ks_str_data_of(o, &len);
        vstr_add_strn(&v, (const char *)d, len);
    } else {
        ks_obj_print_helper(&p, o, kind);
    }
    size_t len = v.len;
    if (prec >= 0 && (flags & PF_FLAG_COUNT_BYTES)) {
        len = (size_t)prec < len ? (size_t)prec : len;  // a byte string is cut by bytes
    } else if (prec >= 0) {
        // Cut at a code-point boundary.
        const uint8_t *s = (const uint8_t *)v.buf, *top = s + v.len;
        int n = 0;
        const uint8_t *q = s;
        while (q < top && n < prec) {
            q = utf8_next_char(q);
            n++;
        }
        len = (q > top ? top : q) - s;
    }
    ks_print_strn(print, v.buf, len, flags, fill, width);
    if (v.buf != v_local) {
        vstr_clear(&v);
    }
}

// ---------------------------------------------------------------------------
// pattern % args

// The int part of an instance of an int subclass; any other object as it is.
static KS_NOINLINE ks_obj_t int_part(ks_obj_t arg) {
    if (ks_obj_is_obj(arg) && (((const ks_obj_base_t *)arg)->type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
        ks_obj_t native = ks_obj_cast_to_native_base(arg, &ks_type_int);
        if (native != KS_OBJ_NULL && ks_obj_is_int(native)) {
            return native;
        }
    }
    return arg;
}

// A width or precision read digit by digit stops growing at INT_MAX, so a
// huge one asks for more memory than there is instead of wrapping round.
static int add_digit(int v, uint8_t digit) {
    return v > (INT_MAX - 9) / 10 ? INT_MAX : v * 10 + (digit - '0');
}

// The stack room a formatted result starts in before it needs the heap.
#define FORMAT_LOCAL_BYTES (128)

ks_obj_t ks_str_modulo_format(ks_obj_t pattern, ks_obj_t args_in) {
    const ks_obj_type_t *t = ks_str_type_of(pattern);
    bool is_bytes = t != &ks_type_str;
    size_t plen;
    const uint8_t *str = ks_str_data_of(pattern, &plen);
    const uint8_t *top = str + plen;
    size_t n_args = 1;
    ks_obj_t *args = &args_in;
    ks_obj_t dict = KS_OBJ_NULL;
    if (ks_obj_is_tuple_compatible(args_in)) {
        ks_obj_tuple_get(args_in, &n_args, &args);
    } else if (ks_obj_is_dict_or_ordereddict(args_in)) {
        dict = args_in;
    }
    size_t arg_i = 0;
    // Stays true while every piece is known to be valid UTF-8: the pattern's
    // own text (cut at '%'), numbers, characters, and strs printed whole or
    // cut at code points. Other objects' printed forms are checked at the end.
    bool known_valid = !is_bytes;
    // Short results are put together on the stack and copied once into the
    // new object.
    vstr_t vstr;
    char local[FORMAT_LOCAL_BYTES];
    vstr_init_local(&vstr, sizeof(local), local);
    ks_print_t print = {&vstr, out_print_strn};
    const uint8_t *start_str = str;
    for (; str < top; str++) {
        if (*str != '%') {
            // the literal text up to the next conversion, in one piece (short
            // runs, the usual ones, are scanned here, longer ones by memchr)
            const uint8_t *run_end = str + 1;
            const uint8_t *near = top - run_end > 16 ? run_end + 16 : top;
            while (run_end < near && *run_end != '%') {
                run_end++;
            }
            if (run_end == near && near < top) {
                const uint8_t *pct = (const uint8_t *)memchr(near, '%', (size_t)(top - near));
                run_end = pct == NULL ? top : pct;
            }
            out_strn(&vstr, (const char *)str, (size_t)(run_end - str));
            str = run_end - 1;
            continue;
        }
        if (++str >= top) {
            format_error(KS_ERROR_TEXT("incomplete format"));
        }
        if (*str == '%') {
            vstr_add_byte(&vstr, '%');
            continue;
        }
        ks_obj_t arg = KS_OBJ_NULL;
        unsigned flags = 0;
        char fill = ' ';
        bool alt = false;
        int width = 0;
        int prec = -1;
        // A key, flags, width and precision all start below 'A'; a letter
        // right after the '%' is the conversion itself.
        if (*str < 'A') {
            if (*str == '(') {
                if (dict == KS_OBJ_NULL) {
                    ks_raise_TypeError(KS_ERROR_TEXT("format needs a dict"));
                }
                const uint8_t *key = ++str;
                while (str < top && *str != ')') {
                    str++;
                }
                if (str >= top) {
                    format_error(KS_ERROR_TEXT("incomplete format key"));
                }
                ks_obj_t k = ks_obj_new_str((const char *)key, str - key);
                arg = ks_obj_dict_get(dict, k);
                str++;
            }
            for (; str < top; str++) {
                if (*str == '-') {
                    flags |= PF_FLAG_LEFT_ADJUST;
                } else if (*str == '+') {
                    flags |= PF_FLAG_SHOW_SIGN;
                } else if (*str == ' ') {
                    flags |= PF_FLAG_SPACE_SIGN;
                } else if (*str == '#') {
                    alt = true;
                } else if (*str == '0') {
                    flags |= PF_FLAG_PAD_AFTER_SIGN;
                    fill = '0';
                } else {
                    break;
                }
            }
            if (str < top && *str == '*') {
                if (arg_i >= n_args) {
                    goto need_more;
                }
                width = ks_obj_get_int(args[arg_i++]);
                if (width < 0) {
                    // a negative width from `*` left-adjusts
                    flags |= PF_FLAG_LEFT_ADJUST;
                    width = -width;
                }
                str++;
            } else {
                for (; str < top && *str >= '0' && *str <= '9'; str++) {
                    width = add_digit(width, *str);
                }
            }
            if (str < top && *str == '.') {
                prec = 0;
                if (++str < top && *str == '*') {
                    if (arg_i >= n_args) {
                        goto need_more;
                    }
                    prec = ks_obj_get_int(args[arg_i++]);
                    str++;
                } else {
                    for (; str < top && *str >= '0' && *str <= '9'; str++) {
                        prec = add_digit(prec, *str);
                    }
                }
            }
        }
        if (str >= top) {
            format_error(KS_ERROR_TEXT("incomplete format"));
        }
        if (arg == KS_OBJ_NULL) {
            if (dict != KS_OBJ_NULL) {
                arg = dict;  // a dict without keys is one value
            } else {
                if (arg_i >= n_args) {
                    goto need_more;
                }
                arg = args[arg_i++];
            }
        }
        // No flags, width or precision: strs and small ints go straight in.
        bool plain = flags == 0 && width == 0 && prec < 0;
        if (!plain) {
            if (flags & PF_FLAG_LEFT_ADJUST) {
                // left adjustment pads with spaces whatever `0` asked for
                flags &= ~PF_FLAG_PAD_AFTER_SIGN;
                fill = ' ';
            }
            if (is_bytes) {
                flags |= PF_FLAG_COUNT_BYTES;  // byte strings count bytes, not characters
            }
        }
        switch (*str) {
            case 'c': {
                char buf[4];
                size_t n;
                if (is_bytes) {
                    // a byte string takes a code 0-255 or a byte string of one byte
                    ks_buffer_info_t info;
                    ks_int_t c;
                    if (!ks_obj_is_str(arg) && ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
                        if (info.len != 1) {
                            ks_raise_TypeError(KS_ERROR_TEXT("%c needs int or char"));
                        }
                        c = ((const uint8_t *)info.buf)[0];
                    } else if (!ks_obj_get_int_maybe(arg, &c)) {
                        ks_raise_TypeError(KS_ERROR_TEXT("%c needs int or char"));
                    } else if (c < 0 || c > 255) {
                        ks_raise_ValueError(KS_ERROR_TEXT("bytes value out of range"));
                    }
                    buf[0] = (char)c;
                    ks_print_strn(&print, buf, 1, flags, ' ', width);
                    break;
                }
                if (ks_obj_is_str(arg)) {
                    size_t l;
                    const uint8_t *d = ks_str_data_of(arg, &l);
                    if (utf8_charlen(d, l) != 1) {
                        ks_raise_TypeError(KS_ERROR_TEXT("%c needs int or char"));
                    }
                    ks_print_strn(&print, (const char *)d, l, flags, ' ', width);
                    break;
                }
                ks_int_t c;
                if (!ks_obj_get_int_maybe(arg, &c)) {
                    ks_raise_TypeError(KS_ERROR_TEXT("%c needs int or char"));
                }
                ks_obj_t ch = ks_str_chr(c);
                const uint8_t *d = ks_str_data_of(ch, &n);
                memcpy(buf, d, n);
                ks_print_strn(&print, buf, n, flags, ' ', width);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
                if (plain && ks_obj_is_small_int(arg)) {
                    out_small_int(&vstr, KS_OBJ_SMALL_INT_VALUE(arg), 10, 'a', "", 0);
                    break;
                }
                arg = int_part(arg);
                if (ks_obj_is_float(arg)) {
                    arg = ks_obj_new_int_from_float(ks_obj_float_get(arg));
                } else if (!ks_obj_is_int(arg)) {
                    arg = ks_obj_new_int(ks_obj_get_int(arg));
                }
                ks_print_ks_int(&print, arg, 10, 'a', flags, fill, width, prec);
                break;
            case 'x':
            case 'X':
            case 'o': {
                if (plain && ks_obj_is_small_int(arg)) {
                    const char *prefix = *str == 'o' ? "0o" : *str == 'X' ? "0X" : "0x";
                    out_small_int(&vstr, KS_OBJ_SMALL_INT_VALUE(arg), *str == 'o' ? 8 : 16, *str == 'X' ? 'A' : 'a',
                        prefix, alt ? 2 : 0);
                    break;
                }
                arg = int_part(arg);
                if (!ks_obj_is_int(arg)) {
                    arg = ks_obj_new_int(ks_obj_get_int(arg));
                }
                unsigned f = flags;
                if (alt) {
                    f |= PF_FLAG_SHOW_PREFIX | (*str == 'o' ? PF_FLAG_SHOW_OCTAL_LETTER : 0);
                }
                ks_print_ks_int(&print, arg, *str == 'o' ? 8 : 16, *str == 'X' ? 'A' : 'a', f, fill, width, prec);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                ks_print_float(&print, ks_obj_get_float(arg), *str, flags, fill, width, prec);
                break;
            case 's':
                if (plain && !is_bytes && ks_obj_is_str(arg)) {
                    out_plain(&vstr, arg);
                    break;
                }
                // fall through
            case 'r':
                known_valid = known_valid && (ks_obj_is_str(arg) || ks_obj_is_small_int(arg));
                print_text_cut(&print, arg, *str == 'r' ? PRINT_REPR : PRINT_STR, prec, flags, ' ', width,
                    is_bytes && *str == 's' && (ks_obj_is_type(arg, &ks_type_bytes)
                        || ks_obj_is_type(arg, &ks_type_bytearray)));
                break;
            default:
                ks_raise_ValueError_varg(KS_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"),
                    *str, *str, (int)(str - start_str));
        }
    }
    if (dict == KS_OBJ_NULL && arg_i != n_args) {
        ks_raise_TypeError(KS_ERROR_TEXT("format string didn't convert all arguments"));
    }
    return ks_str_from_local_vstr(t, &vstr, local, known_valid);
need_more:
    ks_raise_TypeError(KS_ERROR_TEXT("format string needs more arguments"));
}

// ---------------------------------------------------------------------------
// Format specs: [[fill]align][sign][#][0][width][,_][.precision][type]

static bool is_align(char c) {
    return c == '<' || c == '>' || c == '=' || c == '^';
}

void ks_str_format_spec(const ks_print_t *print, ks_obj_t arg, const char *s, size_t spec_len) {
    const char *top = s + spec_len;
    char fill = '\0', align = '\0', sign = '\0', type = '\0';
    bool alt = false, zero = false;
    int width = -1, prec = -1;
    char group = '\0';
    if (s + 1 < top && is_align(s[1])) {
        fill = s[0];
        align = s[1];
        s += 2;
    } else if (s < top && is_align(*s)) {
        align = *s++;
    }
    if (s < top && (*s == '+' || *s == '-' || *s == ' ')) {
        sign = *s++;
    }
    if (s < top && *s == '#') {
        alt = true;
        s++;
    }
    if (s < top && *s == '0') {
        zero = true;
        s++;
    }
    if (s < top && *s >= '0' && *s <= '9') {
        width = 0;
        for (; s < top && *s >= '0' && *s <= '9'; s++) {
            width = add_digit(width, *s);
        }
    }
    if (s < top && (*s == ',' || *s == '_')) {
        group = *s++;
    }
    if (s < top && *s == '.') {
        prec = 0;
        for (s++; s < top && *s >= '0' && *s <= '9'; s++) {
            prec = add_digit(prec, *s);
        }
    }
    if (s < top && strchr("bcdeEfFgGnosxX%", *s) != NULL) {
        type = *s++;
    }
    if (s != top) {
        format_error(KS_ERROR_TEXT("invalid format specifier"));
    }
    if (zero && align == '\0') {
        // zero padding goes after the sign of a number; other text keeps its alignment
        fill = '0';
        if (ks_obj_is_int(arg) || ks_obj_is_bool(arg) || ks_obj_is_float(arg)
            || ks_obj_is_exact_type(arg, &ks_type_complex)) {
            align = '=';
        }
    }
    if (fill == '\0') {
        fill = ' ';
    }
    unsigned flags = 0;
    if (sign == '+') {
        flags |= PF_FLAG_SHOW_SIGN;
    } else if (sign == ' ') {
        flags |= PF_FLAG_SPACE_SIGN;
    }
    if (align == '<') {
        flags |= PF_FLAG_LEFT_ADJUST;
    } else if (align == '^') {
        flags |= PF_FLAG_CENTER_ADJUST;
    } else if (align == '=') {
        flags |= PF_FLAG_PAD_AFTER_SIGN;
    }
    if (width < 0) {
        width = 0;
    }
    if (ks_obj_is_bool(arg)) {
        arg = KS_OBJ_NEW_SMALL_INT(arg == ks_const_true);
    }
    arg = int_part(arg);
    if (ks_obj_is_int(arg)) {
        int base = 10;
        char base_char = 'a';
        switch (type) {
            case '\0':
            case 'd':
            case 'n':
                break;
            case 'x':
                base = 16;
                break;
            case 'X':
                base = 16;
                base_char = 'A';
                break;
            case 'b':
                base = 2;
                break;
            case 'o':
                base = 8;
                flags |= PF_FLAG_SHOW_OCTAL_LETTER;
                break;
            case 'c': {
                if (sign) {
                    format_error(KS_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
                }
                ks_obj_t ch = ks_str_chr(ks_obj_get_int(arg));
                size_t n;
                const uint8_t *d = ks_str_data_of(ch, &n);
                ks_print_strn(print, (const char *)d, n, flags, fill, width);
                return;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case '%':
                arg = ks_obj_new_float(ks_obj_get_float(arg));
                goto as_float;
            default:
                ks_raise_ValueError_varg(KS_ERROR_TEXT("unknown format code '%c' for object of type '%q'"),
                    type, KS_QSTR_int);
        }
        if (alt) {
            flags |= PF_FLAG_SHOW_PREFIX;
        }
        flags |= (unsigned)(uint8_t)group << PF_FLAG_SEP_POS;
        ks_print_ks_int(print, arg, base, base_char, flags, fill, width, 0);
        return;
    }
    if (ks_obj_is_float(arg)) {
    as_float:
        ks_float_t f = ks_obj_float_get(arg);
        char fmt = type;
        if (fmt == '\0' || fmt == 'n') {
            fmt = 'g';
        } else if (fmt == '%') {
            fmt = 'f';
            f *= 100.0f;
            flags |= PF_FLAG_ADD_PERCENT;
        } else if (strchr("eEfFgG", fmt) == NULL) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("unknown format code '%c' for object of type '%q'"),
                type, KS_QSTR_float);
        }
        ks_print_float(print, f, fmt, flags, fill, width, prec);
        return;
    }
    // Everything else is formatted as its str text.
    if (type != '\0' && type != 's') {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("unknown format code '%c' for object of type '%q'"),
            type, ks_obj_get_type_qstr(arg));
    }
    if (align == '=') {
        format_error(KS_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    if (sign) {
        format_error(KS_ERROR_TEXT("sign not allowed in string format specifier"));
    }
    if (align == '\0') {
        flags |= PF_FLAG_LEFT_ADJUST;
    }
    print_text_cut(print, arg, PRINT_STR, prec, flags, fill, width, false);
}

ks_obj_t ks_str_format_value(ks_obj_t value, ks_obj_t spec) {
    vstr_t vstr;
    char local[FORMAT_LOCAL_BYTES];
    vstr_init_local(&vstr, sizeof(local), local);
    ks_print_t print = {&vstr, out_print_strn};
    size_t len = 0;
    const uint8_t *data = NULL;
    if (spec != KS_OBJ_NULL) {
        data = ks_str_data_of(spec, &len);
    }
    // An empty spec must mean plain str form for every type. Sent through ks_str_format_spec, a
    // bool would come out as a number.
    if (len == 0) {
        ks_obj_print_helper(&print, value, PRINT_STR);
    } else {
        ks_str_format_spec(&print, value, (const char *)data, len);
    }
    // The value may print anything, so the text is always checked as UTF-8.
    return ks_str_from_local_vstr(&ks_type_str, &vstr, local, false);
}

// ---------------------------------------------------------------------------
// str.format

static bool is_digits(const char *s, const char *top) {
    // An empty name is no number; it stands for the next automatic field. A name such as "-1"
    // fails the digit test and is looked up as a keyword.
    if (s == top) {
        return false;
    }
    for (; s < top; s++) {
        if (*s < '0' || *s > '9') {
            return false;
        }
    }
    return true;
}

// Returns true when the output is known to be valid UTF-8: the format's own
// text (cut at braces) and only plain fields of strs and small ints.
static bool format_into(vstr_t *out, const char *str, const char *top, int *arg_i, size_t n_args,
    const ks_obj_t *args, ks_map_t *kwargs) {
    // *arg_i holds the numbering mode as well as the position: 0 while undecided, above 0 the
    // count of automatic fields used, and -1 once a numbered field was seen. It is shared with
    // nested specs, so the two styles cannot be mixed across levels either.
    ks_print_t print = {out, out_print_strn};
    bool known_valid = true;
    for (; str < top; str++) {
        if (*str == '}') {
            if (str + 1 < top && str[1] == '}') {
                vstr_add_byte(out, '}');
                str++;
                continue;
            }
            ks_raise_ValueError_varg(KS_ERROR_TEXT("unmatched '%c' in format"), '}');
        }
        if (*str != '{') {
            // the literal text up to the next brace, in one piece
            const char *run_end = str + 1;
            while (run_end < top && *run_end != '{' && *run_end != '}') {
                run_end++;
            }
            out_strn(out, str, (size_t)(run_end - str));
            str = run_end - 1;
            continue;
        }
        str++;
        // A '{' at the very end of the format skips this branch and the parsing below, and is
        // reported as unmatched further down.
        if (str < top && *str == '{') {
            vstr_add_byte(out, '{');
            continue;
        }
        // The field: name, then !conv, then :spec (which may hold fields).
        const char *name = str;
        while (str < top && *str != '}' && *str != '!' && *str != ':') {
            if (*str == '.' || *str == '[') {
                ks_raise_NotImplementedError(KS_ERROR_TEXT("attributes not supported"));
            }
            str++;
        }
        const char *name_end = str;
        char conv = '\0';
        if (str < top && *str == '!') {
            if (++str >= top || (*str != 'r' && *str != 's')) {
                format_error(KS_ERROR_TEXT("bad conversion specifier"));
            }
            conv = *str++;
            if (str >= top || (*str != ':' && *str != '}')) {
                format_error(KS_ERROR_TEXT("expected ':' after format specifier"));
            }
        }
        const char *spec = NULL, *spec_end = NULL;
        if (str < top && *str == ':') {
            spec = ++str;
            // Nested braces are counted so that an inner '}' does not end the field. In "{:>{}}"
            // the inner pair brings depth to 1 and back to 0, the last brace ends the field, and
            // the spec is ">{}".
            int depth = 0;
            for (; str < top; str++) {
                if (*str == '{') {
                    depth++;
                } else if (*str == '}') {
                    if (depth == 0) {
                        break;
                    }
                    depth--;
                }
            }
            spec_end = str;
        }
        // The one check for every unclosed field, whether the text ended in the name, after the
        // colon or inside a nested field.
        if (str >= top) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("unmatched '%c' in format"), '{');
        }
        ks_obj_t arg;
        if (name == name_end) {
            if (*arg_i < 0) {
                format_error(KS_ERROR_TEXT("can't switch from manual field specification to automatic field numbering"));
            }
            if ((size_t)*arg_i >= n_args) {
                ks_raise_IndexError_varg(KS_ERROR_TEXT("%q index out of range"), KS_QSTR_tuple);
            }
            // The position moves on before the spec is formatted, so nested automatic fields take
            // the arguments after this one.
            arg = args[(*arg_i)++];
        } else if (is_digits(name, name_end)) {
            // Only a positive count proves that automatic numbering was used. Keyword fields leave
            // *arg_i alone and mix with either style.
            if (*arg_i > 0) {
                format_error(KS_ERROR_TEXT("can't switch from automatic field numbering to manual field specification"));
            }
            *arg_i = -1;
            size_t idx = 0;
            for (const char *p = name; p < name_end; p++) {
                idx = idx * 10 + (*p - '0');
            }
            if (idx >= n_args) {
                ks_raise_IndexError_varg(KS_ERROR_TEXT("%q index out of range"), KS_QSTR_tuple);
            }
            arg = args[idx];
        } else {
            ks_obj_t key = ks_obj_new_str_via_qstr(name, name_end - name);
            // kwargs may be null when the call has no keywords; every name is then missing and
            // raises KeyError with the name as its argument.
            ks_map_elem_t *e = kwargs ? ks_map_lookup(kwargs, key, KS_MAP_LOOKUP) : NULL;
            if (e == NULL) {
                nlr_jump(ks_obj_new_exception_arg1(&ks_type_KeyError, key));
            }
            arg = e->value;
        }
        // The converted text replaces the argument, so a spec then applies to a str: "{!r:>5}"
        // with 'a' first makes the three characters 'a' with quotes, then pads them with two
        // spaces on the left.
        if (conv != '\0') {
            vstr_t v;
            char v_local[64];
            vstr_init_local(&v, sizeof(v_local), v_local);
            ks_print_t p = {&v, out_print_strn};
            ks_obj_print_helper(&p, arg, conv == 'r' ? PRINT_REPR : PRINT_STR);
            arg = ks_str_from_local_vstr(&ks_type_str, &v, v_local, false);
        }
        if (spec == NULL) {
            known_valid = known_valid && conv == '\0' && (ks_obj_is_str(arg) || ks_obj_is_small_int(arg));
            if (!out_plain(out, arg)) {
                print_str_form(&print, arg);
            }
            continue;
        }
        known_valid = false;
        // Nested fields inside the format are formatted first.
        KS_STACK_CHECK();
        vstr_t spec_v;
        char spec_local[32];
        vstr_init_local(&spec_v, sizeof(spec_local), spec_local);
        // With "{:{}}" and the arguments "ab" and 5, the outer field took "ab", the nested one
        // takes 5, and the spec becomes "5". The returned validity is not needed, as known_valid
        // is already false.
        format_into(&spec_v, spec, spec_end, arg_i, n_args, args, kwargs);
        // The test is on the finished spec, since nested fields may produce no text. After a
        // conversion the argument is a str, which the spec formatter prints unchanged for an empty
        // spec.
        if (spec_v.len == 0 && conv == '\0') {
            ks_obj_print_helper(&print, arg, PRINT_STR);
        } else {
            ks_str_format_spec(&print, arg, spec_v.buf, spec_v.len);
        }
        // spec_v is only working text and is not handed to an object, so a heap buffer has to be
        // freed here.
        if (spec_v.buf != spec_local) {
            vstr_clear(&spec_v);
        }
    }
    return known_valid;
}

static ks_obj_t str_format(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    size_t len;
    const uint8_t *str = ks_str_data_of(args[0], &len);
    vstr_t vstr;
    char local[FORMAT_LOCAL_BYTES];
    vstr_init_local(&vstr, sizeof(local), local);
    int arg_i = 0;
    // args[0] is the format string itself, so field 0 is args[1]; both the pointer and the count
    // leave it out.
    bool valid = format_into(&vstr, (const char *)str, (const char *)str + len, &arg_i, n_args - 1, args + 1, kwargs);
    return ks_str_from_local_vstr(&ks_type_str, &vstr, local, valid);
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_str_format_obj, 1, str_format);
