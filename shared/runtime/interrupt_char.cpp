// The interrupt character word and its setter. A receive path that sees the byte
// drops its queue and calls ks_sched_keyboard_interrupt(); nothing else is needed
// here because the pending-exception word is the only shared state.
#include "shared/runtime/interrupt_char.h"

#include "py/ksstate.h"

int ks_interrupt_char = -1;

void ks_hal_set_interrupt_char(int c) {
    ks_interrupt_char = c;
}

bool ks_hal_is_interrupted(void) {
    return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL;
}
