// Weak placeholders for the subsystems the run cycle calls (see run_cycle_hooks.h).
#include "supervisor/shared/run_cycle_hooks.h"

#include "supervisor/shared/serial.h"

// Supplies weak definitions that let the run cycle link and run without its subsystems; a strong
// definition of the same name takes over at link time. Most do nothing or return false. Real state
// is limited to the autoreload switch and the run reason, which are kept for their getters, and
// starting the workflow brings up the serial console.
#define WEAK __attribute__((weak))

WEAK void reset_all_pins(void) {}
WEAK void init_rxtx_leds(void) {}
WEAK void stack_init(void) {}
WEAK void status_led_init(void) {}
WEAK void status_led_deinit(void) {}
WEAK void new_status_color(uint32_t) {}

WEAK bool filesystem_init(bool, bool) { return false; }
WEAK bool filesystem_present(void) { return false; }
WEAK void filesystem_flush(void) {}
WEAK void filesystem_set_internal_concurrent_write_protection(bool) {}
WEAK void filesystem_set_internal_writable_by_usb(bool) {}
WEAK void filesystem_tick(void) {}

namespace {
// Local to this file, so the enable and is_enabled functions must be replaced together or they
// stop sharing it.
bool autoreload_on;
// Reads as a startup run until a caller sets another reason.
supervisor_run_reason_t run_reason = RUN_REASON_STARTUP;
}  // namespace

WEAK void autoreload_enable(void) { autoreload_on = true; }
WEAK bool autoreload_is_enabled(void) { return autoreload_on; }
WEAK void autoreload_suspend(uint32_t) {}
WEAK void autoreload_resume(uint32_t) {}
// Stays false even while autoreload is enabled, so no reload is triggered from here.
WEAK bool autoreload_ready(void) { return false; }
WEAK bool autoreload_pending(void) { return false; }
WEAK void autoreload_reset(void) {}
WEAK void supervisor_set_run_reason(supervisor_run_reason_t r) { run_reason = r; }
WEAK supervisor_run_reason_t supervisor_get_run_reason(void) { return run_reason; }
// The pointer itself is volatile, so each read goes to memory; null means an empty list.
WEAK struct background_callback *volatile callback_head = nullptr;
WEAK void background_callback_run_all(void) {}
WEAK void background_callback_reset(void) {}
WEAK void supervisor_status_bar_init(void) {}
WEAK void supervisor_status_bar_request_update(bool) {}
WEAK void supervisor_status_bar_suspend(void) {}
WEAK void supervisor_status_bar_resume(void) {}
WEAK void supervisor_workflow_start(void) { serial_init(); }
WEAK void supervisor_workflow_reset(void) {}

WEAK void usb_set_defaults(void) {}
WEAK void usb_setup_with_vm(void) {}
WEAK void supervisor_bluetooth_init(void) {}
WEAK void common_hal_displayio_auto_primary_display(void) {}
WEAK void reset_displays(void) {}
WEAK void bleio_reset(void) {}
WEAK void bleio_user_reset(void) {}
WEAK void socketpool_user_reset(void) {}
WEAK void wifi_user_reset(void) {}
