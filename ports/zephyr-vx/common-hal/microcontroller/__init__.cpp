// The interrupt lock, reset and run modes on Zephyr. The lock nests: the outermost
// disable locks the scheduler (outside interrupts) and masks interrupts, saving the
// previous mask; the matching enable restores it. An enable without a disable is a
// fault that resets into safe mode.
#include <zephyr/irq.h>
#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/safe_mode.h"

namespace {
uint32_t nesting_count;
unsigned saved_mask;
bool locked_scheduler;
}  // namespace

void common_hal_mcu_delay_us(uint32_t us) {}

void common_hal_mcu_disable_interrupts(void) {
    // Masking first also keeps other host threads out while the count is examined.
    unsigned key = irq_lock();
    if (nesting_count == 0) {
        saved_mask = key;
        locked_scheduler = !k_is_in_isr();
        if (locked_scheduler) k_sched_lock();
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts(void) {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    if (--nesting_count == 0 && locked_scheduler) {
        k_sched_unlock();
    }
    irq_unlock(nesting_count == 0 ? saved_mask : 0);
}

void common_hal_mcu_on_next_reset(mcu_runmode_t runmode) {
    if (runmode == RUNMODE_SAFE_MODE) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    }
}

void common_hal_mcu_reset(void) {
    filesystem_flush();
    sys_reboot(SYS_REBOOT_WARM);
}
