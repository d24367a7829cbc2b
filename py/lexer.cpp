// The lexer: one byte in per character, a three-character window, one token
// out per call. See py/lexer.h for the record.
//
// Every branch of ks_lexer_to_next consumes at least one character or yields
// END, and every inner loop stops at the end marker, so any input (NUL bytes,
// stray high bytes, unterminated literals) ends in a finite token stream.
// Character classes are ASCII only: bytes of 128 and above belong to no class
// and are accepted as identifier characters.
#include <string.h>

#include "py/lexer.h"
#include "py/runtime.h"

#define LEX_EOF ((unichar)KS_READER_EOF)
#define TAB_SIZE (8)

// ---- character tests on the window

static inline bool is_end(ks_lexer_t *lex) {
    return lex->chr0 == LEX_EOF;
}
static inline bool is_char(ks_lexer_t *lex, unichar c) {
    return lex->chr0 == c;
}
static inline bool is_char_or(ks_lexer_t *lex, unichar c1, unichar c2) {
    return lex->chr0 == c1 || lex->chr0 == c2;
}
static inline bool is_char_following(ks_lexer_t *lex, unichar c) {
    return lex->chr1 == c;
}
static inline bool is_char_following_or(ks_lexer_t *lex, unichar c1, unichar c2) {
    return lex->chr1 == c1 || lex->chr1 == c2;
}
static inline bool is_char_following_following_or(ks_lexer_t *lex, unichar c1, unichar c2) {
    return lex->chr2 == c1 || lex->chr2 == c2;
}
static inline bool is_char_and(ks_lexer_t *lex, unichar c1, unichar c2) {
    return lex->chr0 == c1 && lex->chr1 == c2;
}

// The ASCII classifier, guarded so that the end marker and high bytes are in no class.
static inline bool c_isspace(unichar c) {
    return c < 128 && unichar_isspace(c);
}
static inline bool c_isalpha(unichar c) {
    return c < 128 && unichar_isalpha(c);
}
static inline bool c_isdigit(unichar c) {
    return c < 128 && unichar_isdigit(c);
}
static inline bool c_isxdigit(unichar c) {
    return c < 128 && unichar_isxdigit(c);
}
static inline bool c_is_ident_head(unichar c) {
    return c_isalpha(c) || c == '_' || (c >= 0x80 && c <= 0xff);
}
static inline bool c_is_ident_tail(unichar c) {
    return c_is_ident_head(c) || c_isdigit(c);
}

// ---- reading

// The next raw byte: from the f-string replay text while replaying, else the reader.
static unichar next_byte(ks_lexer_t *lex) {
    if (lex->fstring_args_idx != 0) {
        if (lex->fstring_args_idx < lex->fstring_args.len) {
            return (uint8_t)lex->fstring_args.buf[lex->fstring_args_idx++];
        }
        return 0;
    }
    return (unichar)lex->reader.readbyte(lex->reader.data);
}

static void next_char(ks_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        lex->column = ((lex->column + TAB_SIZE - 1) & ~(size_t)(TAB_SIZE - 1)) + 1;
    } else {
        lex->column += 1;
    }

    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    bool replaying = lex->fstring_args_idx != 0;
    lex->chr2 = next_byte(lex);
    if (replaying && lex->chr0 == 0) {
        // The synthesised text is used up: back to the source.
        vstr_reset(&lex->fstring_args);
        lex->fstring_args_idx = 0;
        lex->chr0 = lex->chr0_saved;
        lex->chr1 = lex->chr1_saved;
        lex->chr2 = lex->chr2_saved;
    }

    // CR LF and a lone CR both read as one LF.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = next_byte(lex);
        }
    }

    // The input always ends with a newline.
    if (lex->chr2 == LEX_EOF && lex->chr1 != LEX_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// ---- indentation stack

static void indent_push(ks_lexer_t *lex, size_t indent) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        lex->indent_level = m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level,
            lex->alloc_indent_level + KS_LEXER_INDENT_LEVEL_INC);
        lex->alloc_indent_level += KS_LEXER_INDENT_LEVEL_INC;
    }
    lex->indent_level[lex->num_indent_level++] = (uint16_t)indent;
}

static size_t indent_top(ks_lexer_t *lex) {
    return lex->indent_level[lex->num_indent_level - 1];
}

static void indent_pop(ks_lexer_t *lex) {
    lex->num_indent_level -= 1;
}

// ---- whitespace

// Skips spaces, comments and explicit line joins. Returns true when it stopped
// at a newline that ends a logical line (only with stop_at_newline, outside brackets).
static bool skip_whitespace(ks_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_char(lex, '\n')) {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (c_isspace(lex->chr0)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            next_char(lex);
            while (!is_end(lex) && !is_char(lex, '\n')) {
                next_char(lex);
            }
        } else if (is_char_and(lex, '\\', '\n')) {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- string and bytes literals

static bool is_string_or_bytes(ks_lexer_t *lex) {
    if (is_char_or(lex, '\'', '"')) {
        return true;
    }
    if ((is_char_or(lex, 'r', 'u') || is_char_or(lex, 'b', 'f')) && is_char_following_or(lex, '\'', '"')) {
        return true;
    }
    bool two = is_char_and(lex, 'b', 'r') || is_char_and(lex, 'r', 'b')
        || is_char_and(lex, 'f', 'r') || is_char_and(lex, 'r', 'f');
    return two && is_char_following_following_or(lex, '\'', '"');
}

// Reads exactly n hex digits that follow the current character into *value.
// A missing digit is left unconsumed; returns false then.
static bool get_hex(ks_lexer_t *lex, size_t n, ks_uint_t *value) {
    ks_uint_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (!c_isxdigit(lex->chr1)) {
            return false;
        }
        next_char(lex);
        v = (v << 4) + unichar_xdigit_value(lex->chr0);
    }
    *value = v;
    return true;
}

// In a concatenation that includes an f-literal, the text of plain literals
// becomes part of a format string: their braces are doubled to stay literal.
static void double_braces(vstr_t *v, size_t from) {
    size_t n = 0;
    for (size_t i = from; i < v->len; i++) {
        n += v->buf[i] == '{' || v->buf[i] == '}';
    }
    if (n == 0) {
        return;
    }
    size_t old_len = v->len;
    vstr_add_len(v, n);
    char *b = v->buf;
    size_t dst = old_len + n;
    for (size_t src = old_len; src > from;) {
        char c = b[--src];
        b[--dst] = c;
        if (c == '{' || c == '}') {
            b[--dst] = c;
        }
    }
}

// Copies the argument of an f-string replacement field into fstring_args,
// stopping (at bracket depth 0) at ':', '}', or a conversion '!r'/'!s'.
static void fstring_copy_argument(ks_lexer_t *lex) {
    vstr_add_byte(&lex->fstring_args, '(');
    size_t arg_start = lex->fstring_args.len;
    ks_int_t depth = 0;
    while (!is_end(lex)) {
        if (depth == 0) {
            if (is_char_or(lex, ':', '}')) {
                break;
            }
            if (is_char(lex, '!') && is_char_following_or(lex, 'r', 's')
                && is_char_following_following_or(lex, ':', '}')) {
                break;
            }
        }
        if (is_char_or(lex, '[', '{')) {
            depth += 1;
        } else if (is_char_or(lex, ']', '}')) {
            depth -= 1;
        }
        vstr_add_byte(&lex->fstring_args, (uint8_t)lex->chr0);
        next_char(lex);
    }
    // {expr=} (spaces may follow the '='): the text of the expression, with
    // the '=', goes into the literal, and the '=' leaves the argument.
    size_t arg_len = lex->fstring_args.len - arg_start;
    size_t eq = arg_len;
    while (eq > 0 && c_isspace((uint8_t)lex->fstring_args.buf[arg_start + eq - 1])) {
        eq--;
    }
    if (eq > 0 && lex->fstring_args.buf[arg_start + eq - 1] == '=') {
        vstr_add_strn(&lex->vstr, lex->fstring_args.buf + arg_start, arg_len);
        vstr_cut_out_bytes(&lex->fstring_args, arg_start + eq - 1, 1);
    }
    vstr_add_byte(&lex->fstring_args, ')');
    vstr_add_byte(&lex->fstring_args, ',');
    vstr_add_byte(&lex->vstr, '{');
}

// The character after a backslash, in a non-raw literal. Returns false when
// the escape makes the token invalid.
static bool parse_escape(ks_lexer_t *lex, bool is_bytes) {
    unichar c = lex->chr0;
    ks_uint_t value;
    switch (c) {
        case LEX_EOF:
            return true;  // the literal is unterminated; the caller sees the end
        case '\n':
            return true;  // line continuation inside the literal
        case '\\':
        case '\'':
        case '"':
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            return true;
        case 'a': value = 7; break;
        case 'b': value = 8; break;
        case 'f': value = 12; break;
        case 'n': value = 10; break;
        case 'r': value = 13; break;
        case 't': value = 9; break;
        case 'v': value = 11; break;
        case 'N':
            ks_raise_NotImplementedError(KS_ERROR_TEXT("unicode name escapes"));
        case 'x':
            if (!get_hex(lex, 2, &value)) {
                return false;
            }
            break;
        case 'u':
        case 'U':
            if (is_bytes) {
                vstr_add_byte(&lex->vstr, '\\');
                vstr_add_byte(&lex->vstr, (uint8_t)c);
                return true;
            }
            if (!get_hex(lex, c == 'u' ? 4 : 8, &value)) {
                return false;
            }
            break;
        default:
            if (c >= '0' && c <= '7') {
                value = c - '0';
                for (int i = 0; i < 2 && lex->chr1 >= '0' && lex->chr1 <= '7'; i++) {
                    next_char(lex);
                    value = value * 8 + (lex->chr0 - '0');
                }
                break;
            }
            // Not an escape: both characters stay.
            vstr_add_byte(&lex->vstr, '\\');
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            return true;
    }
    if (is_bytes) {
        if (value > 0xff) {
            return false;
        }
        vstr_add_byte(&lex->vstr, (uint8_t)value);
    } else {
        if (value >= 0x110000) {
            return false;
        }
        vstr_add_char(&lex->vstr, (unichar)value);
    }
    return true;
}

// One or more adjacent literals of the same kind, joined into one token.
static void parse_string_literals(ks_lexer_t *lex) {
    bool first = true;
    bool any_fstring = false;
    ks_token_kind_t kind = KS_TOKEN_STRING;
    while (is_string_or_bytes(lex)) {
        bool is_raw = false;
        bool is_bytes = false;
        bool is_fstring = false;
        size_t n_prefix = 0;
        if (is_char(lex, 'u')) {
            n_prefix = 1;
        } else if (is_char(lex, 'b')) {
            is_bytes = true;
            n_prefix = 1;
            if (is_char_following(lex, 'r')) {
                is_raw = true;
                n_prefix = 2;
            }
        } else if (is_char(lex, 'r')) {
            is_raw = true;
            n_prefix = 1;
            if (is_char_following(lex, 'b')) {
                is_bytes = true;
                n_prefix = 2;
            } else if (is_char_following(lex, 'f')) {
                is_fstring = true;
                n_prefix = 2;
            }
        } else if (is_char(lex, 'f')) {
            is_fstring = true;
            n_prefix = 1;
            if (is_char_following(lex, 'r')) {
                is_raw = true;
                n_prefix = 2;
            }
        }
        ks_token_kind_t this_kind = is_bytes ? KS_TOKEN_BYTES : KS_TOKEN_STRING;
        if (first) {
            kind = this_kind;
            first = false;
        } else if (this_kind != kind) {
            break;  // a string next to bytes: a separate token
        }
        lex->tok_kind = kind;

        for (size_t i = 0; i < n_prefix; i++) {
            next_char(lex);
        }
        unichar quote_char = lex->chr0;
        next_char(lex);
        size_t num_quotes = 1;
        if (is_char_and(lex, quote_char, quote_char)) {
            next_char(lex);
            next_char(lex);
            num_quotes = 3;
        }

        if (is_fstring) {
            if (lex->fstring_args.len == 0) {
                vstr_add_str(&lex->fstring_args, ".format(");
            }
            if (!any_fstring) {
                double_braces(&lex->vstr, 0);
                any_fstring = true;
            }
        }
        size_t seg_start = lex->vstr.len;

        bool invalid = false;
        size_t n_closing = 0;
        while (!is_end(lex) && (num_quotes > 1 || !is_char(lex, '\n')) && n_closing < num_quotes) {
            if (is_char(lex, quote_char)) {
                n_closing += 1;
                vstr_add_byte(&lex->vstr, (uint8_t)quote_char);
            } else {
                n_closing = 0;
                if (is_fstring && is_char(lex, '{')) {
                    if (is_char_following(lex, '{')) {
                        vstr_add_str(&lex->vstr, "{{");
                        next_char(lex);
                    } else {
                        next_char(lex);
                        fstring_copy_argument(lex);
                        continue;  // the stopping character is ordinary content
                    }
                } else if (is_char(lex, '\\')) {
                    next_char(lex);
                    if (is_raw) {
                        vstr_add_byte(&lex->vstr, '\\');
                        if (is_end(lex)) {
                            continue;
                        }
                        vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                    } else if (!parse_escape(lex, is_bytes)) {
                        invalid = true;
                    }
                    if (is_end(lex)) {
                        continue;
                    }
                } else {
                    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                }
            }
            next_char(lex);
        }

        if (n_closing < num_quotes) {
            lex->tok_kind = KS_TOKEN_LONELY_STRING_OPEN;
            return;
        }
        vstr_cut_tail_bytes(&lex->vstr, n_closing);
        if (invalid) {
            lex->tok_kind = KS_TOKEN_INVALID;
            return;
        }
        if (any_fstring && !is_fstring) {
            double_braces(&lex->vstr, seg_start);
        }

        skip_whitespace(lex, true);
    }
}

// ---- names and keywords

const char *const ks_lexer_keywords[36] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break",
    "class", "continue", "def", "del", "elif", "else", "except", "finally", "for", "from",
    "global", "if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass",
    "raise", "return", "try", "while", "with", "yield",
};

static void parse_name(ks_lexer_t *lex) {
    lex->tok_kind = KS_TOKEN_NAME;
    do {
        vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
        next_char(lex);
    } while (!is_end(lex) && c_is_ident_tail(lex->chr0));

    const char *s = vstr_null_terminated_str(&lex->vstr);
    for (size_t i = 0; i < KS_ARRAY_SIZE(ks_lexer_keywords); i++) {
        int cmp = strcmp(s, ks_lexer_keywords[i]);
        if (cmp == 0) {
            ks_token_kind_t k = (ks_token_kind_t)(KS_TOKEN_KW_FALSE + i);
            if (k == KS_TOKEN_KW___DEBUG__) {
                k = KS_STATE_VM(ks_optimise_value) == 0 ? KS_TOKEN_KW_TRUE : KS_TOKEN_KW_FALSE;
            }
            lex->tok_kind = k;
            return;
        }
        if (cmp < 0) {
            return;
        }
    }
}

// ---- numbers (the text only; the parser converts it)

static void parse_number(ks_lexer_t *lex) {
    bool forced_integer = false;
    if (is_char(lex, '.')) {
        lex->tok_kind = KS_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = KS_TOKEN_INTEGER;
        if (is_char(lex, '0') && (is_char_following_or(lex, 'b', 'B') || is_char_following_or(lex, 'o', 'O')
                                  || is_char_following_or(lex, 'x', 'X'))) {
            forced_integer = true;
        }
    }
    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
    next_char(lex);
    while (!is_end(lex)) {
        if (!forced_integer && is_char_or(lex, 'e', 'E')) {
            lex->tok_kind = KS_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (is_char_or(lex, '+', '-')) {
                vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                next_char(lex);
            }
        } else if (c_isalpha(lex->chr0) || c_isdigit(lex->chr0) || is_char(lex, '.')) {
            if (is_char_or(lex, '.', 'j') || is_char(lex, 'J')) {
                lex->tok_kind = KS_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            next_char(lex);
        } else if (is_char(lex, '_')) {
            next_char(lex);
        } else {
            break;
        }
    }
}

// ---- operators and delimiters

// Each plain character starts a token; an 'e'x pair after it is an alternative
// ending in x, a 'c'x pair a longer token that may be extended further. The
// kinds are listed in the order in which the entries appear.
static const char tok_enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

static const uint8_t tok_enc_kind[] = {
    KS_TOKEN_DEL_PAREN_OPEN, KS_TOKEN_DEL_PAREN_CLOSE,
    KS_TOKEN_DEL_BRACKET_OPEN, KS_TOKEN_DEL_BRACKET_CLOSE,
    KS_TOKEN_DEL_BRACE_OPEN, KS_TOKEN_DEL_BRACE_CLOSE,
    KS_TOKEN_DEL_COMMA, KS_TOKEN_DEL_SEMICOLON, KS_TOKEN_OP_TILDE,
    KS_TOKEN_DEL_COLON, KS_TOKEN_OP_ASSIGN,
    KS_TOKEN_OP_LESS, KS_TOKEN_OP_LESS_EQUAL, KS_TOKEN_OP_DBL_LESS, KS_TOKEN_DEL_DBL_LESS_EQUAL,
    KS_TOKEN_OP_MORE, KS_TOKEN_OP_MORE_EQUAL, KS_TOKEN_OP_DBL_MORE, KS_TOKEN_DEL_DBL_MORE_EQUAL,
    KS_TOKEN_OP_STAR, KS_TOKEN_DEL_STAR_EQUAL, KS_TOKEN_OP_DBL_STAR, KS_TOKEN_DEL_DBL_STAR_EQUAL,
    KS_TOKEN_OP_PLUS, KS_TOKEN_DEL_PLUS_EQUAL,
    KS_TOKEN_OP_MINUS, KS_TOKEN_DEL_MINUS_EQUAL, KS_TOKEN_DEL_MINUS_MORE,
    KS_TOKEN_OP_AMPERSAND, KS_TOKEN_DEL_AMPERSAND_EQUAL,
    KS_TOKEN_OP_PIPE, KS_TOKEN_DEL_PIPE_EQUAL,
    KS_TOKEN_OP_SLASH, KS_TOKEN_DEL_SLASH_EQUAL, KS_TOKEN_OP_DBL_SLASH, KS_TOKEN_DEL_DBL_SLASH_EQUAL,
    KS_TOKEN_OP_PERCENT, KS_TOKEN_DEL_PERCENT_EQUAL,
    KS_TOKEN_OP_CARET, KS_TOKEN_DEL_CARET_EQUAL,
    KS_TOKEN_OP_AT, KS_TOKEN_DEL_AT_EQUAL,
    KS_TOKEN_DEL_EQUAL, KS_TOKEN_OP_DBL_EQUAL,
};
static_assert(sizeof(tok_enc_kind) == 44, "one kind per operator-table entry");

static void parse_operator(ks_lexer_t *lex) {
    const char *t = tok_enc;
    size_t idx = 0;
    // Find the entry of the first character, counting the entries passed.
    for (; *t != 0; t++) {
        if (*t == 'e' || *t == 'c') {
            t++;
            idx++;
        } else if (is_char(lex, (uint8_t)*t)) {
            break;
        } else if (*t != '!' && *t != '.') {
            idx++;
        }
    }

    if (*t == 0) {
        next_char(lex);
        lex->tok_kind = KS_TOKEN_INVALID;
        return;
    }
    if (*t == '!') {
        next_char(lex);
        if (is_char(lex, '=')) {
            next_char(lex);
            lex->tok_kind = KS_TOKEN_OP_NOT_EQUAL;
        } else {
            lex->tok_kind = KS_TOKEN_INVALID;
        }
        return;
    }
    if (*t == '.') {
        if (is_char_following(lex, '.') && lex->chr2 == '.') {
            next_char(lex);
            next_char(lex);
            next_char(lex);
            lex->tok_kind = KS_TOKEN_ELLIPSIS;
        } else {
            next_char(lex);
            lex->tok_kind = KS_TOKEN_DEL_PERIOD;
        }
        return;
    }

    next_char(lex);
    uint8_t kind = tok_enc_kind[idx++];
    for (t++; *t == 'e' || *t == 'c'; t += 2) {
        bool match = is_char(lex, (uint8_t)t[1]);
        if (match) {
            next_char(lex);
            kind = tok_enc_kind[idx];
        }
        idx++;
        if (match == (*t == 'e')) {
            break;  // an alternative matched, or an extension did not
        }
    }
    lex->tok_kind = (ks_token_kind_t)kind;

    if (kind == KS_TOKEN_DEL_PAREN_OPEN || kind == KS_TOKEN_DEL_BRACKET_OPEN || kind == KS_TOKEN_DEL_BRACE_OPEN) {
        lex->nested_bracket_level += 1;
    } else if (kind == KS_TOKEN_DEL_PAREN_CLOSE || kind == KS_TOKEN_DEL_BRACKET_CLOSE
               || kind == KS_TOKEN_DEL_BRACE_CLOSE) {
        lex->nested_bracket_level -= 1;
    }
}

// ---- tokens

void ks_lexer_to_next(ks_lexer_t *lex) {
    if (lex->fstring_args.len != 0 && lex->fstring_args_idx == 0) {
        // Deliver the collected `.format(...)` text through the window.
        vstr_add_byte(&lex->fstring_args, ')');
        lex->chr0_saved = lex->chr0;
        lex->chr1_saved = lex->chr1;
        lex->chr2_saved = lex->chr2;
        lex->chr0 = (uint8_t)lex->fstring_args.buf[0];
        lex->chr1 = (uint8_t)lex->fstring_args.buf[1];
        lex->chr2 = (uint8_t)lex->fstring_args.buf[2];
        lex->fstring_args_idx = 3;
    }

    vstr_reset(&lex->vstr);
    bool had_physical_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = KS_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = KS_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        skip_whitespace(lex, false);
        lex->tok_kind = KS_TOKEN_NEWLINE;
        size_t n = lex->column - 1;
        if (n > 0xffff) {
            n = 0xffff;  // widths are kept in 16 bits
        }
        if (n > indent_top(lex)) {
            indent_push(lex, n);
            lex->emit_dent += 1;
        } else if (n < indent_top(lex)) {
            while (n < indent_top(lex)) {
                indent_pop(lex);
                lex->emit_dent -= 1;
            }
            if (n != indent_top(lex)) {
                lex->tok_kind = KS_TOKEN_DEDENT_MISMATCH;
            }
        }
    } else if (is_end(lex)) {
        lex->tok_kind = KS_TOKEN_END;
    } else if (is_string_or_bytes(lex)) {
        parse_string_literals(lex);
    } else if (c_is_ident_head(lex->chr0)) {
        parse_name(lex);
    } else if (c_isdigit(lex->chr0) || (is_char(lex, '.') && c_isdigit(lex->chr1))) {
        parse_number(lex);
    } else {
        parse_operator(lex);
    }
}

// ---- life cycle

static void lexer_guard_free(void *ctx) {
    ks_lexer_free(((ks_lexer_guard_t *)ctx)->lex);
}

void ks_lexer_guard_push(ks_lexer_guard_t *guard, ks_lexer_t *lex) {
    guard->lex = lex;
    nlr_push_jump_callback(&guard->callback, lexer_guard_free);
}

ks_lexer_t *ks_lexer_new(qstr src_name, ks_reader_t reader) {
    ks_lexer_t *lex = m_new_obj(ks_lexer_t);
    memset(lex, 0, sizeof(*lex));
    lex->source_name = src_name;
    lex->reader = reader;
    // Until the caller owns it, a raise (no memory, \N in the first token)
    // frees the lexer and closes its reader.
    ks_lexer_guard_t guard;
    ks_lexer_guard_push(&guard, lex);
    lex->line = 1;
    lex->column = (size_t)-2;  // three reads bring it to 1
    lex->alloc_indent_level = KS_LEXER_INDENT_LEVEL_INIT;
    lex->num_indent_level = 1;
    lex->indent_level = m_new(uint16_t, KS_LEXER_INDENT_LEVEL_INIT);
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, KS_LEXER_VSTR_INIT);
    vstr_init(&lex->fstring_args, 0);

    next_char(lex);
    next_char(lex);
    next_char(lex);
    ks_lexer_to_next(lex);
    nlr_pop_jump_callback(false);

    if (lex->tok_column != 1 && lex->tok_kind != KS_TOKEN_NEWLINE) {
        lex->tok_kind = KS_TOKEN_INDENT;  // the source begins indented
    }
    return lex;
}

ks_lexer_t *ks_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    ks_reader_t reader;
    ks_reader_new_mem(&reader, (const uint8_t *)str, len, free_len);
    return ks_lexer_new(src_name, reader);
}

ks_lexer_t *ks_lexer_new_from_file(qstr filename) {
    ks_reader_t reader;
    ks_reader_new_file(&reader, filename);
    return ks_lexer_new(filename, reader);
}

void ks_lexer_free(ks_lexer_t *lex) {
    if (lex == NULL) {
        return;
    }
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->fstring_args);
    m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    m_del_obj(ks_lexer_t, lex);
}
