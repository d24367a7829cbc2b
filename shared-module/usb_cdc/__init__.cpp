// The channel choice of the usb_cdc module (the query of the console flag is in
// console_enabled.cpp, so a program may put its own in place).
#include "shared-module/usb_cdc/__init__.h"

bool usb_cdc_console_is_enabled = true;
bool usb_cdc_data_is_enabled = false;

void usb_cdc_set_defaults(void) { common_hal_usb_cdc_set_channels(true, false); }

bool common_hal_usb_cdc_set_channels(bool console, bool data) {
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

bool usb_cdc_data_enabled(void) { return usb_cdc_data_is_enabled; }
