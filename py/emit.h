// The bytecode emitter's operations, as the code generator calls them, and the
// state shared by every scope of one module (qstr and constant tables, child
// raw codes). The code generator walks each scope once per pass; the emitter
// does nothing in the scope pass, only counts depth in the stack-size pass,
// measures code and places labels in the code-size pass, and writes the
// function data in the emit pass (repeated while jumps shrink).
#pragma once

#include "py/obj.h"
#include "py/scope.h"
#include "py/lexer.h"

typedef enum {
    KS_PASS_SCOPE = 1,
    KS_PASS_STACK_SIZE = 2,
    KS_PASS_CODE_SIZE = 3,
    KS_PASS_EMIT = 4,
} pass_kind_t;

#define KS_EMIT_STAR_FLAG_SINGLE (0x01)
#define KS_EMIT_STAR_FLAG_DOUBLE (0x02)

// The for-loop flag on a break label: breaking must drop the iterator.
#define KS_EMIT_BREAK_FROM_FOR (0x8000)

#define KS_EMIT_NATIVE_TYPE_ENABLE (0)

typedef enum {
    KS_EMIT_IDOP_LOCAL_FAST = 0,
    KS_EMIT_IDOP_LOCAL_DEREF = 1,
} ks_emit_idop_local_kind_t;

typedef enum {
    KS_EMIT_IDOP_GLOBAL_NAME = 0,
    KS_EMIT_IDOP_GLOBAL_GLOBAL = 1,
} ks_emit_idop_global_kind_t;

enum { KS_EMIT_ATTR_LOAD = 0, KS_EMIT_ATTR_STORE = 1, KS_EMIT_ATTR_DELETE = 2 };
enum { KS_EMIT_SUBSCR_LOAD = 0, KS_EMIT_SUBSCR_STORE = 1, KS_EMIT_SUBSCR_DELETE = 2 };
enum { KS_EMIT_IMPORT_NAME = 0, KS_EMIT_IMPORT_FROM = 1, KS_EMIT_IMPORT_STAR = 2 };
enum { KS_EMIT_SETUP_BLOCK_WITH = 0, KS_EMIT_SETUP_BLOCK_EXCEPT = 1, KS_EMIT_SETUP_BLOCK_FINALLY = 2 };
enum {
    KS_EMIT_BUILD_TUPLE = 0,
    KS_EMIT_BUILD_LIST = 1,
    KS_EMIT_BUILD_MAP = 2,
    KS_EMIT_BUILD_SET = 3,
    KS_EMIT_BUILD_SLICE = 4,
};
enum { KS_EMIT_YIELD_VALUE = 0, KS_EMIT_YIELD_FROM = 1 };

// Shared by all scopes of one module.
typedef struct _ks_emit_common_t {
    uint8_t pass;
    uint16_t ct_cur_child;
    ks_raw_code_t **children;
    ks_map_t qstr_map;             // qstr object -> small-int index in the module's qstr table
    ks_obj_list_t const_obj_list;  // the module's constant objects, in index order
} ks_emit_common_t;

void ks_emit_common_init(ks_emit_common_t *emit, qstr source_file);
size_t ks_emit_common_use_qstr(ks_emit_common_t *emit, qstr qst);
size_t ks_emit_common_use_const_obj(ks_emit_common_t *emit, ks_obj_t const_obj);
// Fills the module context's tables from the maps (one allocation).
void ks_emit_common_populate_module_context(ks_emit_common_t *emit, ks_module_context_t *context);

typedef struct _ks_emit_t ks_emit_t;

// Name operations by final identifier kind (py/scope.h).
typedef struct _ks_emit_method_table_id_ops_t {
    void (*local)(ks_emit_t *emit, qstr qst, size_t local_num, int kind);
    void (*global)(ks_emit_t *emit, qstr qst, int kind);
} ks_emit_method_table_id_ops_t;

extern const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_load_id_ops;
extern const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_store_id_ops;
extern const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_delete_id_ops;

id_info_t *ks_emit_common_get_id_for_modification(scope_t *scope, qstr qst);
void ks_emit_common_id_op(ks_emit_t *emit, const ks_emit_method_table_id_ops_t *emit_method_table,
    scope_t *scope, qstr qst);

// Life cycle and passes.
ks_emit_t *emit_bc_new(ks_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(ks_emit_t *emit, size_t max_num_labels);
void emit_bc_free(ks_emit_t *emit);
void ks_emit_bc_start_pass(ks_emit_t *emit, pass_kind_t pass, scope_t *scope);
bool ks_emit_bc_end_pass(ks_emit_t *emit);  // false: run the emit pass again
// True when the emitter is in dead code (output suppressed until the next label).
bool ks_emit_bc_last_emit_was_return_value(ks_emit_t *emit);
void ks_emit_bc_adjust_stack_size(ks_emit_t *emit, ks_int_t delta);
void ks_emit_bc_set_source_line(ks_emit_t *emit, size_t line);

// Operations.
void ks_emit_bc_load_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_load_global(ks_emit_t *emit, qstr qst, int kind);
void ks_emit_bc_store_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_store_global(ks_emit_t *emit, qstr qst, int kind);
void ks_emit_bc_delete_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind);
void ks_emit_bc_delete_global(ks_emit_t *emit, qstr qst, int kind);

void ks_emit_bc_label_assign(ks_emit_t *emit, size_t l);
void ks_emit_bc_import(ks_emit_t *emit, qstr qst, int kind);
void ks_emit_bc_load_const_tok(ks_emit_t *emit, ks_token_kind_t tok);
void ks_emit_bc_load_const_small_int(ks_emit_t *emit, ks_int_t arg);
void ks_emit_bc_load_const_str(ks_emit_t *emit, qstr qst);
void ks_emit_bc_load_const_obj(ks_emit_t *emit, ks_obj_t obj);
void ks_emit_bc_load_null(ks_emit_t *emit);
void ks_emit_bc_load_method(ks_emit_t *emit, qstr qst, bool is_super);
void ks_emit_bc_load_build_class(ks_emit_t *emit);
void ks_emit_bc_subscr(ks_emit_t *emit, int kind);
void ks_emit_bc_attr(ks_emit_t *emit, qstr qst, int kind);
void ks_emit_bc_dup_top(ks_emit_t *emit);
void ks_emit_bc_dup_top_two(ks_emit_t *emit);
void ks_emit_bc_pop_top(ks_emit_t *emit);
void ks_emit_bc_rot_two(ks_emit_t *emit);
void ks_emit_bc_rot_three(ks_emit_t *emit);
void ks_emit_bc_jump(ks_emit_t *emit, size_t label);
void ks_emit_bc_pop_jump_if(ks_emit_t *emit, bool cond, size_t label);
void ks_emit_bc_jump_if_or_pop(ks_emit_t *emit, bool cond, size_t label);
void ks_emit_bc_unwind_jump(ks_emit_t *emit, size_t label, size_t except_depth);
void ks_emit_bc_setup_block(ks_emit_t *emit, size_t label, int kind);
void ks_emit_bc_with_cleanup(ks_emit_t *emit, size_t label);
void ks_emit_bc_async_with_setup_finally(ks_emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
    size_t label_ret_unwind_jump);
void ks_emit_bc_end_finally(ks_emit_t *emit);
void ks_emit_bc_get_iter(ks_emit_t *emit, bool use_stack);
void ks_emit_bc_for_iter(ks_emit_t *emit, size_t label);
void ks_emit_bc_for_iter_end(ks_emit_t *emit);
void ks_emit_bc_pop_except_jump(ks_emit_t *emit, size_t label, bool within_exc_handler);
void ks_emit_bc_unary_op(ks_emit_t *emit, ks_unary_op_t op);
void ks_emit_bc_binary_op(ks_emit_t *emit, ks_binary_op_t op);
void ks_emit_bc_build(ks_emit_t *emit, size_t n_args, int kind);
void ks_emit_bc_store_map(ks_emit_t *emit);
void ks_emit_bc_store_comp(ks_emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void ks_emit_bc_unpack_sequence(ks_emit_t *emit, size_t n_args);
void ks_emit_bc_unpack_ex(ks_emit_t *emit, size_t n_left, size_t n_right);
void ks_emit_bc_make_function(ks_emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void ks_emit_bc_make_closure(ks_emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
    size_t n_kw_defaults);
void ks_emit_bc_call_function(ks_emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags);
void ks_emit_bc_call_method(ks_emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags);
void ks_emit_bc_return_value(ks_emit_t *emit);
void ks_emit_bc_raise_varargs(ks_emit_t *emit, size_t n_args);
void ks_emit_bc_yield(ks_emit_t *emit, int kind);
void ks_emit_bc_start_except_handler(ks_emit_t *emit);
void ks_emit_bc_end_except_handler(ks_emit_t *emit);
