// Weak placeholders for the subsystems the run cycle calls (see run_cycle_hooks.h)
// that this board does not have yet: Bluetooth, the board display and sockets.
#include "supervisor/shared/run_cycle_hooks.h"

// Supplies weak definitions that let the run cycle link and run without its subsystems; a strong
// definition of the same name takes over at link time. Most do nothing or return false. Real state
// is limited to the autoreload switch and the run reason, which are kept for their getters, and
// starting the workflow brings up the serial console.
#define WEAK __attribute__((weak))

WEAK void stack_init(void) {}

WEAK void supervisor_bluetooth_init(void) {}
WEAK void common_hal_displayio_auto_primary_display(void) {}
WEAK void reset_displays(void) {}
WEAK void bleio_reset(void) {}
WEAK void bleio_user_reset(void) {}
WEAK void socketpool_user_reset(void) {}
