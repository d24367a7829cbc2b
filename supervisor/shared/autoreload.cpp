// Auto-reload state: enabled flag, suspension bits and the millisecond count of the
// latest trigger (0 = none; a trigger at time 0 is stored as 1). Triggers come from
// the USB thread and the web workflow; they only write these words, set the pending
// exception and wake the main thread.
#include "supervisor/shared/autoreload.h"

#include <zephyr/irq.h>

#include "py/runtime.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/tick.h"

namespace {
volatile bool autoreload_enabled;
volatile uint32_t autoreload_suspended;
volatile uint32_t last_autoreload_trigger;
volatile supervisor_run_reason_t run_reason = RUN_REASON_STARTUP;
}  // namespace

void supervisor_set_run_reason(supervisor_run_reason_t r) { run_reason = r; }
supervisor_run_reason_t supervisor_get_run_reason(void) { return run_reason; }

void reload_initiate(supervisor_run_reason_t reason) {
    supervisor_set_run_reason(reason);
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_reload_exception));
    port_wake_main_task();
}

void autoreload_enable(void) {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable(void) { autoreload_enabled = false; }
bool autoreload_is_enabled(void) { return autoreload_enabled; }

void autoreload_suspend(uint32_t mask) {
    unsigned key = irq_lock();
    autoreload_suspended |= mask;
    irq_unlock(key);
}

void autoreload_resume(uint32_t mask) {
    unsigned key = irq_lock();
    autoreload_suspended &= ~mask;
    irq_unlock(key);
}

void autoreload_trigger(void) {
    unsigned key = irq_lock();
    if (!autoreload_enabled || autoreload_suspended != 0) {
        irq_unlock(key);
        return;
    }
    uint32_t previous = last_autoreload_trigger;
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger = now == 0 ? 1 : now;
    irq_unlock(key);
    if (previous == 0) reload_initiate(RUN_REASON_AUTO_RELOAD);
}

bool autoreload_ready(void) {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0 || autoreload_suspended != 0) return false;
    uint32_t now = supervisor_ticks_ms32();
    uint32_t diff = now >= trigger ? now - trigger : now + (0xFFFFFFFFu - trigger);
    return diff > AUTORELOAD_DELAY_MS;
}

bool autoreload_pending(void) { return last_autoreload_trigger != 0; }
void autoreload_reset(void) { last_autoreload_trigger = 0; }
