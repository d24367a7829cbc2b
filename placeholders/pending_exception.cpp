// Weak placeholders of the scheduler, so that the console's
// blocking input and Ctrl-C work before the scheduler exists. The pending word
// is taken with interrupts off and then raised (or dropped).
#include <zephyr/irq.h>

#include "py/runtime.h"

__attribute__((weak)) void ks_handle_pending(bool raise_exc) {
    unsigned key = irq_lock();
    ks_obj_t exc = KS_STATE_THREAD(ks_pending_exception);
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    irq_unlock(key);
    if (exc != KS_OBJ_NULL && raise_exc) nlr_jump(KS_OBJ_TO_PTR(exc));
}

// Weak placeholder of the keyboard-interrupt request (may run in interrupt
// context): the preallocated KeyboardInterrupt, with an empty traceback, becomes
// the pending exception.
__attribute__((weak)) void ks_sched_keyboard_interrupt(void) {
    ks_obj_exception_t *kbd = &KS_STATE_VM(ks_kbd_exception);
    kbd->traceback = &ks_const_empty_traceback_obj;
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_FROM_PTR(kbd);
}
