// Executing source text: parse and compile a lexer's input with the given
// namespaces current (restored on every exit), then run the module function,
// or hand it back unexecuted when no globals are given.
#include "py/runtime.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/compile.h"

ks_obj_t ks_parse_compile_execute(ks_lexer_t *lex, ks_parse_input_kind_t parse_input_kind,
    ks_obj_dict_t *globals, ks_obj_dict_t *locals) {
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ks_globals_get();
    ctx.locals = ks_locals_get();
    nlr_push_jump_callback(&ctx.callback, ks_globals_locals_set_from_nlr_jump_callback);
    if (globals != NULL) {
        ks_globals_set(globals);
    }
    if (locals != NULL) {
        ks_locals_set(locals);
    }
    qstr source_name = lex->source_name;
    ks_parse_tree_t parse_tree = ks_parse(lex, parse_input_kind);
    ks_obj_t module_fun = ks_compile(&parse_tree, source_name, parse_input_kind == KS_PARSE_SINGLE_INPUT);
    ks_obj_t ret = module_fun;
    if (globals != NULL) {
        ret = ks_call_function_0(module_fun);
    }
    nlr_pop_jump_callback(true);
    return ret;
}
