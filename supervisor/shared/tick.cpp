// The supervisor clock (milliseconds from the port's 1/1024 s ticks) and the 1 ms tick
// requests, counted so the timer runs only while someone needs it.
#include "supervisor/shared/tick.h"

#include <zephyr/irq.h>

#include "supervisor/shared/port.h"
#include "supervisor/shared/run_cycle_hooks.h"

namespace {
unsigned tick_enable_count;
}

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

void supervisor_tick(void) { filesystem_tick(); }
