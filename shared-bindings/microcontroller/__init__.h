// The microcontroller module's operations below the bindings: the nesting interrupt
// lock (also used by the supervisor around its shared queues), reset, run modes.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum { RUNMODE_UF2 = 0, RUNMODE_NORMAL = 1, RUNMODE_SAFE_MODE = 2, RUNMODE_BOOTLOADER = 3 } mcu_runmode_t;
typedef enum {
    RESET_REASON_POWER_ON = 0,
    RESET_REASON_BROWNOUT = 1,
    RESET_REASON_SOFTWARE = 2,
    RESET_REASON_DEEP_SLEEP_ALARM = 3,
    RESET_REASON_RESET_PIN = 4,
    RESET_REASON_WATCHDOG = 5,
    RESET_REASON_UNKNOWN = 6,
    RESET_REASON_RESCUE_DEBUG = 7,
} mcu_reset_reason_t;

void common_hal_mcu_delay_us(uint32_t us);
void common_hal_mcu_disable_interrupts(void);
void common_hal_mcu_enable_interrupts(void);
void common_hal_mcu_on_next_reset(mcu_runmode_t runmode);
[[noreturn]] void common_hal_mcu_reset(void);

extern const ks_obj_type_t mcu_processor_type;
extern const ks_obj_type_t mcu_reset_reason_type;
extern const ks_obj_type_t mcu_runmode_type;
