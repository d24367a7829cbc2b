// Records that carry compiled code between the compiler, the loader of
// precompiled files and the function objects: the raw code (a function's
// compiled but unbound form, with the raw codes of the functions defined inside
// it) and the module context (module object plus the qstr and constant tables
// that the bytecode of every function of the module indexes).
#pragma once

#include "py/obj.h"
#include "py/bc.h"

typedef enum {
    KS_CODE_UNUSED = 0,
    KS_CODE_RESERVED = 1,  // created, not yet filled
    KS_CODE_BYTECODE = 2,
    KS_CODE_NATIVE_PY = 3,
    KS_CODE_NATIVE_VIPER = 4,
    KS_CODE_NATIVE_ASM = 5,
} ks_raw_code_kind_t;

typedef struct _ks_module_constants_t {
    qstr_short_t *qstr_table;  // index 0 is the source file name
    ks_obj_t *obj_table;
} ks_module_constants_t;

typedef struct _ks_module_context_t {
    ks_obj_module_t module;  // base and globals
    ks_module_constants_t constants;
} ks_module_context_t;

typedef struct _ks_raw_code_t {
    uint8_t proto_fun_indicator[2];  // both 0: a raw code, not bare function data
    uint8_t kind;                    // ks_raw_code_kind_t
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const void *fun_data;
    struct _ks_raw_code_t **children;
    // Lengths, kept for precompiled-file output and the disassembler.
    size_t fun_data_len;
    uint16_t n_children;
} ks_raw_code_t;

// A module compiled (or loaded) but not yet run (precompiled files, compile()).
typedef struct _ks_compiled_module_t {
    ks_module_context_t *context;
    ks_raw_code_t *rc;
} ks_compiled_module_t;

// Zeroed raw code of kind reserved.
ks_raw_code_t *ks_emit_glue_new_raw_code(void);
// Fills rc: kind bytecode, the function data, the child table; is_generator
// from scope flag 0x01 and is_async from 0x10.
void ks_emit_glue_assign_bytecode(ks_raw_code_t *rc, const uint8_t *code, size_t len,
    ks_raw_code_t **children, size_t n_children, uint16_t scope_flags);

// Turning a raw code into a callable object (with the function objects).
// def_args: null, or two words (defaults tuple or null, keyword-defaults dict
// or null). n_closed: bit 8 set means args starts with those two words.
ks_obj_t ks_make_function_from_proto_fun(const ks_raw_code_t *rc, const ks_module_context_t *context,
    const ks_obj_t *def_args);
ks_obj_t ks_make_closure_from_proto_fun(const ks_raw_code_t *rc, const ks_module_context_t *context,
    ks_uint_t n_closed_over, const ks_obj_t *args);
