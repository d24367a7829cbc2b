// The interrupt lock: one process-wide recursive mutex. Interrupt-context callbacks
// (timer expiry, device receive) take it; irq_lock() takes it on threads.
#include <pthread.h>
#include <zephyr/irq.h>

#include "vx/host.h"
#include "vxzephyr/kernel/kernel_internal.h"

namespace {
pthread_mutex_t irq_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local unsigned irq_depth;
thread_local bool in_isr;
}  // namespace

unsigned int irq_lock(void) {
    pthread_mutex_lock(&irq_mutex);
    return irq_depth++;
}

void irq_unlock(unsigned int key) {
    if (irq_depth == 0) return;
    irq_depth--;
    pthread_mutex_unlock(&irq_mutex);
}

void vx_isr_enter(void) {
    irq_lock();
    in_isr = true;
}

void vx_isr_exit(void) {
    in_isr = false;
    irq_unlock(0);
}

bool k_is_in_isr(void) { return in_isr; }

// The scheduler lock keeps other threads' interrupt-context work out as well; threads
// of the host run truly in parallel, so this is the closest honest equivalent.
void k_sched_lock(void) { irq_lock(); }
void k_sched_unlock(void) { irq_unlock(0); }

namespace vx {
void set_in_isr(bool on) { in_isr = on; }
bool irq_held_by_caller() { return irq_depth > 0; }
}  // namespace vx
