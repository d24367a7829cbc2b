// Machine-stack depth check: usage is the distance from the recorded top of
// the stack to a local of the checking function; recursive paths call
// ks_cstack_check, which raises before the stack overflows.
#include "py/ksstate.h"
#include "py/runtime.h"

KS_NOINLINE void ks_stack_ctrl_init(void) {
    volatile int here = 0;
    KS_STATE_THREAD(stack_top) = (char *)&here;
}

void ks_stack_set_top(void *top) {
    KS_STATE_THREAD(stack_top) = (char *)top;
}

void ks_stack_set_limit(size_t limit) {
    KS_STATE_THREAD(stack_limit) = limit;
}

KS_NOINLINE size_t ks_stack_usage(void) {
    volatile int here = 0;
    return (size_t)(KS_STATE_THREAD(stack_top) - (char *)&here);
}

void ks_cstack_check(void) {
    if (ks_stack_usage() >= KS_STATE_THREAD(stack_limit)) {
        ks_raise_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("maximum recursion depth exceeded"));
    }
}
