// The time module's clock and delay below the bindings.
#pragma once

#include <stdint.h>

#include "py/obj.h"

uint64_t common_hal_time_monotonic_ms(void);
uint64_t common_hal_time_monotonic_ns(void);
void common_hal_time_delay_ms(uint32_t ms);

// The supervisor's delay: runs background work, ends early on a pending exception.
void ks_hal_delay_ms(uint32_t ms);

extern const ks_obj_type_t time_struct_time_type;
// A struct_time of nine small ints from a broken-down date (tm_isdst -1).
ks_obj_t struct_time_from_seconds(uint32_t seconds);
