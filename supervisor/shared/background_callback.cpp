// The background-callback queue: a doubly linked list changed only under the
// interrupt lock. A record is "in the queue" when it has a predecessor or is the
// head, so adding a queued record again does nothing. The runner is in
// background_callback_run.cpp.
#include "supervisor/shared/background_callback.h"

#include <zephyr/irq.h>

#include "py/gc.h"
#include "supervisor/shared/background_callback_internal.h"
#include "supervisor/shared/port.h"

background_callback_t *background_callback_tail;
int background_prevention_count;

void background_callback_add_core(background_callback_t *cb) {
    unsigned key = irq_lock();
    if (cb->prev == nullptr && callback_head != cb) {
        cb->next = nullptr;
        cb->prev = background_callback_tail;
        if (background_callback_tail) background_callback_tail->next = cb;
        else callback_head = cb;
        background_callback_tail = cb;
    }
    irq_unlock(key);
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void background_callback_reset(void) {
    unsigned key = irq_lock();
    background_callback_t *cb = callback_head;
    background_callback_t *new_head = nullptr, *new_tail = nullptr;
    while (cb) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
            cb->prev = new_tail;
            if (new_tail) new_tail->next = cb;
            else new_head = cb;
            new_tail = cb;
        }
        cb = next;
    }
    callback_head = new_head;
    background_callback_tail = new_tail;
    background_prevention_count = 0;
    irq_unlock(key);
}
