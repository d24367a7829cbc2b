// The host side of the console: this terminal in raw mode, or a new pseudo-terminal.
// Both survive a board reboot (re-exec): the pseudo-terminal keeps its path and the
// terminal's original settings are restored only when the board finally stops.
#pragma once

#include "board/options.h"

struct console_fds {
    int in_fd, out_fd;
    bool is_pty;
};

// Opens the console; false (with a message on stderr) on failure.
bool console_host_open(console_kind kind, console_fds *fds);
// Puts the terminal back as it was (async-signal-safe).
void console_host_restore(void);
// Hands the console over to the next program image (before exec).
void console_host_prepare_reexec(void);
