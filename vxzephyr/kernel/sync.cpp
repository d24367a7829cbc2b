// Mutexes (recursive, owned), counting semaphores and event sets.
#include "vxzephyr/kernel/kernel_internal.h"

using vx::wait_for;

// State is read and changed under a vx::guard, a blocking call gives wait_for a condition on that
// state, and unlock, give and the event setters call vx::notify_all so that waiters test their
// conditions again. When a wait fails, mutexes and semaphores are left as they were. The
// conditions read the fields directly, so an object must be initialised before use.
int k_mutex_init(struct k_mutex *mutex) {
    vx::guard g;
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    return 0;
}

int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout) {
    k_tid_t me = k_current_get();
    vx::guard g;
    // The owner passes at once, which makes nesting work: two locks bring lock_count to 2, and
    // only the second unlock frees the mutex.
    int rc = wait_for(timeout, [&] { return mutex->owner == nullptr || mutex->owner == me; });
    if (rc) return rc;
    mutex->owner = me;
    mutex->lock_count++;
    return 0;
}

int k_mutex_unlock(struct k_mutex *mutex) {
    k_tid_t me = k_current_get();
    vx::guard g;
    if (mutex->owner == nullptr) return -EINVAL;
    if (mutex->owner != me) return -EPERM;
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
        vx::notify_all();
    }
    return 0;
}

int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit) {
    if (limit == 0 || initial_count > limit) return -EINVAL;
    vx::guard g;
    sem->count = initial_count;
    sem->limit = limit;
    return 0;
}

int k_sem_take(struct k_sem *sem, k_timeout_t timeout) {
    vx::guard g;
    int rc = wait_for(timeout, [&] { return sem->count > 0; });
    if (rc) return rc;
    sem->count--;
    return 0;
}

void k_sem_give(struct k_sem *sem) {
    vx::guard g;
    // A give at the limit adds nothing: count 3 with limit 3 stays 3.
    if (sem->count < sem->limit) sem->count++;
    vx::notify_all();
}

void k_sem_reset(struct k_sem *sem) {
    vx::guard g;
    sem->count = 0;
}

unsigned int k_sem_count_get(struct k_sem *sem) {
    vx::guard g;
    return sem->count;
}

void k_event_init(struct k_event *event) {
    vx::guard g;
    event->events = 0;
}

uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t mask) {
    vx::guard g;
    uint32_t previous = event->events;
    // Bits outside mask keep their value: 0b0110 with events 0b0001 and mask 0b0011 becomes
    // 0b0101.
    event->events = (previous & ~mask) | (events & mask);
    vx::notify_all();
    return previous;
}

uint32_t k_event_post(struct k_event *event, uint32_t events) {
    vx::guard g;
    uint32_t previous = event->events;
    event->events |= events;
    vx::notify_all();
    return previous;
}

uint32_t k_event_set(struct k_event *event, uint32_t events) { return k_event_set_masked(event, events, ~0u); }
uint32_t k_event_clear(struct k_event *event, uint32_t events) { return k_event_set_masked(event, 0, events); }

namespace {
uint32_t event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout, bool all) {
    vx::guard g;
    // Clearing under the guard, before the first test, keeps events set earlier from satisfying
    // this wait.
    if (reset) event->events = 0;
    auto ready = [&] {
        uint32_t match = event->events & events;
        // With 0b011 requested and only 0b001 set, the any form is ready and the all form keeps
        // waiting.
        return all ? match == events : match != 0;
    };
    // Zero reports a failed wait; on success the matched bits are returned but stay set in the
    // event.
    if (wait_for(timeout, ready)) return 0;
    return event->events & events;
}
}  // namespace

uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, false);
}
uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, true);
}
