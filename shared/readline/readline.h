// The line editor of the interactive prompt and of input(): history, cursor keys,
// auto-indent and tab completion over a growable text buffer. A line is edited
// after whatever the buffer already holds (earlier lines of the same statement).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/misc.h"

#define CHAR_CTRL_A (1)
#define CHAR_CTRL_B (2)
#define CHAR_CTRL_C (3)
#define CHAR_CTRL_D (4)
#define CHAR_CTRL_E (5)

enum {
    ESEQ_NONE = 0,
    ESEQ_ESC = 1,
    ESEQ_ESC_BRACKET = 2,
    ESEQ_ESC_BRACKET_DIGIT = 3,
    ESEQ_ESC_O = 4,
};

// auto_indent_state bits.
#define AUTO_INDENT_ENABLED (0x01)
#define AUTO_INDENT_JUST_ADDED (0x02)

typedef struct _readline_t {
    vstr_t *line;
    size_t orig_line_len;
    int escape_seq;
    int hist_cur;
    size_t cursor_pos;
    uint8_t utf8_cont_chars;
    char escape_seq_buf[1];
    uint8_t auto_indent_state;
    const char *prompt;
} readline_t;

// Empties the history (every interpreter starts with none).
void readline_init0(void);
// Edits one line: 0 when Enter ended it; 1..5 for Ctrl-A..Ctrl-E typed on an empty
// line; 3 for Ctrl-C at any time (the text stays in the buffer).
int readline(vstr_t *line, const char *prompt);
// The two halves of readline(), for callers that feed keys themselves.
void readline_init(vstr_t *line, const char *prompt);
// -1 to keep reading, otherwise the result readline() returns.
int readline_process_char(int c);
void readline_push_history(const char *line);
