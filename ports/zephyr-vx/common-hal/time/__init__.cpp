// The time module's clock on this port: the supervisor's 1/1024 s ticks and
// 1/32768 s subticks.
#include "shared-bindings/time/__init__.h"

#include "supervisor/shared/port.h"
#include "supervisor/shared/tick.h"

uint64_t common_hal_time_monotonic_ms(void) { return supervisor_ticks_ms64(); }

// ticks x 976,562.5 ns (the half from the low bit, exactly) + subticks x 30,518 ns.
uint64_t common_hal_time_monotonic_ns(void) {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * 976562u + (ticks >> 1) + uint64_t(subticks) * 30518u;
}

void common_hal_time_delay_ms(uint32_t ms) { ks_hal_delay_ms(ms); }
