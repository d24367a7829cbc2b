// Internals shared by the kernel files: the kernel lock and its one condition (every
// state change broadcasts, every waiter re-checks its own condition), the tick clock,
// timeout deadlines and the timer thread's list of timeouts.
#pragma once

#include <zephyr/kernel.h>

namespace vx {

void lock();
void unlock();
// Wakes every waiter; call with the kernel lock held after changing kernel state.
void notify_all();
// Sleeps (kernel lock held) until notified or until the absolute tick `deadline`
// (K_TICKS_FOREVER: no deadline). Returns false once the deadline has passed.
bool wait(k_ticks_t deadline);

struct guard {
    guard() { lock(); }
    ~guard() { unlock(); }
    guard(const guard &) = delete;
    guard &operator=(const guard &) = delete;
};

k_ticks_t now();
// Absolute deadline of a timeout: K_TICKS_FOREVER for forever, otherwise a tick.
k_ticks_t deadline_of(k_timeout_t timeout);

// Timeouts (kernel lock held): the timer thread calls t->fn in interrupt context
// without the kernel lock once `expiry` has passed.
void timeout_add(vx_timeout *t, k_ticks_t expiry);
void timeout_remove(vx_timeout *t);
// Whether t has left the pending list and its expiry function is running now
// (call with the kernel lock held).
bool timeout_firing(const vx_timeout *t);

void set_in_isr(bool on);
// Whether the calling thread holds the interrupt lock (interrupt-context work then
// cannot run until it lets go).
bool irq_held_by_caller();

// Waits (kernel lock held) for `ready` until the timeout: 0 when ready, else -EBUSY
// (K_NO_WAIT) or -EAGAIN (the timeout passed).
template <typename Ready>
int wait_for(k_timeout_t timeout, Ready ready) {
    k_ticks_t deadline = deadline_of(timeout);
    while (!ready()) {
        if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) return -EBUSY;
        if (!wait(deadline) && !ready()) return -EAGAIN;
    }
    return 0;
}

}  // namespace vx
