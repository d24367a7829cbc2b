// The usb_cdc module's state: which CDC ACM channels boot.py asked for, and the
// serial objects made for them when USB comes up.
#pragma once

#include <stdbool.h>

#include "py/obj.h"

#include "shared-module/usb_cdc/__init__.h"

// Set by usb_init: the channel objects, or null when not created.
void usb_cdc_set_console_obj(ks_obj_t console);
void usb_cdc_set_data_obj(ks_obj_t data);
// The console object when the console channel exists, else null.
struct _usb_cdc_serial_obj_t;
ks_obj_t usb_cdc_serial_get_console_obj(void);
