// Element codes: b/B 8-bit, h/H 16-bit, i/l/I/L 32-bit, q/Q 64-bit, f single,
// d double (values pass through single precision), e half float and x pad
// (packed layouts only), and code 1, the bytearray element. Writes check that
// the value fits the element.
#include "py/runtime.h"
#include "py/binary.h"
#include "py/objint.h"
#include "py/mpz.h"

// Converts single elements between raw bytes and objects for typed arrays and packed layouts. The
// array entry points compute the element's address from an index and use little-endian order; the
// packed ones align and advance a caller's cursor first. Both reject the codes they do not
// support, then meet in get_val_raw and set_val_raw, which move bytes through an integer of the
// element's width and reinterpret it for float codes. Integer stores pass a range check before any
// byte is written, so a rejected value leaves the element untouched.
static bool is_unsigned_code(char c) {
    return c == 'B' || c == 'H' || c == 'I' || c == 'L' || c == 'Q' || c == BYTEARRAY_TYPECODE;
}

// Does not return, so callers can use it in a branch that leaves their result unset.
KS_NORETURN static void bad_typecode(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("bad typecode"));
}

// The size is the same in every layout; only the alignment differs. In '@' it equals the size, so
// 'd' aligns to 8, while '<' and '>' pack with alignment 1. palign may be null when only the size
// matters.
size_t ks_binary_get_size(char struct_type, char val_type, size_t *palign) {
    size_t size;
    switch (val_type) {
        case BYTEARRAY_TYPECODE:
        case 'b':
        case 'B':
        case 'x':
            size = 1;
            break;
        case 'h':
        case 'H':
        case 'e':
            size = 2;
            break;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            size = 4;
            break;
        case 'q':
        case 'Q':
        case 'd':
            size = 8;
            break;
        default:
            bad_typecode();
    }
    if (struct_type == '@') {
        if (palign != nullptr) {
            *palign = size;
        }
    } else if (struct_type == '<' || struct_type == '>') {
        if (palign != nullptr) {
            *palign = 1;
        }
    } else {
        bad_typecode();
    }
    return size;
}

float ks_decode_half(uint16_t hf) {
    uint32_t sign = (uint32_t)(hf & 0x8000) << 16;
    uint32_t e = (hf >> 10) & 0x1f;
    uint32_t m = hf & 0x3ff;
    uint32_t bits;
    if (e == 0x1f) {
        bits = sign | 0x7f800000u | (m << 13);  // infinity or NaN
    } else if (e == 0) {
        // zero or subnormal: exact as m * 2**-24
        float f = (float)m * (1.0f / 16777216.0f);
        memcpy(&bits, &f, 4);
        bits |= sign;
    } else {
        // Rebiases the exponent from 15 to 127, hence 112: 0x3c00 has e = 15, which becomes 127,
        // giving 1.0.
        bits = sign | ((e + 112) << 23) | (m << 13);
    }
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint16_t ks_encode_half(float x) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    uint16_t sign = (bits >> 16) & 0x8000;
    int e = (bits >> 23) & 0xff;
    uint32_t m = bits & 0x7fffff;
    if (e == 0xff) {
        // infinities and NaNs keep their class
        return sign | 0x7c00 | (m ? 0x200 | (m >> 13) : 0);
    }
    if (e >= 143) {
        return sign | 0x7c00;  // too large for a half: infinity
    }
    if (e >= 113) {
        // normal half: keep 10 mantissa bits, rounding on the first dropped bit
        uint32_t hm = (m >> 13) + ((m >> 12) & 1);
        uint32_t he = e - 112;
        // Rounding up a full mantissa carries into the exponent. For 65520, hm becomes 0x400 and
        // he goes from 30 to 31, so the result is infinity.
        if (hm == 0x400) {
            hm = 0;
            he += 1;
        }
        if (he >= 0x1f) {
            return sign | 0x7c00;
        }
        return sign | (he << 10) | hm;
    }
    if (e >= 101) {
        // subnormal half: the implicit bit joins the mantissa
        uint32_t full = m | 0x800000;
        int shift = 126 - e;  // 14 for e = 112, 25 for e = 101
        uint32_t hm = (full >> shift) + ((full >> (shift - 1)) & 1);
        // A carry to 0x400 needs no handling here, since that pattern is already the smallest
        // normal half. With e = 102 the shift is 24 and the rounding bit is the implicit one, so
        // the result is 1; with e = 101 it is always 0.
        return sign | hm;
    }
    return sign;  // too small: zero
}

// Gathers bytes from the most significant down, so little-endian input is walked backwards from
// its last byte. size must be at least 1.
long long ks_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src) {
    int delta;
    if (!big_endian) {
        delta = -1;
        src += size - 1;
    } else {
        delta = 1;
    }
    unsigned long long val = 0;
    // Here src is at the most significant byte, whose top bit is the sign. Starting from all ones
    // leaves ones above the bytes shifted in: the single byte 0xfe gives -2 when signed and 254
    // otherwise.
    if (is_signed && *src & 0x80) {
        val = ~0ULL;
    }
    for (size_t i = 0; i < size; i++) {
        val <<= 8;
        val |= *src;
        src += delta;
    }
    return (long long)val;
}

// Writes the low val_sz bytes of val, least significant first, and silently drops the rest; range
// checks belong to int_to_raw.
void ks_binary_set_int(size_t val_sz, bool big_endian, uint8_t *dest, unsigned long long val) {
    for (size_t i = 0; i < val_sz; i++) {
        size_t at = big_endian ? val_sz - 1 - i : i;
        dest[at] = (uint8_t)(val & 0xff);
        val >>= 8;
    }
}

static ks_obj_t int_from_raw(char code, long long v) {
    // Values from 2^63 up are negative as a long long, so eight 0xff bytes must go through the
    // unsigned constructor to read as 2^64 - 1 rather than -1. Narrower unsigned codes fit a long
    // long as they are.
    if (code == 'Q') {
        return ks_obj_new_int_from_ull((unsigned long long)v);
    }
    return ks_obj_new_int_from_ll(v);
}

// Does not reject 'x', which would read as a signed byte; the public callers filter it out first.
static ks_obj_t get_val_raw(char code, const uint8_t *p, bool big_endian) {
    size_t size = ks_binary_get_size('<', code, nullptr);
    switch (code) {
        case 'f': {
            uint32_t bits = (uint32_t)ks_binary_get_int(4, false, big_endian, p);
            float f;
            memcpy(&f, &bits, 4);
            return ks_obj_new_float(f);
        }
        case 'd': {
            unsigned long long bits = (unsigned long long)ks_binary_get_int(8, false, big_endian, p);
            double d;
            memcpy(&d, &bits, 8);
            return ks_obj_new_float((float)d);
        }
        case 'e':
            return ks_obj_new_float(ks_decode_half((uint16_t)ks_binary_get_int(2, false, big_endian, p)));
        default:
            return int_from_raw(code, ks_binary_get_int(size, !is_unsigned_code(code), big_endian, p));
    }
}

// Whether a big int lies outside the 64-bit range of its element kind:
// [0, 2^64) unsigned, [-2^63, 2^63) signed. Its 64-bit two's complement alone
// would let 2^64 + 1 pass as 1.
static bool beyond_64_bits(ks_obj_t val_in, bool is_unsigned) {
    const mpz_t *z = &((const ks_obj_int_t *)KS_OBJ_TO_PTR(val_in))->mpz;
    size_t bits = 0;
    if (z->len) {
        // Bit length of the magnitude: the full lower digits plus the significant bits of the top
        // one. The sign is kept apart in neg.
        bits = (z->len - 1) * MPZ_DIG_SIZE;
        for (mpz_dig_t d = z->dig[z->len - 1]; d; d >>= 1) {
            bits++;
        }
    }
    if (is_unsigned || bits < 64) {
        return bits > 64;
    }
    if (bits > 64 || !z->neg) {
        return true;  // 2^63 and more
    }
    for (size_t i = 0; i + 1 < z->len; i++) {  // -2^63 fits, anything larger does not
        if (z->dig[i] != 0) {
            return true;
        }
    }
    // Exactly 64 bits and negative with all lower digits zero: only a lone top bit makes the
    // magnitude 2^63. With 16-bit digits that top digit is 0x8000.
    return z->dig[z->len - 1] != (mpz_dig_t)(1u << ((bits - 1) % MPZ_DIG_SIZE));
}

// The integer to store, checked against the element's range.
static unsigned long long int_to_raw(char code, size_t size, ks_obj_t val_in) {
    long long v;
    if (ks_obj_is_small_int(val_in)) {
        v = KS_OBJ_SMALL_INT_VALUE(val_in);
    } else if (ks_obj_is_type(val_in, &ks_type_int)) {
        uint8_t buf[8];
        // a big int: its 64-bit two's complement, checked through to_bytes
        if ((is_unsigned_code(code) && ks_obj_int_sign(val_in) < 0) || beyond_64_bits(val_in, is_unsigned_code(code))) {
            ks_raise_msg_varg(&ks_type_OverflowError, KS_ERROR_TEXT("value must fit in %d byte(s)"), (int)size);
        }
        ks_obj_int_to_bytes_impl(val_in, false, 8, buf);
        v = ks_binary_get_int(8, !is_unsigned_code(code), false, buf);
        // Already checked by beyond_64_bits. Returning now matters for 'Q', where 2^63 and up is
        // negative in v and would fail the test below.
        if (size == 8) {
            return (unsigned long long)v;
        }
    } else {
        v = ks_obj_get_int(val_in);
    }
    bool fits;
    if (size >= 8) {
        // Only values that did not take the big int path reach this, so any signed one fits and an
        // unsigned one just must not be negative.
        fits = !is_unsigned_code(code) || v >= 0;
    } else if (is_unsigned_code(code)) {
        fits = v >= 0 && (unsigned long long)v < (1ULL << (8 * size));
    } else {
        // For one byte lim is 128, which accepts -128 to 127.
        long long lim = 1LL << (8 * size - 1);
        fits = v >= -lim && v < lim;
    }
    if (!fits) {
        ks_raise_msg_varg(&ks_type_OverflowError, KS_ERROR_TEXT("value must fit in %d byte(s)"), (int)size);
    }
    return (unsigned long long)v;
}

static void set_val_raw(char code, uint8_t *p, ks_obj_t val_in, bool big_endian) {
    size_t size = ks_binary_get_size('<', code, nullptr);
    switch (code) {
        case 'f': {
            float f = ks_obj_get_float(val_in);
            uint32_t bits;
            memcpy(&bits, &f, 4);
            ks_binary_set_int(4, big_endian, p, bits);
            break;
        }
        case 'd': {
            double d = ks_obj_get_float(val_in);
            unsigned long long bits;
            memcpy(&bits, &d, 8);
            ks_binary_set_int(8, big_endian, p, bits);
            break;
        }
        case 'e':
            // Values too large for a half are stored as infinity, without the overflow error that
            // integer codes raise.
            ks_binary_set_int(2, big_endian, p, ks_encode_half(ks_obj_get_float(val_in)));
            break;
        default:
            ks_binary_set_int(size, big_endian, p, int_to_raw(code, size, val_in));
            break;
    }
}

// The index is not checked against a length, so the caller must keep it in range.
ks_obj_t ks_binary_get_val_array(char typecode, void *p, size_t index) {
    if (typecode == 'x' || typecode == 'e') {
        bad_typecode();
    }
    size_t size = ks_binary_get_size('@', typecode, nullptr);
    return get_val_raw(typecode, (const uint8_t *)p + index * size, false);
}

void ks_binary_set_val_array(char typecode, void *p, size_t index, ks_obj_t val_in) {
    if (typecode == 'x' || typecode == 'e') {
        bad_typecode();
    }
    size_t size = ks_binary_get_size('@', typecode, nullptr);
    set_val_raw(typecode, (uint8_t *)p + index * size, val_in, false);
}

// Wraps the integer in an object so that it gets the same range check and float conversion as any
// other stored value.
void ks_binary_set_val_array_from_int(char typecode, void *p, size_t index, ks_int_t val) {
    ks_binary_set_val_array(typecode, p, index, ks_obj_new_int(val));
}

static uint8_t *aligned_field(char struct_type, char val_type, uint8_t *p_base, uint8_t **ptr, size_t *size) {
    size_t align;
    *size = ks_binary_get_size(struct_type, val_type, &align);
    uint8_t *p = *ptr;
    if (struct_type == '@') {
        size_t off = (size_t)(p - p_base);
        // Rounds the offset from p_base, not the address, up to a multiple of align, which must be
        // a power of two for the mask. With align 4, offset 5 becomes (5 + 3) & ~3 = 8, and *ptr
        // then ends up at offset 12.
        p = p_base + ((off + align - 1) & ~(align - 1));
    }
    *ptr = p + *size;
    return p;
}

ks_obj_t ks_binary_get_val(char struct_type, char val_type, uint8_t *p_base, uint8_t **ptr) {
    size_t size;
    uint8_t *p = aligned_field(struct_type, val_type, p_base, ptr, &size);
    if (val_type == 'x' || val_type == BYTEARRAY_TYPECODE) {
        bad_typecode();
    }
    // Only '>' reads big-endian; '@' shares the little-endian path with '<' and differs just in
    // alignment.
    return get_val_raw(val_type, p, struct_type == '>');
}

void ks_binary_set_val(char struct_type, char val_type, ks_obj_t val_in, uint8_t *p_base, uint8_t **ptr) {
    size_t size;
    uint8_t *p = aligned_field(struct_type, val_type, p_base, ptr, &size);
    if (val_type == 'x' || val_type == BYTEARRAY_TYPECODE) {
        bad_typecode();
    }
    set_val_raw(val_type, p, val_in, struct_type == '>');
}
