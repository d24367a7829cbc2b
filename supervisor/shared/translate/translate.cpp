// Expansion of compressed messages. A record is its expanded length followed by
// a bit stream of canonical Huffman codes shared by every message; a symbol is
// a character, a dictionary word (itself a string of symbols) or an escape that
// inserts the text of an interned string named by the next 11 bits.
#include <string.h>

#include "py/mpprint.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

typedef uint8_t mchar_t;

#include "genhdr/compressed_translations_data.h"

#define SYMBOL_QSTR (1)
#define SYMBOL_WORD_FIRST (128)
#define SYMBOL_WORD_END (208)
#define QSTR_ESCAPE_BITS (11)
#define MAX_CODE_BITS (13)
#define MAX_WORD_NESTING (4)

typedef struct {
    const uint8_t *bytes;
    size_t bit;
} bit_reader_t;

typedef struct {
    char *p;
    char *end;
} text_out_t;

static unsigned read_bit(bit_reader_t *r) {
    unsigned b = (r->bytes[r->bit / 8] >> (7 - r->bit % 8)) & 1;
    r->bit++;
    return b;
}

static unsigned read_symbol(bit_reader_t *r) {
    unsigned code = 0;
    unsigned limit = 0;
    unsigned index = 0;
    for (unsigned n = 1; n <= MAX_CODE_BITS; n++) {
        code = (code << 1) | read_bit(r);
        if (code < limit) {
            return translation_values[code + index - limit];
        }
        limit = translation_lengths[n] + 2 * limit;
        index += translation_lengths[n];
    }
    // Only a corrupt record gets here: end the text.
    return 0;
}

static void put_bytes(text_out_t *out, const char *s, size_t n) {
    size_t room = (size_t)(out->end - out->p);
    if (n > room) {
        n = room;
    }
    memcpy(out->p, s, n);
    out->p += n;
}

static void put_symbol(text_out_t *out, unsigned sym, unsigned depth) {
    if (sym >= SYMBOL_WORD_FIRST && sym < SYMBOL_WORD_END) {
        unsigned k = sym - SYMBOL_WORD_FIRST;
        if (k >= KS_TRANSLATION_WORDS || depth >= MAX_WORD_NESTING) {
            return;
        }
        size_t offset = 0;
        size_t len = 2;
        while (k >= translation_wlencount[len - 2]) {
            k -= translation_wlencount[len - 2];
            offset += len * translation_wlencount[len - 2];
            len++;
        }
        const mchar_t *word = translation_words + offset + k * len;
        for (size_t i = 0; i < len; i++) {
            put_symbol(out, word[i], depth + 1);
        }
        return;
    }
    char utf8[2];
    if (sym < 0x80) {
        utf8[0] = (char)sym;
        put_bytes(out, utf8, 1);
    } else {
        utf8[0] = (char)(0xC0 | (sym >> 6));
        utf8[1] = (char)(0x80 | (sym & 0x3F));
        put_bytes(out, utf8, 2);
    }
}

uint16_t decompress_length(ks_rom_error_text_t compressed) {
    return (uint16_t)(compressed->data + 1);
}

char *decompress(ks_rom_error_text_t compressed, char *decompressed) {
    text_out_t out = {decompressed, decompressed + compressed->data};
    bit_reader_t r = {compressed->tail, 0};
    while (out.p < out.end) {
        unsigned sym = read_symbol(&r);
        if (sym == 0) {
            break;
        }
        if (sym == SYMBOL_QSTR) {
            qstr q = 0;
            for (unsigned i = 0; i < QSTR_ESCAPE_BITS; i++) {
                q = (q << 1) | read_bit(&r);
            }
            size_t len;
            const uint8_t *text = qstr_data(q, &len);
            put_bytes(&out, (const char *)text, len);
        } else {
            put_symbol(&out, sym, 0);
        }
    }
    *out.p = '\0';
    return decompressed;
}
