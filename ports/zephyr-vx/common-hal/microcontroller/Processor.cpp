// The processor's reports on this board: fixed frequency, voltage and temperature
// placeholders, an unknown reset reason, and the hardware device id as the uid.
#include <string.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/sys/printk.h>

#include "shared-bindings/microcontroller/Processor.h"

uint32_t common_hal_mcu_processor_get_frequency(void) { return 1000000; }
float common_hal_mcu_processor_get_voltage(void) { return 3.3f; }
float common_hal_mcu_processor_get_temperature(void) { return 0.0f; }
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void) { return RESET_REASON_UNKNOWN; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]) {
    memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    ssize_t n = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    if (n < 0) {
        printk("UID retrieval failed: %d\n", (int)n);
        memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    } else if (n < COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", (int)n, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    }
}
