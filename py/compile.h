// The code generator: a parse tree in, bytecode for every scope of the module
// out, as the module's raw code with its children and a module context that
// holds the qstr and constant tables.
#pragma once

#include "py/obj.h"
#include "py/parse.h"
#include "py/emitglue.h"

// Emitter options recorded per scope (only the bytecode emitter exists).
#define KS_EMIT_OPT_NONE (0)
#define KS_EMIT_OPT_BYTECODE (1)
#define KS_EMIT_OPT_NATIVE_PYTHON (2)
#define KS_EMIT_OPT_VIPER (3)
#define KS_EMIT_OPT_ASM (4)

// Compiles the tree into a function for the module code, bound to a new module
// context whose globals are the current globals. Frees the parse tree.
ks_obj_t ks_compile(ks_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

// The same up to the raw code: context (allocated by the caller, module part
// already filled) receives the tables. Frees the parse tree.
ks_raw_code_t *ks_compile_to_raw_code(ks_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
    ks_module_context_t *context);
