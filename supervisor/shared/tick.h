// The supervisor clock and its 1 ms tick, and delays that keep background work going.
#pragma once

#include <stdint.h>

uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);
// Tick timer expiry (interrupt context).
void supervisor_tick(void);
// The main-thread half of a tick: display and file-system background work.
void supervisor_background_tick(void *unused);
// Raw tick count at the end of the latest background tick.
uint64_t supervisor_last_background_tick(void);
// Waits ms milliseconds running background work, ending early when an exception
// becomes pending (the caller raises it).
void ks_hal_delay_ms(uint32_t ms);

// Background work of other subsystems run from every background tick.
void displayio_background(void);
void filesystem_background(void);
