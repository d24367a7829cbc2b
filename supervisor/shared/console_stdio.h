// The standard input/output hooks the interpreter calls: raw and cooked output
// (a lone LF goes out as CR LF), blocking input that keeps background work and
// pending exceptions served while it waits, and the capture of console output
// into boot_out.txt while boot.py runs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/misc.h"

// While non-null, every byte of raw output is also appended here, up to the
// boot_out.txt size limit (then a truncation marker ends the capture and this
// becomes null).
extern vstr_t *boot_output;
#define BOOT_OUTPUT_CAPTURE_LIMIT (486)

void ks_hal_stdout_tx_strn(const char *str, size_t len);
void ks_hal_stdout_tx_str(const char *str);
void ks_hal_stdout_tx_strn_cooked(const char *str, size_t len);
// Blocks until a byte arrives; may raise a pending exception while waiting.
int ks_hal_stdin_rx_chr(void);
// Bit 0 (readable) of `poll_flags` when console input is waiting.
uintptr_t ks_hal_stdio_poll(uintptr_t poll_flags);
