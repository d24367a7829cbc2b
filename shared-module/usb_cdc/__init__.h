// Which CDC ACM channels USB presents: recorded by usb_cdc.enable/disable (in
// boot.py) and read by usb_init, which runs once per hardware reset.
#pragma once

#include <stdbool.h>

// Console on, data off.
void usb_cdc_set_defaults(void);
// Records the choice; false if it cannot be changed any more (never, here).
bool common_hal_usb_cdc_set_channels(bool console, bool data);
bool usb_cdc_console_enabled(void);
bool usb_cdc_data_enabled(void);

extern bool usb_cdc_console_is_enabled;
extern bool usb_cdc_data_is_enabled;
