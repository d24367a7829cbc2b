// Calls the run cycle makes into subsystems that come later (pins, file system, USB,
// auto-reload, status LED and bar, workflows, console layer, displays, radios).
// run_cycle_hooks.cpp gives each a weak placeholder with the behaviour of a board
// where that subsystem is absent; each subsystem's real definition replaces it.
#pragma once

#include <stdint.h>

#include "supervisor/shared/safe_mode.h"

typedef enum {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
} supervisor_run_reason_t;

#define AUTORELOAD_SUSPEND_REPL 0x1
#define AUTORELOAD_SUSPEND_BLE 0x2
#define AUTORELOAD_SUSPEND_USB 0x4
#define AUTORELOAD_SUSPEND_WEB 0x8

// Pins, LEDs, stack.
void reset_all_pins(void);
void init_rxtx_leds(void);
void stack_init(void);
void status_led_init(void);
void status_led_deinit(void);
void new_status_color(uint32_t rgb);

// File system (placeholder: there is no volume, so filesystem_init fails).
bool filesystem_init(bool create_allowed, bool force_create);
bool filesystem_present(void);
void filesystem_flush(void);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_tick(void);

// Auto-reload, run reason, background work, status bar, workflows.
void autoreload_enable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t mask);
void autoreload_resume(uint32_t mask);
bool autoreload_ready(void);
bool autoreload_pending(void);
void autoreload_reset(void);
void supervisor_set_run_reason(supervisor_run_reason_t run_reason);
supervisor_run_reason_t supervisor_get_run_reason(void);
void background_callback_run_all(void);
void background_callback_reset(void);
// The first record of the background-callback queue, null while nothing is queued
// (the queue changes it only with interrupts disabled). background_callback_run_all
// returns at once on an empty queue, so the interpreter's frequent checks test the
// head inline and make the call only when work is queued.
struct background_callback;
extern struct background_callback *volatile callback_head;
static inline void background_callback_run_queued(void) {
    if (__builtin_expect(callback_head != nullptr, 0)) {
        background_callback_run_all();
    }
}
void supervisor_status_bar_init(void);
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend(void);
void supervisor_status_bar_resume(void);
void supervisor_workflow_start(void);
void supervisor_workflow_reset(void);

// USB, displays, radios.
void usb_set_defaults(void);
void usb_setup_with_vm(void);
void supervisor_bluetooth_init(void);
void common_hal_displayio_auto_primary_display(void);
void reset_displays(void);
void bleio_reset(void);
void bleio_user_reset(void);
void socketpool_user_reset(void);
void wifi_user_reset(void);

// Console layer: line editor and REPLs. The placeholder friendly REPL waits for
// Ctrl-D and asks for a soft reboot.
void readline_init0(void);
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);
// True while the host drives the raw REPL.
bool supervisor_raw_repl_selected(void);
