// Weak placeholders for the console endpoints of later subsystems (see
// supervisor/shared/console_sinks.h): no display terminal, no websocket client,
// and the USB serial console channel enabled.
#include "supervisor/shared/console_sinks.h"

#define WEAK __attribute__((weak))

WEAK uint32_t supervisor_terminal_write(const char *, size_t length) { return uint32_t(length); }
WEAK bool supervisor_terminal_started(void) { return false; }
WEAK bool websocket_connected(void) { return false; }
WEAK void websocket_write(const char *, size_t) {}
WEAK bool websocket_available(void) { return false; }
WEAK char websocket_read_char(void) { return char(0xFF); }
WEAK bool usb_cdc_console_enabled(void) { return true; }
