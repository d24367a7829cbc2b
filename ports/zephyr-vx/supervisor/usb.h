// The board's USB device (see usb.cpp) as the rest of the port sees it.
#pragma once

#include "py/obj.h"

void usb_console_init(void);
void usb_init(void);
void usb_set_defaults(void);
void usb_setup_with_vm(void);
bool usb_connected(void);
void usb_disconnect(void);
// The console channel's usb_cdc.Serial, or null when the channel was not created.
ks_obj_t usb_cdc_serial_get_console(void);
