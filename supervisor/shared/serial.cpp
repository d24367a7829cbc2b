// Console multiplexing. Sinks are written in a fixed order: the display terminal
// (unless display output is disabled), then, unless console output is disabled,
// the websocket and the USB serial console (only while its channel is enabled).
// Sources are polled websocket first, then the USB serial console. The two
// disable flags let the status bar write its title line to chosen sinks only.
#include "supervisor/shared/serial.h"

#include <string.h>

#include "supervisor/shared/console_sinks.h"
#include "supervisor/shared/port.h"

namespace {
bool early_done;
bool console_write_disabled;
bool display_write_disabled;
const serial_host_redirect_t *host_redirect;
}  // namespace

void serial_early_init(void) {
    if (early_done) return;
    early_done = true;
    port_serial_early_init();
}

void serial_init(void) { port_serial_init(); }

bool serial_connected(void) {
    return websocket_connected() || supervisor_terminal_started() || port_serial_connected();
}

uint32_t serial_bytes_available(void) {
    return (websocket_available() ? 1 : 0) + port_serial_bytes_available();
}

char serial_read(void) {
    if (websocket_available()) return websocket_read_char();
    if (port_serial_bytes_available() > 0) return port_serial_read();
    return char(0xFF);
}

uint32_t serial_write_substring(const char *text, size_t length) {
    if (length == 0) return 0;
    uint32_t taken = uint32_t(length);
    if (!display_write_disabled) taken = supervisor_terminal_write(text, length);
    if (console_write_disabled) return uint32_t(length);
    websocket_write(text, length);
    if (!usb_cdc_console_enabled()) return uint32_t(length);
    port_serial_write_substring(text, length);
    return taken;
}

void serial_write(const char *text) { serial_write_substring(text, strlen(text)); }

bool serial_console_write_disable(bool disabled) {
    bool was = console_write_disabled;
    console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = display_write_disabled;
    display_write_disabled = disabled;
    return was;
}

void serial_write_compressed(ks_rom_error_text_t message) { ks_printf(&ks_sys_stdout_print, "%S", message); }

void serial_set_host_redirect(const serial_host_redirect_t *redirect) { host_redirect = redirect; }

const serial_host_redirect_t *serial_host_redirect(void) { return host_redirect; }
