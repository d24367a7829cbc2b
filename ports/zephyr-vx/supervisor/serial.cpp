// The console's USB serial endpoint: the usb_cdc console channel once USB is up
// (its receive path turns Ctrl-C into a keyboard interrupt). Every call does
// nothing, or reports nothing, while there is no console channel.
#include "supervisor/shared/port.h"

#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"
#include "ports/zephyr-vx/supervisor/usb.h"

namespace {
usb_cdc_serial_obj_t *usb_console;
}

void port_serial_early_init(void) {}

void port_serial_init(void) {
    ks_obj_t console = usb_cdc_serial_get_console();
    usb_console = console != KS_OBJ_NULL ? static_cast<usb_cdc_serial_obj_t *>(KS_OBJ_TO_PTR(console)) : nullptr;
}

bool port_serial_connected(void) { return usb_console && common_hal_usb_cdc_serial_get_host_dtr(usb_console); }

uint32_t port_serial_bytes_available(void) {
    return usb_console ? common_hal_usb_cdc_serial_get_in_waiting(usb_console) : 0;
}

char port_serial_read(void) {
    int c = usb_console ? common_hal_usb_cdc_serial_read_byte(usb_console) : -1;
    return c < 0 ? char(0xFF) : char(c);
}

void port_serial_write_substring(const char *text, size_t length) {
    if (!usb_console) return;
    common_hal_usb_cdc_serial_write(usb_console, reinterpret_cast<const uint8_t *>(text), length);
}
