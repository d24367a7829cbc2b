// Whether the USB serial console channel is enabled (the console's sink test).
#include "shared-module/usb_cdc/__init__.h"

bool usb_cdc_console_enabled(void) { return usb_cdc_console_is_enabled; }
