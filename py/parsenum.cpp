// Number literals and constructor text: integers in any base (machine-word
// accumulation, handing over to the big-integer reader on overflow), decimal
// floats, imaginary and complex numbers. A ValueError raised while compiling
// (a lexer is given) becomes a SyntaxError located at the literal's line.
#include <string.h>

#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/formatfloat.h"
#include "py/lexer.h"

// Turns number text into objects or an exception. Both readers take the same course: skip leading
// space, consume the number, skip trailing space, and fail unless that reaches the end of the
// text. Their failures go to one label that raises through raise_exc, so a caller gets an object
// or a jump to its nlr handler, not an error value. The integer reader settles the base first with
// ks_parse_num_base; the decimal reader makes up to two passes, for a real and an imaginary part.
KS_NORETURN static void raise_exc(ks_obj_t exc, ks_lexer_t *lex) {
    if (lex != NULL) {
        // Re-type the error as SyntaxError with the same message.
        ks_obj_exception_t *e = ks_obj_exception_get_native(exc);
        ks_obj_t syntax = ks_obj_new_exception_args(&ks_type_SyntaxError, e->args->len, e->args->items);
        ks_obj_exception_add_traceback(syntax, lex->source_name, lex->tok_line, KS_QSTRnull);
        exc = syntax;
    }
    nlr_jump(exc);
}

static const char *skip_space(const char *s, const char *top) {
    while (s < top && unichar_isspace((unsigned char)*s)) {
        s++;
    }
    return s;
}

size_t ks_parse_num_base(const char *str, size_t len, int *base) {
    const char *p = str;
    if (len <= 1 || *p != '0') {
        if (*base == 0) {
            *base = 10;
        }
        return 0;
    }
    char c = p[1] | 0x20;
    int want = c == 'b' ? 2 : c == 'o' ? 8 : c == 'x' ? 16 : 0;
    // A prefix for another base is left as digits: with base 16, "0b1" consumes nothing here and
    // later reads as hex b1, 177.
    if (want != 0 && (*base == 0 || *base == want)) {
        *base = want;
        return 2;
    }
    if (*base == 0) {
        *base = 10;
    }
    return 0;
}

ks_obj_t ks_parse_num_integer(const char *str_in, size_t len, int base, ks_lexer_t *lex) {
    const char *str = str_in;
    const char *top = str + len;
    const char *s = skip_space(str, top);
    bool neg = false;
    ks_obj_t ret;
    if (s < top && (*s == '+' || *s == '-')) {
        neg = *s == '-';
        s++;
    }
    s += ks_parse_num_base(s, top - s, &base);
    const char *digits_start = s;
    ks_int_t v = 0;
    bool any = false;
    for (; s < top; s++) {
        unsigned int d = (unsigned char)*s;
        if (d == '_') {
            continue;
        }
        if (d >= '0' && d <= '9') {
            d -= '0';
        } else if ((d | 0x20) >= 'a' && (d | 0x20) <= 'z') {
            d = (d | 0x20) - 'a' + 10;
        } else {
            break;
        }
        if (d >= (unsigned)base) {
            break;
        }
        // Set by digits only, so a bare sign or a lone "0x" is still refused after the loop.
        any = true;
        // Overflowing the small-int range: the big-integer reader takes the digits.
        if (v > (KS_SMALL_INT_MAX - (ks_int_t)d) / base) {
            // Restarts at the first digit because the sign and base are passed separately; p comes
            // back at the stopping point, so trailing text is still checked.
            const char *p = digits_start;
            ret = ks_obj_new_int_from_str_len(&p, top - digits_start, neg, base);
            s = p;
            goto have_value;
        }
        // Cannot overflow: with a limit of 100, base 10 and digit 5, the test above lets v reach 9
        // (giving 95) and hands over at 10.
        v = v * base + d;
    }
    if (!any) {
        goto bad;
    }
    ret = KS_OBJ_NEW_SMALL_INT(neg ? -v : v);
have_value:
    s = skip_space(s, top);
    if (s != top) {
        goto bad;
    }
    return ret;
bad:
    // By now base holds the resolved value, so a caller that passed 0 sees 10 or the prefix's base
    // in the message.
    raise_exc(ks_obj_new_exception_msg_varg(&ks_type_ValueError,
        KS_ERROR_TEXT("invalid syntax for integer with base %d"), base), lex);
}

ks_obj_t ks_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, ks_lexer_t *lex) {
    const char *top = str + len;
    const char *s = skip_space(str, top);
    ks_float_t real = 0, imag = 0;
    bool have_real = false, have_imag = false;
    for (int part = 0; part < 2; part++) {
        ks_float_t v = 1;
        const char *after;
        const char *q = s;
        if (q < top && (*q == '+' || *q == '-')) {
            q++;
        }
        if (allow_imag && q < top && (*q | 0x20) == 'j') {
            v = *s == '-' ? -1 : 1;  // a bare j is 1j
            // Stops on the j itself, so the shared suffix test below consumes it.
            after = q;
        } else {
            after = ks_parse_float_internal(s, top, &v);
            if (after == NULL) {
                goto bad;
            }
        }
        s = after;
        if (allow_imag && s < top && (*s | 0x20) == 'j') {
            s++;
            if (have_imag) {
                goto bad;
            }
            imag = v;
            have_imag = true;
        } else {
            // Refuses a second part without j, as in "1+2".
            if (have_real || have_imag) {
                goto bad;
            }
            real = v;
            have_real = true;
        }
        // A complex text may continue with a signed imaginary part.
        if (part == 0 && force_complex && have_real && s < top && (*s == '+' || *s == '-')) {
            // For "1+2j" the first pass stores real 1 and stops at '+'; the second reads "+2",
            // sign included, as the imaginary part. "2j+1" gets no second pass and fails the end
            // check.
            continue;
        }
        break;
    }
    s = skip_space(s, top);
    if (s != top) {
        goto bad;
    }
    // With force_complex, plain "3" also gives a complex, its imaginary part left at 0.
    if (have_imag || force_complex) {
        return ks_obj_new_complex(real, imag);
    }
    return ks_obj_new_float(real);
bad:
    raise_exc(ks_obj_new_exception_msg(&ks_type_ValueError, KS_ERROR_TEXT("invalid syntax for number")), lex);
}
