// Callable objects made from compiled code and the frames they run in.
//
// A bytecode function is its module context, its child raw codes, its function
// data and its default values copied inline. A call takes a frame
// (ks_code_state_t) from the Python frame stack, binds the arguments into it
// (ks_setup_code_state) and runs it with ks_execute_bytecode. Generators keep
// the whole frame inside the generator object instead. A frame is the header
// below, n_state object slots (locals at the top end, counted downwards from
// state[n_state - 1]; the value stack grows upwards from state[0]) and then the
// exception-block stack.
#pragma once

#include "py/obj.h"
#include "py/runtime.h"
#include "py/bc.h"
#include "py/emitglue.h"

// One open try/finally/with block.
typedef struct _ks_exc_stack_t {
    const uint8_t *handler;
    ks_obj_t *val_sp;  // bit 1 set: a finally or with block
    ks_obj_t prev_exc; // the exception this block's handler is handling, or null
} ks_exc_stack_t;

#define KS_EXC_SP_FINALLY_BIT ((uintptr_t)2)
#define KS_EXC_SP_IS_FINALLY(e) (((uintptr_t)(e)->val_sp & KS_EXC_SP_FINALLY_BIT) != 0)
#define KS_EXC_SP_PTR(e) ((ks_obj_t *)((uintptr_t)(e)->val_sp & ~(uintptr_t)3))

typedef struct _ks_obj_fun_bc_t {
    ks_obj_base_t base;
    const ks_module_context_t *context;
    ks_raw_code_t *const *child_table;
    const uint8_t *bytecode;
    ks_obj_t extra_args[];  // positional defaults, then the keyword-defaults dict if any
} ks_obj_fun_bc_t;

typedef struct _ks_code_state_t {
    ks_obj_fun_bc_t *fun_bc;
    const uint8_t *ip;
    ks_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    ks_obj_dict_t *old_globals;
    ks_obj_t state[];
} ks_code_state_t;

typedef struct _ks_obj_closure_t {
    ks_obj_base_t base;
    ks_obj_t fun;
    size_t n_closed;
    ks_obj_t closed[];
} ks_obj_closure_t;

typedef struct _ks_obj_gen_instance_t {
    ks_obj_base_t base;
    ks_obj_t pend_exc;  // None: idle; null: running; else an exception queued by pend_throw
    ks_code_state_t code_state;
} ks_obj_gen_instance_t;

// Bytes of a frame with the given sizes.
static inline size_t ks_code_state_size(size_t n_state, size_t n_exc_stack) {
    return sizeof(ks_code_state_t) + n_state * sizeof(ks_obj_t) + n_exc_stack * sizeof(ks_exc_stack_t);
}

// The interpreter loop and the argument binder.
ks_vm_return_kind_t ks_execute_bytecode(ks_code_state_t *code_state, ks_obj_t inject_exc);
void ks_setup_code_state(ks_code_state_t *code_state, size_t n_args, size_t n_kw, const ks_obj_t *args);

// A call of a bytecode function in two halves, for the interpreter loop, which
// runs the frame itself: ks_fun_bc_enter does what the call does before the
// frame runs (stack check, frame from the Python stack, arguments bound, the
// function's globals current) and may raise; ks_fun_bc_leave what it does
// after (the caller's globals back, the frame released).
ks_code_state_t *ks_fun_bc_enter(ks_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ks_obj_t *args);

// The frame shapes of simple functions: those whose calls bind only their
// positional parameters (no keyword-only parameters, no *args or **kwargs, no
// cells). A shape is everything a call needs from the function data's
// signature and size header, and it is keyed by the data's first four bytes,
// which hold both headers whole (functions with longer headers have no shape):
// so a shape found under a function's key is that function's shape, whatever
// function recorded it, and no entry can go stale.
typedef struct _ks_fun_shape_t {
    uint32_t head;           // the first four bytes of the function data
    uint16_t n_state;        // 0: the entry is empty
    uint16_t simple_args;    // a simple function's positional parameters + 1; 0: not simple
    uint16_t opcode_offset;  // from the function data to its first opcode
    uint16_t frame_bytes;    // its frame on the Python stack (rounded)
    uint16_t n_def;          // its positional defaults
} ks_fun_shape_t;

#define KS_FUN_SHAPE_COUNT (256)
extern ks_fun_shape_t ks_fun_shapes[KS_FUN_SHAPE_COUNT];

static inline uint32_t ks_fun_bc_head(const uint8_t *code) {
    uint32_t head;
    memcpy(&head, code, sizeof(head));  // function data is longer: headers, name, an opcode
    return head;
}

static inline ks_fun_shape_t *ks_fun_shape_slot(uint32_t head) {
    return &ks_fun_shapes[(head * 2654435761u) >> 24];
}

// ks_fun_bc_enter for the common call, inline: the positional parameters of
// a simple function whose shape is known (with_defaults: or the first of them,
// the others having defaults), with the machine
// stack far from its limit (probe: an address in the caller's machine frame)
// and room on the Python stack. Null (having changed nothing) when the call
// is not that one: ks_fun_bc_enter then does the whole work.
static inline __attribute__((always_inline, optimize("no-tree-loop-distribute-patterns")))
ks_code_state_t *ks_fun_bc_enter_simple(ks_obj_fun_bc_t *self, size_t n_args, const ks_obj_t *args,
    const void *probe, bool with_defaults) {
    const uint8_t *code = self->bytecode;
    uint32_t head = ks_fun_bc_head(code);
    const ks_fun_shape_t *shape = ks_fun_shape_slot(head);
    if (KS_UNLIKELY(shape->simple_args != n_args + 1)) {
        // Fewer arguments than parameters, the rest with defaults?
        size_t n_pos = (size_t)shape->simple_args - 1;  // wraps for a function that is not simple
        if (!with_defaults || n_args >= n_pos || n_args + shape->n_def < n_pos) {
            return NULL;
        }
    }
    if (KS_UNLIKELY(shape->head != head)) {
        return NULL;
    }
    size_t usage = (size_t)(KS_STATE_THREAD(stack_top) - (const char *)probe);
    if (KS_UNLIKELY(usage + 1024 >= KS_STATE_THREAD(stack_limit))) {
        return NULL;
    }
    uint8_t *cur = KS_STATE_THREAD(pystack_cur);
    size_t n_bytes = shape->frame_bytes;
    if (KS_UNLIKELY(n_bytes > (size_t)(KS_STATE_THREAD(pystack_end) - cur))) {
        return NULL;
    }
    KS_STATE_THREAD(pystack_cur) = cur + n_bytes;
    ks_code_state_t *code_state = (ks_code_state_t *)cur;
    size_t n_state = shape->n_state;
    code_state->fun_bc = self;
    code_state->ip = code + shape->opcode_offset;
    code_state->sp = (ks_obj_t *)((uintptr_t)code_state->state - sizeof(ks_obj_t));
    code_state->n_state = (uint16_t)n_state;
    code_state->exc_sp_idx = 0;
    // The value stack and the other locals are null, the parameters take
    // the arguments (parameter i in state[n_state - 1 - i]).
    // Frames are small: plain loops, two words a step, beat calls to memset
    // and vector copies.
    ks_obj_t *slot = code_state->state;
    size_t n = n_state - n_args;
    for (; n >= 2; n -= 2) {
        slot[0] = KS_OBJ_NULL;
        slot[1] = KS_OBJ_NULL;
        slot += 2;
        __asm__("" : "+r"(slot));
    }
    if (n != 0) {
        *slot = KS_OBJ_NULL;
    }
    slot = &code_state->state[n_state];
    for (n = n_args; n >= 2; n -= 2) {
        slot[-1] = args[0];
        slot[-2] = args[1];
        slot -= 2;
        args += 2;
        __asm__("" : "+r"(slot));
    }
    if (n != 0) {
        *--slot = *args;
    }
    size_t n_pos = (size_t)shape->simple_args - 1;
    if (with_defaults && n_args != n_pos) {
        // The trailing parameters take their defaults.
        const ks_obj_t *def = &self->extra_args[n_args - (n_pos - shape->n_def)];
        for (size_t k = n_pos - n_args; k > 0; k--) {
            *--slot = *def++;
        }
    }
    code_state->old_globals = ks_globals_get();
    ks_globals_set(self->context->module.globals);
    return code_state;
}

// Gives a call's frame back to the Python stack (the checks of ks_pystack_free).
static inline void ks_fun_bc_frame_free(ks_code_state_t *code_state) {
    uint8_t *p = (uint8_t *)code_state;
    if (p >= KS_STATE_THREAD(pystack_start) && p <= KS_STATE_THREAD(pystack_cur)) {
        KS_STATE_THREAD(pystack_cur) = p;
    }
}

static inline void ks_fun_bc_leave(ks_code_state_t *code_state) {
    ks_globals_set(code_state->old_globals);
    ks_fun_bc_frame_free(code_state);
}

// One past the Python-stack bytes of a call's frame (its allocation, rounded).
uint8_t *ks_fun_bc_frame_end(const ks_code_state_t *code_state);

// Making functions from raw code (ks_make_function_from_proto_fun and
// ks_make_closure_from_proto_fun are declared with the raw code).
ks_obj_t ks_obj_new_fun_bc(const ks_obj_t *def_args, const uint8_t *code,
    const ks_module_context_t *context, ks_raw_code_t *const *child_table);

// Print and attribute slots shared by the function-like types.
void ks_obj_fun_bc_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
void ks_obj_fun_bc_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest);

// Generators.
ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);
