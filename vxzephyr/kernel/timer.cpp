// Kernel timers: one-shot or periodic, expiry callbacks in interrupt context, an
// expiry count read (and reset) by status_get/status_sync.
#include "vxzephyr/kernel/kernel_internal.h"

namespace {

void timer_expired(vx_timeout *t) {
    k_timer *timer = CONTAINER_OF(t, k_timer, timeout);
    {
        vx::guard g;
        timer->status++;
        if (timer->period > 0 && !t->active) {
            k_ticks_t next = t->expiry + timer->period;
            k_ticks_t now = vx::now();
            // A host that fell far behind does not replay every missed period at once.
            if (next + 16 * timer->period < now) next = now + timer->period;
            vx::timeout_add(t, next);
        }
        vx::notify_all();
    }
    if (timer->expiry_fn) timer->expiry_fn(timer);
}

}  // namespace

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    vx::guard g;
    vx::timeout_remove(&timer->timeout);
    timer->timeout.fn = timer_expired;
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->period = 0;
    timer->status = 0;
    timer->user_data = nullptr;
}

void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    vx::guard g;
    vx::timeout_remove(&timer->timeout);
    timer->timeout.fn = timer_expired;
    timer->status = 0;
    timer->period = period.ticks > 0 ? period.ticks : 0;
    k_ticks_t expiry = vx::deadline_of(duration);
    if (expiry != K_TICKS_FOREVER) vx::timeout_add(&timer->timeout, expiry);
}

void k_timer_stop(struct k_timer *timer) {
    bool was_running;
    {
        vx::guard g;
        was_running = timer->timeout.active || vx::timeout_firing(&timer->timeout);
        vx::timeout_remove(&timer->timeout);
        // An expiry being delivered right now must not start another period,
        // and a thread that stops a timer sees no expiry after it returns -
        // unless the thread holds the interrupt lock, which the expiry waits
        // for: waiting then would never end, so that expiry still runs once.
        timer->period = 0;
        if (!k_is_in_isr() && !vx::irq_held_by_caller()) {
            vx::wait_for(K_FOREVER, [&] { return !vx::timeout_firing(&timer->timeout); });
        }
    }
    if (was_running && timer->stop_fn) timer->stop_fn(timer);
}

uint32_t k_timer_status_get(struct k_timer *timer) {
    vx::guard g;
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

uint32_t k_timer_status_sync(struct k_timer *timer) {
    vx::guard g;
    // A timer that has just come due is no longer pending but has not counted
    // its expiry yet: wait for that count rather than report a stop.
    vx::wait_for(K_FOREVER, [&] {
        return timer->status > 0 || (!timer->timeout.active && !vx::timeout_firing(&timer->timeout));
    });
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

k_ticks_t k_timer_remaining_ticks(struct k_timer *timer) {
    vx::guard g;
    if (!timer->timeout.active) return 0;
    k_ticks_t left = timer->timeout.expiry - vx::now();
    return left > 0 ? left : 0;
}

k_ticks_t k_timer_expires_ticks(struct k_timer *timer) {
    vx::guard g;
    return timer->timeout.active ? timer->timeout.expiry : 0;
}
