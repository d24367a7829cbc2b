// The timer thread: keeps the list of pending timeouts (timers, delayed work) and runs
// each expiry function in interrupt context once its tick has come.
#include <pthread.h>

#include "vx/host.h"
#include "vxzephyr/kernel/kernel_internal.h"

namespace {

vx_timeout *pending;
vx_timeout *firing;  // the timeout whose expiry function is running, if any
bool thread_started;
k_thread timer_thread;

void timer_loop(void *, void *, void *) {
    vx::lock();
    for (;;) {
        vx_timeout *first = nullptr;
        for (vx_timeout *t = pending; t; t = t->next)
            if (!first || t->expiry < first->expiry) first = t;
        if (!first) {
            vx::wait(K_TICKS_FOREVER);
            continue;
        }
        if (vx::now() < first->expiry) {
            vx::wait(first->expiry);
            continue;
        }
        vx::timeout_remove(first);
        firing = first;
        vx::unlock();
        vx_isr_enter();
        first->fn(first);
        vx_isr_exit();
        vx::lock();
        firing = nullptr;
        vx::notify_all();
    }
}

}  // namespace

namespace vx {

void timeout_add(vx_timeout *t, k_ticks_t expiry) {
    if (t->active) timeout_remove(t);
    if (!thread_started) {
        thread_started = true;
        k_thread_create(&timer_thread, nullptr, 16384, timer_loop, nullptr, nullptr, nullptr, -16, 0, K_NO_WAIT);
        k_thread_name_set(&timer_thread, "sysclock");
    }
    t->expiry = expiry;
    t->active = true;
    t->next = pending;
    pending = t;
    notify_all();
}

bool timeout_firing(const vx_timeout *t) { return firing == t; }

void timeout_remove(vx_timeout *t) {
    if (!t->active) return;
    for (vx_timeout **p = &pending; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    t->active = false;
    t->next = nullptr;
    notify_all();
}

}  // namespace vx
