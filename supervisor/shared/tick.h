// The supervisor clock and its 1 ms tick.
#pragma once

#include <stdint.h>

uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);
// Tick timer expiry (interrupt context).
void supervisor_tick(void);
