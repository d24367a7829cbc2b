// The queue's head and its runner: the whole list is detached at once and each
// record is unlinked (so it may be queued again) and called with interrupts
// enabled; records added meanwhile form a new list for the next call. The runner
// does not re-enter itself from a callback.
#include <zephyr/irq.h>

#include "supervisor/shared/background_callback_internal.h"

struct background_callback *volatile callback_head = nullptr;

void background_callback_run_all(void) {
    if (callback_head == nullptr) return;
    unsigned key = irq_lock();
    if (background_prevention_count) {
        irq_unlock(key);
        return;
    }
    ++background_prevention_count;
    background_callback_t *cb = callback_head;
    callback_head = nullptr;
    background_callback_tail = nullptr;
    while (cb) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        irq_unlock(key);
        if (fun) fun(data);
        key = irq_lock();
        cb = next;
    }
    --background_prevention_count;
    irq_unlock(key);
}
