// Line editing over the console. The screen is kept in step with the buffer by
// redrawing only from the first changed byte to the end of the line, moving the
// cursor left with at most 4 backspaces or one ESC [ n D. Columns count UTF-8
// characters (continuation bytes take no column). History entries are copies on
// the collected heap, referenced from the interpreter state, newest first.
#include "shared/readline/readline.h"

#include <stdio.h>
#include <string.h>

#include "py/ksstate.h"
#include "py/mpprint.h"
#include "shared/runtime/repl.h"
#include "supervisor/shared/console_stdio.h"

namespace {

// The one editor state, shared by the helpers below and set up by readline_init. rl.line points to
// the caller's buffer, so that buffer must stay alive while keys are processed, and starting
// another line replaces this state.
readline_t rl;

constexpr size_t INDENT_STEP = 4;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF. For "é", stored as C3 A9, columns()
// counts C3 and skips A9, giving 1.
bool is_utf8_continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

size_t columns(const char *s, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        if (!is_utf8_continuation(s[i])) n++;
    }
    return n;
}

size_t columns_between(size_t from, size_t to) { return columns(rl.line->buf + from, to - from); }

void tx(const char *s, size_t len) { ks_hal_stdout_tx_strn(s, len); }
void tx_str(const char *s) { ks_hal_stdout_tx_strn(s, strlen(s)); }

void move_cursor_back(size_t cols) {
    if (cols == 0) return;
    if (cols <= 4) {
        tx("\b\b\b\b", cols);
        return;
    }
    // ESC, the bracket, at most 10 digits of a 32-bit count, D and the NUL make 14 bytes, so 16
    // are enough.
    char seq[16];
    int n = snprintf(seq, sizeof seq, "\x1b[%uD", unsigned(cols));
    tx(seq, size_t(n));
}

// The screen shows the line correctly up to byte `from`, with the terminal cursor
// `screen_col` columns after the line start, and had `old_cols` columns in all.
// Brings the screen up to date and leaves the cursor at rl.cursor_pos.
void redraw_from(size_t from, size_t screen_col, size_t old_cols) {
    size_t from_col = columns_between(rl.orig_line_len, from);
    // The difference is unsigned, so screen_col must not lie before the column of from. Callers
    // therefore redraw from a byte at or before the old cursor.
    move_cursor_back(screen_col - from_col);
    size_t len = rl.line->len;
    // Erasing is needed when the line lost columns; otherwise the new text covers the old.
    // Deleting b from "abcd" with the cursor just behind it moves back 1, erases, writes "cd" and
    // moves back 2.
    if (columns_between(rl.orig_line_len, len) < old_cols) tx_str("\x1b[K");
    tx(rl.line->buf + from, len - from);
    move_cursor_back(columns_between(rl.cursor_pos, len));
}

// Rewrites the prompt and the whole line (after a completion listing or Ctrl-L).
void rewrite_prompt_and_line() {
    tx_str(rl.prompt);
    tx(rl.line->buf + rl.orig_line_len, rl.line->len - rl.orig_line_len);
    move_cursor_back(columns_between(rl.cursor_pos, rl.line->len));
}

size_t line_cols() { return columns_between(rl.orig_line_len, rl.line->len); }
size_t cursor_col() { return columns_between(rl.orig_line_len, rl.cursor_pos); }

void insert_text(const char *s, size_t n) {
    // Column and width are measured before the buffer changes, because they describe what the
    // screen still shows. delete_bytes and replace_line depend on the same order.
    size_t col = cursor_col(), old = line_cols(), at = rl.cursor_pos;
    for (size_t i = 0; i < n; i++) vstr_ins_byte(rl.line, at + i, uint8_t(s[i]));
    rl.cursor_pos += n;
    redraw_from(at, col, old);
}

void delete_bytes(size_t at, size_t n) {
    size_t col = cursor_col(), old = line_cols();
    vstr_cut_out_bytes(rl.line, at, n);
    // A cursor behind the removed range moves left by n, one inside it lands on at, and one before
    // it stays. With at 4 and n 3, position 9 becomes 6, 5 becomes 4 and 2 stays 2.
    if (rl.cursor_pos > at) rl.cursor_pos = rl.cursor_pos >= at + n ? rl.cursor_pos - n : at;
    redraw_from(rl.cursor_pos < at ? rl.cursor_pos : at, col, old);
}

void replace_line(const char *text) {
    size_t col = cursor_col(), old = line_cols();
    // Cutting back to orig_line_len and not to 0 keeps the earlier lines of the statement.
    rl.line->len = rl.orig_line_len;
    vstr_add_str(rl.line, text);
    rl.cursor_pos = rl.line->len;
    redraw_from(rl.orig_line_len, col, old);
}

void cursor_home() {
    move_cursor_back(cursor_col());
    rl.cursor_pos = rl.orig_line_len;
}

void cursor_end() {
    tx(rl.line->buf + rl.cursor_pos, rl.line->len - rl.cursor_pos);
    rl.cursor_pos = rl.line->len;
}

void cursor_left() {
    if (rl.cursor_pos <= rl.orig_line_len) return;
    rl.cursor_pos--;
    if (!is_utf8_continuation(rl.line->buf[rl.cursor_pos])) move_cursor_back(1);
}

void cursor_right() {
    if (rl.cursor_pos >= rl.line->len) return;
    tx(rl.line->buf + rl.cursor_pos, 1);
    rl.cursor_pos++;
}

void history_show(int index) {
    // Index 0 is the newest entry and -1 the empty line below it. Text typed before browsing is
    // not saved, so coming back down shows an empty line.
    rl.hist_cur = index;
    replace_line(index >= 0 ? KS_STATE_VM(readline_hist)[index] : "");
}

void history_up() {
    int next = rl.hist_cur + 1;
    // The slots fill from index 0, so the first null one marks the end of the history.
    if (next >= KS_READLINE_HIST_SIZE || KS_STATE_VM(readline_hist)[next] == nullptr) return;
    history_show(next);
}

void history_down() {
    if (rl.hist_cur < 0) return;
    history_show(rl.hist_cur - 1);
}

void backspace() {
    size_t start = rl.orig_line_len, cur = rl.cursor_pos;
    if (cur <= start) return;
    bool all_spaces = true;
    for (size_t i = start; i < cur; i++) {
        if (rl.line->buf[i] != ' ') {
            all_spaces = false;
            break;
        }
    }
    // With nothing but spaces before the cursor, and at least four of them, one indent step goes:
    // 6 spaces become 2, while 3 lose just one. Otherwise n grows back to the lead byte, so "é" is
    // removed as 2 bytes.
    size_t n = 1;
    if (all_spaces && cur - start >= INDENT_STEP) {
        n = INDENT_STEP;
    } else {
        while (cur - n > start && is_utf8_continuation(rl.line->buf[cur - n])) n++;
    }
    delete_bytes(cur - n, n);
}

void delete_at_cursor() {
    size_t cur = rl.cursor_pos;
    if (cur >= rl.line->len) return;
    size_t n = 1;
    while (cur + n < rl.line->len && is_utf8_continuation(rl.line->buf[cur + n])) n++;
    delete_bytes(cur, n);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void tab() {
    size_t start = rl.orig_line_len, cur = rl.cursor_pos;
    const char *text = rl.line->buf + start;
    size_t text_len = cur - start;
    // After "import " the completion lists the modules; elsewhere a Tab that
    // follows whitespace indents.
    bool import_list = text_len == 7 && memcmp(text, "import ", 7) == 0;
    // The test uses cur and not text_len: on a continuation line the byte before its start is the
    // '\n' of the previous line, so Tab indents there. On an empty first line cur is 0 and the key
    // goes to completion.
    if (cur > 0 && is_space(rl.line->buf[cur - 1]) && !import_list) {
        insert_text("    ", INDENT_STEP);
        return;
    }
    const char *completion = nullptr;
    size_t n = ks_repl_autocomplete(text, text_len, &ks_plat_print, &completion);
    if (n == 0) return;
    if (n == size_t(-1)) {
        rewrite_prompt_and_line();
        return;
    }
    insert_text(completion, n);
}

void clear_screen() {
    tx_str("\x1b[;H\x1b[2J");
    rewrite_prompt_and_line();
}

// One more byte of a UTF-8 sequence has been stored before the cursor; the screen
// is updated only when the character is complete.
void insert_byte(uint8_t c) {
    size_t at = rl.cursor_pos;
    vstr_ins_byte(rl.line, at, c);
    rl.cursor_pos++;
    if (c < 0x80) {
        rl.utf8_cont_chars = 0;
        // The new byte is already in the buffer, so 1 is taken off to get the width and column the
        // screen still has. Typing x between a and b gives width 3, hence old 2 and column 1.
        size_t old = line_cols() - 1;
        redraw_from(at, cursor_col() - 1, old);
        return;
    }
    if ((c & 0xC0) == 0xC0) {
        rl.utf8_cont_chars = 0;
        return;
    }
    // A continuation byte: find the lead byte of the character.
    rl.utf8_cont_chars++;
    size_t lead = at - rl.utf8_cont_chars;
    if (lead < rl.orig_line_len) {
        rl.utf8_cont_chars = 0;
        return;
    }
    uint8_t l = uint8_t(rl.line->buf[lead]);
    // The lead byte tells how many continuation bytes follow: one for 110xxxxx, two for 1110xxxx,
    // otherwise three. For "€", E2 82 AC, the byte 82 returns with a count of 1, and AC brings it
    // to 2 and draws the character.
    size_t needed = (l & 0xE0) == 0xC0 ? 1 : (l & 0xF0) == 0xE0 ? 2 : 3;
    if (rl.utf8_cont_chars < needed) return;
    rl.utf8_cont_chars = 0;
    size_t col = columns_between(rl.orig_line_len, lead);
    redraw_from(lead, col, line_cols() - 1);
}

// Auto-indent for a new line of a statement whose first line enabled it.
void auto_indent() {
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED)) return;
    vstr_t *line = rl.line;
    if (line->len < 2 || line->buf[line->len - 1] != '\n') return;
    size_t end = line->len - 1;  // the final '\n'
    size_t begin = end;
    while (begin > 0 && line->buf[begin - 1] != '\n') begin--;
    size_t spaces = 0;
    while (begin + spaces < end && line->buf[begin + spaces] == ' ') spaces++;
    if (begin + spaces == end && begin > 0) {
        // The last line is blank: a blank line before it too ends the block.
        size_t prev_end = begin - 1;
        size_t prev_begin = prev_end;
        while (prev_begin > 0 && line->buf[prev_begin - 1] != '\n') prev_begin--;
        bool prev_blank = true;
        for (size_t i = prev_begin; i < prev_end; i++) {
            if (line->buf[i] != ' ') prev_blank = false;
        }
        if (prev_blank) return;
    }
    // Partial steps are dropped, so 6 spaces count as 1. After "if x:" the result is 0 + 1, four
    // spaces; after a line indented by 4 that ends in a colon it is 1 + 1, eight spaces.
    size_t steps = spaces / INDENT_STEP;
    if (line->buf[end - 1] == ':') steps++;
    for (size_t i = 0; i < steps; i++) {
        insert_text("    ", INDENT_STEP);
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

// Returns true when the key was consumed by the just-added indentation rule.
bool after_auto_indent(int c) {
    if (!(rl.auto_indent_state & AUTO_INDENT_JUST_ADDED)) return false;
    rl.auto_indent_state &= uint8_t(~AUTO_INDENT_JUST_ADDED);
    if (c == '\t') {
        // Zero also clears the enabled bit, so later lines of this statement get no indentation.
        // readline_init sets the bit again when it is given an empty buffer.
        rl.auto_indent_state = 0;
        return true;
    }
    if (c == ' ') {
        rl.auto_indent_state = 0;
        // The typed space is not inserted; three of the added spaces are removed instead. From a
        // single step of 4, the 1 that remains stands for the key just typed.
        if (rl.cursor_pos >= rl.orig_line_len + 3) delete_bytes(rl.cursor_pos - 3, 3);
        return true;
    }
    return false;
}

int process_plain(int c) {
    bool empty = rl.line->len == rl.orig_line_len;
    // On a line with text, Ctrl-A, Ctrl-C and Ctrl-E are handled below, while Ctrl-B and Ctrl-D
    // reach the default case and are dropped as control bytes.
    if (c >= CHAR_CTRL_A && c <= CHAR_CTRL_E && empty) return c;
    switch (c) {
        case CHAR_CTRL_A:
            cursor_home();
            break;
        case CHAR_CTRL_C:
            return CHAR_CTRL_C;
        case CHAR_CTRL_E:
            cursor_end();
            break;
        case '\r':
            tx_str("\r\n");
            // Just the text behind orig_line_len is stored, so a statement of several lines enters
            // the history line by line.
            readline_push_history(vstr_null_terminated_str(rl.line) + rl.orig_line_len);
            return 0;
        case 27:
            rl.escape_seq = ESEQ_ESC;
            break;
        case 8:
        case 127:
            backspace();
            break;
        case '\t':
            tab();
            break;
        case 12:
            clear_screen();
            break;
        default:
            if (c >= 32) insert_byte(uint8_t(c));
            break;
    }
    return -1;
}

void process_bracket(int c) {
    rl.escape_seq = ESEQ_NONE;
    switch (c) {
        case 'A':
            history_up();
            break;
        case 'B':
            history_down();
            break;
        case 'C':
            cursor_right();
            break;
        case 'D':
            cursor_left();
            break;
        case 'H':
            cursor_home();
            break;
        case 'F':
            cursor_end();
            break;
        default:
            if (c >= '0' && c <= '9') {
                rl.escape_seq_buf[0] = char(c);
                rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
            }
            break;
    }
}

// Completes sequences such as ESC [ 3 ~, whose digit process_bracket has kept. A byte other than ~
// ends the sequence without an action.
void process_bracket_digit(int c) {
    rl.escape_seq = ESEQ_NONE;
    if (c != '~') return;
    switch (rl.escape_seq_buf[0]) {
        case '1':
        case '7':
            cursor_home();
            break;
        case '4':
        case '8':
            cursor_end();
            break;
        case '3':
            delete_at_cursor();
            break;
        default:
            break;
    }
}

}  // namespace

void readline_init0(void) {
    memset(KS_STATE_VM(readline_hist), 0, sizeof(KS_STATE_VM(readline_hist)));
}

void readline_push_history(const char *line) {
    size_t len = strlen(line);
    const char **hist = KS_STATE_VM(readline_hist);
    if (len == 0 || (hist[0] != nullptr && strcmp(hist[0], line) == 0)) return;
    char *copy = m_new_maybe(char, len + 1);
    // Without memory the history stays as it was, and the line itself is still accepted.
    if (copy == nullptr) return;
    memcpy(copy, line, len + 1);
    // Moving from the oldest slot down keeps an entry from being overwritten before it has been
    // copied. The oldest one loses its reference here and is left to the collector.
    for (int i = KS_READLINE_HIST_SIZE - 1; i > 0; i--) hist[i] = hist[i - 1];
    hist[0] = copy;
}

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = line->len;
    rl.utf8_cont_chars = 0;
    rl.prompt = prompt;
    tx_str(prompt);
    if (line->len == 0) rl.auto_indent_state = AUTO_INDENT_ENABLED;
    // This must come last: it inserts through insert_text, which uses the fields set above and
    // draws behind the prompt.
    auto_indent();
}

int readline_process_char(int c) {
    switch (rl.escape_seq) {
        case ESEQ_NONE:
            // This check runs first because a Tab or space right after an auto-indent must not
            // reach tab() or insert_byte().
            if (after_auto_indent(c)) return -1;
            return process_plain(c);
        case ESEQ_ESC:
            // Only '[' and 'O' continue a sequence; another byte after ESC is dropped together
            // with it.
            rl.escape_seq = c == '[' ? ESEQ_ESC_BRACKET : c == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
            break;
        case ESEQ_ESC_BRACKET:
            process_bracket(c);
            break;
        case ESEQ_ESC_BRACKET_DIGIT:
            process_bracket_digit(c);
            break;
        case ESEQ_ESC_O:
            rl.escape_seq = ESEQ_NONE;
            if (c == 'H') cursor_home();
            else if (c == 'F') cursor_end();
            break;
        default:
            rl.escape_seq = ESEQ_NONE;
            break;
    }
    return -1;
}

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c < 0) {
            return CHAR_CTRL_D;  // the end of the input, as Ctrl-D
        }
        int r = readline_process_char(c);
        if (r >= 0) return r;
    }
}
