// The supervisor clock (milliseconds from the port's 1/1024 s ticks), the 1 ms tick
// requests, counted so the timer runs only while someone needs it, and delays.
// Each tick counts the file-system flush down in timer context and queues the rest
// of its work for the main thread.
#include "supervisor/shared/tick.h"

#include <zephyr/irq.h>

#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/run_cycle_hooks.h"

namespace {
unsigned tick_enable_count;
background_callback_t tick_callback;
volatile uint64_t last_finished_tick;

uint64_t raw_subticks() {
    uint8_t sub = 0;
    uint64_t ticks = port_get_raw_ticks(&sub);
    return ticks * 32 + sub;
}
}  // namespace

// Absent subsystems have no background work.
__attribute__((weak)) void displayio_background(void) {}
__attribute__((weak)) void filesystem_background(void) {}

uint64_t supervisor_ticks_ms64(void) { return port_get_raw_ticks(nullptr) * 1000 / 1024; }
uint32_t supervisor_ticks_ms32(void) { return uint32_t(supervisor_ticks_ms64()); }

void supervisor_enable_tick(void) {
    unsigned key = irq_lock();
    if (tick_enable_count++ == 0) port_enable_tick();
    irq_unlock(key);
}

void supervisor_disable_tick(void) {
    unsigned key = irq_lock();
    if (tick_enable_count > 0 && --tick_enable_count == 0) port_disable_tick();
    irq_unlock(key);
}

void supervisor_background_tick(void *) {
    port_start_background_tick();
    displayio_background();
    filesystem_background();
    port_background_tick();
    last_finished_tick = port_get_raw_ticks(nullptr);
    port_finish_background_tick();
}

uint64_t supervisor_last_background_tick(void) { return last_finished_tick; }

void supervisor_tick(void) {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void ks_hal_delay_ms(uint32_t ms) {
    uint64_t end = raw_subticks() + uint64_t(ms) * 32768 / 1000;
    for (;;) {
        if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) return;
        uint64_t now = raw_subticks();
        if (now >= end) return;
        background_callback_run_all();
        if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) return;
        now = raw_subticks();
        if (now >= end) return;
        uint64_t remaining = end - now;
        if (remaining >= 32) {
            port_interrupt_after_ticks(uint32_t(remaining / 32));
            port_idle_until_interrupt();
        }
    }
}
