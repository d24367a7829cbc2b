// compile(), eval() and exec(), and the code objects compile() returns.
//
// Source text (any object with a readable buffer) is lexed as "<string>" and goes
// through the shared parse-compile-execute path in the chosen namespaces. A code
// object holds the compiled module function; running it in other namespaces
// rebinds a copy of the function to a copy of its module context whose globals
// are the chosen dict, so the code object itself can be run again elsewhere.
#include "py/objfun.h"
#include "py/lexer.h"
#include "py/weakstub_builtins.h"

// Result of compile(). module_fun holds whatever the shared compile path handed back, and
// code_execute tests its type before treating it as a bytecode function.
typedef struct _ks_obj_code_t {
    ks_obj_base_t base;
    ks_obj_t module_fun;
} ks_obj_code_t;

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ks_type_code, KS_QSTR_code, KS_TYPE_FLAG_NONE);

// Runs the code object and returns the result of its function. The function reaches its globals
// through its module context, so the rebinding below has to come before the call; the locals exist
// only as interpreter state.
static ks_obj_t code_execute(ks_obj_code_t *code, ks_obj_dict_t *globals, ks_obj_dict_t *locals) {
    ks_obj_t fun = code->module_fun;
    if (ks_obj_is_obj(fun)) {
        const ks_obj_type_t *type = ((ks_obj_base_t *)KS_OBJ_TO_PTR(fun))->type;
        if (type == &ks_type_fun_bc || type == &ks_type_gen_wrap || type == &ks_type_coro_wrap) {
            const ks_obj_fun_bc_t *old = (const ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(fun);
            // Running in the same globals allocates nothing. Otherwise the context is copied too:
            // writing through old->context would change the globals of every function that shares
            // it, the code object's own function included.
            if (old->context->module.globals != globals) {
                ks_module_context_t *ctx = m_new_obj(ks_module_context_t);
                *ctx = *old->context;
                ctx->module.globals = globals;
                // The copy keeps the original's type, so a generator or coroutine stays one.
                // Bytecode and child table are shared, not duplicated.
                ks_obj_fun_bc_t *copy = (ks_obj_fun_bc_t *)ks_obj_malloc_helper(sizeof(ks_obj_fun_bc_t), type);
                copy->context = ctx;
                copy->child_table = old->child_table;
                copy->bytecode = old->bytecode;
                fun = KS_OBJ_FROM_PTR(copy);
            }
        }
    }

    // The old namespaces are saved and the callback is pushed before either setter runs, so an
    // exception from the call restores both. Popping with true runs the same restore on a normal
    // return.
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ks_globals_get();
    ctx.locals = ks_locals_get();
    nlr_push_jump_callback(&ctx.callback, ks_globals_locals_set_from_nlr_jump_callback);
    ks_globals_set(globals);
    ks_locals_set(locals);
    ks_obj_t ret = ks_call_function_0(fun);
    nlr_pop_jump_callback(true);
    return ret;
}

// None becomes NULL, which the caller reads as "keep what you have".
static ks_obj_dict_t *dict_or_none_arg(ks_obj_t arg) {
    if (arg == ks_const_none) {
        return NULL;
    }
    if (!ks_obj_is_dict_or_ordereddict(arg)) {
        ks_raise_msg(&ks_type_TypeError, NULL);
    }
    return (ks_obj_dict_t *)KS_OBJ_TO_PTR(arg);
}

// With one namespace, exec(src, g), g serves as the locals too. exec(src, g, d) uses d for the
// locals, and exec(src, None, d) keeps the caller's globals.
static ks_obj_t eval_exec_helper(size_t n_args, const ks_obj_t *args, ks_parse_input_kind_t parse_input_kind) {
    ks_obj_dict_t *globals = ks_globals_get();
    ks_obj_dict_t *locals = ks_locals_get();
    if (n_args > 1) {
        ks_obj_dict_t *d = dict_or_none_arg(args[1]);
        if (d != NULL) {
            globals = d;
            locals = d;
        }
    }
    if (n_args > 2) {
        ks_obj_dict_t *d = dict_or_none_arg(args[2]);
        if (d != NULL) {
            locals = d;
        }
    }

    // A code object was compiled with its own mode, so parse_input_kind plays no part in running
    // it.
    if (ks_obj_is_exact_type(args[0], &ks_type_code)) {
        return code_execute((ks_obj_code_t *)KS_OBJ_TO_PTR(args[0]), globals, locals);
    }

    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(args[0], &bufinfo, KS_BUFFER_READ);
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_string_gt_, (const char *)bufinfo.buf, bufinfo.len, 0);
    return ks_parse_compile_execute(lex, parse_input_kind, globals, locals);
}

static ks_obj_t builtin_eval(size_t n_args, const ks_obj_t *args) {
    return eval_exec_helper(n_args, args, KS_PARSE_EVAL_INPUT);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_eval_obj, 1, 3, builtin_eval);

static ks_obj_t builtin_exec(size_t n_args, const ks_obj_t *args) {
    eval_exec_helper(n_args, args, KS_PARSE_FILE_INPUT);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_exec_obj, 1, 3, builtin_exec);

// The mode is checked before the source is read. Passing NULL for both namespaces yields a
// function to store, which code_execute runs later.
static ks_obj_t builtin_compile(ks_obj_t source, ks_obj_t filename, ks_obj_t mode) {
    ks_parse_input_kind_t parse_input_kind;
    qstr mode_q = ks_obj_str_get_qstr(mode);
    if (mode_q == KS_QSTR_exec) {
        parse_input_kind = KS_PARSE_FILE_INPUT;
    } else if (mode_q == KS_QSTR_eval) {
        parse_input_kind = KS_PARSE_EVAL_INPUT;
    } else if (mode_q == KS_QSTR_single) {
        parse_input_kind = KS_PARSE_SINGLE_INPUT;
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("bad compile mode"));
    }
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(source, &bufinfo, KS_BUFFER_READ);
    qstr filename_q = ks_obj_str_get_qstr(filename);
    ks_lexer_t *lex = ks_lexer_new_from_str_len(filename_q, (const char *)bufinfo.buf, bufinfo.len, 0);
    ks_obj_code_t *code = ks_obj_malloc(ks_obj_code_t, &ks_type_code);
    code->module_fun = ks_parse_compile_execute(lex, parse_input_kind, NULL, NULL);
    return KS_OBJ_FROM_PTR(code);
}
KS_DEFINE_CONST_FUN_OBJ_3(ks_builtin_compile_obj, builtin_compile);
