// Non-local return over the compiler's __builtin_setjmp/__builtin_longjmp.
// nlr_push (a macro, so the registers are saved in the caller's own frame)
// links the buffer in the caller; nlr_jump runs the cleanup callbacks
// that lie deeper in the stack than the target buffer, puts the Python frame
// stack back where it was at registration, unlinks the buffer and resumes at
// its nlr_push with the value in ret_val.
#include "py/nlr.h"
#include "py/ksstate.h"
#include "supervisor/shared/safe_mode.h"

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun) {
    node->fun = fun;
    node->prev = KS_STATE_THREAD(nlr_jump_callback_top);
    KS_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *node = KS_STATE_THREAD(nlr_jump_callback_top);
    KS_STATE_THREAD(nlr_jump_callback_top) = node->prev;
    if (run_callback) {
        node->fun(node);
    }
}

// Callbacks registered after the handler live at lower addresses (the stack
// grows down). Each is unlinked before it runs.
void nlr_call_jump_callbacks(nlr_buf_t *nlr) {
    nlr_jump_callback_node_t *node;
    while ((node = KS_STATE_THREAD(nlr_jump_callback_top)) != nullptr && (void *)node < (void *)nlr) {
        KS_STATE_THREAD(nlr_jump_callback_top) = node->prev;
        node->fun(node);
    }
}

void nlr_jump(void *val) {
    nlr_buf_t *top = KS_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    nlr_call_jump_callbacks(top);
    KS_STATE_THREAD(pystack_cur) = (uint8_t *)top->pystack;
    KS_STATE_THREAD(nlr_top) = top->prev;
    __builtin_longjmp(top->regs, 1);
}

void nlr_jump_fail(void *val) {
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}
