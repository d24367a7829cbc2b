// Continuation and completion for the interactive prompt. The continuation rule
// scans quotes and brackets without lexing; completion walks the interned strings
// in index order and keeps those that name an attribute of the resolved object
// (or, after "import ", a built-in module).
#include "shared/runtime/repl.h"

#include <string.h>

#include "py/builtin.h"
#include "py/ksstate.h"
#include "py/qstr.h"
#include "py/runtime.h"

namespace {

// Two separate entry points share the identifier test below. The continuation check makes one pass
// over the text, tracking a quote state and three bracket depths, and decides from what is still
// open at the end. Completion cuts the dotted name off the end of the line and resolves each part
// before a dot, starting from __main__ unless the line is an import. It then scans the interned
// strings once to count matches and narrow their common prefix, and again to list them when that
// prefix adds nothing to the typed text.
constexpr const char *const COMPOUND_WORDS[] = {"if", "while", "for", "try", "with", "def", "class", "async"};

// Bytes from 0x80 up count as identifier characters, so a name holding multi-byte UTF-8 is not cut
// in the middle.
bool is_ident_char(char c) { return unichar_isalnum((unsigned char)c) || c == '_' || (unsigned char)c >= 0x80; }

bool starts_compound(const char *s) {
    if (s[0] == '@') return true;
    for (const char *word : COMPOUND_WORDS) {
        size_t n = strlen(word);
        // The character after the word must end it: "if(" and a bare "if" match, "iffy" does not.
        // Equal prefixes mean s[n] is at worst the terminating NUL.
        if (strncmp(s, word, n) == 0 && !is_ident_char(s[n])) return true;
    }
    return false;
}

enum quote_state { Q_NONE, Q_SINGLE, Q_DOUBLE, Q_TRIPLE_SINGLE, Q_TRIPLE_DOUBLE };

// Whether `name` exists on `obj`; a null obj means "is a built-in module".
bool name_exists(ks_obj_t obj, qstr name) {
    if (obj == KS_OBJ_NULL) {
        ks_obj_t key = KS_OBJ_NEW_QSTR(name);
        return ks_map_lookup((ks_map_t *)&ks_builtin_module_map, key, KS_MAP_LOOKUP) != nullptr ||
               ks_map_lookup((ks_map_t *)&ks_builtin_extensible_module_map, key, KS_MAP_LOOKUP) != nullptr;
    }
    ks_obj_t dest[2];
    ks_load_method_protected(obj, name, dest, true);
    return dest[0] != KS_OBJ_NULL;
}

bool is_candidate(ks_obj_t obj, qstr q, const char *part, size_t part_len) {
    size_t d_len;
    const char *d = (const char *)qstr_data(q, &d_len);
    // The cheap prefix test comes before the attribute lookup, because this runs for each interned
    // string.
    if (d_len < part_len || strncmp(d, part, part_len) != 0) return false;
    // With nothing typed, names that start with an underscore are hidden; typing "_" brings them
    // back.
    if (part_len == 0 && d_len > 0 && d[0] == '_') return false;
    return name_exists(obj, q);
}

constexpr size_t WORD_SLOT = 16;
constexpr size_t MAX_LINE = 64;

void print_candidates(const ks_print_t *print, ks_obj_t obj, const char *part, size_t part_len) {
    ks_print_str(print, "\n");
    size_t line_len = 0;
    for (qstr q = 1; q < QSTR_TOTAL(); q++) {
        if (!is_candidate(obj, q, part, part_len)) continue;
        size_t d_len;
        const char *d = (const char *)qstr_data(q, &d_len);
        if (line_len > 0) {
            // Rounds up to the next multiple of 16 that leaves at least two spaces: length 14
            // gives 16, length 15 gives 32. A name is measured for wrapping only when something
            // precedes it, so an overlong one still gets a line.
            size_t slot_end = (line_len + 2 + WORD_SLOT - 1) / WORD_SLOT * WORD_SLOT;
            if (slot_end + d_len > MAX_LINE) {
                ks_print_str(print, "\n");
                line_len = 0;
            } else {
                for (; line_len < slot_end; line_len++) ks_print_str(print, " ");
            }
        }
        ks_print_strn(print, d, d_len, 0, ' ', 0);
        line_len += d_len;
    }
    ks_print_str(print, "\n");
}

size_t complete(const char *org, size_t org_len, const ks_print_t *print, const char **compl_str) {
    // The dotted name that ends at the cursor.
    const char *end = org + org_len;
    const char *str = end;
    while (str > org && (is_ident_char(str[-1]) || str[-1] == '.')) str--;

    ks_obj_t obj = KS_OBJ_FROM_PTR(&ks_module___main__);
    if (org_len >= 7 && strncmp(org, "import ", 7) == 0) obj = KS_OBJ_NULL;
    // Resolve every "name." part.
    for (;;) {
        const char *dot = (const char *)memchr(str, '.', size_t(end - str));
        if (dot == nullptr) break;
        if (obj == KS_OBJ_NULL) return 0;
        // An attribute name that was never interned yields 0 and ends the completion without a
        // lookup.
        qstr q = qstr_find_strn(str, size_t(dot - str));
        if (q == 0) return 0;
        ks_obj_t dest[2];
        ks_load_method_protected(obj, q, dest, true);
        if (dest[0] == KS_OBJ_NULL) return 0;
        obj = dest[0];
        str = dot + 1;
    }
    size_t part_len = size_t(end - str);

    qstr first = 0, last = 0;
    size_t match_len = 0;
    size_t count = 0;
    for (qstr q = 1; q < QSTR_TOTAL(); q++) {
        if (!is_candidate(obj, q, str, part_len)) continue;
        size_t d_len;
        const char *d = (const char *)qstr_data(q, &d_len);
        if (first == 0) {
            first = q;
            match_len = d_len;
        } else {
            const char *f = qstr_str(first);
            size_t common = 0;
            while (common < match_len && common < d_len && f[common] == d[common]) common++;
            // The prefix can only shrink, so the first match stays a valid source for the shared
            // characters. "abcd" and "abce" leave 3; with "ab" typed, the result is the one
            // character "c".
            match_len = common;
        }
        last = q;
        count++;
    }
    (void)last;

    if (count == 0) {
        static const char IMPORT[] = "import ";
        // Offers the keyword itself when the line holds nothing but its beginning: "im" gets the 5
        // characters "port ". The array is static because the caller receives a pointer into it.
        if (str == org && part_len >= 1 && part_len <= 6 && strncmp(IMPORT, str, part_len) == 0) {
            *compl_str = IMPORT + part_len;
            return 7 - part_len;
        }
        return 0;
    }
    // A single match that is already fully typed returns 0 here, so it is not printed as a
    // listing.
    if (count == 1 || match_len > part_len) {
        *compl_str = qstr_str(first) + part_len;
        return match_len - part_len;
    }
    print_candidates(print, obj, str, part_len);
    return size_t(-1);
}

}  // namespace

bool ks_repl_continue_with_input(const char *input) {
    // Besides answering for empty input, this guarantees that i[-1] after the loop lies inside the
    // text.
    if (input[0] == '\0') return false;
    bool compound = starts_compound(input);
    quote_state quote = Q_NONE;
    int paren = 0, bracket = 0, brace = 0;
    const char *i = input;
    for (; *i; i++) {
        char c = *i;
        if (c == '\'' || c == '"') {
            // The test of i[1] stops the read of i[2] when the text ends there.
            bool triple = i[1] == c && i[2] == c;
            quote_state single = c == '\'' ? Q_SINGLE : Q_DOUBLE;
            quote_state tripled = c == '\'' ? Q_TRIPLE_SINGLE : Q_TRIPLE_DOUBLE;
            if (quote == Q_NONE) {
                quote = triple ? tripled : single;
                if (triple) i += 2;
            } else if (quote == single) {
                quote = Q_NONE;
            } else if (quote == tripled && triple) {
                quote = Q_NONE;
                i += 2;
            }
        } else if (c == '\\' && quote != Q_NONE && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            // Skips the escaped character, so that an escaped quote does not close the string.
            i++;
        } else if (quote == Q_NONE) {
            switch (c) {
                case '(': paren++; break;
                case ')': paren--; break;
                case '[': bracket++; break;
                case ']': bracket--; break;
                case '{': brace++; break;
                case '}': brace--; break;
                default: break;
            }
        }
    }
    char last = i[-1];
    if (quote == Q_TRIPLE_SINGLE || quote == Q_TRIPLE_DOUBLE) return true;
    // An open one-line string disables the bracket rule: more lines could not close it. A surplus
    // closing bracket gives a negative depth and asks for nothing.
    if (quote == Q_NONE && (paren > 0 || bracket > 0 || brace > 0)) return true;
    if (last == '\\') return true;
    // A compound statement stays open until its text ends in a newline, so "if x: y" still asks
    // for another line.
    return compound && last != '\n';
}

size_t ks_repl_autocomplete(const char *str, size_t len, const ks_print_t *print, const char **compl_str) {
    warnings_action_t saved = KS_STATE_THREAD(warnings_action);
    // Attribute lookups during completion may warn; silencing them keeps such text out of the line
    // being edited.
    KS_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
    size_t n = complete(str, len, print, compl_str);
    KS_STATE_THREAD(warnings_action) = saved;
    return n;
}
