// Console UART model: the board's serial console over a host file descriptor (this
// terminal, a pipe or a pseudo-terminal). A receive thread plays the UART's receive
// interrupt; the line state DTR says whether a host has the port open.
#pragma once

#include <stdbool.h>

struct vx_console_config {
    int in_fd;
    int out_fd;
    // A pseudo-terminal master: a host is connected while the other side is open.
    bool is_pty;
    // Called (from the receive thread) when the console is gone for good: the
    // terminal hung up, or input ended / the host closed with exit_on_eof.
    bool exit_on_eof;
    void (*on_close)(void);
};

// Registers the "console" UART device and starts its receive thread. 0 or -errno.
int vx_console_uart_attach(const struct vx_console_config *config);
