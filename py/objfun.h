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

// Making functions from raw code (ks_make_function_from_proto_fun and
// ks_make_closure_from_proto_fun are declared with the raw code).
ks_obj_t ks_obj_new_fun_bc(const ks_obj_t *def_args, const uint8_t *code,
    const ks_module_context_t *context, ks_raw_code_t *const *child_table);

// Print and attribute slots shared by the function-like types.
void ks_obj_fun_bc_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
void ks_obj_fun_bc_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest);

// Generators.
ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);
