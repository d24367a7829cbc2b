// Weak placeholders for the console endpoints of later subsystems (see
// supervisor/shared/console_sinks.h): no display terminal and no websocket client.
#include "supervisor/shared/console_sinks.h"

#define WEAK __attribute__((weak))

WEAK uint32_t supervisor_terminal_write(const char *, size_t length) { return uint32_t(length); }
WEAK bool supervisor_terminal_started(void) { return false; }
WEAK bool websocket_connected(void) { return false; }
WEAK void websocket_write(const char *, size_t) {}
WEAK bool websocket_available(void) { return false; }
WEAK char websocket_read_char(void) { return char(0xFF); }
