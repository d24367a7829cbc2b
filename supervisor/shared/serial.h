// The supervisor's console: output goes to every attached sink at once (display
// terminal, web-workflow websocket, USB serial console); input is taken from the
// first source that has a byte (websocket, then the USB serial console).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/mpprint.h"

void serial_early_init(void);
void serial_init(void);
bool serial_connected(void);
uint32_t serial_bytes_available(void);
// Next input byte, 0xFF when there is none.
char serial_read(void);
void serial_write(const char *text);
// Bytes taken by the display terminal, or `length` when that sink is disabled or
// the USB console is off.
uint32_t serial_write_substring(const char *text, size_t length);
// Each sets its flag and returns the previous value, so a caller can restore it.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// Expands a compressed message and prints it through the sys.stdout print path.
void serial_write_compressed(ks_rom_error_text_t message);

// A program run on the host without the board (`ombrix run`) puts its own
// endpoints in place of the console: output passes to `write` unchanged (no
// line-end conversion, no boot_out.txt capture), input comes from `read`, which
// blocks and returns -1 at the end of input. Null restores the console.
typedef struct _serial_host_redirect_t {
    void (*write)(const char *text, size_t length);
    int (*read)(void);
} serial_host_redirect_t;
void serial_set_host_redirect(const serial_host_redirect_t *redirect);
const serial_host_redirect_t *serial_host_redirect(void);
