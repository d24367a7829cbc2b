// The supervisor's console: output to every attached sink, input from the first
// source that has a byte. This is the seam the console layer builds on.
#pragma once

#include <stddef.h>
#include <stdint.h>

void serial_early_init(void);
void serial_init(void);
bool serial_connected(void);
uint32_t serial_bytes_available(void);
// Next input byte, 0xFF when there is none.
char serial_read(void);
void serial_write(const char *text);
// Returns the bytes taken (all of them).
uint32_t serial_write_substring(const char *text, size_t length);
