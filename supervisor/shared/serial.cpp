// Console multiplexing, first stage: the port's console UART is the only sink and
// source. The display terminal and the web workflow join later as further sinks and
// sources in front of it.
#include "supervisor/shared/serial.h"

#include <string.h>

#include "supervisor/shared/port.h"

namespace {
bool early_done;
}

void serial_early_init(void) {
    if (early_done) return;
    early_done = true;
    port_serial_early_init();
}

void serial_init(void) { port_serial_init(); }
bool serial_connected(void) { return port_serial_connected(); }
uint32_t serial_bytes_available(void) { return port_serial_bytes_available(); }
char serial_read(void) { return port_serial_read(); }

uint32_t serial_write_substring(const char *text, size_t length) {
    if (length == 0) return 0;
    port_serial_write_substring(text, length);
    return uint32_t(length);
}

void serial_write(const char *text) { serial_write_substring(text, strlen(text)); }
