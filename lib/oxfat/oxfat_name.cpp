// Names: UTF-8 <-> UTF-16 conversion, case folding (generated up-case runs), the exFAT
// name hash, and 8.3 short names (basic form, numeric tails, checksum).
#include "lib/oxfat/oxfat_internal.h"
#include "genhdr/oxfat_upcase.h"

namespace oxfat {

// ASCII is settled by arithmetic alone, and everything else needs a binary search of the run
// table. The search keeps lo on a run that starts at or before c, except when c lies below the
// first run, which the test after the loop catches. A unit that no run covers comes back
// unchanged.
uint16_t up16(uint16_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? (uint16_t)(c - 32) : c;
    // Last run starting at or before c.
    unsigned lo = 0, hi = oxfat_upcase_nruns;
    while (hi - lo > 1) {
        unsigned mid = (lo + hi) / 2;
        if (oxfat_upcase_runs[mid].first <= c) lo = mid; else hi = mid;
    }
    const oxfat_upcase_run &r = oxfat_upcase_runs[lo];
    if (c < r.first) return c;
    uint32_t off = c - r.first;
    // With stride 2 and count 3, offsets 0, 2 and 4 belong to the run, while 1 fails the remainder
    // test and 6 fails the count test.
    if (off % r.stride || off / r.stride >= r.count) return c;
    return (uint16_t)(c + r.delta);
}

static bool bad_char(uint32_t c) {
    return c < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
           c == '?' || c == '\\' || c == '|';
}

// Decodes strictly and leaves the UTF-16 name in fs->lfnbuf, so the next conversion on the same
// volume overwrites it. Malformed UTF-8, a forbidden character, too long a name or one made only
// of spaces and dots gives FR_INVALID_NAME, possibly after part of the buffer has been written.
FRESULT name_from_utf8(FATFS *fs, const char *s, uint32_t n, uint32_t *len16) {
    const uint8_t *p = (const uint8_t *)s, *e = p + n;
    uint32_t k = 0;
    while (p < e) {
        uint32_t c = *p++;
        int more = 0;
        uint32_t min = 0;
        if (c >= 0x80) {
            // min is the smallest code point that needs this many bytes; it lets the check after
            // the loop refuse overlong forms.
            if (c >= 0xF0 && c < 0xF5) { more = 3; c &= 0x07; min = 0x10000; }
            else if (c >= 0xE0 && c < 0xF0) { more = 2; c &= 0x0F; min = 0x800; }
            else if (c >= 0xC2 && c < 0xE0) { more = 1; c &= 0x1F; min = 0x80; }
            else return FR_INVALID_NAME;
            while (more--) {
                if (p >= e || (*p & 0xC0) != 0x80) return FR_INVALID_NAME;
                c = (c << 6) | (*p++ & 0x3F);
            }
            // The lead byte F4 can still reach past 0x10FFFF, and three-byte forms can spell
            // surrogates, so both are refused here.
            if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return FR_INVALID_NAME;
        }
        if (bad_char(c)) return FR_INVALID_NAME;
        if (c >= 0x10000) {
            if (k + 2 > OXFAT_MAX_NAME) return FR_INVALID_NAME;
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten
            // bits 0x200 give 0xDE00.
            c -= 0x10000;
            fs->lfnbuf[k++] = (uint16_t)(0xD800 | (c >> 10));
            fs->lfnbuf[k++] = (uint16_t)(0xDC00 | (c & 0x3FF));
        } else {
            // The limit applies before trailing spaces and dots are trimmed, so these count
            // towards it too.
            if (k + 1 > OXFAT_MAX_NAME) return FR_INVALID_NAME;
            fs->lfnbuf[k++] = (uint16_t)c;
        }
    }
    while (k && (fs->lfnbuf[k - 1] == ' ' || fs->lfnbuf[k - 1] == '.')) k--;
    if (!k) return FR_INVALID_NAME;
    fs->lfnbuf[k] = 0;
    *len16 = k;
    return FR_OK;
}

// Converts at most n units and stops early at a zero unit. The result is the byte count without
// the terminator; 0 means either an empty name or too little room, and in both cases out is an
// empty string if outlen is not 0.
uint32_t utf16_to_utf8(const uint16_t *s, uint32_t n, char *out, uint32_t outlen) {
    uint32_t o = 0;
    for (uint32_t i = 0; i < n && s[i]; i++) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in and the conversion goes on.
            c = 0xFFFD;
        }
        uint8_t b[4];
        uint32_t m;
        if (c < 0x80) { b[0] = (uint8_t)c; m = 1; }
        else if (c < 0x800) { b[0] = (uint8_t)(0xC0 | (c >> 6)); b[1] = (uint8_t)(0x80 | (c & 0x3F)); m = 2; }
        else if (c < 0x10000) {
            b[0] = (uint8_t)(0xE0 | (c >> 12)); b[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            b[2] = (uint8_t)(0x80 | (c & 0x3F)); m = 3;
        } else {
            b[0] = (uint8_t)(0xF0 | (c >> 18)); b[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            b[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F)); b[3] = (uint8_t)(0x80 | (c & 0x3F)); m = 4;
        }
        // The extra 1 reserves the terminator, so a character is copied whole or not at all.
        if (o + m + 1 > outlen) {
            if (outlen) out[0] = 0;
            return 0;
        }
        memcpy(out + o, b, m);
        o += m;
    }
    if (outlen) out[o] = 0;
    return o;
}

// Both names must have at least n units; the caller compares the lengths itself. Identical units
// skip the table lookup.
bool name_eq(const uint16_t *a, const uint16_t *b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        if (a[i] != b[i] && up16(a[i]) != up16(b[i])) return false;
    }
    return true;
}

// Hashes the up-cased units, so names that differ only in case get the same value. Each step
// rotates right by one bit and adds a byte, low byte first: "a" becomes 0x0041, then 0x8020 after
// the zero high byte.
uint16_t ex_name_hash(const uint16_t *name, uint32_t len) {
    uint16_t h = 0;
    for (uint32_t i = 0; i < len; i++) {
        uint16_t c = up16(name[i]);
        h = (uint16_t)(((h & 1) ? 0x8000 : 0) + (h >> 1) + (c & 0xFF));
        h = (uint16_t)(((h & 1) ? 0x8000 : 0) + (h >> 1) + (c >> 8));
    }
    return h;
}

// Rotates and adds over all 11 stored bytes, padding included. Long-name entries carry this sum to
// tie them to their short entry, so it must be taken after the short name is final.
uint8_t sfn_sum(const uint8_t *sfn) {
    uint8_t s = 0;
    for (int i = 0; i < 11; i++) s = (uint8_t)(((s & 1) << 7) + (s >> 1) + sfn[i]);
    return s;
}

// Needs room for 13 units: 8 + dot + 3 + terminator. Byte 12 holds the case bits, 0x08 for the
// base and 0x10 for the extension, so "README  TXT" with both set reads as "readme.txt".
uint32_t sfn_to_name(const uint8_t *ent, uint16_t *out) {
    uint32_t k = 0;
    for (int i = 0; i < 8; i++) {
        uint8_t c = ent[i];
        if (c == ' ') break;
        // 0xE5 in the first byte marks a deleted entry, so a real 0xE5 is stored as 0x05.
        if (i == 0 && c == 0x05) c = 0xE5;
        if ((ent[12] & 0x08) && c >= 'A' && c <= 'Z') c = (uint8_t)(c + 32);
        out[k++] = c;
    }
    if (ent[8] != ' ') {
        out[k++] = '.';
        for (int i = 8; i < 11; i++) {
            uint8_t c = ent[i];
            if (c == ' ') break;
            if ((ent[12] & 0x10) && c >= 'A' && c <= 'Z') c = (uint8_t)(c + 32);
            out[k++] = c;
        }
    }
    out[k] = 0;
    return k;
}

// One character of a short name: upper-cased ASCII, '_' for anything a short name
// cannot hold. *lossy is set when information is lost, *lo / *up note letter case.
static uint8_t sfn_char(uint16_t c, bool *lossy, bool *lo, bool *up) {
    // The range test must come first: strchr narrows its argument to a char, and 0x012B would
    // otherwise match '+'.
    if (c >= 0x80 || strchr("+,;=[]", (int)c)) {
        *lossy = true;
        return '_';
    }
    if (c >= 'a' && c <= 'z') { *lo = true; return (uint8_t)(c - 32); }
    if (c >= 'A' && c <= 'Z') *up = true;
    return (uint8_t)c;
}

// Builds the basic form without a tail. In flags, bit 0 means information was lost, bit 1 that a
// long name is needed, and 0x08 and 0x10 that the base or extension was all lower case.
void sfn_make(const uint16_t *lfn, uint32_t len, uint8_t *sfn, uint8_t *flags) {
    memset(sfn, ' ', 11);
    bool lossy = false, need_lfn = false;
    uint32_t start = 0;
    // ".profile" loses its leading dot here, finds no other dot, and becomes the base PROFILE
    // without an extension, marked lossy.
    while (start < len && (lfn[start] == '.' || lfn[start] == ' ')) { start++; lossy = true; }
    uint32_t dot = len;   // last dot after the leading ones
    for (uint32_t i = len; i > start; i--) {
        if (lfn[i - 1] == '.') { dot = i - 1; break; }
    }
    bool blo = false, bup = false, elo = false, eup = false;
    uint32_t nb = 0;
    for (uint32_t i = start; i < dot; i++) {
        uint16_t c = lfn[i];
        if (c == ' ' || c == '.') { lossy = true; continue; }
        if (nb == 8) { lossy = true; break; }
        sfn[nb++] = sfn_char(c, &lossy, &blo, &bup);
    }
    uint32_t ne = 0;
    // Without a dot, dot equals len and this loop does not run.
    for (uint32_t i = dot + 1; i < len; i++) {
        uint16_t c = lfn[i];
        if (c == ' ') { lossy = true; continue; }
        if (ne == 3) { lossy = true; break; }
        sfn[8 + ne++] = sfn_char(c, &lossy, &elo, &eup);
    }
    if (nb == 0) {   // nothing usable for the base: "___" plus a tail
        sfn[0] = '_';
        lossy = true;
    }
    if (sfn[0] == 0xE5) sfn[0] = 0x05;
    uint8_t f = 0;
    if (lossy) {
        // "ReadMe.txt" mixes cases in its base and so needs a long name, although its short form
        // README.TXT loses no characters.
        f |= 3;
    } else if ((blo && bup) || (elo && eup)) {
        need_lfn = true;
    } else {
        if (blo) f |= 0x08;
        if (elo) f |= 0x10;
    }
    if (need_lfn) f |= 2;
    *flags = f;
}

// Starts afresh from base on each call, so a caller can try rising seq values without tails piling
// up. "LONGFILE" with seq 2 gives "LONGFI~2"; the extension is untouched.
void sfn_tail(uint8_t *sfn, const uint8_t *base, uint32_t seq, const uint16_t *lfn, uint32_t len) {
    memcpy(sfn, base, 11);
    char tail[9];
    uint32_t nt = 0;
    uint32_t keep;
    if (seq <= 4) {
        keep = 6;
    } else {
        // Beyond a few tails, a hash of the long name keeps lookups short.
        uint16_t h = (uint16_t)seq;
        // seq is mixed into the hash because the number after '~' stays 1 from here on; it is what
        // makes one attempt differ from the next.
        for (uint32_t i = 0; i < len; i++) h = (uint16_t)(((h & 1) ? 0x8408 : 0) ^ (h >> 1) ^ lfn[i] ^ (seq << 3));
        keep = 2;
        for (int i = 3; i >= 0; i--) {
            uint32_t d = (h >> (i * 4)) & 15;
            tail[nt++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
        }
        seq = 1;
    }
    char num[8];
    int nn = 0;
    // Digits come out lowest first, so they are copied to the tail in reverse.
    do { num[nn++] = (char)('0' + seq % 10); seq /= 10; } while (seq && nn < 6);
    tail[nt++] = '~';
    while (nn) tail[nt++] = num[--nn];
    // Length of the base part, without padding.
    uint32_t nb = 8;
    while (nb && sfn[nb - 1] == ' ') nb--;
    if (nb > keep && keep == 2) nb = keep;
    // A hashed tail takes six characters, four hex digits plus "~1", which leaves two for the
    // base.
    if (nb + nt > 8) nb = 8 - nt;
    for (uint32_t i = 0; i < nt; i++) sfn[nb + i] = (uint8_t)tail[i];
    for (uint32_t i = nb + nt; i < 8; i++) sfn[i] = ' ';
}

}  // namespace oxfat
