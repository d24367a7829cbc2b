// The settings scanner: finds the first line `key = value` before the first table
// header and decodes its value. The end of the file reads as the byte 0, which ends
// lines and values like a newline. Keys match in full and case-sensitively; lines
// may be indented; comment and blank lines never match.
#include "supervisor/shared/settings.h"

namespace {

struct scanner {
    const settings_source_t *src;
    bool at_end;
    int next() {
        if (at_end) return 0;
        int c = src->next(src->ctx);
        if (c < 0) {
            at_end = true;
            return 0;
        }
        return c;
    }
};

bool is_line_end(int c) { return c == '\n' || c == 0; }
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int skip_blanks(scanner *s, int c) {
    while (is_blank(c)) c = s->next();
    return c;
}

void skip_line(scanner *s, int c) {
    while (!is_line_end(c)) c = s->next();
}

// A fixed-size vstr counts what does not fit instead of growing.
void append(vstr_t *vstr, char c) {
    if (vstr->fixed_buf && vstr->len >= vstr->alloc) {
        vstr->len++;
        return;
    }
    vstr_add_byte(vstr, uint8_t(c));
}

void append_utf8(vstr_t *vstr, uint32_t cp) {
    if (cp < 0x80) {
        append(vstr, char(cp));
    } else if (cp < 0x800) {
        append(vstr, char(0xC0 | (cp >> 6)));
        append(vstr, char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        append(vstr, char(0xE0 | (cp >> 12)));
        append(vstr, char(0x80 | ((cp >> 6) & 0x3F)));
        append(vstr, char(0x80 | (cp & 0x3F)));
    } else {
        append(vstr, char(0xF0 | (cp >> 18)));
        append(vstr, char(0x80 | ((cp >> 12) & 0x3F)));
        append(vstr, char(0x80 | ((cp >> 6) & 0x3F)));
        append(vstr, char(0x80 | (cp & 0x3F)));
    }
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

settings_err_t code_point_escape(scanner *s, int digits, vstr_t *vstr) {
    uint32_t cp = 0;
    for (int i = 0; i < digits; i++) {
        int h = hex_value(s->next());
        if (h < 0) return SETTINGS_ERR_BAD_VALUE;
        cp = (cp << 4) | uint32_t(h);
    }
    if (cp >= 0x110000) return SETTINGS_ERR_UNICODE;
    append_utf8(vstr, cp);
    return SETTINGS_OK;
}

settings_err_t quoted_value(scanner *s, vstr_t *vstr) {
    for (;;) {
        int c = s->next();
        if (is_line_end(c)) return SETTINGS_ERR_BAD_VALUE;
        if (c == '"') break;
        if (c != '\\') {
            append(vstr, char(c));
            continue;
        }
        c = s->next();
        settings_err_t err = SETTINGS_OK;
        switch (c) {
            case 'b': append(vstr, 0x08); break;
            case 'f': append(vstr, 0x0C); break;
            case 'n': append(vstr, 0x0A); break;
            case 'r': append(vstr, 0x0D); break;
            case 't': append(vstr, 0x09); break;
            case 'v': append(vstr, 0x0B); break;
            case 'u': err = code_point_escape(s, 4, vstr); break;
            case 'U': err = code_point_escape(s, 8, vstr); break;
            default:
                if (is_line_end(c)) return SETTINGS_ERR_BAD_VALUE;
                append(vstr, char(c));
        }
        if (err != SETTINGS_OK) return err;
    }
    // Only blanks and a comment may follow the closing quote.
    int c = skip_blanks(s, s->next());
    return is_line_end(c) || c == '#' ? SETTINGS_OK : SETTINGS_ERR_BAD_VALUE;
}

void bare_value(scanner *s, int c, vstr_t *vstr) {
    size_t start = vstr->len;
    size_t kept = start;  // length up to the last byte that is not trailing space
    while (!is_line_end(c) && c != '#') {
        append(vstr, char(c));
        if (c != ' ' && c != '\t' && c != '\r') kept = vstr->len;
        c = s->next();
    }
    vstr->len = kept;
}

}  // namespace

settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *vstr, bool *quoted) {
    scanner s = {src, false};
    *quoted = false;
    for (;;) {
        if (s.at_end) return SETTINGS_ERR_NOT_FOUND;
        int c = skip_blanks(&s, s.next());
        // A table header (or the end) ends the search: later keys belong to tables.
        if (c == '[' || (c == 0 && s.at_end)) return SETTINGS_ERR_NOT_FOUND;
        const char *k = key;
        while (*k && c == uint8_t(*k)) {
            k++;
            c = s.next();
        }
        if (*k) {
            skip_line(&s, c);
            continue;
        }
        c = skip_blanks(&s, c);
        if (c != '=') {
            skip_line(&s, c);
            continue;
        }
        c = skip_blanks(&s, s.next());
        if (is_line_end(c)) return SETTINGS_ERR_BAD_VALUE;
        if (c == '"') {
            *quoted = true;
            return quoted_value(&s, vstr);
        }
        bare_value(&s, c, vstr);
        return SETTINGS_OK;
    }
}
