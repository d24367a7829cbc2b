// Non-local return: the unwinding mechanism behind every raised exception.
// nlr_push registers a handler in the caller's frame (it is a macro over the
// compiler's setjmp so that the registers are saved in that frame) and returns
// 0; a later nlr_jump(value) comes back to it returning 1 with ret_val set.
// Handlers form a stack headed by nlr_top in the state record. Jump callbacks
// registered after a handler run when a jump passes them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "py/ksconfig.h"

typedef struct _nlr_buf_t {
    struct _nlr_buf_t *prev;
    void *ret_val;       // the raised object
    void *regs[5];       // frame pointer, resume address, stack pointer (compiler setjmp)
    void *pystack;       // pystack top at registration
} nlr_buf_t;

typedef void (*nlr_jump_callback_fun_t)(void *ctx);

typedef struct _nlr_jump_callback_node_t {
    struct _nlr_jump_callback_node_t *prev;
    nlr_jump_callback_fun_t fun;
} nlr_jump_callback_node_t;

typedef struct _nlr_jump_callback_node_globals_locals_t {
    nlr_jump_callback_node_t callback;
    void *globals;  // ks_obj_dict_t *
    void *locals;
} nlr_jump_callback_node_globals_locals_t;

typedef struct _nlr_jump_callback_node_call_function_1_t {
    nlr_jump_callback_node_t callback;
    void (*func)(void *);
    void *arg;
} nlr_jump_callback_node_call_function_1_t;

typedef struct _nlr_jump_callback_node_unregister_module_t {
    nlr_jump_callback_node_t callback;
    size_t name;  // qstr
} nlr_jump_callback_node_unregister_module_t;

// Links buf as the innermost handler; then the caller's setjmp. Linking and
// unlinking are a few stores, so they are expanded in the caller (the state
// record is complete wherever a handler is registered: this header includes
// py/ksstate.h at its end). nlr_jump stays out of line: the compiler's longjmp
// must never share a function with a setjmp.
static inline void nlr_push_link(nlr_buf_t *buf, nlr_buf_t **top, void *pystack) {
    buf->prev = *top;
    buf->pystack = pystack;
    *top = buf;
}
#define nlr_push(buf) \
    (nlr_push_link((buf), &KS_STATE_THREAD(nlr_top), KS_STATE_THREAD(pystack_cur)), __builtin_setjmp((buf)->regs))
#define nlr_pop() ((void)(KS_STATE_THREAD(nlr_top) = KS_STATE_THREAD(nlr_top)->prev))
KS_NORETURN void nlr_jump(void *val);
KS_NORETURN void nlr_jump_fail(void *val);  // no handler at all: the safe-mode reset

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun);
void nlr_pop_jump_callback(bool run_callback);
void nlr_call_jump_callbacks(nlr_buf_t *nlr);

#define NLR_RAISE(val) nlr_jump(val)

#include "py/ksstate.h"
