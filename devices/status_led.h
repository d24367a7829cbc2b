// Status LED model: the board's LED on pin P0_12. Every change of the pin (claimed
// as an output with a value, set, released) is recorded with the kernel time in
// milliseconds as a kernel-log line "led P0_12 <ms> <state>", state 0 or 1 for the
// driven value (0 lights the LED) and "z" once released, so tests can read the
// blink patterns back from the log.
#pragma once

#include "vx/status_led.h"

// Registers the "status_led" device.
void vx_status_led_attach(void);
