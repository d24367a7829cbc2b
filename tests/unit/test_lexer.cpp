// The lexer on a table of snippets: each snippet's whole token stream (kind and
// text) is compared with the expected one. Covers line-end folding, the
// indentation stack, brackets and line joins, every escape, literal joining,
// number texts, the operator table, keywords, every f-string form and the
// faults that become tokens; plus the readers over memory and files.
#include "ks_test_env.h"
#include "py/lexer.h"

#include <stdio.h>
#include <unistd.h>

// Each lexer is drained into one line of token names joined by spaces, so a whole stream is
// checked with a single string comparison. lex_str builds a lexer over a snippet in memory,
// lex_all steps it to END and frees it, and token_text names each token through this table, which
// is indexed by token kind and so must keep the order of the kinds. Most tests are tables of
// LexCase rows handed to run_cases. The position, end-of-input and reader tests work on the lexer
// or reader directly, because a flat string cannot show what they check.
static const char *const token_names[KS_TOKEN_NUMBER_OF] = {
    "END", "INVALID", "DEDENT_MISMATCH", "LONELY_STRING_OPEN", "MALFORMED_FSTRING",
    "NEWLINE", "INDENT", "DEDENT", "NAME", "INTEGER", "FLOAT_OR_IMAG", "STRING", "BYTES", "ELLIPSIS",
    "KW_FALSE", "KW_NONE", "KW_TRUE", "KW___DEBUG__", "KW_AND", "KW_AS", "KW_ASSERT", "KW_ASYNC",
    "KW_AWAIT", "KW_BREAK", "KW_CLASS", "KW_CONTINUE", "KW_DEF", "KW_DEL", "KW_ELIF", "KW_ELSE",
    "KW_EXCEPT", "KW_FINALLY", "KW_FOR", "KW_FROM", "KW_GLOBAL", "KW_IF", "KW_IMPORT", "KW_IN",
    "KW_IS", "KW_LAMBDA", "KW_NONLOCAL", "KW_NOT", "KW_OR", "KW_PASS", "KW_RAISE", "KW_RETURN",
    "KW_TRY", "KW_WHILE", "KW_WITH", "KW_YIELD",
    "OP_ASSIGN", "OP_TILDE", "OP_LESS", "OP_MORE", "OP_DBL_EQUAL", "OP_LESS_EQUAL", "OP_MORE_EQUAL",
    "OP_NOT_EQUAL", "OP_PIPE", "OP_CARET", "OP_AMPERSAND", "OP_DBL_LESS", "OP_DBL_MORE", "OP_PLUS",
    "OP_MINUS", "OP_STAR", "OP_AT", "OP_DBL_SLASH", "OP_SLASH", "OP_PERCENT", "OP_DBL_STAR",
    "PIPE_EQUAL", "CARET_EQUAL", "AMPERSAND_EQUAL", "DBL_LESS_EQUAL", "DBL_MORE_EQUAL", "PLUS_EQUAL",
    "MINUS_EQUAL", "STAR_EQUAL", "AT_EQUAL", "DBL_SLASH_EQUAL", "SLASH_EQUAL", "PERCENT_EQUAL",
    "DBL_STAR_EQUAL", "(", ")", "[", "]", "{", "}", ",", ":", ".", ";", "=", "->",
};

// Kinds whose text is shown after a colon.
static bool shows_text(ks_token_kind_t k) {
    // These kinds have text that the name alone does not give. For the other kinds only the name
    // is compared, so a wrong text buffer there would go unnoticed.
    return k == KS_TOKEN_NAME || k == KS_TOKEN_INTEGER || k == KS_TOKEN_FLOAT_OR_IMAG || k == KS_TOKEN_STRING
           || k == KS_TOKEN_BYTES;
}

// Non-printing bytes of token text are shown as \xNN.
static std::string visible(const char *s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        // The cast matters where char is signed: 0xc3 would be negative, and would print as
        // ffffffc3 rather than c3.
        uint8_t c = (uint8_t)s[i];
        // The backslash is escaped too, which keeps the output unambiguous: a real newline shows
        // as \x0a, while the four characters \x0a in a token show as \x5cx0a. Expected strings
        // must therefore write a backslash as \x5c.
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

static std::string token_text(ks_lexer_t *lex) {
    std::string t = token_names[lex->tok_kind];
    if (shows_text(lex->tok_kind)) {
        t += ":" + visible(lex->vstr.buf, lex->vstr.len);
    }
    return t;
}

// The whole stream, tokens separated by spaces, up to and including END.
static std::string lex_all(ks_lexer_t *lex) {
    std::string out;
    // A new lexer already holds its first token, so the text is taken before each step forward.
    // The bound keeps a lexer that never reaches END from hanging the run; the string then lacks
    // its final END and the comparison fails.
    for (int n = 0; n < 10000; n++) {
        if (!out.empty()) {
            out += " ";
        }
        out += token_text(lex);
        if (lex->tok_kind == KS_TOKEN_END) {
            break;
        }
        ks_lexer_to_next(lex);
    }
    // The lexer is gone after this call, so a caller that wants one of its fields must read it
    // before calling lex_all.
    ks_lexer_free(lex);
    return out;
}

static std::string lex_str(const std::string &src) {
    // The size is passed explicitly, which lets a snippet contain NUL bytes. The last argument of
    // 0 leaves the buffer with the caller; it stays valid because the lexer is drained and freed
    // before this returns.
    return lex_all(ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src.data(), src.size(), 0));
}

using LexerTest = KsTestEnv;

// src is a std::string and not a C string because one case has a NUL in the middle:
// std::string("a\0b", 3) keeps all three bytes.
struct LexCase {
    const char *name;
    std::string src;
    const char *want;
};

static void run_cases(const LexCase *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        // EXPECT and not ASSERT, so that one wrong snippet does not hide the rest of the table;
        // the case name tells which one failed.
        EXPECT_EQ(lex_str(cases[i].src), cases[i].want) << cases[i].name;
    }
}

TEST_F(LexerTest, LinesAndIndentation) {
    // Some rows need care. On an indented first line INDENT takes the place of the first token, so
    // x is absent. In "dedent between levels" the open columns are 1 and 5 and c stands at 3:
    // leaving 5 gives the DEDENT, but 3 matches no open level, so DEDENT_MISMATCH appears where
    // the NEWLINE after b would be. A tab goes to column 9, also after one space, so those lines
    // share a level with eight spaces.
    static const LexCase cases[] = {
        {"empty input", "", "NEWLINE END"},
        {"no final newline", "x", "NAME:x NEWLINE END"},
        {"blank lines and comments", "\n\n# c\nx  # d\n\n", "NEWLINE NAME:x NEWLINE END"},
        {"first line indented", "  x\n", "INDENT NEWLINE END"},
        {"block", "if x:\n    y\nz\n",
         "KW_IF NAME:x : NEWLINE INDENT NAME:y NEWLINE DEDENT NAME:z NEWLINE END"},
        {"nested blocks closed at the end", "a:\n b:\n  c",
         "NAME:a : NEWLINE INDENT NAME:b : NEWLINE INDENT NAME:c NEWLINE DEDENT DEDENT END"},
        {"dedent between levels", "a\n    b\n  c\n",
         "NAME:a NEWLINE INDENT NAME:b DEDENT_MISMATCH DEDENT NAME:c NEWLINE END"},
        {"tab is column 9 like 8 spaces", "a\n\tb\n        c\n",
         "NAME:a NEWLINE INDENT NAME:b NEWLINE NAME:c NEWLINE DEDENT END"},
        {"space then tab reaches the same stop", "a\n \tb\n\tc\n",
         "NAME:a NEWLINE INDENT NAME:b NEWLINE NAME:c NEWLINE DEDENT END"},
        {"brackets ignore newlines and indentation", "(1,\n      2\n)\n",
         "( INTEGER:1 , INTEGER:2 ) NEWLINE END"},
        {"backslash joins lines", "x = 1 + \\\n    2\n",
         "NAME:x = INTEGER:1 OP_PLUS INTEGER:2 NEWLINE END"},
        {"CR LF and lone CR", "a\r\nb\rc\r", "NAME:a NEWLINE NAME:b NEWLINE NAME:c NEWLINE END"},
        {"CR LF inside a string", "'''a\r\nb'''", "STRING:a\\x0ab NEWLINE END"},
        {"comment at the end without newline", "x # c", "NAME:x NEWLINE END"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, NamesKeywordsAndOperators) {
    // Operators take the longest match: "**-c->d" splits into **, -, c, -> and d. ELLIPSIS needs
    // three adjacent periods, so ".. ." is three single ones. A "!" counts only as part of "!=",
    // and a backslash only before a line end; otherwise each is one INVALID token and lexing goes
    // on after it. The walrus shows as OP_ASSIGN, while a plain "=" is a delimiter.
    static const LexCase cases[] = {
        {"keywords", "False None True and as assert async await break class continue def del elif",
         "KW_FALSE KW_NONE KW_TRUE KW_AND KW_AS KW_ASSERT KW_ASYNC KW_AWAIT KW_BREAK KW_CLASS KW_CONTINUE "
         "KW_DEF KW_DEL KW_ELIF NEWLINE END"},
        {"more keywords", "else except finally for from global if import in is lambda nonlocal not or",
         "KW_ELSE KW_EXCEPT KW_FINALLY KW_FOR KW_FROM KW_GLOBAL KW_IF KW_IMPORT KW_IN KW_IS KW_LAMBDA "
         "KW_NONLOCAL KW_NOT KW_OR NEWLINE END"},
        {"last keywords", "pass raise return try while with yield",
         "KW_PASS KW_RAISE KW_RETURN KW_TRY KW_WHILE KW_WITH KW_YIELD NEWLINE END"},
        {"__debug__ at level 0", "__debug__", "KW_TRUE NEWLINE END"},
        {"near keywords are names", "iff Truex _if async_ none",
         "NAME:iff NAME:Truex NAME:_if NAME:async_ NAME:none NEWLINE END"},
        {"names with digits and high bytes", "a1 _b2 \xc3\xa9t\xc3\xa9",
         "NAME:a1 NAME:_b2 NAME:\\xc3\\xa9t\\xc3\\xa9 NEWLINE END"},
        {"comparisons", "< > == <= >= !=",
         "OP_LESS OP_MORE OP_DBL_EQUAL OP_LESS_EQUAL OP_MORE_EQUAL OP_NOT_EQUAL NEWLINE END"},
        {"binary operators", "| ^ & << >> + - * @ // / % **",
         "OP_PIPE OP_CARET OP_AMPERSAND OP_DBL_LESS OP_DBL_MORE OP_PLUS OP_MINUS OP_STAR OP_AT OP_DBL_SLASH "
         "OP_SLASH OP_PERCENT OP_DBL_STAR NEWLINE END"},
        {"augmented assignments", "|= ^= &= <<= >>= += -= *= @= //= /= %= **=",
         "PIPE_EQUAL CARET_EQUAL AMPERSAND_EQUAL DBL_LESS_EQUAL DBL_MORE_EQUAL PLUS_EQUAL MINUS_EQUAL "
         "STAR_EQUAL AT_EQUAL DBL_SLASH_EQUAL SLASH_EQUAL PERCENT_EQUAL DBL_STAR_EQUAL NEWLINE END"},
        {"delimiters", "( ) [ ] { } , : . ; = -> := ~",
         "( ) [ ] { } , : . ; = -> OP_ASSIGN OP_TILDE NEWLINE END"},
        {"no spaces", "a<<=b**-c->d", "NAME:a DBL_LESS_EQUAL NAME:b OP_DBL_STAR OP_MINUS NAME:c -> NAME:d NEWLINE END"},
        {"ellipsis and periods", "... .. .", "ELLIPSIS . . . NEWLINE END"},
        {"lone bang and other bytes", "! $ ? `", "INVALID INVALID INVALID INVALID NEWLINE END"},
        {"NUL byte", std::string("a\0b", 3), "NAME:a INVALID NAME:b NEWLINE END"},
        {"stray backslash", "a \\ b", "NAME:a INVALID NAME:b NEWLINE END"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, Numbers) {
    // The text is what later number parsing receives: underscores are dropped (1_000 gives 1000)
    // and an exponent's E becomes lower case, but 0XFF and 3.5J keep their letters. The e in 0x1e5
    // is a hex digit and must not make the number a float. "12abc" stays one INTEGER token, so the
    // lexer itself does not reject bad digits.
    static const LexCase cases[] = {
        {"integers", "0 12 1_000 0x1e5 0XFF 0o17 0b101",
         "INTEGER:0 INTEGER:12 INTEGER:1000 INTEGER:0x1e5 INTEGER:0XFF INTEGER:0o17 INTEGER:0b101 NEWLINE END"},
        {"floats and imaginaries", "1e5 1. .5 2j 3.5J 1E+5 2e-3",
         "FLOAT_OR_IMAG:1e5 FLOAT_OR_IMAG:1. FLOAT_OR_IMAG:.5 FLOAT_OR_IMAG:2j FLOAT_OR_IMAG:3.5J "
         "FLOAT_OR_IMAG:1e+5 FLOAT_OR_IMAG:2e-3 NEWLINE END"},
        {"a number swallows letters", "12abc", "INTEGER:12abc NEWLINE END"},
        {"attribute of a name is not a number", "a.5", "NAME:a FLOAT_OR_IMAG:.5 NEWLINE END"},
        {"minus is an operator", "-1", "OP_MINUS INTEGER:1 NEWLINE END"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, StringsBytesAndEscapes) {
    // Adjacent literals of one kind become a single token, and a change between string and bytes
    // starts a new one. Octal escapes take at most three digits, so \1012 is A (octal 101)
    // followed by 2. Octal 400 is 256: in a string it becomes U+0100, the bytes c4 80, but it does
    // not fit a byte, so in bytes it is INVALID. After a bad escape the literal is still read to
    // its closing quote, hence NAME:x after '\x4'. A short literal cut off by the end of input
    // still yields a NEWLINE; an open triple literal or a final backslash yields none.
    static const LexCase cases[] = {
        {"quotes", "'a' \"b\"", "STRING:ab NEWLINE END"},
        {"adjacent literals join", "\"ab\" \"cd\"", "STRING:abcd NEWLINE END"},
        {"joined across lines in brackets", "('a'\n 'b')", "( STRING:ab ) NEWLINE END"},
        {"string then bytes", "\"ab\" b\"cd\"", "STRING:ab BYTES:cd NEWLINE END"},
        {"bytes then string", "b'a' 'b'", "BYTES:a STRING:b NEWLINE END"},
        {"prefixes", "u'a' r'b' b'c' br'd' rb'e' R", "STRING:ab BYTES:cde NAME:R NEWLINE END"},
        {"upper-case prefix is a name", "B'x'", "NAME:B STRING:x NEWLINE END"},
        {"empty strings", "'' \"\" ''''''", "STRING: NEWLINE END"},
        {"triple quotes hold newlines and quotes", "'''a\n'b''c'''", "STRING:a\\x0a'b''c NEWLINE END"},
        {"simple escapes", "'\\\\ \\' \\\" \\a\\b\\f\\n\\r\\t\\v'",
         "STRING:\\x5c ' \" \\x07\\x08\\x0c\\x0a\\x0d\\x09\\x0b NEWLINE END"},
        {"octal escapes", "'\\0\\101\\1012\\7'", "STRING:\\x00AA2\\x07 NEWLINE END"},
        {"octal above 255 in a string", "'\\400'", "STRING:\\xc4\\x80 NEWLINE END"},
        {"hex and unicode escapes", "'\\x41\\u00e9\\U0001F600'",
         "STRING:A\\xc3\\xa9\\xf0\\x9f\\x98\\x80 NEWLINE END"},
        {"unknown escape keeps the backslash", "'\\q\\8'", "STRING:\\x5cq\\x5c8 NEWLINE END"},
        {"line continuation inside a literal", "'a\\\nb'", "STRING:ab NEWLINE END"},
        {"raw keeps backslashes", "r'\\n\\''", "STRING:\\x5cn\\x5c' NEWLINE END"},
        {"bytes escapes", "b'\\x41\\101\\xff'", "BYTES:AA\\xff NEWLINE END"},
        {"bytes keep \\u", "b\"\\u1234\"", "BYTES:\\x5cu1234 NEWLINE END"},
        {"short hex escape is invalid", "\"\\x4g\"", "INVALID NEWLINE END"},
        {"short hex escape before the quote", "'\\x4' x", "INVALID NAME:x NEWLINE END"},
        {"unicode escape too large", "'\\U00110000'", "INVALID NEWLINE END"},
        {"bytes octal above 255", "b\"\\400\"", "INVALID NEWLINE END"},
        {"8-bit clean", "'\xff\xfe'", "STRING:\\xff\\xfe NEWLINE END"},
        {"unterminated", "'abc", "LONELY_STRING_OPEN NEWLINE END"},
        {"newline ends a short literal", "'abc\nx", "LONELY_STRING_OPEN NEWLINE NAME:x NEWLINE END"},
        {"unterminated triple", "'''abc\n''", "LONELY_STRING_OPEN END"},
        {"backslash at the end", "'\\", "LONELY_STRING_OPEN END"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, NameEscapeRaisesNotImplemented) {
    // The literal is the third token, so the exception comes while lex_all steps forward and not
    // while the lexer is built. Both calls sit inside the lambda, so either would be caught.
    const char *src = "x = '\\N{BULLET}'";
    ks_obj_t exc = raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src, strlen(src), 0);
        lex_all(lex);
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    EXPECT_EQ(ks_obj_get_type(exc), &ks_type_NotImplementedError);
    EXPECT_EQ(raised_message(exc), "unicode name escapes");
}

// The expected stream of `"text".format(args)`.
static std::string formatted(const char *text, const char *args) {
    // Rebuilds the stream an f-string turns into: text "a{}" with args "( NAME:x ) ," gives
    // "STRING:a{} . NAME:format ( ( NAME:x ) , )". With empty args the extra space is left out,
    // giving "( )". The text must be written as visible() shows it.
    std::string s = std::string("STRING:") + text + " . NAME:format (";
    if (*args) {
        s += std::string(" ") + args;
    }
    return s + " )";
}

TEST_F(LexerTest, FormattedStrings) {
    // Each replacement field arrives as its expression in brackets followed by a comma, so two
    // fields are simply two of these joined by a space.
    const std::string x = "( NAME:x ) ,";
    const std::string y = "( NAME:y ) ,";
    // Doubled braces stay doubled in the text, since format() is what undoubles them; for the same
    // reason braces from plain literals are doubled when joined to an f-literal, '{a}' becoming
    // {{a}}. "{a=}" copies the source text up to and including "=" with its spaces. A colon inside
    // nested brackets and the "!" of "!=" belong to the expression and must not start a format
    // spec or a conversion. A field nested in a spec adds its argument after the outer one.
    struct {
        const char *src;
        std::string want;
    } cases[] = {
        {"f'a{x}b'", formatted("a{}b", x.c_str()) + " NEWLINE END"},
        {"f\"a{x}b{y!r:>4}\"", formatted("a{}b{!r:>4}", (x + " " + y).c_str()) + " NEWLINE END"},
        {"f'{x!s}'", formatted("{!s}", x.c_str()) + " NEWLINE END"},
        {"f'{x:08.3f}'", formatted("{:08.3f}", x.c_str()) + " NEWLINE END"},
        {"f'{a=}'", formatted("a={}", "( NAME:a ) ,") + " NEWLINE END"},
        {"f'{x = }'", formatted("x = {}", "( NAME:x ) ,") + " NEWLINE END"},
        {"f'{a=!r:5}'", formatted("a={!r:5}", "( NAME:a ) ,") + " NEWLINE END"},
        {"f'{{x}}'", formatted("{{x}}", "") + " NEWLINE END"},
        {"f'{{'", formatted("{{", "") + " NEWLINE END"},
        {"f'a}}b'", formatted("a}}b", "") + " NEWLINE END"},
        {"f'{x:{y}}'", formatted("{:{}}", (x + " " + y).c_str()) + " NEWLINE END"},
        {"f'{d[\"k\"]}'", formatted("{}", "( NAME:d [ STRING:k ] ) ,") + " NEWLINE END"},
        {"f'{ {1: 2}[1] }'", formatted("{}", "( { INTEGER:1 : INTEGER:2 } [ INTEGER:1 ] ) ,") + " NEWLINE END"},
        {"f'{a != b}'", formatted("{}", "( NAME:a OP_NOT_EQUAL NAME:b ) ,") + " NEWLINE END"},
        {"f'{f(a, b)}'", formatted("{}", "( NAME:f ( NAME:a , NAME:b ) ) ,") + " NEWLINE END"},
        {"rf'\\n{x}'", formatted("\\x5cn{}", x.c_str()) + " NEWLINE END"},
        {"fr'{x}\\d'", formatted("{}\\x5cd", x.c_str()) + " NEWLINE END"},
        {"f'''{x}\n'''", formatted("{}\\x0a", x.c_str()) + " NEWLINE END"},
        // Every f-literal of a concatenation shares one call.
        {"f'{x}' f'{y}'", formatted("{}{}", (x + " " + y).c_str()) + " NEWLINE END"},
        // Braces of plain literals joined to an f-literal stay literal.
        {"'{a}' f'{x}' '}'", formatted("{{a}}{}}}", x.c_str()) + " NEWLINE END"},
        {"z = f'{x}'\nw", "NAME:z = " + formatted("{}", x.c_str()) + " NEWLINE NAME:w NEWLINE END"},
        {"g(f'{x}', 1)", "NAME:g ( " + formatted("{}", x.c_str()) + " , INTEGER:1 ) NEWLINE END"},
        {"f'{x'", "LONELY_STRING_OPEN"},
    };
    for (auto &c : cases) {
        std::string got = lex_str(c.src);
        // For the unterminated field only the first token is fixed; whatever follows the fault is
        // left open.
        if (c.want == "LONELY_STRING_OPEN") {
            EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.src;
        } else {
            EXPECT_EQ(got, c.want) << c.src;
        }
    }
}

TEST_F(LexerTest, TokenPositions) {
    const char *src = "a = 1\nif b:\n\tc(d)\n";
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src, strlen(src), 0);
    // Lines and columns count from 1. NEWLINE is placed just after the last character of its line:
    // "a = 1" fills columns 1 to 5, so it is at 6. The tab moves c to column 9, and INDENT reports
    // the same position as the token it precedes. The list stops at the bracket; the rest of the
    // source is not checked.
    struct {
        ks_token_kind_t kind;
        size_t line, column;
    } want[] = {
        {KS_TOKEN_NAME, 1, 1}, {KS_TOKEN_DEL_EQUAL, 1, 3}, {KS_TOKEN_INTEGER, 1, 5}, {KS_TOKEN_NEWLINE, 1, 6},
        {KS_TOKEN_KW_IF, 2, 1}, {KS_TOKEN_NAME, 2, 4}, {KS_TOKEN_DEL_COLON, 2, 5}, {KS_TOKEN_NEWLINE, 2, 6},
        {KS_TOKEN_INDENT, 3, 9}, {KS_TOKEN_NAME, 3, 9}, {KS_TOKEN_DEL_PAREN_OPEN, 3, 10},
    };
    for (auto &w : want) {
        EXPECT_EQ(lex->tok_kind, w.kind) << token_names[w.kind];
        EXPECT_EQ(lex->tok_line, w.line) << token_names[w.kind];
        EXPECT_EQ(lex->tok_column, w.column) << token_names[w.kind];
        ks_lexer_to_next(lex);
    }
    ks_lexer_free(lex);
}

TEST_F(LexerTest, DeepIndentationGrowsTheStack) {
    std::string src;
    std::string want;
    // Line i has i spaces, so every line but the first opens a level. That makes 39 INDENT tokens,
    // and the end of input must close all of them with 39 DEDENT tokens.
    for (int i = 0; i < 40; i++) {
        src += std::string(i, ' ') + "a\n";
        want += std::string(i ? "INDENT " : "") + "NAME:a NEWLINE ";
    }
    for (int i = 1; i < 40; i++) {
        want += "DEDENT ";
    }
    EXPECT_EQ(lex_str(src), want + "END");
}

TEST_F(LexerTest, EndOfInputIsSticky) {
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, "x", 1, 0);
    // "x" gives NAME, NEWLINE and END, and NAME is there from the start. The second step therefore
    // reaches END and the third already steps past it.
    for (int i = 0; i < 3; i++) {
        ks_lexer_to_next(lex);
    }
    EXPECT_EQ(lex->tok_kind, KS_TOKEN_END);
    ks_lexer_to_next(lex);
    EXPECT_EQ(lex->tok_kind, KS_TOKEN_END);
    ks_lexer_free(lex);
    // Freeing a null lexer must be accepted.
    ks_lexer_free(NULL);
}

TEST_F(LexerTest, MemoryReader) {
    const uint8_t data[] = {'a', 0xff, 0};
    ks_reader_t r;
    // The free length is 0 because data is on the stack and must not be released by the reader.
    ks_reader_new_mem(&r, data, sizeof(data), 0);
    EXPECT_EQ(r.readbyte(r.data), (ks_uint_t)'a');
    EXPECT_EQ(r.readbyte(r.data), (ks_uint_t)0xff);  // a byte, not the end marker
    EXPECT_EQ(r.readbyte(r.data), (ks_uint_t)0);
    EXPECT_EQ(r.readbyte(r.data), KS_READER_EOF);
    EXPECT_EQ(r.readbyte(r.data), KS_READER_EOF);
    r.close(r.data);

    // With a free length the buffer belongs to the reader.
    char *owned = (char *)m_malloc(4);
    // There is no terminating NUL; the reader must rely on the length alone. The buffer comes from
    // m_malloc because the reader releases it on close.
    memcpy(owned, "y=2\n", 4);
    EXPECT_EQ(lex_all(ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, owned, 4, 4)), "NAME:y = INTEGER:2 NEWLINE END");
}

// Files of sizes around the reader's buffer size read back exactly.
TEST_F(LexerTest, FileReader) {
    // mkstemp writes the chosen name over the X's, so the path has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/ombrix_lexer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (size_t len : {0u, 1u, 24u, 25u, 254u, 255u, 256u, 510u, 1000u}) {
        std::string body;
        std::string want;
        // Fills the body with two-byte lines and tops up an odd length with a lone "b": 25 bytes
        // are twelve "a" lines and a "b" without a newline. Odd sizes thus also check that the
        // missing last NEWLINE is supplied at the end of a file.
        while (body.size() + 2 <= len) {
            body += "a\n";
            want += "NAME:a NEWLINE ";
        }
        if (body.size() < len) {
            body += "b";
            want += "NAME:b NEWLINE ";
        }
        if (want.empty()) {
            want = "NEWLINE ";
        }
        // Opening with "wb" truncates the file, so nothing of the previous size is left behind.
        FILE *f = fopen(path, "wb");
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
        qstr q = qstr_from_str(path);
        ks_lexer_t *lex = ks_lexer_new_from_file(q);
        // This has to come before lex_all, which frees the lexer.
        EXPECT_EQ(lex->source_name, q);
        EXPECT_EQ(lex_all(lex), want + "END") << len;
    }
    unlink(path);

    ks_obj_t exc = raised_by([] { ks_lexer_new_from_file(qstr_from_str("/nonexistent/ombrix.py")); });
    ASSERT_NE(exc, KS_OBJ_NULL);
    // A match and not an exact type comparison, so a subclass of OSError would pass as well.
    EXPECT_TRUE(ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_OSError)));
}
