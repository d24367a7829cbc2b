// The lexer: Python source bytes from a reader to a stream of tokens.
//
// It keeps a three-character window (chr0..chr2) over the reader, folds CR LF
// and lone CR to LF, guarantees a newline before the end, tracks line and
// column, and turns leading whitespace into INDENT/DEDENT tokens through a stack
// of open indentation widths. Formatted string literals are rewritten into a
// plain literal followed by `.format(...)`: the argument text is collected while
// the literal is scanned and later replayed through the same window, so the
// parser never sees an f-string. Token numbers are fixed: the grammar tables and
// the code generator compute operators from them by subtraction.
#pragma once

#include "py/obj.h"
#include "py/reader.h"
#include "py/nlr.h"

typedef enum _ks_token_kind_t {
    KS_TOKEN_END,                       // 0
    KS_TOKEN_INVALID,
    KS_TOKEN_DEDENT_MISMATCH,
    KS_TOKEN_LONELY_STRING_OPEN,
    KS_TOKEN_MALFORMED_FSTRING,

    KS_TOKEN_NEWLINE,                   // 5
    KS_TOKEN_INDENT,
    KS_TOKEN_DEDENT,
    KS_TOKEN_NAME,
    KS_TOKEN_INTEGER,
    KS_TOKEN_FLOAT_OR_IMAG,
    KS_TOKEN_STRING,
    KS_TOKEN_BYTES,
    KS_TOKEN_ELLIPSIS,

    KS_TOKEN_KW_FALSE,                  // 14
    KS_TOKEN_KW_NONE,
    KS_TOKEN_KW_TRUE,
    KS_TOKEN_KW___DEBUG__,
    KS_TOKEN_KW_AND,
    KS_TOKEN_KW_AS,
    KS_TOKEN_KW_ASSERT,
    KS_TOKEN_KW_ASYNC,
    KS_TOKEN_KW_AWAIT,
    KS_TOKEN_KW_BREAK,
    KS_TOKEN_KW_CLASS,
    KS_TOKEN_KW_CONTINUE,
    KS_TOKEN_KW_DEF,
    KS_TOKEN_KW_DEL,
    KS_TOKEN_KW_ELIF,
    KS_TOKEN_KW_ELSE,
    KS_TOKEN_KW_EXCEPT,
    KS_TOKEN_KW_FINALLY,
    KS_TOKEN_KW_FOR,
    KS_TOKEN_KW_FROM,
    KS_TOKEN_KW_GLOBAL,
    KS_TOKEN_KW_IF,
    KS_TOKEN_KW_IMPORT,
    KS_TOKEN_KW_IN,
    KS_TOKEN_KW_IS,
    KS_TOKEN_KW_LAMBDA,
    KS_TOKEN_KW_NONLOCAL,
    KS_TOKEN_KW_NOT,
    KS_TOKEN_KW_OR,
    KS_TOKEN_KW_PASS,
    KS_TOKEN_KW_RAISE,
    KS_TOKEN_KW_RETURN,
    KS_TOKEN_KW_TRY,
    KS_TOKEN_KW_WHILE,
    KS_TOKEN_KW_WITH,
    KS_TOKEN_KW_YIELD,                  // 49

    KS_TOKEN_OP_ASSIGN,                 // 50 (:=)
    KS_TOKEN_OP_TILDE,

    // Comparisons, parallel to the comparison operators (op = token - 52).
    KS_TOKEN_OP_LESS,                   // 52
    KS_TOKEN_OP_MORE,
    KS_TOKEN_OP_DBL_EQUAL,
    KS_TOKEN_OP_LESS_EQUAL,
    KS_TOKEN_OP_MORE_EQUAL,
    KS_TOKEN_OP_NOT_EQUAL,

    // Binary operators, parallel to | ... ** (op = token - 36).
    KS_TOKEN_OP_PIPE,                   // 58
    KS_TOKEN_OP_CARET,
    KS_TOKEN_OP_AMPERSAND,
    KS_TOKEN_OP_DBL_LESS,
    KS_TOKEN_OP_DBL_MORE,
    KS_TOKEN_OP_PLUS,
    KS_TOKEN_OP_MINUS,
    KS_TOKEN_OP_STAR,
    KS_TOKEN_OP_AT,
    KS_TOKEN_OP_DBL_SLASH,
    KS_TOKEN_OP_SLASH,
    KS_TOKEN_OP_PERCENT,
    KS_TOKEN_OP_DBL_STAR,               // 70

    // Augmented assignments, parallel to the in-place operators (op = token - 62).
    KS_TOKEN_DEL_PIPE_EQUAL,            // 71
    KS_TOKEN_DEL_CARET_EQUAL,
    KS_TOKEN_DEL_AMPERSAND_EQUAL,
    KS_TOKEN_DEL_DBL_LESS_EQUAL,
    KS_TOKEN_DEL_DBL_MORE_EQUAL,
    KS_TOKEN_DEL_PLUS_EQUAL,
    KS_TOKEN_DEL_MINUS_EQUAL,
    KS_TOKEN_DEL_STAR_EQUAL,
    KS_TOKEN_DEL_AT_EQUAL,
    KS_TOKEN_DEL_DBL_SLASH_EQUAL,
    KS_TOKEN_DEL_SLASH_EQUAL,
    KS_TOKEN_DEL_PERCENT_EQUAL,
    KS_TOKEN_DEL_DBL_STAR_EQUAL,        // 83

    KS_TOKEN_DEL_PAREN_OPEN,            // 84
    KS_TOKEN_DEL_PAREN_CLOSE,
    KS_TOKEN_DEL_BRACKET_OPEN,
    KS_TOKEN_DEL_BRACKET_CLOSE,
    KS_TOKEN_DEL_BRACE_OPEN,
    KS_TOKEN_DEL_BRACE_CLOSE,
    KS_TOKEN_DEL_COMMA,
    KS_TOKEN_DEL_COLON,
    KS_TOKEN_DEL_PERIOD,
    KS_TOKEN_DEL_SEMICOLON,
    KS_TOKEN_DEL_EQUAL,
    KS_TOKEN_DEL_MINUS_MORE,            // 95 (->)

    KS_TOKEN_NUMBER_OF,                 // 96, a count
} ks_token_kind_t;

static_assert(KS_TOKEN_KW_YIELD == 49, "keyword numbering");
static_assert(KS_TOKEN_OP_DBL_STAR == 70 && KS_TOKEN_DEL_DBL_STAR_EQUAL == 83, "operator numbering");
static_assert(KS_TOKEN_DEL_MINUS_MORE == 95 && KS_TOKEN_NUMBER_OF == 96, "delimiter numbering");

// Initial sizes of the lexer's buffers.
#define KS_LEXER_INDENT_LEVEL_INIT (10)
#define KS_LEXER_INDENT_LEVEL_INC (8)
#define KS_LEXER_VSTR_INIT (32)

typedef struct _ks_lexer_t {
    qstr source_name;           // file name or a pseudo name such as <stdin>
    ks_reader_t reader;         // owned; closed when the lexer is freed

    unichar chr0, chr1, chr2;   // current character and two of look-ahead; -1 = end
    unichar chr0_saved, chr1_saved, chr2_saved;  // window kept while f-string text is replayed

    size_t line;                // position of chr0, counted from 1
    size_t column;

    ks_int_t emit_dent;         // owed INDENT (> 0) or DEDENT (< 0) tokens
    ks_int_t nested_bracket_level;

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;     // widths of the open blocks; [0] is always 0

    size_t tok_line;            // position of the first character of the token
    size_t tok_column;
    ks_token_kind_t tok_kind;
    vstr_t vstr;                // token text (decoded for strings and bytes)

    vstr_t fstring_args;        // synthesised `.format(...)` source still to deliver
    size_t fstring_args_idx;    // 0 when not replaying, else next byte to feed
} ks_lexer_t;

ks_lexer_t *ks_lexer_new(qstr src_name, ks_reader_t reader);
ks_lexer_t *ks_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
ks_lexer_t *ks_lexer_new_from_file(qstr filename);
void ks_lexer_free(ks_lexer_t *lex);
void ks_lexer_to_next(ks_lexer_t *lex);

// Frees a lexer when a raise passes while the guard is registered (a jump
// callback living in the caller's frame). Remove it with
// nlr_pop_jump_callback(free_now).
typedef struct _ks_lexer_guard_t {
    nlr_jump_callback_node_t callback;
    ks_lexer_t *lex;
} ks_lexer_guard_t;
void ks_lexer_guard_push(ks_lexer_guard_t *guard, ks_lexer_t *lex);

// The keyword table, sorted by bytes; keyword i is token KS_TOKEN_KW_FALSE + i.
extern const char *const ks_lexer_keywords[36];
