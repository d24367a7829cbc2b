// A weak stand-in for the supervisor's delay, for builds where the supervisor's
// background machinery is absent: sleeps in slices of at most 10 ms, running the
// background callbacks between them and ending early on a pending exception.
#include <zephyr/kernel.h>

#include "py/runtime.h"
#include "shared-bindings/time/__init__.h"
#include "supervisor/shared/run_cycle_hooks.h"

__attribute__((weak)) void ks_hal_delay_ms(uint32_t ms) {
    k_timepoint_t end = sys_timepoint_calc(K_MSEC(ms));
    while (!sys_timepoint_expired(end)) {
        background_callback_run_all();
        if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) return;
        k_timeout_t left = sys_timepoint_timeout(end);
        k_sleep(left.ticks > K_MSEC(10).ticks ? K_MSEC(10) : left);
    }
}
