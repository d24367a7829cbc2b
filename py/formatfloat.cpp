// Float to text and text to float for single precision.
//
// Reading: the digits are accumulated in a 32-bit mantissa (later digits only
// move the decimal exponent), then scaled by ten to the exponent; values
// outside the float range saturate to infinity or zero, and exponent texts of
// any length are read without overflowing.
//
// Writing: the decimal exponent is found, then the fewest significant digits
// (from 6, or the requested count when smaller, up to 9) whose text reads back
// to the same object word are searched for; the nearest candidate and its two
// neighbours are tried at each length, preferring one ending in 0. Digits
// beyond the nine taken from the value are written as zeros.
#include <math.h>
#include <string.h>

#include "py/formatfloat.h"
#include "py/obj.h"

#define MANTISSA_LIMIT (429496727u)  // mantissa * 10 + 9 still fits 32 bits
#define EXP_TEXT_LIMIT (107374180)   // exponent * 10 + 9 still fits 31 bits
#define MAX_SIG_DIGITS (9)

// m * 10**exp in double, saturating: beyond +-400 every float result is
// infinity or zero anyway (m is at most a 10-digit integer).
static double decimal_exp_d(double m, int exp) {
    if (m == 0) {
        return m;
    }
    if (exp > 400) {
        return m * INFINITY;
    }
    if (exp < -400) {
        return m * 0.0;
    }
    static const double pow10_exact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int a = exp < 0 ? -exp : exp;
    double scale = a <= 22 ? pow10_exact[a] : pow(10.0, a);
    if (exp >= 0) {
        return m * scale;
    }
    if (a > 300) {
        // Keep the divisor finite: divide in two steps.
        return (m / 1e100) / pow(10.0, a - 100);
    }
    return m / scale;
}

ks_float_t ks_decimal_exp(ks_float_t num, int exp) {
    return (ks_float_t)decimal_exp_d(num, exp);
}

bool ks_float_same_word(ks_float_t a, ks_float_t b) {
    return ks_obj_new_float(a) == ks_obj_new_float(b);
}

static bool text_matches(const char *s, const char *top, const char *word) {
    for (; *word; word++, s++) {
        if (s >= top || (*s | 0x20) != *word) {
            return false;
        }
    }
    return true;
}

const char *ks_parse_float_internal(const char *str, const char *top, ks_float_t *out) {
    const char *s = str;
    bool neg = false;
    if (s < top && (*s == '+' || *s == '-')) {
        neg = *s == '-';
        s++;
    }
    if (text_matches(s, top, "inf")) {
        s += 3;
        if (text_matches(s, top, "inity")) {
            s += 5;
        }
        *out = neg ? -INFINITY : INFINITY;
        return s;
    }
    if (text_matches(s, top, "nan")) {
        *out = NAN;
        return s + 3;
    }
    uint32_t mantissa = 0;
    int dec_exp = 0;
    size_t pend_int = 0, pend_frac = 0;  // zeros not yet multiplied in
    bool in_frac = false, any_digit = false;
    for (; s < top; s++) {
        char c = *s;
        if (c == '_') {
            continue;
        }
        if (c == '.' && !in_frac) {
            in_frac = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        any_digit = true;
        unsigned d = c - '0';
        if (d == 0) {
            if (in_frac) {
                pend_frac++;
            } else {
                pend_int++;
            }
            continue;
        }
        // A non-zero digit: first the zeros before it, then the digit itself.
        for (; pend_int; pend_int--) {
            if (mantissa <= MANTISSA_LIMIT) {
                mantissa *= 10;
            } else {
                dec_exp++;
            }
        }
        for (; pend_frac; pend_frac--) {
            if (mantissa <= MANTISSA_LIMIT) {
                mantissa *= 10;
                dec_exp--;
            }
        }
        if (mantissa <= MANTISSA_LIMIT) {
            mantissa = mantissa * 10 + d;
            if (in_frac) {
                dec_exp--;
            }
        } else if (!in_frac) {
            dec_exp++;
        }
    }
    if (!any_digit) {
        return NULL;
    }
    if (mantissa != 0) {
        dec_exp += (int)pend_int;
    }
    if (s < top && (*s == 'e' || *s == 'E')) {
        s++;
        bool exp_neg = false;
        if (s < top && (*s == '+' || *s == '-')) {
            exp_neg = *s == '-';
            s++;
        }
        if (s >= top || *s < '0' || *s > '9') {
            return NULL;  // an exponent marker without digits
        }
        int exp_val = 0;
        for (; s < top && ((*s >= '0' && *s <= '9') || *s == '_'); s++) {
            if (*s != '_' && exp_val <= EXP_TEXT_LIMIT) {
                exp_val = exp_val * 10 + (*s - '0');
            }
        }
        // dec_exp is bounded by the text length, exp_val by the limit: no overflow.
        if (dec_exp > EXP_TEXT_LIMIT) {
            dec_exp = EXP_TEXT_LIMIT;
        } else if (dec_exp < -EXP_TEXT_LIMIT) {
            dec_exp = -EXP_TEXT_LIMIT;
        }
        dec_exp += exp_neg ? -exp_val : exp_val;
    }
    ks_float_t f = (ks_float_t)decimal_exp_d((double)mantissa, dec_exp);
    *out = neg ? -f : f;
    return s;
}

// ---------------------------------------------------------------------------
// Writing.

// Reads back the candidate mantissa m (d digits) at decimal exponent e, as the
// text "<m>e<exp>" would be read.
static ks_float_t read_back(uint32_t m, int d, int e) {
    char tmp[24];
    int n = 0;
    char digits[12];
    int nd = 0;
    do {
        digits[nd++] = (char)('0' + m % 10);
        m /= 10;
    } while (m);
    while (nd > 0) {
        tmp[n++] = digits[--nd];
    }
    tmp[n++] = 'e';
    int x = e - d + 1;
    if (x < 0) {
        tmp[n++] = '-';
        x = -x;
    }
    nd = 0;
    do {
        digits[nd++] = (char)('0' + x % 10);
        x /= 10;
    } while (x);
    while (nd > 0) {
        tmp[n++] = digits[--nd];
    }
    ks_float_t r = 0;
    ks_parse_float_internal(tmp, tmp + n, &r);
    return r;
}

static uint32_t pow10_u32(int n) {
    uint32_t p = 1;
    while (n-- > 0) {
        p *= 10;
    }
    return p;
}

// Finds up to `want` significant digits of f (> 0, finite) with decimal
// exponent *e (updated when rounding carries into a new digit). Writes the
// digits to out and returns how many were produced.
static int find_digits(ks_float_t f, int want, int start, int *e, char *out) {
    uint32_t best_m = 0;
    int best_d = want;
    for (int d = start; d <= want; d++) {
        double x = decimal_exp_d((double)f, d - *e - 1);
        double r = nearbyint(x);  // exact halves go to even
        if (r >= (double)pow10_u32(d)) {
            // Rounding carried into a new digit: one exponent up, same count.
            *e += 1;
            d--;
            continue;
        }
        uint32_t m0 = (uint32_t)r;
        uint32_t cand[3] = {m0, m0 - 1, m0 + 1};
        int ncand = 3;
        if (m0 <= pow10_u32(d - 1)) {
            ncand = 2;  // m0 - 1 would lose a digit
            cand[1] = m0 + 1;
        }
        bool found = false;
        uint32_t match = 0;
        double best_err = INFINITY;
        uint32_t near_m = m0;
        for (int i = 0; i < ncand; i++) {
            uint32_t m = cand[i];
            if (m >= pow10_u32(d)) {
                continue;
            }
            ks_float_t back = read_back(m, d, *e);
            double err = fabs((double)back - (double)f);
            if (ks_float_same_word(back, f)) {
                if (!found || (m % 10 == 0 && match % 10 != 0)) {
                    match = m;
                }
                found = true;
            }
            if (err < best_err || (err == best_err && m % 10 == 0 && near_m % 10 != 0)) {
                best_err = err;
                near_m = m;
            }
        }
        best_m = found ? match : near_m;
        best_d = d;
        if (found) {
            break;
        }
    }
    for (int i = best_d; i-- > 0;) {
        out[i] = (char)('0' + best_m % 10);
        best_m /= 10;
    }
    return best_d;
}

// Decimal exponent of f > 0: floor(log10 f).
static int decimal_exponent(ks_float_t f) {
    int bexp;
    frexpf(f, &bexp);
    int e = (int)floor((bexp - 1) * 0.30103);
    while (e > -60 && (double)f < decimal_exp_d(1.0, e)) {
        e--;
    }
    while (e < 60 && (double)f >= decimal_exp_d(1.0, e + 1)) {
        e++;
    }
    return e;
}

typedef struct {
    char *buf;
    size_t size;
    size_t len;
} out_t;

static void put(out_t *o, char c) {
    if (o->len + 1 < o->size) {
        o->buf[o->len++] = c;
    }
}

static void put_str(out_t *o, const char *s) {
    while (*s) {
        put(o, *s++);
    }
}

int ks_format_float(ks_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    out_t o = {buf, buf_size, 0};
    if (buf_size == 0) {
        return 0;
    }
    bool upper = fmt >= 'A' && fmt <= 'Z';
    char lfmt = (char)(fmt | 0x20);
    if (f != f) {
        if (sign) {
            put(&o, sign);
        }
        put_str(&o, upper ? "NAN" : "nan");
        buf[o.len] = '\0';
        return (int)o.len;
    }
    if (signbit(f)) {
        put(&o, '-');
        f = -f;
    } else if (sign) {
        put(&o, sign);
    }
    if (isinf(f)) {
        put_str(&o, upper ? "INF" : "inf");
        buf[o.len] = '\0';
        return (int)o.len;
    }
    bool repr = prec == 99;
    if (prec < 0) {
        prec = 6;
    }
    int fixed_limit = repr ? 16 : prec;
    if (lfmt == 'g' && prec == 0) {
        prec = 1;
        fixed_limit = 1;
    }
    int e = f == 0 ? 0 : decimal_exponent(f);

    char digits[MAX_SIG_DIGITS + 1];
    int nd = 0;            // digits taken from the value
    bool exp_form;
    int total_sig;         // significant digits to show (zeros beyond nd)
    bool strip = false;

    if (lfmt == 'f') {
        size_t room = buf_size - 1 - o.len;
        // Fixed needs e+1 integer digits (at least one), the point and prec digits.
        size_t need = (size_t)(e >= 0 ? e + 1 : 1) + (prec ? (size_t)prec + 1 : 0);
        if (e > 0 && need > room) {
            lfmt = 'g';
            fixed_limit = prec ? prec : 1;
            if (prec == 0) {
                prec = 1;
            }
        } else if (need > room) {
            // Small values: cut the precision to what fits.
            prec = (int)room - 2;
            if (prec < 0) {
                prec = 0;
            }
        }
    }

    if (lfmt == 'f') {
        exp_form = false;
        total_sig = e + 1 + prec;
        if (f == 0 || total_sig <= 0) {
            // Everything lies below the last shown place: 0 or one unit there.
            nd = 0;
            if (f != 0 && total_sig == 0 && decimal_exp_d((double)f, prec) >= 0.5) {
                e = -prec;
                digits[0] = '1';
                nd = 1;
            }
            total_sig = nd;
        } else {
            int want = total_sig < MAX_SIG_DIGITS ? total_sig : MAX_SIG_DIGITS;
            int e0 = e;
            nd = find_digits(f, want, want < 6 ? want : 6, &e, digits);
            if (e != e0) {
                total_sig++;  // rounding carried: one more integer digit
            }
        }
    } else if (lfmt == 'e') {
        exp_form = true;
        total_sig = prec + 1;
        if (f == 0) {
            nd = 0;
        } else {
            int want = total_sig < MAX_SIG_DIGITS ? total_sig : MAX_SIG_DIGITS;
            nd = find_digits(f, want, want < 6 ? want : 6, &e, digits);
        }
    } else {
        // g: prec significant digits, trailing zeros removed.
        strip = true;
        total_sig = repr ? MAX_SIG_DIGITS : prec;
        if (f == 0) {
            nd = 0;
        } else {
            int want = total_sig < MAX_SIG_DIGITS ? total_sig : MAX_SIG_DIGITS;
            nd = find_digits(f, want, want < 6 ? want : 6, &e, digits);
        }
        exp_form = !(e >= -4 && e < fixed_limit);
    }
    if (strip) {
        while (nd > 0 && digits[nd - 1] == '0') {
            nd--;
        }
    }

    // Digit k (0 = most significant) of the shown value.
    #define DIGIT(k) ((k) < nd ? digits[k] : '0')
    if (exp_form) {
        int frac = strip ? (nd > 1 ? nd - 1 : 0) : total_sig - 1;
        put(&o, DIGIT(0));
        if (frac > 0) {
            put(&o, '.');
            for (int k = 1; k <= frac; k++) {
                put(&o, DIGIT(k));
            }
        }
        int x = f == 0 ? 0 : e;
        put(&o, upper ? 'E' : 'e');
        put(&o, x < 0 ? '-' : '+');
        if (x < 0) {
            x = -x;
        }
        if (x >= 100) {
            put(&o, (char)('0' + x / 100));
        }
        put(&o, (char)('0' + (x / 10) % 10));
        put(&o, (char)('0' + x % 10));
    } else {
        int frac;  // digits after the point
        if (lfmt == 'f') {
            frac = prec;
        } else {
            frac = nd - 1 - e;
            if (frac < 0) {
                frac = 0;
            }
        }
        if (f == 0) {
            e = 0;
        }
        if (e >= 0 && nd > 0) {
            for (int k = 0; k <= e; k++) {
                put(&o, DIGIT(k));
            }
        } else {
            put(&o, '0');
        }
        if (frac > 0) {
            put(&o, '.');
            for (int j = 1; j <= frac; j++) {
                // Place j after the point is digit number e + j.
                int k = e + j;
                put(&o, (k >= 0 && nd > 0) ? DIGIT(k) : '0');
            }
        }
    }
    #undef DIGIT
    buf[o.len] = '\0';
    return (int)o.len;
}
