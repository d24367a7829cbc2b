// Workflow start and reset. The web workflow's background task runs through one
// callback record, set once the web workflow runs.
#include "supervisor/shared/workflow.h"

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/serial.h"

namespace {
background_callback_t workflow_background_cb;

void start_web_and_queue() {
    if (!supervisor_start_web_workflow()) return;
    workflow_background_cb.fun = supervisor_web_workflow_background;
    background_callback_add_core(&workflow_background_cb);
}
}  // namespace

// Absent workflows.
__attribute__((weak)) bool supervisor_start_web_workflow(void) { return false; }
__attribute__((weak)) void supervisor_web_workflow_background(void *) {}
__attribute__((weak)) void socketpool_poller_resume(void) {}
__attribute__((weak)) void usb_console_init(void) {}
__attribute__((weak)) void usb_init(void) {}

void supervisor_workflow_start_console(void) {
    usb_console_init();
    serial_init();
}

void supervisor_workflow_start(void) {
    usb_init();
    serial_init();  // again: boot.py may have taken the console channel away
    bleio_reset();
    start_web_and_queue();
}

void supervisor_workflow_reset(void) { start_web_and_queue(); }

void supervisor_workflow_request_background(void) {
    if (workflow_background_cb.fun) background_callback_add_core(&workflow_background_cb);
    else socketpool_poller_resume();
}
