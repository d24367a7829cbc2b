// microcontroller.Processor: what the chip reports about itself.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-bindings/microcontroller/__init__.h"

// Declares the single processor object and the port functions that supply its property values.
#define COMMON_HAL_MCU_PROCESSOR_UID_LENGTH 32

typedef struct {
    ks_obj_base_t base;
} mcu_processor_obj_t;

extern const mcu_processor_obj_t common_hal_mcu_processor_obj;

uint32_t common_hal_mcu_processor_get_frequency(void);
float common_hal_mcu_processor_get_voltage(void);
float common_hal_mcu_processor_get_temperature(void);
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void);
// C++ treats the array parameter as a plain pointer, so the caller must provide the full 32 bytes.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
