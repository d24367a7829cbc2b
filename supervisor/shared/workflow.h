// Workflows: the ways a computer reaches the board (USB device and serial console,
// Bluetooth, web). The serial console starts before boot.py, so boot.py's output
// shows on it; the rest starts once after boot.py, which may choose the USB
// channels. Re-checked at every interpreter start and teardown.
#pragma once

void supervisor_workflow_start_console(void);
void supervisor_workflow_start(void);
void supervisor_workflow_reset(void);
void supervisor_workflow_request_background(void);

// From the web workflow: start (or restart) it; true when it runs. Its background
// task, and the socket poller resumed when no task is set.
bool supervisor_start_web_workflow(void);
void supervisor_web_workflow_background(void *data);
void socketpool_poller_resume(void);
// From the USB device glue (run once per hardware reset): the console channel
// alone, then the whole device with the channels usb_cdc selected.
void usb_console_init(void);
void usb_init(void);
