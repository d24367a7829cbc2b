// Threads over pthreads. Each kernel thread gets a host stack well above its declared
// size; its stack_info describes exactly the declared size below the entry frame, so
// stack-depth checks behave as on the board while host library calls have room.
// Threads not made by k_thread_create (the process's own, test threads) get a record
// on first use.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <initializer_list>
#include <stdlib.h>
#include <string.h>

#include "vx/host.h"
#include "vxzephyr/kernel/kernel_internal.h"

// Runs each created kernel thread as a pthread tied to its k_thread record. k_thread_create fills
// the record and launches trampoline, which waits for the started flag, sleeps through any start
// delay, calls the entry function and finally sets done. k_thread_join waits for done and then
// releases the pthread. The started, done and wakeup flags are waited on under the shared vx lock,
// and vx::notify_all makes sleepers look at them again.
struct vx_thread_host {
    pthread_t pt;
};

namespace {

constexpr size_t HOST_STACK_EXTRA = 256 * 1024;
// Set by trampoline for created threads and by k_current_get on first use for others.
thread_local k_thread *self;

void describe_stack_from_here(k_thread *t, size_t size) {
    char marker;
    // The address of a local stands in for the entry frame. It is raised by 64 and rounded down to
    // 16: a marker at 0x1003 gives top 0x1040, and a size of 0x800 then puts start at 0x840.
    uintptr_t top = (uintptr_t(&marker) + 64) & ~uintptr_t(15);
    t->stack_info.start = top - size;
    t->stack_info.size = size;
    t->stack_info.delta = 0;
}

void *trampoline(void *arg) {
    k_thread *t = static_cast<k_thread *>(arg);
    self = t;
    describe_stack_from_here(t, t->stack_info.size);
    {
        vx::guard g;
        while (!t->started) vx::wait(K_TICKS_FOREVER);
    }
    // The delay is slept here, in the new thread, so the creator is not held up. k_thread_start
    // replaces K_FOREVER with K_NO_WAIT before setting started, so a parked thread goes straight
    // on.
    if (!K_TIMEOUT_EQ(t->start_delay, K_NO_WAIT)) k_sleep(t->start_delay);
    t->entry(t->p1, t->p2, t->p3);
    vx::guard g;
    t->done = true;
    vx::notify_all();
    return nullptr;
}

}  // namespace

k_tid_t k_thread_create(struct k_thread *thread, k_thread_stack_t *stack, size_t stack_size,
                        k_thread_entry_t entry, void *p1, void *p2, void *p3, int prio,
                        uint32_t options, k_timeout_t delay) {
    // Wipes done and host too, so the record must not belong to a live thread. All fields have to
    // be filled in before pthread_create, because trampoline reads them at once.
    memset(thread, 0, sizeof *thread);
    thread->stack_info.size = stack_size;
    thread->entry = entry;
    thread->p1 = p1;
    thread->p2 = p2;
    thread->p3 = p3;
    thread->prio = prio;
    thread->start_delay = delay;
    thread->started = !K_TIMEOUT_EQ(delay, K_FOREVER);
    thread->host = new vx_thread_host;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_size + HOST_STACK_EXTRA);
    // Firmware threads never take the host's signals; the board handles them on its own.
    sigset_t all, old;
    sigemptyset(&all);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&all, sig);
    // A new pthread inherits its creator's signal mask, so the signals are blocked just around the
    // creation and the caller's mask is then restored.
    pthread_sigmask(SIG_BLOCK, &all, &old);
    if (pthread_create(&thread->host->pt, &attr, trampoline, thread) != 0) abort();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return thread;
}

void k_thread_start(k_tid_t thread) {
    vx::guard g;
    thread->start_delay = K_NO_WAIT;
    thread->started = true;
    vx::notify_all();
}

int k_thread_join(struct k_thread *thread, k_timeout_t timeout) {
    if (thread == k_current_get()) return -EDEADLK;
    // Fixed once, so wake-ups meant for other waiters do not stretch the timeout.
    k_ticks_t deadline = vx::deadline_of(timeout);
    {
        vx::guard g;
        while (!thread->done) {
            if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) return -EBUSY;
            if (!vx::wait(deadline) && !thread->done) return -EAGAIN;
        }
    }
    // host is null for a thread that was already joined, which makes a later join return 0 without
    // touching the pthread again.
    if (thread->host) {
        pthread_join(thread->host->pt, nullptr);
        delete thread->host;
        thread->host = nullptr;
    }
    return 0;
}

k_tid_t k_current_get(void) {
    if (!self) {
        k_thread *t = new k_thread();
        t->started = true;
        pthread_attr_t attr;
        void *addr;
        size_t size;
        if (pthread_getattr_np(pthread_self(), &attr) == 0 && pthread_attr_getstack(&attr, &addr, &size) == 0) {
            t->stack_info.start = uintptr_t(addr);
            t->stack_info.size = size;
            pthread_attr_destroy(&attr);
        }
        self = t;
    }
    return self;
}

void k_thread_priority_set(k_tid_t thread, int prio) { thread->prio = prio; }
int k_thread_priority_get(k_tid_t thread) { return thread->prio; }

int k_thread_name_set(k_tid_t thread, const char *name) {
    if (!thread) thread = k_current_get();
    // The last byte is never written and stays zero from the record's creation, so a long name is
    // cut but still terminated.
    strncpy(thread->name, name ? name : "", sizeof thread->name - 1);
    return 0;
}
const char *k_thread_name_get(k_tid_t thread) { return thread->name; }

void k_yield(void) { sched_yield(); }

int32_t k_sleep(k_timeout_t timeout) {
    k_thread *me = k_current_get();
    k_ticks_t deadline = vx::deadline_of(timeout);
    vx::guard g;
    // A wakeup sent before the sleep began is forgotten; only one arriving during the sleep ends
    // it early, and the time left is then returned in milliseconds, rounded up.
    me->wakeup = false;
    while (!me->wakeup) {
        if (!vx::wait(deadline)) return 0;
    }
    me->wakeup = false;
    if (deadline == K_TICKS_FOREVER) return INT32_MAX;
    k_ticks_t left = deadline - vx::now();
    return left > 0 ? int32_t(k_ticks_to_ms_ceil64(left)) : 0;
}

void k_wakeup(k_tid_t thread) {
    vx::guard g;
    thread->wakeup = true;
    vx::notify_all();
}

int vx_kernel_run(int (*entry)(void)) {
    static k_thread main_thread;
    // Static because the lambda must convert to a plain function pointer and so cannot capture;
    // entry travels through p1 for the same reason.
    static int result;
    k_thread_create(
        &main_thread, nullptr, CONFIG_MAIN_STACK_SIZE,
        [](void *fn, void *, void *) { result = reinterpret_cast<int (*)(void)>(fn)(); },
        reinterpret_cast<void *>(entry), nullptr, nullptr, CONFIG_MAIN_THREAD_PRIORITY, 0, K_NO_WAIT);
    k_thread_name_set(&main_thread, "main");
    k_thread_join(&main_thread, K_FOREVER);
    return result;
}
