// Port start-up, the tick clock and timer, sleeping and waking the main thread,
// resets and the main thread's stack, over the Zephyr kernel.
#include "supervisor/shared/port.h"

#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "shared-module/bitmapfilter/__init__.h"
#include "supervisor/shared/tick.h"

namespace {

// Maps the supervisor's port calls onto kernel services. A periodic timer drives the supervisor
// tick, and the main thread sleeps on an event object until it is posted or the earliest requested
// deadline passes. port_init must run before the tick is enabled, as it sets up the timer.
constexpr int MAIN_THREAD_PRIORITY = 14;
constexpr uint32_t WAKE_EVENT = 1;

k_timer tick_timer;
K_EVENT_DEFINE(main_needed);
// The two variables describe one deadline and change together; UINT64_MAX stands for never.
k_timepoint_t next_timepoint = {UINT64_MAX};
k_timeout_t next_timeout = K_FOREVER;

// Kernel timers call this in interrupt context, so the tick handler must not block.
void tick_expired(k_timer *) { supervisor_tick(); }

}  // namespace

safe_mode_t port_init(void) {
    k_thread_priority_set(k_current_get(), MAIN_THREAD_PRIORITY);
    k_timer_init(&tick_timer, tick_expired, nullptr);
    return SAFE_MODE_NONE;
}

// After each program: memory the port's modules kept for it goes back.
void reset_port(void) { shared_module_bitmapfilter_reset(); }
void reset_board(void) {}
void board_init(void) {}

void reset_cpu(void) { sys_reboot(SYS_REBOOT_WARM); }

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    // Counts in 1/32768 s: 32 subticks make a tick and 1024 ticks a second. With a 10000 Hz kernel
    // clock, 5000 kernel ticks give 16384, which is tick 512, subtick 0.
    uint64_t value = uint64_t(k_uptime_ticks()) * 32768 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    if (subticks) *subticks = uint8_t(value % 32);
    return value / 32;
}

void port_enable_tick(void) { k_timer_start(&tick_timer, K_TICKS(10), K_TICKS(10)); }
void port_disable_tick(void) { k_timer_stop(&tick_timer); }

void port_interrupt_after_ticks(uint32_t ticks) {
    uint64_t kernel_ticks = uint64_t(ticks) * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1024;
    k_timeout_t timeout = kernel_ticks >= uint64_t(INT64_MAX / 2) ? K_FOREVER : K_TICKS(int64_t(kernel_ticks));
    k_timepoint_t timepoint = sys_timepoint_calc(timeout);
    // Only an earlier deadline replaces the stored one, so several requests before a sleep keep
    // the soonest.
    if (sys_timepoint_cmp(timepoint, next_timepoint) < 0) {
        next_timepoint = timepoint;
        // An absolute time keeps work done before the wait from pushing the deadline back.
        next_timeout = K_TIMEOUT_ABS_TICKS(timepoint.tick);
    }
}

// A wake-up that came before the wait (work queued while the caller was deciding to
// sleep) ends it at once: the event is consumed after the wait, not cleared before.
void port_idle_until_interrupt(void) {
    k_event_wait(&main_needed, ~0u, false, next_timeout);
    k_event_clear(&main_needed, ~0u);
    next_timepoint = k_timepoint_t{UINT64_MAX};
    next_timeout = K_FOREVER;
}

void port_wake_main_task(void) { k_event_post(&main_needed, WAKE_EVENT); }

void port_task_sleep_ms(int ms) { k_msleep(ms < 0 ? 0 : ms); }

// This board keeps no word across a reset.
uint32_t port_get_saved_word(void) { return 0; }
void port_set_saved_word(uint32_t) {}
bool port_boot_button_pressed(void) { return false; }
void port_boot_info(void) {}

char *port_stack_get_limit(void) { return reinterpret_cast<char *>(k_current_get()->stack_info.start); }

char *port_stack_get_top(void) {
    const _thread_stack_info &info = k_current_get()->stack_info;
    // The stack grows down from here; delta bytes at the high end are excluded.
    return reinterpret_cast<char *>(info.start + info.size - info.delta);
}

void port_background_task(void) {}
void port_start_background_tick(void) {}
void port_finish_background_tick(void) {}
void port_background_tick(void) {}
