// What the interactive prompt asks of the interpreter: whether the statement typed
// so far needs more lines, and completions of the dotted name before the cursor.
#pragma once

#include <stddef.h>

#include "py/mpprint.h"

// True when `input` (the whole statement so far, NUL-terminated) needs another line.
bool ks_repl_continue_with_input(const char *input);
// Completes the name that ends at str + len. Returns 0 (nothing), n (the n
// characters at *compl_str extend the name), or (size_t)-1 when several
// candidates were printed on `print`, one listing starting on a new line.
size_t ks_repl_autocomplete(const char *str, size_t len, const ks_print_t *print, const char **compl_str);
