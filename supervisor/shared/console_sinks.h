// The console's other endpoints, provided by the subsystems that own them: the
// display terminal and the web-workflow websocket. Until those exist their
// placeholders behave as absent (no terminal, no websocket client).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Display terminal: bytes it took (it may be absent: then all of them).
uint32_t supervisor_terminal_write(const char *text, size_t length);
bool supervisor_terminal_started(void);

// Web-workflow websocket console.
bool websocket_connected(void);
void websocket_write(const char *text, size_t length);
bool websocket_available(void);
char websocket_read_char(void);

// USB serial: whether the console channel is enabled.
bool usb_cdc_console_enabled(void);
