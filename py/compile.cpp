// The code generator. Each scope's parse tree is walked four times with the
// same functions (one per grammar rule): the scope pass records identifiers
// and discovers nested scopes, then the stack-size, code-size and emit passes
// drive the bytecode emitter. Errors are recorded (the first one wins) and
// raised as SyntaxError once the current pass is over.
#include "py/compile.h"
#include "py/emit.h"
#include "py/scope.h"
#include "py/runtime.h"

// An augmented assignment visits its target twice. For a[i] += 1, AUG_LOAD evaluates a and i,
// keeps them on the stack and loads the element; after the right side and the operator, AUG_STORE
// uses the kept values, so a and i are evaluated once. STORE is the single visit of a plain
// assignment, with the value already on the stack.
typedef enum {
    ASSIGN_STORE = 0,
    ASSIGN_AUG_LOAD = 1,
    ASSIGN_AUG_STORE = 2,
} assign_kind_t;

// Value of break_label and continue_label while the current scope has no open loop;
// compile_break_continue_stmt turns it into an error. Real labels count up from 0 in each pass.
#define INVALID_LABEL (0xffff)

// State of one compilation, handed to every rule function. compile_scope resets the pass, the
// label counter, the except level and the loop labels at the start of each pass, while the scope
// list and the emitter live until compile_free.
typedef struct _compiler_t {
    uint8_t is_repl;
    uint8_t pass;
    // Set once a star parameter has been seen. In the function's own scope it sends later names to
    // the keyword-only count; where the def itself is compiled it sends later defaults to the
    // keyword dict.
    uint8_t have_star;

    ks_obj_t compile_error;
    // Zero means no line is known yet, and the first nonzero line is kept.
    size_t compile_error_line;

    // Starts again at 0 in every pass, so a label has the same number in each of them only if
    // every pass takes its labels in the same order. Code that takes a label in some passes and
    // not in others would shift all the numbers after it.
    unsigned next_label;

    uint16_t num_dict_params;
    uint16_t num_default_params;

    uint16_t break_label;
    uint16_t continue_label;
    // Number of except, finally and with blocks open at this point. The field below holds the
    // value it had when the innermost loop began, and the difference is what a break or continue
    // has to unwind.
    uint16_t cur_except_level;
    uint16_t break_continue_except_level;

    // Linked list of all scopes in order of discovery, with the module first. scope_cur is the one
    // being walked.
    scope_t *scope_head;
    scope_t *scope_cur;

    ks_emit_t *emit;
    ks_emit_common_t emit_common;
} compiler_t;

// Handler of one grammar rule. It receives struct nodes only, because compile_node deals with null
// and leaf nodes itself.
typedef void (*compile_function_t)(compiler_t *comp, ks_parse_node_struct_t *pns);

// An unchecked cast: the caller must know from a kind test or from the shape of the rule that the
// node is a struct.
#define PNS(pn) ((ks_parse_node_struct_t *)(pn))
#define KIND(pns) KS_PARSE_NODE_STRUCT_KIND(pns)
#define NUM_NODES(pns) KS_PARSE_NODE_STRUCT_NUM_NODES(pns)
#define IS_KIND(pn, k) KS_PARSE_NODE_IS_STRUCT_KIND((pn), KS_RULE_##k)

static void compile_node(compiler_t *comp, ks_parse_node_t pn);

// ---------------------------------------------------------------------------
// Errors, labels, names

static void compile_error_set_line(compiler_t *comp, ks_parse_node_t pn) {
    // Only struct nodes carry a line. An error found on a leaf therefore leaves the line at zero,
    // and the enclosing rules offer their own nodes on the way out until one of them has a line.
    if (comp->compile_error_line == 0 && KS_PARSE_NODE_IS_STRUCT(pn)) {
        comp->compile_error_line = PNS(pn)->source_line;
    }
}

// Records the error and returns, so the caller itself has to stop compiling the construct. The
// traceback entry is added later by compile_all, when the pass has ended and the line is known.
static void compile_syntax_error(compiler_t *comp, ks_parse_node_t pn, ks_rom_error_text_t msg) {
    if (comp->compile_error == KS_OBJ_NULL) {
        comp->compile_error = ks_obj_new_exception_msg(&ks_type_SyntaxError, msg);
        compile_error_set_line(comp, pn);
    }
}

static unsigned comp_next_label(compiler_t *comp) {
    return comp->next_label++;
}

// Opens a block whose handler starts at label; each call is paired with
// compile_decrease_except_level. The deepest level reached is kept as the scope's exc_stack_size:
// a try nested in another try gives 2, two in a row give 1.
static void compile_increase_except_level(compiler_t *comp, unsigned label, int kind) {
    ks_emit_bc_setup_block(comp->emit, label, kind);
    comp->cur_except_level += 1;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

static void compile_decrease_except_level(compiler_t *comp) {
    if (comp->cur_except_level > 0) {
        comp->cur_except_level -= 1;
    }
    ks_emit_bc_end_finally(comp->emit);
}

// Appends at the tail because compile_all walks this list while the scope pass is still adding to
// it. A nested function thus gets its own scope pass later in the same loop, and after the scope
// that contains it.
static scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, ks_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        scope_t *s = comp->scope_head;
        while (s->next != nullptr) {
            s = s->next;
        }
        s->next = scope;
    }
    return scope;
}

// In the scope pass a read only notes the name as implicitly global if it is new to the scope;
// compile_all then checks whether an enclosing function provides it. By the later passes the kind
// is settled and picks the load instruction.
static void compile_load_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    } else {
        ks_emit_common_id_op(comp->emit, &ks_emit_bc_method_table_load_id_ops, comp->scope_cur, qst);
    }
}

// Binding a name decides which scope owns it, while reading does not, so the scope pass records a
// store through a different call than a load. In def f(): x = 1 the name x belongs to f.
static void compile_store_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        ks_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        ks_emit_common_id_op(comp->emit, &ks_emit_bc_method_table_store_id_ops, comp->scope_cur, qst);
    }
}

// Deleting counts as binding: the scope pass records it exactly as a store, so del x in a function
// makes x one of the function's own names.
static void compile_delete_id(compiler_t *comp, qstr qst) {
    if (comp->pass == KS_PASS_SCOPE) {
        ks_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        ks_emit_common_id_op(comp->emit, &ks_emit_bc_method_table_delete_id_ops, comp->scope_cur, qst);
    }
}

static size_t extract_list(ks_parse_node_t *pn, size_t kind, ks_parse_node_t **nodes) {
    return ks_parse_node_extract_list(pn, kind, nodes);
}

// Lets a rule treat "x" and "x, y" alike. The parse tree has a bare node for one item and a list
// node of the given kind for several, and both come back as an array. An absent node gives no
// items, so f is not called.
static void apply_to_single_or_list(compiler_t *comp, ks_parse_node_t pn, size_t kind,
    void (*f)(compiler_t *, ks_parse_node_t)) {
    ks_parse_node_t *nodes;
    size_t n = extract_list(&pn, kind, &nodes);
    for (size_t i = 0; i < n; i++) {
        f(comp, nodes[i]);
    }
}

// A two-element display such as (a, b) has two children as well, so the count alone is not enough:
// the second child must be a comp_for clause.
static bool node_is_comprehension(ks_parse_node_struct_t *pns) {
    return NUM_NODES(pns) == 2 && IS_KIND(pns->nodes[1], comp_for);
}

// ---------------------------------------------------------------------------
// Generic rules

static void compile_generic_all_nodes(compiler_t *comp, ks_parse_node_struct_t *pns) {
    size_t n = NUM_NODES(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        // Stop at the first failing child, since the code after it would be emitted against a
        // stack that no longer has the expected shape. If the error still has no line, this child
        // supplies it.
        if (comp->compile_error != KS_OBJ_NULL) {
            compile_error_set_line(comp, pns->nodes[i]);
            return;
        }
    }
}

// Each child leaves one value, so the number of nodes is the size of the tuple.
static void compile_generic_tuple(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_generic_all_nodes(comp, pns);
    ks_emit_bc_build(comp->emit, NUM_NODES(pns), KS_EMIT_BUILD_TUPLE);
}

// Emits nothing, but has to exist: a rule with a null entry in the dispatch table is reported as
// invalid syntax.
static void compile_pass_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
}

// ---------------------------------------------------------------------------
// Functions, lambdas and closures

static void close_over_variables_etc(compiler_t *comp, scope_t *this_scope, size_t n_pos_defaults,
    size_t n_kw_defaults) {
    // Stored on the child scope because its own later passes need them. The default values
    // themselves are already on the stack, pushed by compile_funcdef_lambdef.
    this_scope->num_def_pos_args = (uint16_t)n_pos_defaults;
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= KS_SCOPE_FLAG_DEFKWARGS;
    }
    size_t nfree = 0;
    // A variable is handed on if it is a cell or free here and free in the child. In def f(): x =
    // 1 with an inner g that reads x, x is a cell in f and free in g, so one cell is pushed and g
    // becomes a closure. Module names are reached as globals, so the module scope is skipped. In
    // the scope pass the child has no names yet, so captures show up only in the later passes.
    if (comp->scope_cur->kind != SCOPE_MODULE) {
        for (size_t i = 0; i < comp->scope_cur->id_info_len; i++) {
            id_info_t *id = &comp->scope_cur->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                for (size_t j = 0; j < this_scope->id_info_len; j++) {
                    id_info_t *id2 = &this_scope->id_info[j];
                    if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                        // the cell object itself
                        ks_emit_bc_load_local(comp->emit, id->qst, id->local_num, KS_EMIT_IDOP_LOCAL_FAST);
                        nfree += 1;
                    }
                }
            }
        }
    }
    if (nfree == 0) {
        ks_emit_bc_make_function(comp->emit, this_scope, n_pos_defaults, n_kw_defaults);
    } else {
        ks_emit_bc_make_closure(comp->emit, this_scope, nfree, n_pos_defaults, n_kw_defaults);
    }
}

// Runs in the scope where the def or lambda stands and emits only the evaluation of defaults. The
// parameter names are recorded separately, in the function's own scope, by
// compile_scope_func_lambda_param.
static void compile_funcdef_lambdef_param(compiler_t *comp, ks_parse_node_t pn) {
    size_t kind = KS_PARSE_NODE_IS_STRUCT(pn) ? KIND(PNS(pn)) : (size_t)-1;
    if (kind == KS_RULE_typedargslist_star || kind == KS_RULE_varargslist_star) {
        comp->have_star = true;
        return;
    }
    if (kind == KS_RULE_typedargslist_dbl_star || kind == KS_RULE_varargslist_dbl_star) {
        return;
    }
    // The two rules place the default differently: the typed form has one more child between name
    // and default, which is not compiled here.
    ks_parse_node_t pn_id, pn_equal;
    if (kind == KS_RULE_typedargslist_name) {
        pn_id = PNS(pn)->nodes[0];
        pn_equal = PNS(pn)->nodes[2];
    } else if (kind == KS_RULE_varargslist_name) {
        pn_id = PNS(pn)->nodes[0];
        pn_equal = PNS(pn)->nodes[1];
    } else {
        pn_id = pn;
        pn_equal = KS_PARSE_NODE_NULL;
    }
    if (KS_PARSE_NODE_IS_NULL(pn_equal)) {
        // After a star the rule no longer applies: def f(a=1, *, b) is accepted because b can only
        // be passed by keyword.
        if (!comp->have_star && comp->num_default_params != 0) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    // Keyword-only defaults go into a dict, positional ones into a tuple below it. For def f(a,
    // b=1, *, c=2) the stack gets 1, then a tuple of one, then an empty dict, into which 2 is
    // stored under "c".
    if (comp->have_star) {
        comp->num_dict_params += 1;
        if (comp->num_dict_params == 1) {
            // pack the positional defaults before the keyword-defaults dict starts
            if (comp->num_default_params > 0) {
                ks_emit_bc_build(comp->emit, comp->num_default_params, KS_EMIT_BUILD_TUPLE);
            } else {
                ks_emit_bc_load_null(comp->emit);
            }
            ks_emit_bc_build(comp->emit, 0, KS_EMIT_BUILD_MAP);
        }
        // Value first and key on top is the order store_map takes; compile_dictorsetmaker_item
        // pushes its pairs the same way.
        compile_node(comp, pn_equal);
        ks_emit_bc_load_const_str(comp->emit, KS_PARSE_NODE_LEAF_ARG(pn_id));
        ks_emit_bc_store_map(comp->emit);
    } else {
        comp->num_default_params += 1;
        compile_node(comp, pn_equal);
    }
}

static void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, ks_parse_node_t pn_params, size_t pn_list_kind) {
    // a default may hold a lambda that comes back here: keep the counters
    uint8_t orig_have_star = comp->have_star;
    uint16_t orig_num_dict_params = comp->num_dict_params;
    uint16_t orig_num_default_params = comp->num_default_params;

    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    apply_to_single_or_list(comp, pn_params, pn_list_kind, compile_funcdef_lambdef_param);

    if (comp->compile_error == KS_OBJ_NULL) {
        // The tuple is still unpacked here if no keyword default came along to trigger the
        // packing, so pack it now and put a null where the dict would be. With no defaults at all
        // nothing is pushed, and both counts passed on are zero.
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            ks_emit_bc_build(comp->emit, comp->num_default_params, KS_EMIT_BUILD_TUPLE);
            ks_emit_bc_load_null(comp->emit);
        }
        close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    }

    comp->have_star = orig_have_star;
    comp->num_dict_params = orig_num_dict_params;
    comp->num_default_params = orig_num_default_params;
}

// The fifth child of the funcdef node is a slot for the scope. The scope pass fills it and the
// later passes read it back, so all of them work on the same scope_t. Lambdas, classes and
// comprehensions use a slot of their node in the same way.
static qstr compile_funcdef_helper(compiler_t *comp, ks_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, (ks_parse_node_t)pns, emit_options);
        pns->nodes[4] = (ks_parse_node_t)s;
    }
    scope_t *fscope = (scope_t *)pns->nodes[4];
    compile_funcdef_lambdef(comp, fscope, pns->nodes[1], KS_RULE_typedargslist);
    return fscope->simple_name;
}

static void compile_funcdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    qstr fname = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, fname);
}

// Leaves the function object on the stack as the value of the expression; unlike a def, it binds
// no name.
static void compile_lambdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, (ks_parse_node_t)pns, comp->scope_cur->emit_options);
        pns->nodes[2] = (ks_parse_node_t)s;
    }
    scope_t *this_scope = (scope_t *)pns->nodes[2];
    compile_funcdef_lambdef(comp, this_scope, pns->nodes[0], KS_RULE_varargslist);
}

static void compile_trailer_paren_helper(compiler_t *comp, ks_parse_node_t pn_arglist, bool is_method_call,
    size_t n_positional_extra);

// Emits the call __build_class__(body, name, parents...). The body function and the name are
// pushed here, which is why the argument helper is told about 2 extra positional values: class
// C(A, B) ends in a call with 4.
static qstr compile_classdef_helper(compiler_t *comp, ks_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, (ks_parse_node_t)pns, emit_options);
        pns->nodes[3] = (ks_parse_node_t)s;
    }
    ks_emit_bc_load_build_class(comp->emit);
    scope_t *cscope = (scope_t *)pns->nodes[3];
    close_over_variables_etc(comp, cscope, 0, 0);
    ks_emit_bc_load_const_str(comp->emit, cscope->simple_name);
    ks_parse_node_t parents = pns->nodes[1];
    if (IS_KIND(parents, classdef_2)) {
        parents = KS_PARSE_NODE_NULL;  // class C():
    }
    compile_trailer_paren_helper(comp, parents, false, 2);
    return cscope->simple_name;
}

static void compile_classdef(compiler_t *comp, ks_parse_node_struct_t *pns) {
    qstr cname = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, cname);
}

// @kestrow.xxx: handled here, emits nothing.
static bool compile_built_in_decorator(compiler_t *comp, size_t name_len, ks_parse_node_t *name_nodes,
    uint16_t *emit_options) {
    // Returns true once the decorator has been dealt with, even when it was an invalid one. The
    // caller must then not compile it as an expression, nor count it among the calls to emit.
    if (!KS_PARSE_NODE_IS_ID(name_nodes[0]) || KS_PARSE_NODE_LEAF_ARG(name_nodes[0]) != KS_QSTR_kestrow) {
        return false;
    }
    if (name_len != 2 || !KS_PARSE_NODE_IS_ID(name_nodes[1])
        || KS_PARSE_NODE_LEAF_ARG(name_nodes[1]) != KS_QSTR_bytecode) {
        compile_syntax_error(comp, name_nodes[0], KS_ERROR_TEXT("invalid kestrow decorator"));
        return true;
    }
    *emit_options = KS_EMIT_OPT_BYTECODE;
    return true;
}

// Decorators are pushed in source order below the function, so the calls after it apply them from
// the bottom up. With @a above @b on f the stack is a, b, f; the first call yields b(f) and the
// second passes that to a.
static void compile_decorated(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], KS_RULE_decorators, &nodes);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t num_built_in = 0;
    for (size_t i = 0; i < n; i++) {
        ks_parse_node_struct_t *pns_decorator = PNS(nodes[i]);
        ks_parse_node_t *name_nodes;
        size_t name_len = extract_list(&pns_decorator->nodes[0], KS_RULE_dotted_name, &name_nodes);
        if (compile_built_in_decorator(comp, name_len, name_nodes, &emit_options)) {
            num_built_in += 1;
        } else {
            compile_node(comp, name_nodes[0]);
            for (size_t j = 1; j < name_len; j++) {
                ks_emit_bc_attr(comp->emit, KS_PARSE_NODE_LEAF_ARG(name_nodes[j]), KS_EMIT_ATTR_LOAD);
            }
            // A decorator with an argument list, @a(1), compiles its trailer as a call, leaving
            // the result as the decorator to apply.
            if (!KS_PARSE_NODE_IS_NULL(pns_decorator->nodes[1])) {
                compile_node(comp, pns_decorator->nodes[1]);
            }
        }
    }

    ks_parse_node_struct_t *pns_body = PNS(pns->nodes[1]);
    qstr body_name;
    if (KIND(pns_body) == KS_RULE_funcdef) {
        body_name = compile_funcdef_helper(comp, pns_body, emit_options);
    } else if (KIND(pns_body) == KS_RULE_async_funcdef) {
        ks_parse_node_struct_t *pns0 = PNS(pns_body->nodes[0]);
        body_name = compile_funcdef_helper(comp, pns0, emit_options);
        scope_t *fscope = (scope_t *)pns0->nodes[4];
        // The helper has already created the scope and stored it in the node. The flags are in
        // place in time because the function's own passes run after the scope that contains it has
        // had its scope pass.
        fscope->scope_flags |= KS_SCOPE_FLAG_GENERATOR | KS_SCOPE_FLAG_ASYNC;
    } else {
        body_name = compile_classdef_helper(comp, pns_body, emit_options);
    }
    // One call for each decorator that was pushed; those consumed by the compiler left nothing on
    // the stack.
    for (size_t i = 0; i < n - num_built_in; i++) {
        ks_emit_bc_call_function(comp->emit, 1, 0, 0);
    }
    compile_store_id(comp, body_name);
}

// ---------------------------------------------------------------------------
// Assignment

static void c_assign(compiler_t *comp, ks_parse_node_t pn, assign_kind_t kind);

// For a.b.c[i] = v the object and all trailers but the last are compiled as ordinary loads, and
// only the last trailer decides between item and attribute store. With AUG_STORE none of them is
// compiled again, because AUG_LOAD left their results on the stack.
static void c_assign_atom_expr(compiler_t *comp, ks_parse_node_struct_t *pns, assign_kind_t kind) {
    if (kind != ASSIGN_AUG_STORE) {
        compile_node(comp, pns->nodes[0]);
    }
    if (KS_PARSE_NODE_IS_STRUCT(pns->nodes[1])) {
        ks_parse_node_struct_t *pns1 = PNS(pns->nodes[1]);
        if (KIND(pns1) == KS_RULE_atom_expr_trailers) {
            size_t n1 = NUM_NODES(pns1);
            if (kind != ASSIGN_AUG_STORE) {
                for (size_t i = 0; i + 1 < n1; i++) {
                    compile_node(comp, pns1->nodes[i]);
                }
            }
            pns1 = PNS(pns1->nodes[n1 - 1]);
        }
        if (KIND(pns1) == KS_RULE_trailer_bracket) {
            if (kind == ASSIGN_AUG_STORE) {
                // The stack is object, index, value here. Rotating the top value down to third
                // place gives value, object, index, the same layout a plain store has after
                // compiling its right side first.
                ks_emit_bc_rot_three(comp->emit);
                ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_STORE);
            } else {
                compile_node(comp, pns1->nodes[0]);
                if (kind == ASSIGN_AUG_LOAD) {
                    // The load uses up the duplicates, leaving object, index and current value, so
                    // the store finds the first two again.
                    ks_emit_bc_dup_top_two(comp->emit);
                    ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_LOAD);
                } else {
                    ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_STORE);
                }
            }
            return;
        } else if (KIND(pns1) == KS_RULE_trailer_period) {
            qstr attr = KS_PARSE_NODE_LEAF_ARG(pns1->nodes[0]);
            if (kind == ASSIGN_AUG_LOAD) {
                ks_emit_bc_dup_top(comp->emit);
                ks_emit_bc_attr(comp->emit, attr, KS_EMIT_ATTR_LOAD);
            } else {
                // Object and value change places for the same reason as the item store: the object
                // has to be on top.
                if (kind == ASSIGN_AUG_STORE) {
                    ks_emit_bc_rot_two(comp->emit);
                }
                ks_emit_bc_attr(comp->emit, attr, KS_EMIT_ATTR_STORE);
            }
            return;
        }
    }
    // Reached when the last trailer is a call, as in f() = 1, or when there is no trailer to store
    // through.
    compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("can't assign to expression"));
}

// Unpacks the value on top of the stack into the targets, storing from left to right. With a, *b,
// c the star is at index 1 of 3, so one item goes before it and 3 - 1 - 1 = 1 after it. Only one
// star is allowed, since two would leave the split undecided.
static void c_assign_tuple(compiler_t *comp, size_t num_tail, ks_parse_node_t *nodes_tail) {
    size_t have_star_index = (size_t)-1;
    for (size_t i = 0; i < num_tail; i++) {
        if (IS_KIND(nodes_tail[i], star_expr)) {
            if (have_star_index == (size_t)-1) {
                have_star_index = i;
            } else {
                compile_syntax_error(comp, nodes_tail[i], KS_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
        }
    }
    if (have_star_index == (size_t)-1) {
        ks_emit_bc_unpack_sequence(comp->emit, num_tail);
    } else {
        ks_emit_bc_unpack_ex(comp->emit, have_star_index, num_tail - have_star_index - 1);
    }
    for (size_t i = 0; i < num_tail; i++) {
        if (i == have_star_index) {
            c_assign(comp, PNS(nodes_tail[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes_tail[i], ASSIGN_STORE);
        }
    }
}

// Stores the value on top of the stack into a target, or performs one half of an augmented
// assignment. Names, attributes and items accept every kind; lists of targets accept only the
// plain store, so (a, b) += c is rejected.
static void c_assign(compiler_t *comp, ks_parse_node_t pn, assign_kind_t kind) {
    if (KS_PARSE_NODE_IS_ID(pn)) {
        qstr arg = KS_PARSE_NODE_LEAF_ARG(pn);
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, arg);
        } else {
            compile_store_id(comp, arg);
        }
        return;
    }
    if (!KS_PARSE_NODE_IS_STRUCT(pn)) {
        goto cannot_assign;
    }
    {
        ks_parse_node_struct_t *pns = PNS(pn);
        switch (KIND(pns)) {
            case KS_RULE_atom_expr_normal:
                c_assign_atom_expr(comp, pns, kind);
                return;
            case KS_RULE_testlist_star_expr:
            case KS_RULE_exprlist:
                if (kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                c_assign_tuple(comp, NUM_NODES(pns), pns->nodes);
                return;
            case KS_RULE_atom_paren:
                if (KS_PARSE_NODE_IS_NULL(pns->nodes[0]) || kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                pns = PNS(pns->nodes[0]);
                goto testlist_comp;
            case KS_RULE_atom_bracket:
                if (kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                    c_assign_tuple(comp, 0, nullptr);
                } else if (IS_KIND(pns->nodes[0], testlist_comp)) {
                    pns = PNS(pns->nodes[0]);
                    goto testlist_comp;
                } else {
                    // [a] = seq holds its single target directly, without a list node. It still
                    // unpacks a sequence of length one rather than storing seq itself.
                    c_assign_tuple(comp, 1, pns->nodes);
                }
                return;
            default:
                goto cannot_assign;
        }
    testlist_comp:
        // Looks like a list of targets but is a comprehension, which cannot be stored into.
        if (node_is_comprehension(pns)) {
            goto cannot_assign;
        }
        c_assign_tuple(comp, NUM_NODES(pns), pns->nodes);
        return;
    }
cannot_assign:
    compile_syntax_error(comp, pn, KS_ERROR_TEXT("can't assign to expression"));
}

static void compile_expr_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t pn_rhs = pns->nodes[1];
    if (KS_PARSE_NODE_IS_NULL(pn_rhs)) {
        // At the prompt the value of a module-level expression is printed. The print function is
        // loaded first because a call expects the callee below its argument. Expressions inside
        // functions and classes are evaluated and dropped as usual.
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            ks_emit_bc_load_global(comp->emit, KS_QSTR___repl_print__, KS_EMIT_IDOP_GLOBAL_NAME);
            compile_node(comp, pns->nodes[0]);
            ks_emit_bc_call_function(comp->emit, 1, 0, 0);
            ks_emit_bc_pop_top(comp->emit);
        } else if ((KS_PARSE_NODE_IS_LEAF(pns->nodes[0]) && !KS_PARSE_NODE_IS_ID(pns->nodes[0]))
                   || IS_KIND(pns->nodes[0], const_object)) {
            // a lone constant: nothing to do
        } else {
            compile_node(comp, pns->nodes[0]);
            ks_emit_bc_pop_top(comp->emit);
        }
        return;
    }
    if (KS_PARSE_NODE_IS_STRUCT(pn_rhs)) {
        ks_parse_node_struct_t *pns1 = PNS(pn_rhs);
        size_t kind = KIND(pns1);
        // The annotation itself is not compiled in any case. "x: T = 3" takes the value from the
        // annotation node and goes on below as x = 3.
        if (kind == KS_RULE_annassign) {
            if (KS_PARSE_NODE_IS_NULL(pns1->nodes[1])) {
                // "x: T" declares a local inside a function
                if (comp->pass == KS_PASS_SCOPE && comp->scope_cur->kind == SCOPE_FUNCTION
                    && KS_PARSE_NODE_IS_ID(pns->nodes[0])) {
                    scope_find_or_add_id(comp->scope_cur, KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]), ID_INFO_KIND_LOCAL);
                }
                return;
            }
            pn_rhs = pns1->nodes[1];
        } else if (kind == KS_RULE_expr_stmt_augassign) {
            // The target's current value goes on the stack before the right side, so the operator
            // finds its operands in source order.
            c_assign(comp, pns->nodes[0], ASSIGN_AUG_LOAD);
            compile_node(comp, pns1->nodes[1]);
            ks_token_kind_t tok = (ks_token_kind_t)KS_PARSE_NODE_LEAF_ARG(pns1->nodes[0]);
            // The token is mapped to its operator by position, so both enumerations must list
            // these operators in the same order.
            ks_emit_bc_binary_op(comp->emit, (ks_binary_op_t)(tok - 62));
            c_assign(comp, pns->nodes[0], ASSIGN_AUG_STORE);
            return;
        } else if (kind == KS_RULE_expr_stmt_assign_list) {
            // In a = b = 5 the first target is the statement's first child, and the list node
            // holds b and 5. The value is evaluated once and copied for every target but the last,
            // then stored from left to right: 5 is duplicated, stored in a, then in b.
            size_t rhs = NUM_NODES(pns1) - 1;
            compile_node(comp, pns1->nodes[rhs]);
            if (rhs > 0) {
                ks_emit_bc_dup_top(comp->emit);
            }
            c_assign(comp, pns->nodes[0], ASSIGN_STORE);
            for (size_t i = 0; i < rhs; i++) {
                if (i + 1 < rhs) {
                    ks_emit_bc_dup_top(comp->emit);
                }
                c_assign(comp, pns1->nodes[i], ASSIGN_STORE);
            }
            return;
        }
    }
    // plain assignment, with the two-item swap form
    if (IS_KIND(pn_rhs, testlist_star_expr) && IS_KIND(pns->nodes[0], testlist_star_expr)) {
        ks_parse_node_struct_t *pns0 = PNS(pns->nodes[0]);
        ks_parse_node_struct_t *pns1 = PNS(pn_rhs);
        // a, b = b, a needs no tuple: both values are pushed, swapped and stored. Both must be
        // evaluated before the first store, or the second would see the new a. A starred target
        // has to go through the unpacking code instead.
        if (NUM_NODES(pns0) == 2 && NUM_NODES(pns1) == 2 && !IS_KIND(pns0->nodes[0], star_expr)
            && !IS_KIND(pns0->nodes[1], star_expr)) {
            compile_node(comp, pns1->nodes[0]);
            compile_node(comp, pns1->nodes[1]);
            ks_emit_bc_rot_two(comp->emit);
            c_assign(comp, pns0->nodes[0], ASSIGN_STORE);
            c_assign(comp, pns0->nodes[1], ASSIGN_STORE);
            return;
        }
    }
    compile_node(comp, pn_rhs);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
}

// Deletes one target. For a.b[i] everything but the last trailer is loaded, and the last one
// decides between item and attribute delete. A parenthesised list is deleted item by item through
// recursion, so nested lists work too.
static void c_del_stmt(compiler_t *comp, ks_parse_node_t pn) {
    if (KS_PARSE_NODE_IS_ID(pn)) {
        compile_delete_id(comp, KS_PARSE_NODE_LEAF_ARG(pn));
        return;
    }
    if (IS_KIND(pn, atom_expr_normal)) {
        ks_parse_node_struct_t *pns = PNS(pn);
        if (KS_PARSE_NODE_IS_STRUCT(pns->nodes[1])) {
            compile_node(comp, pns->nodes[0]);
            ks_parse_node_struct_t *pns1 = PNS(pns->nodes[1]);
            if (KIND(pns1) == KS_RULE_atom_expr_trailers) {
                size_t n = NUM_NODES(pns1);
                for (size_t i = 0; i + 1 < n; i++) {
                    compile_node(comp, pns1->nodes[i]);
                }
                pns1 = PNS(pns1->nodes[n - 1]);
            }
            if (KIND(pns1) == KS_RULE_trailer_bracket) {
                compile_node(comp, pns1->nodes[0]);
                ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_DELETE);
                return;
            }
            if (KIND(pns1) == KS_RULE_trailer_period) {
                ks_emit_bc_attr(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns1->nodes[0]), KS_EMIT_ATTR_DELETE);
                return;
            }
        }
    } else if (IS_KIND(pn, atom_paren)) {
        ks_parse_node_t pn0 = PNS(pn)->nodes[0];
        if (IS_KIND(pn0, testlist_comp) && !node_is_comprehension(PNS(pn0))) {
            ks_parse_node_struct_t *pns = PNS(pn0);
            for (size_t i = 0; i < NUM_NODES(pns); i++) {
                c_del_stmt(comp, pns->nodes[i]);
            }
            return;
        }
    }
    compile_syntax_error(comp, pn, KS_ERROR_TEXT("can't delete expression"));
}

static void compile_del_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], KS_RULE_exprlist, c_del_stmt);
}

// ---------------------------------------------------------------------------
// Simple statements

static void compile_break_continue_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // The third argument of the jump is the number of blocks it leaves: a break inside two try
    // blocks opened within the loop gives 2, one directly in the loop body gives 0. The break
    // label may carry the flag set by compile_for_stmt, which is passed on to the emitter.
    uint16_t label = KIND(pns) == KS_RULE_break_stmt ? comp->break_label : comp->continue_label;
    if (label == INVALID_LABEL) {
        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    ks_emit_bc_unwind_jump(comp->emit, label, comp->cur_except_level - comp->break_continue_except_level);
}

static void compile_return_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("'return' outside function"));
        return;
    }
    // The return instruction takes a value from the stack, so a bare return has to push None
    // first.
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    ks_emit_bc_return_value(comp->emit);
}

// The yield expression leaves a value on the stack even when it stands alone as a statement, and
// that value is dropped here.
static void compile_yield_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_pop_top(comp->emit);
}

// The count passed to the emitter says how many values are on the stack: none for a bare raise,
// one for the exception, two for "raise X from Y".
static void compile_raise_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        ks_emit_bc_raise_varargs(comp->emit, 0);
    } else if (IS_KIND(pns->nodes[0], raise_stmt_arg)) {
        ks_parse_node_struct_t *pns_arg = PNS(pns->nodes[0]);
        compile_node(comp, pns_arg->nodes[0]);
        compile_node(comp, pns_arg->nodes[1]);
        ks_emit_bc_raise_varargs(comp->emit, 2);
    } else {
        compile_node(comp, pns->nodes[0]);
        ks_emit_bc_raise_varargs(comp->emit, 1);
    }
}

// Imports the (dotted) name pn; *q_base is the name to bind.
static void do_import_name(compiler_t *comp, ks_parse_node_t pn, qstr *q_base) {
    // Expects the import level and the name list on the stack, pushed by the caller, and leaves
    // the imported module. The name reported through q_base matters only to plain imports; "from"
    // imports bind names of their own.
    bool is_as = false;
    if (IS_KIND(pn, dotted_as_name)) {
        ks_parse_node_struct_t *pns = PNS(pn);
        *q_base = KS_PARSE_NODE_LEAF_ARG(pns->nodes[1]);
        pn = pns->nodes[0];
        is_as = true;
    }
    if (KS_PARSE_NODE_IS_NULL(pn)) {
        *q_base = KS_QSTR_;
        ks_emit_bc_import(comp->emit, KS_QSTR_, KS_EMIT_IMPORT_NAME);
    } else if (KS_PARSE_NODE_IS_ID(pn)) {
        qstr q_full = KS_PARSE_NODE_LEAF_ARG(pn);
        if (!is_as) {
            *q_base = q_full;
        }
        ks_emit_bc_import(comp->emit, q_full, KS_EMIT_IMPORT_NAME);
    } else {
        ks_parse_node_struct_t *pns = PNS(pn);
        size_t n = NUM_NODES(pns);
        // "import a.b.c" binds a, whereas "import a.b.c as d" binds the innermost module. The
        // import instruction yields the top package when no name list is given, so the second form
        // walks down through b and c with attribute loads below.
        if (!is_as) {
            *q_base = KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
        }
        // One dot between each pair of names plus the names themselves: a.bc.d has 2 + 1 + 2 + 1 =
        // 6 characters.
        size_t len = n - 1;
        for (size_t i = 0; i < n; i++) {
            len += qstr_len(KS_PARSE_NODE_LEAF_ARG(pns->nodes[i]));
        }
        char *q_ptr = (char *)m_malloc(len + 1);
        char *dest = q_ptr;
        for (size_t i = 0; i < n; i++) {
            if (i > 0) {
                *dest++ = '.';
            }
            size_t src_len;
            const uint8_t *src = qstr_data(KS_PARSE_NODE_LEAF_ARG(pns->nodes[i]), &src_len);
            memcpy(dest, src, src_len);
            dest += src_len;
        }
        qstr q_full = qstr_from_strn(q_ptr, len);
        m_free(q_ptr);
        ks_emit_bc_import(comp->emit, q_full, KS_EMIT_IMPORT_NAME);
        if (is_as) {
            for (size_t i = 1; i < n; i++) {
                ks_emit_bc_attr(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns->nodes[i]), KS_EMIT_ATTR_LOAD);
            }
        }
    }
}

// Level 0 means an absolute import, and None stands for the name list that only "from" imports
// have. The import instruction consumes both.
static void compile_dotted_as_name(compiler_t *comp, ks_parse_node_t pn) {
    ks_emit_bc_load_const_small_int(comp->emit, 0);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    qstr q_base = KS_QSTR_;
    do_import_name(comp, pn, &q_base);
    compile_store_id(comp, q_base);
}

static void compile_import_name(compiler_t *comp, ks_parse_node_struct_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], KS_RULE_dotted_as_names, compile_dotted_as_name);
}

static void compile_import_from(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t pn_import_source = pns->nodes[0];
    size_t import_level = 0;
    ks_parse_node_t pn_rel = KS_PARSE_NODE_NULL;
    if (KS_PARSE_NODE_IS_TOKEN(pn_import_source) || IS_KIND(pn_import_source, one_or_more_period_or_ellipsis)) {
        pn_rel = pn_import_source;  // from .. import x
        pn_import_source = KS_PARSE_NODE_NULL;
    } else if (IS_KIND(pn_import_source, import_from_2b)) {
        pn_rel = PNS(pn_import_source)->nodes[0];  // from ..a import x
        pn_import_source = PNS(pn_import_source)->nodes[1];
    }
    if (!KS_PARSE_NODE_IS_NULL(pn_rel)) {
        ks_parse_node_t *nodes;
        size_t n = extract_list(&pn_rel, KS_RULE_one_or_more_period_or_ellipsis, &nodes);
        for (size_t i = 0; i < n; i++) {
            // The lexer joins three dots into a single ellipsis token, so "from .... import x"
            // arrives as an ellipsis and a period: 3 + 1 = level 4.
            import_level += KS_PARSE_NODE_IS_TOKEN_KIND(nodes[i], KS_TOKEN_DEL_PERIOD) ? 1 : 3;
        }
    }

    qstr dummy_q;
    // The star is passed as a name list of one entry. Functions and classes are refused, since the
    // names it brings in are unknown while compiling and so cannot be given local slots.
    if (KS_PARSE_NODE_IS_TOKEN_KIND(pns->nodes[1], KS_TOKEN_OP_STAR)) {
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("import * not at module level"));
            return;
        }
        ks_emit_bc_load_const_small_int(comp->emit, import_level);
        ks_emit_bc_load_const_str(comp->emit, KS_QSTR__star_);
        ks_emit_bc_build(comp->emit, 1, KS_EMIT_BUILD_TUPLE);
        do_import_name(comp, pn_import_source, &dummy_q);
        ks_emit_bc_import(comp->emit, KS_QSTR_, KS_EMIT_IMPORT_STAR);
        return;
    }

    // Stack order is the level, then the tuple of wanted names. The imported module then stays on
    // the stack while each name is fetched from it and stored, until the pop at the end removes
    // it.
    ks_emit_bc_load_const_small_int(comp->emit, import_level);
    ks_parse_node_t *pn_nodes;
    size_t n = extract_list(&pns->nodes[1], KS_RULE_import_as_names, &pn_nodes);
    for (size_t i = 0; i < n; i++) {
        ks_emit_bc_load_const_str(comp->emit, KS_PARSE_NODE_LEAF_ARG(PNS(pn_nodes[i])->nodes[0]));
    }
    ks_emit_bc_build(comp->emit, n, KS_EMIT_BUILD_TUPLE);
    do_import_name(comp, pn_import_source, &dummy_q);
    for (size_t i = 0; i < n; i++) {
        ks_parse_node_struct_t *pns3 = PNS(pn_nodes[i]);
        qstr id2 = KS_PARSE_NODE_LEAF_ARG(pns3->nodes[0]);
        ks_emit_bc_import(comp->emit, id2, KS_EMIT_IMPORT_FROM);
        if (KS_PARSE_NODE_IS_NULL(pns3->nodes[1])) {
            compile_store_id(comp, id2);
        } else {
            compile_store_id(comp, KS_PARSE_NODE_LEAF_ARG(pns3->nodes[1]));
        }
    }
    ks_emit_bc_pop_top(comp->emit);
}

// A name that was already read or assigned in this scope has a settled kind, so a later global
// statement for it is an error; repeating the declaration is allowed. If the module scope knows
// the name as well, its entry is made explicit too.
static void compile_declare_global(compiler_t *comp, ks_parse_node_t pn, id_info_t *id_info) {
    if (id_info->kind != ID_INFO_KIND_UNDECIDED && id_info->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    id_info = scope_find_global(comp->scope_cur, id_info->qst);
    if (id_info != nullptr) {
        id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

// The kind is set to implicit global for a moment because that is the state
// scope_check_to_close_over works on. If it is unchanged afterwards, no enclosing function has the
// name. The lookup can rely on the outer scopes because each finishes its scope pass before the
// scopes nested in it start theirs.
static void compile_declare_nonlocal(compiler_t *comp, ks_parse_node_t pn, id_info_t *id_info) {
    if (id_info->kind == ID_INFO_KIND_UNDECIDED) {
        id_info->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
        scope_check_to_close_over(comp->scope_cur, id_info);
        if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("no binding for nonlocal found"));
        }
    } else if (id_info->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("identifier redefined as nonlocal"));
    }
}

static void compile_global_nonlocal_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // These statements change only the identifier tables, which the scope pass builds, so there is
    // nothing to emit later.
    if (comp->pass != KS_PASS_SCOPE) {
        return;
    }
    bool is_global = KIND(pns) == KS_RULE_global_stmt;
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    ks_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], KS_RULE_name_list, &nodes);
    for (size_t i = 0; i < n; i++) {
        id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, KS_PARSE_NODE_LEAF_ARG(nodes[i]), ID_INFO_KIND_UNDECIDED);
        if (is_global) {
            compile_declare_global(comp, (ks_parse_node_t)pns, id_info);
        } else {
            compile_declare_nonlocal(comp, (ks_parse_node_t)pns, id_info);
        }
    }
}

static void c_if_cond(compiler_t *comp, ks_parse_node_t pn, bool jump_if, unsigned label);

static void compile_assert_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // With optimisation on, neither the condition nor the message gets any code, and side effects
    // in them do not happen.
    if (KS_STATE_VM(ks_optimise_value) != 0) {
        return;
    }
    unsigned l_end = comp_next_label(comp);
    // Jumps past the raise when the condition holds, so the exception and its message are built
    // only on failure.
    c_if_cond(comp, pns->nodes[0], true, l_end);
    ks_emit_bc_load_global(comp->emit, KS_QSTR_AssertionError, KS_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!KS_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        ks_emit_bc_call_function(comp->emit, 1, 0, 0);
    }
    ks_emit_bc_raise_varargs(comp->emit, 1);
    ks_emit_bc_label_assign(comp->emit, l_end);
}

// ---------------------------------------------------------------------------
// Control flow

static void c_if_cond(compiler_t *comp, ks_parse_node_t pn, bool jump_if, unsigned label) {
    // Jumps to label if the truth of pn equals jump_if and falls through otherwise, leaving
    // nothing on the stack. A constant condition becomes a plain jump or no code at all.
    if (ks_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            ks_emit_bc_jump(comp->emit, label);
        }
        return;
    }
    if (ks_parse_node_is_const_true(pn)) {
        if (jump_if) {
            ks_emit_bc_jump(comp->emit, label);
        }
        return;
    }
    if (KS_PARSE_NODE_IS_STRUCT(pn)) {
        ks_parse_node_struct_t *pns = PNS(pn);
        size_t n = NUM_NODES(pns);
        size_t kind = KIND(pns);
        if (kind == KS_RULE_or_test || kind == KS_RULE_and_test) {
            bool is_or = kind == KS_RULE_or_test;
            if (jump_if == is_or) {
                // any operand decides: each jumps to the target
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                // Here one operand can only rule the jump out, and label2 just after the test is
                // the way out. For "a and b" with jump_if true, a false a skips to label2 and only
                // b can jump to the target.
                unsigned label2 = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                ks_emit_bc_label_assign(comp->emit, label2);
            }
            return;
        }
        if (kind == KS_RULE_not_test_2) {
            // A negation costs no instruction: the sense of the jump is flipped instead.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    ks_emit_bc_pop_jump_if(comp->emit, jump_if, label);
}

static void compile_if_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    unsigned l_end = comp_next_label(comp);
    // A branch with a constant false condition is skipped in all passes. The names and functions
    // in it are therefore not recorded either.
    if (!ks_parse_node_is_const_false(pns->nodes[0])) {
        unsigned l_fail = comp_next_label(comp);
        c_if_cond(comp, pns->nodes[0], false, l_fail);
        compile_node(comp, pns->nodes[1]);
        // After a constant true branch nothing else can run. l_fail is then left unassigned, which
        // is fine because c_if_cond emitted no jump to it.
        if (ks_parse_node_is_const_true(pns->nodes[0])) {
            goto done;
        }
        // The jump over the other branches is needed only if there are any; otherwise falling
        // through already reaches the end.
        if (!(KS_PARSE_NODE_IS_NULL(pns->nodes[2]) && KS_PARSE_NODE_IS_NULL(pns->nodes[3]))) {
            ks_emit_bc_jump(comp->emit, l_end);
        }
        ks_emit_bc_label_assign(comp->emit, l_fail);
    }
    {
        ks_parse_node_t *pn_elif;
        size_t n_elif = extract_list(&pns->nodes[2], KS_RULE_if_stmt_elif_list, &pn_elif);
        for (size_t i = 0; i < n_elif; i++) {
            ks_parse_node_struct_t *pns_elif = PNS(pn_elif[i]);
            if (!ks_parse_node_is_const_false(pns_elif->nodes[0])) {
                unsigned l_fail = comp_next_label(comp);
                c_if_cond(comp, pns_elif->nodes[0], false, l_fail);
                compile_node(comp, pns_elif->nodes[1]);
                if (ks_parse_node_is_const_true(pns_elif->nodes[0])) {
                    goto done;
                }
                ks_emit_bc_jump(comp->emit, l_end);
                ks_emit_bc_label_assign(comp->emit, l_fail);
            }
        }
        compile_node(comp, pns->nodes[3]);
    }
done:
    ks_emit_bc_label_assign(comp->emit, l_end);
}

// Opens a loop: saves the targets of the enclosing loop, takes new labels and notes the except
// level at entry. It declares local variables that END_BREAK_CONTINUE_BLOCK and the rest of the
// loop code refer to, so both macros must stand in the same C++ scope.
#define START_BREAK_CONTINUE_BLOCK \
    uint16_t old_break_label = comp->break_label; \
    uint16_t old_continue_label = comp->continue_label; \
    uint16_t old_break_continue_except_level = comp->break_continue_except_level; \
    unsigned break_label = comp_next_label(comp); \
    unsigned continue_label = comp_next_label(comp); \
    comp->break_label = (uint16_t)break_label; \
    comp->continue_label = (uint16_t)continue_label; \
    comp->break_continue_except_level = comp->cur_except_level;

// Has to come before the loop's else block is compiled, because a break or continue in that block
// belongs to the enclosing loop.
#define END_BREAK_CONTINUE_BLOCK \
    comp->break_label = old_break_label; \
    comp->continue_label = old_continue_label; \
    comp->break_continue_except_level = old_break_continue_except_level;

static void compile_while_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    if (!ks_parse_node_is_const_false(pns->nodes[0])) {
        // The test sits below the body. Entry jumps down to it, and a true result jumps back to
        // the top, so each further turn takes a single jump. With a constant true condition the
        // entry jump is left out; with a constant false one only the else block gets code.
        unsigned top_label = comp_next_label(comp);
        if (!ks_parse_node_is_const_true(pns->nodes[0])) {
            ks_emit_bc_jump(comp->emit, continue_label);
        }
        ks_emit_bc_label_assign(comp->emit, top_label);
        compile_node(comp, pns->nodes[1]);
        ks_emit_bc_label_assign(comp->emit, continue_label);
        c_if_cond(comp, pns->nodes[0], true, top_label);
    }
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[2]);
    ks_emit_bc_label_assign(comp->emit, break_label);
}

// Starred and keyword arguments have to be sorted out by a real call to range(). Generator
// arguments share the node kind of keyword arguments and are refused along with them.
static bool range_arg_is_plain(ks_parse_node_t pn) {
    if (!KS_PARSE_NODE_IS_STRUCT(pn)) {
        return true;
    }
    size_t k = KIND(PNS(pn));
    return k != KS_RULE_arglist_star && k != KS_RULE_arglist_dbl_star && k != KS_RULE_argument;
}

// Counts on the stack instead of creating a range object. The counter is on top, with the end
// value below it unless the end is a small integer that can be loaded afresh each turn. The loop
// variable receives a copy of the counter, so assigning to it in the body does not change the
// number of turns.
static void compile_for_stmt_optimised_range(compiler_t *comp, ks_parse_node_t pn_var, ks_parse_node_t pn_start,
    ks_parse_node_t pn_end, ks_parse_node_t pn_step, ks_parse_node_t pn_body, ks_parse_node_t pn_else) {
    START_BREAK_CONTINUE_BLOCK
    unsigned top_label = comp_next_label(comp);
    unsigned entry_label = comp_next_label(comp);

    bool end_on_stack = !KS_PARSE_NODE_IS_SMALL_INT(pn_end);
    if (end_on_stack) {
        compile_node(comp, pn_end);
    }
    compile_node(comp, pn_start);
    // Goes to the test first, so that an empty range such as range(0) runs the body zero times.
    ks_emit_bc_jump(comp->emit, entry_label);
    ks_emit_bc_label_assign(comp->emit, top_label);
    ks_emit_bc_dup_top(comp->emit);
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);
    ks_emit_bc_label_assign(comp->emit, continue_label);
    compile_node(comp, pn_step);
    ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_INPLACE_ADD);
    ks_emit_bc_label_assign(comp->emit, entry_label);
    if (end_on_stack) {
        // Prepares the comparison while keeping both values: end, i becomes end, i, end, i and
        // then end, i, i, end, from which i < end is computed.
        ks_emit_bc_dup_top_two(comp->emit);
        ks_emit_bc_rot_two(comp->emit);
    } else {
        ks_emit_bc_dup_top(comp->emit);
        compile_node(comp, pn_end);
    }
    // The sign of the step is known now, so only one comparison is emitted. range(5, 0, -2) checks
    // 5 > 0, 3 > 0 and 1 > 0, then stops at -1 > 0. The caller guarantees that the step is a small
    // integer other than zero.
    if (KS_PARSE_NODE_LEAF_SMALL_INT(pn_step) >= 0) {
        ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_LESS);
    } else {
        ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_MORE);
    }
    ks_emit_bc_pop_jump_if(comp->emit, true, top_label);
    END_BREAK_CONTINUE_BLOCK

    // the else block may break or continue an outer loop: drop the counters first
    unsigned end_label = 0;
    if (!KS_PARSE_NODE_IS_NULL(pn_else)) {
        ks_emit_bc_pop_top(comp->emit);
        if (end_on_stack) {
            ks_emit_bc_pop_top(comp->emit);
        }
        compile_node(comp, pn_else);
        end_label = comp_next_label(comp);
        ks_emit_bc_jump(comp->emit, end_label);
        // The code above has popped the loop's values, but a break arrives at the next label with
        // them still on the stack. The emitter's count is raised to match: by 2 with the end on
        // the stack, otherwise by 1.
        ks_emit_bc_adjust_stack_size(comp->emit, 1 + end_on_stack);
    }
    ks_emit_bc_label_assign(comp->emit, break_label);
    ks_emit_bc_pop_top(comp->emit);
    if (end_on_stack) {
        ks_emit_bc_pop_top(comp->emit);
    }
    if (!KS_PARSE_NODE_IS_NULL(pn_else)) {
        ks_emit_bc_label_assign(comp->emit, end_label);
    }
}

static void compile_for_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // for <name> in range(...) with a constant step counts without an iterator
    if (KS_PARSE_NODE_IS_ID(pns->nodes[0]) && IS_KIND(pns->nodes[1], atom_expr_normal)) {
        ks_parse_node_struct_t *pns_it = PNS(pns->nodes[1]);
        if (KS_PARSE_NODE_IS_ID(pns_it->nodes[0]) && KS_PARSE_NODE_LEAF_ARG(pns_it->nodes[0]) == KS_QSTR_range
            && IS_KIND(pns_it->nodes[1], trailer_paren)) {
            ks_parse_node_t pn_range_args = PNS(pns_it->nodes[1])->nodes[0];
            ks_parse_node_t *args;
            size_t n_args = extract_list(&pn_range_args, KS_RULE_arglist, &args);
            ks_parse_node_t pn_start = ks_parse_node_new_small_int(0);
            ks_parse_node_t pn_end = KS_PARSE_NODE_NULL;
            ks_parse_node_t pn_step = ks_parse_node_new_small_int(1);
            // Calls with no arguments or more than three take the general path, where range()
            // itself gets to reject them at run time.
            bool optimize = n_args >= 1 && n_args <= 3;
            if (n_args == 1) {
                pn_end = args[0];
            } else if (n_args >= 2) {
                pn_start = args[0];
                pn_end = args[1];
                if (n_args == 3) {
                    pn_step = args[2];
                    // The step must be a literal because its sign selects the comparison at
                    // compile time, and a step of zero would never reach the end.
                    if (!KS_PARSE_NODE_IS_SMALL_INT(pn_step) || KS_PARSE_NODE_LEAF_SMALL_INT(pn_step) == 0) {
                        optimize = false;
                    }
                }
            }
            if (optimize && range_arg_is_plain(pn_start) && range_arg_is_plain(pn_end)) {
                compile_for_stmt_optimised_range(comp, pns->nodes[0], pn_start, pn_end, pn_step, pns->nodes[2],
                    pns->nodes[3]);
                return;
            }
        }
    }

    START_BREAK_CONTINUE_BLOCK
    comp->break_label |= KS_EMIT_BREAK_FROM_FOR;
    // An exhausted iterator leads to pop_label and the clean-up there. A break lands further down,
    // past that clean-up, which is why its label carries a flag for the emitter. Taking the
    // iterator again is not needed on each turn, so continue_label comes after get_iter.
    unsigned pop_label = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_get_iter(comp->emit, true);
    ks_emit_bc_label_assign(comp->emit, continue_label);
    ks_emit_bc_for_iter(comp->emit, pop_label);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    ks_emit_bc_jump(comp->emit, continue_label);
    ks_emit_bc_label_assign(comp->emit, pop_label);
    ks_emit_bc_for_iter_end(comp->emit);
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[3]);
    ks_emit_bc_label_assign(comp->emit, break_label);
}

static void compile_try_except(compiler_t *comp, ks_parse_node_t pn_body, size_t n_except,
    ks_parse_node_t *pn_excepts, ks_parse_node_t pn_else) {
    // l1 starts the handlers, success_label the else block, and l2 lies after everything. A body
    // without an exception goes to success_label; a handler that has finished goes to l2 and so
    // skips the else block.
    unsigned l1 = comp_next_label(comp);
    unsigned success_label = comp_next_label(comp);
    compile_increase_except_level(comp, l1, KS_EMIT_SETUP_BLOCK_EXCEPT);
    compile_node(comp, pn_body);
    ks_emit_bc_pop_except_jump(comp->emit, success_label, false);
    ks_emit_bc_label_assign(comp->emit, l1);
    ks_emit_bc_start_except_handler(comp->emit);

    unsigned l2 = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        ks_parse_node_struct_t *pns_except = PNS(pn_excepts[i]);
        qstr qstr_exception_local = 0;
        unsigned end_finally_label = comp_next_label(comp);
        if (KS_PARSE_NODE_IS_NULL(pns_except->nodes[0])) {
            // A bare except takes every exception, so no clause after it could run. The open block
            // is closed before leaving to keep the level count balanced.
            if (i + 1 != n_except) {
                compile_syntax_error(comp, pn_excepts[i], KS_ERROR_TEXT("default 'except' must be last"));
                compile_decrease_except_level(comp);
                return;
            }
        } else {
            ks_parse_node_t pn_exception_expr = pns_except->nodes[0];
            if (IS_KIND(pn_exception_expr, try_stmt_as_name)) {
                qstr_exception_local = KS_PARSE_NODE_LEAF_ARG(PNS(pn_exception_expr)->nodes[1]);
                pn_exception_expr = PNS(pn_exception_expr)->nodes[0];
            }
            // The match consumes the copy, so the exception itself is still there for the next
            // clause if this one does not fit.
            ks_emit_bc_dup_top(comp->emit);
            compile_node(comp, pn_exception_expr);
            ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_EXCEPTION_MATCH);
            ks_emit_bc_pop_jump_if(comp->emit, false, end_finally_label);
        }

        if (qstr_exception_local == 0) {
            ks_emit_bc_pop_top(comp->emit);
        } else {
            compile_store_id(comp, qstr_exception_local);
        }

        // "except E as e": the body runs in a try/finally that unbinds e
        unsigned l3 = 0;
        if (qstr_exception_local != 0) {
            l3 = comp_next_label(comp);
            compile_increase_except_level(comp, l3, KS_EMIT_SETUP_BLOCK_FINALLY);
        }
        compile_node(comp, pns_except->nodes[1]);
        if (qstr_exception_local != 0) {
            // The block can be left normally or through an exception. The exception path enters at
            // l3 with the exception on the stack, so the normal path pushes None in its place, and
            // the end-finally instruction sees one value either way.
            ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
            ks_emit_bc_label_assign(comp->emit, l3);
            ks_emit_bc_adjust_stack_size(comp->emit, 1);
            ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
            // Storing None first means the name exists when it is deleted, even if the handler's
            // body has already deleted it.
            compile_store_id(comp, qstr_exception_local);
            compile_delete_id(comp, qstr_exception_local);
            ks_emit_bc_adjust_stack_size(comp->emit, -1);
            compile_decrease_except_level(comp);
        }
        ks_emit_bc_pop_except_jump(comp->emit, l2, true);
        ks_emit_bc_label_assign(comp->emit, end_finally_label);
        // A failed match jumps here with the exception still on the stack, whereas the code just
        // above has consumed it. The emitter counts in a straight line and has to be told.
        ks_emit_bc_adjust_stack_size(comp->emit, 1);
    }

    // If no clause fitted, the exception is still on the stack and the end-finally instruction
    // raises it again.
    compile_decrease_except_level(comp);
    ks_emit_bc_end_except_handler(comp->emit);
    ks_emit_bc_label_assign(comp->emit, success_label);
    compile_node(comp, pn_else);
    ks_emit_bc_label_assign(comp->emit, l2);
}

static void compile_try_finally(compiler_t *comp, ks_parse_node_t pn_body, size_t n_except,
    ks_parse_node_t *pn_except, ks_parse_node_t pn_else, ks_parse_node_t pn_finally) {
    unsigned l_finally_block = comp_next_label(comp);
    // A try with except clauses and a finally is compiled as a complete try/except inside a
    // try/finally, so the finally part also runs when a handler or the else block raises.
    compile_increase_except_level(comp, l_finally_block, KS_EMIT_SETUP_BLOCK_FINALLY);
    if (n_except == 0) {
        ks_emit_bc_adjust_stack_size(comp->emit, 3);  // room for an unwind's state
        compile_node(comp, pn_body);
        ks_emit_bc_adjust_stack_size(comp->emit, -3);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_except, pn_else);
    }
    // None tells the end-finally instruction that nothing is pending. The label comes after it
    // because an exception brings its own value.
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_label_assign(comp->emit, l_finally_block);
    // Reserves one more slot while the finally body is compiled, for entries that bring a second
    // value along, such as an unwinding return.
    ks_emit_bc_adjust_stack_size(comp->emit, 1);
    compile_node(comp, pn_finally);
    ks_emit_bc_adjust_stack_size(comp->emit, -1);
    compile_decrease_except_level(comp);
}

static ks_parse_node_t finally_body(ks_parse_node_t pn) {
    ks_parse_node_struct_t *pns = PNS(pn);
    return pns->nodes[NUM_NODES(pns) - 1];
}

static void compile_try_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // Three shapes are possible: only a finally, except clauses followed by an else or a finally
    // or both, and bare except clauses. In the last case the node itself is the single clause or
    // the list of them.
    ks_parse_node_t pn2 = pns->nodes[1];
    if (IS_KIND(pn2, try_stmt_finally)) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, KS_PARSE_NODE_NULL, finally_body(pn2));
    } else if (IS_KIND(pn2, try_stmt_except_and_more)) {
        ks_parse_node_struct_t *pns2 = PNS(pn2);
        ks_parse_node_t *pn_excepts;
        size_t n_except = extract_list(&pns2->nodes[0], KS_RULE_try_stmt_except_list, &pn_excepts);
        if (KS_PARSE_NODE_IS_NULL(pns2->nodes[2])) {
            compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1]);
        } else {
            compile_try_finally(comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1], finally_body(pns2->nodes[2]));
        }
    } else {
        ks_parse_node_t *pn_excepts;
        size_t n_except = extract_list(&pns->nodes[1], KS_RULE_try_stmt_except_list, &pn_excepts);
        compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, KS_PARSE_NODE_NULL);
    }
}

// Each item wraps the remaining items and the body, so "with a, b" is compiled as b nested in a,
// and b is left first. When no items remain, the body itself is compiled.
static void compile_with_stmt_helper(compiler_t *comp, size_t n, ks_parse_node_t *nodes, ks_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_end = comp_next_label(comp);
    if (IS_KIND(nodes[0], with_item)) {
        ks_parse_node_struct_t *pns = PNS(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // The block is opened before the result is assigned, so a failing assignment still goes
        // through the clean-up of the context manager.
        compile_increase_except_level(comp, l_end, KS_EMIT_SETUP_BLOCK_WITH);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        compile_increase_except_level(comp, l_end, KS_EMIT_SETUP_BLOCK_WITH);
        ks_emit_bc_pop_top(comp->emit);
    }
    compile_with_stmt_helper(comp, n - 1, nodes + 1, body);
    ks_emit_bc_with_cleanup(comp->emit, l_end);
    compile_decrease_except_level(comp);
}

static void compile_with_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], KS_RULE_with_stmt_list, &nodes);
    compile_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

// The tail of "await": the awaitable's iterator is on the stack.
static void compile_yield_from(compiler_t *comp) {
    // Pushes None as the first value to send. The delegation then runs the iterator to its end and
    // leaves its result on the stack.
    ks_emit_bc_get_iter(comp->emit, false);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_yield(comp->emit, KS_EMIT_YIELD_FROM);
}

// Expects the object on the stack and replaces it with the awaited result of calling the named
// method without arguments.
static void compile_await_object_method(compiler_t *comp, qstr method) {
    ks_emit_bc_load_method(comp->emit, method, false);
    ks_emit_bc_call_method(comp->emit, 0, 0, 0);
    compile_yield_from(comp);
}

static void compile_async_for_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_load_method(comp->emit, KS_QSTR___aiter__, false);
    ks_emit_bc_call_method(comp->emit, 0, 0, 0);

    START_BREAK_CONTINUE_BLOCK
    unsigned while_else_label = comp_next_label(comp);
    unsigned try_exception_label = comp_next_label(comp);
    unsigned try_else_label = comp_next_label(comp);
    unsigned try_finally_label = comp_next_label(comp);

    // The asynchronous iterator lies on the stack for the whole loop. Each turn starts here by
    // awaiting __anext__ on a copy of it, and StopAsyncIteration is the signal that ends the loop.
    ks_emit_bc_label_assign(comp->emit, continue_label);
    compile_increase_except_level(comp, try_exception_label, KS_EMIT_SETUP_BLOCK_EXCEPT);
    ks_emit_bc_dup_top(comp->emit);
    compile_await_object_method(comp, KS_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    // The except block covers the fetch and the assignment but not the body, which is compiled
    // after try_else_label. A StopAsyncIteration raised by the body is thus not mistaken for the
    // end of the loop.
    ks_emit_bc_pop_except_jump(comp->emit, try_else_label, false);

    ks_emit_bc_label_assign(comp->emit, try_exception_label);
    ks_emit_bc_start_except_handler(comp->emit);
    ks_emit_bc_dup_top(comp->emit);
    ks_emit_bc_load_global(comp->emit, KS_QSTR_StopAsyncIteration, KS_EMIT_IDOP_GLOBAL_GLOBAL);
    ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_EXCEPTION_MATCH);
    ks_emit_bc_pop_jump_if(comp->emit, false, try_finally_label);
    ks_emit_bc_pop_top(comp->emit);
    ks_emit_bc_pop_except_jump(comp->emit, while_else_label, true);

    ks_emit_bc_label_assign(comp->emit, try_finally_label);
    // Reached from the failed match with the exception still on the stack. The end-finally
    // instruction that follows raises it again.
    ks_emit_bc_adjust_stack_size(comp->emit, 1);
    compile_decrease_except_level(comp);
    ks_emit_bc_end_except_handler(comp->emit);

    ks_emit_bc_label_assign(comp->emit, try_else_label);
    compile_node(comp, pns->nodes[2]);
    ks_emit_bc_jump(comp->emit, continue_label);
    END_BREAK_CONTINUE_BLOCK

    ks_emit_bc_label_assign(comp->emit, while_else_label);
    compile_node(comp, pns->nodes[3]);
    ks_emit_bc_label_assign(comp->emit, break_label);
    ks_emit_bc_pop_top(comp->emit);  // the asynchronous iterator
}

static void compile_async_with_stmt_helper(compiler_t *comp, size_t n, ks_parse_node_t *nodes, ks_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_finally_block = comp_next_label(comp);
    unsigned l_aexit_no_exc = comp_next_label(comp);
    unsigned l_ret_unwind_jump = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);

    if (IS_KIND(nodes[0], with_item)) {
        ks_parse_node_struct_t *pns = PNS(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // Entering uses up one reference to the context manager; the other stays on the stack
        // below the block for the later call of __aexit__.
        ks_emit_bc_dup_top(comp->emit);
        compile_await_object_method(comp, KS_QSTR___aenter__);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        ks_emit_bc_dup_top(comp->emit);
        compile_await_object_method(comp, KS_QSTR___aenter__);
        ks_emit_bc_pop_top(comp->emit);
    }

    // The block opens only after __aenter__ has finished, so an exception from __aenter__ does not
    // lead to a call of __aexit__.
    compile_increase_except_level(comp, l_finally_block, KS_EMIT_SETUP_BLOCK_FINALLY);
    // Room for the values an unwinding jump or return puts on the stack, as in
    // compile_try_finally.
    ks_emit_bc_adjust_stack_size(comp->emit, 3);
    compile_async_with_stmt_helper(comp, n - 1, nodes + 1, body);
    ks_emit_bc_adjust_stack_size(comp->emit, -3);

    // no exception: (ctx); exception: (ctx, exc); unwind: (ctx, X, marker)
    ks_emit_bc_async_with_setup_finally(comp->emit, l_aexit_no_exc, l_finally_block, l_ret_unwind_jump);

    // exception: call __aexit__(type, exc, None), swallow it if the result is true
    ks_emit_bc_dup_top(comp->emit);
    // From ctx, exc, exc the two rotations give exc, exc, ctx, so the method is looked up on ctx.
    // Two more rotations lift the second exc above the method and its object, where it can serve
    // as an argument. The first exc stays at the bottom in case it has to be raised again.
    ks_emit_bc_rot_three(comp->emit);
    ks_emit_bc_rot_two(comp->emit);
    ks_emit_bc_load_method(comp->emit, KS_QSTR___aexit__, false);
    ks_emit_bc_rot_three(comp->emit);
    ks_emit_bc_rot_three(comp->emit);
    ks_emit_bc_dup_top(comp->emit);
    ks_emit_bc_attr(comp->emit, KS_QSTR___class__, KS_EMIT_ATTR_LOAD);
    ks_emit_bc_rot_two(comp->emit);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_call_method(comp->emit, 3, 0, 0);
    compile_yield_from(comp);
    // A false result leaves the exception on the stack, and the end-finally instruction at l_end
    // raises it. A true result replaces it with None, which means nothing is pending.
    ks_emit_bc_pop_jump_if(comp->emit, false, l_end);
    ks_emit_bc_pop_top(comp->emit);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_jump(comp->emit, l_end);
    // No code falls through the jump above. The next label is entered with ctx, X and marker on
    // the stack, two more values than are counted at this point.
    ks_emit_bc_adjust_stack_size(comp->emit, 2);

    // return or unwind jump through the block
    ks_emit_bc_label_assign(comp->emit, l_ret_unwind_jump);
    // Turns ctx, X, marker into X, marker, ctx. With the manager on top, this case can share the
    // call below with the case without an exception, while X and marker wait underneath for the
    // end-finally instruction.
    ks_emit_bc_rot_three(comp->emit);
    ks_emit_bc_rot_three(comp->emit);
    ks_emit_bc_label_assign(comp->emit, l_aexit_no_exc);
    ks_emit_bc_load_method(comp->emit, KS_QSTR___aexit__, false);
    // Nothing was raised, so __aexit__ receives None for all three arguments and its result is
    // discarded.
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_dup_top(comp->emit);
    ks_emit_bc_dup_top(comp->emit);
    ks_emit_bc_call_method(comp->emit, 3, 0, 0);
    compile_yield_from(comp);
    ks_emit_bc_pop_top(comp->emit);
    ks_emit_bc_adjust_stack_size(comp->emit, -1);

    ks_emit_bc_label_assign(comp->emit, l_end);
    compile_decrease_except_level(comp);
}

static void compile_async_stmt(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_struct_t *pns0 = PNS(pns->nodes[0]);
    if (KIND(pns0) == KS_RULE_funcdef) {
        // Creates the scope and stores it in the node, from where it is read back to be marked as
        // asynchronous. This repeats in each pass, but setting the same bits again changes
        // nothing.
        compile_funcdef(comp, pns0);
        scope_t *fscope = (scope_t *)pns0->nodes[4];
        fscope->scope_flags |= KS_SCOPE_FLAG_GENERATOR | KS_SCOPE_FLAG_ASYNC;
        return;
    }
    // An async def marks its scope while the enclosing scope is being compiled, so the flag is
    // already present when the statements inside are reached.
    if (!(comp->scope_cur->scope_flags & KS_SCOPE_FLAG_GENERATOR)) {
        compile_syntax_error(comp, (ks_parse_node_t)pns0, KS_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (KIND(pns0) == KS_RULE_for_stmt) {
        compile_async_for_stmt(comp, pns0);
    } else {
        ks_parse_node_t *nodes;
        size_t n = extract_list(&pns0->nodes[0], KS_RULE_with_stmt_list, &nodes);
        compile_async_with_stmt_helper(comp, n, nodes, pns0->nodes[1]);
    }
}

// ---------------------------------------------------------------------------
// Expressions

static void compile_declare_global_or_nonlocal(compiler_t *comp, ks_parse_node_t pn, id_info_t *id_info,
    bool is_global) {
    if (is_global) {
        compile_declare_global(comp, pn, id_info);
    } else {
        compile_declare_nonlocal(comp, pn, id_info);
    }
}

static void compile_namedexpr_helper(compiler_t *comp, ks_parse_node_t pn_name, ks_parse_node_t pn_expr) {
    if (!KS_PARSE_NODE_IS_ID(pn_name)) {
        compile_syntax_error(comp, pn_name, KS_ERROR_TEXT("can't assign to expression"));
        return;
    }
    compile_node(comp, pn_expr);
    // One copy is stored in the name and the other remains as the value of the whole expression.
    ks_emit_bc_dup_top(comp->emit);
    qstr target = KS_PARSE_NODE_LEAF_ARG(pn_name);
    // inside a comprehension the name belongs to the enclosing scope
    if (comp->pass == KS_PASS_SCOPE && SCOPE_IS_COMP_LIKE(comp->scope_cur->kind)) {
        scope_t *parent = comp->scope_cur->parent;
        id_info_t *id_info_parent = ks_emit_common_get_id_for_modification(parent, target);
        // A global declaration in the parent is copied to the comprehension. Otherwise the name is
        // treated as if the comprehension had declared it itself: global if the parent is the
        // module, nonlocal if not. In a function, [y := x for x in s] therefore binds a y that the
        // function can read afterwards.
        if (id_info_parent->kind == ID_INFO_KIND_GLOBAL_EXPLICIT) {
            scope_find_or_add_id(comp->scope_cur, target, ID_INFO_KIND_GLOBAL_EXPLICIT);
        } else {
            id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, target, ID_INFO_KIND_UNDECIDED);
            if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                id_info->kind = ID_INFO_KIND_UNDECIDED;  // read earlier in the comprehension
            }
            bool is_global = parent->kind == SCOPE_MODULE;
            compile_declare_global_or_nonlocal(comp, pn_name, id_info, is_global);
        }
    }
    compile_store_id(comp, target);
}

static void compile_namedexpr_test(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

static void compile_test_if_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_parse_node_struct_t *pns_test_if_else = PNS(pns->nodes[1]);
    unsigned l_fail = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    c_if_cond(comp, pns_test_if_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_jump(comp->emit, l_end);
    ks_emit_bc_label_assign(comp->emit, l_fail);
    // Only one of the two values exists at run time, but the emitter has counted the first one. It
    // is taken off the count before the second is compiled.
    ks_emit_bc_adjust_stack_size(comp->emit, -1);
    compile_node(comp, pns_test_if_else->nodes[1]);
    ks_emit_bc_label_assign(comp->emit, l_end);
}

// The result is one of the operands, not a converted truth value. After each operand but the last,
// the jump keeps the value if it decides the outcome and drops it otherwise: in "a or b" a true a
// is the result and b is not evaluated.
static void compile_or_and_test(compiler_t *comp, ks_parse_node_struct_t *pns) {
    bool cond = KIND(pns) == KS_RULE_or_test;
    unsigned l_end = comp_next_label(comp);
    size_t n = NUM_NODES(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            ks_emit_bc_jump_if_or_pop(comp->emit, cond, l_end);
        }
    }
    ks_emit_bc_label_assign(comp->emit, l_end);
}

static void compile_not_test_2(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_unary_op(comp->emit, KS_UNARY_OP_NOT);
}

// Children alternate between operand and operator, so three nodes are a simple comparison and five
// a chain such as a < b < c.
static void compile_comparison(compiler_t *comp, ks_parse_node_struct_t *pns) {
    size_t num_nodes = NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    bool multi = num_nodes > 3;
    unsigned l_fail = 0;
    if (multi) {
        l_fail = comp_next_label(comp);
    }
    for (size_t i = 1; i + 1 < num_nodes; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        if (i + 2 < num_nodes) {
            // The middle operand is needed twice but must be evaluated once. For a < b < c the
            // stack a, b becomes b, a, b; a < b uses the upper two and leaves b in place to be
            // compared with c.
            ks_emit_bc_dup_top(comp->emit);
            ks_emit_bc_rot_three(comp->emit);
        }
        ks_binary_op_t op;
        // The "in" token has its own case. The other tokens are mapped by their distance from "<",
        // so tokens and operators must be listed in the same order. The operators made of two
        // words, and "is", arrive as nodes instead.
        if (KS_PARSE_NODE_IS_TOKEN(pns->nodes[i])) {
            size_t tok = KS_PARSE_NODE_LEAF_ARG(pns->nodes[i]);
            op = tok == KS_TOKEN_KW_IN ? KS_BINARY_OP_IN : (ks_binary_op_t)(tok - KS_TOKEN_OP_LESS);
        } else if (IS_KIND(pns->nodes[i], comp_op_not_in)) {
            op = KS_BINARY_OP_NOT_IN;
        } else {
            op = KS_PARSE_NODE_IS_NULL(PNS(pns->nodes[i])->nodes[0]) ? KS_BINARY_OP_IS : KS_BINARY_OP_IS_NOT;
        }
        ks_emit_bc_binary_op(comp->emit, op);
        if (i + 2 < num_nodes) {
            ks_emit_bc_jump_if_or_pop(comp->emit, false, l_fail);
        }
    }
    if (multi) {
        // A comparison that failed early leaves the spare operand below its false result. This
        // tail removes it, so that both ways out of the chain end with a single value. The count
        // is raised by one since only the early exit has that operand.
        unsigned l_end = comp_next_label(comp);
        ks_emit_bc_jump(comp->emit, l_end);
        ks_emit_bc_label_assign(comp->emit, l_fail);
        ks_emit_bc_adjust_stack_size(comp->emit, 1);
        ks_emit_bc_rot_two(comp->emit);
        ks_emit_bc_pop_top(comp->emit);
        ks_emit_bc_label_assign(comp->emit, l_end);
    }
}

// The places where a star is allowed handle it themselves and do not come through the dispatch
// table, so arriving here means the star is misplaced.
static void compile_star_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("*x must be assignment target"));
}

// The rule kind itself selects the operator, so the three rules and the three operators must be
// listed in the same order. Operands are combined from left to right.
static void compile_binary_op(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_binary_op_t op = (ks_binary_op_t)(KS_BINARY_OP_OR + KIND(pns) - KS_RULE_expr);
    size_t n = NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        ks_emit_bc_binary_op(comp->emit, op);
    }
}

// Shared by the shift, additive and multiplicative rules, whose children alternate between operand
// and operator token. Applying each operator at once makes them group to the left: 8 - 3 - 2 is
// computed as 5 - 2.
static void compile_term(compiler_t *comp, ks_parse_node_struct_t *pns) {
    size_t n = NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        size_t tok = KS_PARSE_NODE_LEAF_ARG(pns->nodes[i]);
        ks_emit_bc_binary_op(comp->emit, (ks_binary_op_t)(tok - 36));
    }
}

static void compile_factor_2(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);
    size_t tok = KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    ks_unary_op_t op;
    // Tilde is handled apart; plus and minus are mapped by their distance from the plus token,
    // which needs the unary operators in the same order.
    if (tok == KS_TOKEN_OP_TILDE) {
        op = KS_UNARY_OP_INVERT;
    } else {
        op = (ks_unary_op_t)(KS_UNARY_OP_POSITIVE + (tok - KS_TOKEN_OP_PLUS));
    }
    ks_emit_bc_unary_op(comp->emit, op);
}

static void compile_power(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    ks_emit_bc_binary_op(comp->emit, KS_BINARY_OP_POWER);
}

static void compile_comprehension(compiler_t *comp, ks_parse_node_struct_t *pns, scope_kind_t kind);
static void compile_atom_brace_helper(compiler_t *comp, ks_parse_node_struct_t *pns, bool create_map);

// Pushes the arguments in source order and emits the call; the callee is already on the stack.
// n_positional_extra counts positional values the caller has pushed itself. f(a, *b, k=1) gives
// two positional values, one keyword pair and a star bitmap of 2, as bit 1 marks the second
// argument.
static void compile_trailer_paren_helper(compiler_t *comp, ks_parse_node_t pn_arglist, bool is_method_call,
    size_t n_positional_extra) {
    ks_parse_node_t *args;
    size_t n_args = extract_list(&pn_arglist, KS_RULE_arglist, &args);
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    size_t star_flags = 0;
    ks_uint_t star_args = 0;
    for (size_t i = 0; i < n_args; i++) {
        ks_parse_node_t pn = args[i];
        size_t kind = KS_PARSE_NODE_IS_STRUCT(pn) ? KIND(PNS(pn)) : (size_t)-1;
        if (kind == KS_RULE_arglist_star) {
            if (star_flags & KS_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn, KS_ERROR_TEXT("* arg after **"));
                return;
            }
            // The bitmap is loaded as a small integer, which limits stars to the first 30
            // arguments, indexes 0 to 29.
            if (i >= 30) {
                compile_syntax_error(comp, pn, KS_ERROR_TEXT("too many args"));
                return;
            }
            star_flags |= KS_EMIT_STAR_FLAG_SINGLE;
            star_args |= (ks_uint_t)1 << i;
            compile_node(comp, PNS(pn)->nodes[0]);
            n_positional++;
        } else if (kind == KS_RULE_arglist_dbl_star) {
            // A double-star mapping takes the place of a keyword pair, with a null where the name
            // would be, and is counted as one.
            star_flags |= KS_EMIT_STAR_FLAG_DOUBLE;
            ks_emit_bc_load_null(comp->emit);
            compile_node(comp, PNS(pn)->nodes[0]);
            n_keyword++;
        } else if (kind == KS_RULE_argument) {
            ks_parse_node_struct_t *pns_arg = PNS(pn);
            // Three forms share this node: name := value and a bare generator expression are both
            // positional arguments, and only the remaining form is a keyword argument.
            if (IS_KIND(pns_arg->nodes[1], argument_3)) {
                compile_namedexpr_helper(comp, pns_arg->nodes[0], PNS(pns_arg->nodes[1])->nodes[0]);
                n_positional++;
            } else if (IS_KIND(pns_arg->nodes[1], comp_for)) {
                compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
                n_positional++;
            } else {
                if (!KS_PARSE_NODE_IS_ID(pns_arg->nodes[0])) {
                    compile_syntax_error(comp, pn, KS_ERROR_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                ks_emit_bc_load_const_str(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns_arg->nodes[0]));
                compile_node(comp, pns_arg->nodes[1]);
                n_keyword++;
            }
        } else {
            if (star_flags & KS_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn, KS_ERROR_TEXT("positional arg after **"));
                return;
            }
            if (n_keyword > 0) {
                compile_syntax_error(comp, pn, KS_ERROR_TEXT("positional arg after keyword arg"));
                return;
            }
            compile_node(comp, pn);
            n_positional++;
        }
    }
    // The bitmap is pushed whenever either kind of star occurs, so f(**d) pushes 0.
    if (star_flags != 0) {
        ks_emit_bc_load_const_small_int(comp->emit, (ks_int_t)star_args);
    }
    if (is_method_call) {
        ks_emit_bc_call_method(comp->emit, n_positional, n_keyword, star_flags);
    } else {
        ks_emit_bc_call_function(comp->emit, n_positional, n_keyword, star_flags);
    }
}

// {} or {k: v, ...}: the displays the OrderedDict form fills in order.
static bool is_dict_display(ks_parse_node_t pn) {
    if (!IS_KIND(pn, atom_brace)) {
        return false;
    }
    ks_parse_node_t inner = PNS(pn)->nodes[0];
    if (KS_PARSE_NODE_IS_NULL(inner) || IS_KIND(inner, dictorsetmaker_item)) {
        return true;
    }
    // The second child must be a list of further items; this leaves out dict comprehensions, which
    // are compiled as an ordinary argument.
    return IS_KIND(inner, dictorsetmaker) && IS_KIND(PNS(inner)->nodes[0], dictorsetmaker_item)
           && IS_KIND(PNS(inner)->nodes[1], dictorsetmaker_list);
}

static void compile_atom_expr_normal(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        return;
    }
    // A single trailer is stored directly in the node and several are wrapped in a list node.
    // Taking the address of the slot lets both be read as an array.
    size_t num_trail = 1;
    ks_parse_node_struct_t **pns_trail = (ks_parse_node_struct_t **)&pns->nodes[1];
    if (KIND(pns_trail[0]) == KS_RULE_atom_expr_trailers) {
        num_trail = NUM_NODES(pns_trail[0]);
        pns_trail = (ks_parse_node_struct_t **)&pns_trail[0]->nodes[0];
    }
    size_t i = 0;

    if (comp->scope_cur->kind == SCOPE_FUNCTION && KS_PARSE_NODE_IS_ID(pns->nodes[0])
        && KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]) == KS_QSTR_super && KIND(pns_trail[0]) == KS_RULE_trailer_paren
        && KS_PARSE_NODE_IS_NULL(pns_trail[0]->nodes[0])) {
        // super(): the class cell and the first parameter
        compile_load_id(comp, KS_QSTR___class__);
        // The parameters are entered into the scope's table before the body is walked, so the
        // first flagged entry is the first parameter, whatever its name. Loading it by name also
        // works when an inner function has captured it.
        bool found = false;
        for (size_t k = 0; k < comp->scope_cur->id_info_len; k++) {
            id_info_t *id = &comp->scope_cur->id_info[k];
            if (id->flags & ID_FLAG_IS_PARAM) {
                compile_load_id(comp, id->qst);
                found = true;
                break;
            }
        }
        if (!found) {
            compile_syntax_error(comp, (ks_parse_node_t)pns_trail[0], KS_ERROR_TEXT("super() can't find self"));
            return;
        }
        // In super().m(...) the method is looked up directly from the class and the instance on
        // the stack, without building a super object first. All three trailers are used up, so the
        // loop below goes on at index 3.
        if (num_trail >= 3 && KIND(pns_trail[1]) == KS_RULE_trailer_period
            && KIND(pns_trail[2]) == KS_RULE_trailer_paren) {
            ks_emit_bc_load_method(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns_trail[1]->nodes[0]), true);
            compile_trailer_paren_helper(comp, pns_trail[2]->nodes[0], true, 0);
            i = 3;
        } else {
            ks_emit_bc_call_function(comp->emit, 2, 0, 0);
            i = 1;
        }
    } else if (KS_PARSE_NODE_IS_ID(pns->nodes[0]) && KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]) == KS_QSTR_OrderedDict
               && KIND(pns_trail[0]) == KS_RULE_trailer_paren && is_dict_display(pns_trail[0]->nodes[0])) {
        // OrderedDict({k: v, ...}) keeps the source order
        ks_emit_bc_call_function(comp->emit, 0, 0, 0);
        // The call above has left an empty OrderedDict on the stack, and the pairs are stored into
        // it one at a time. Building a plain dict first and passing it on would lose the order.
        compile_atom_brace_helper(comp, PNS(pns_trail[0]->nodes[0]), false);
        i = 1;
    }

    for (; i < num_trail; i++) {
        // An attribute directly followed by a call is fused into a method load and a method call,
        // which avoids creating a bound method. Both trailers are consumed, hence the extra step
        // of i.
        if (i + 1 < num_trail && KIND(pns_trail[i]) == KS_RULE_trailer_period
            && KIND(pns_trail[i + 1]) == KS_RULE_trailer_paren) {
            ks_emit_bc_load_method(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns_trail[i]->nodes[0]), false);
            compile_trailer_paren_helper(comp, pns_trail[i + 1]->nodes[0], true, 0);
            i += 1;
        } else {
            compile_node(comp, (ks_parse_node_t)pns_trail[i]);
        }
    }
}

static void compile_atom_expr_await(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("'await' outside function"));
        return;
    }
    compile_atom_expr_normal(comp, pns);
    // The result of __await__ is delegated to as it is, without the get_iter step that
    // compile_yield_from takes.
    ks_emit_bc_load_method(comp->emit, KS_QSTR___await__, false);
    ks_emit_bc_call_method(comp->emit, 0, 0, 0);
    ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_yield(comp->emit, KS_EMIT_YIELD_FROM);
}

static void compile_trailer_paren(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

static void compile_trailer_bracket(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ks_emit_bc_subscr(comp->emit, KS_EMIT_SUBSCR_LOAD);
}

static void compile_trailer_period(compiler_t *comp, ks_parse_node_struct_t *pns) {
    ks_emit_bc_attr(comp->emit, KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]), KS_EMIT_ATTR_LOAD);
}

static void compile_subscript(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // Pushes start, stop and, if given, step, then builds a slice of two or three values. A
    // missing start or stop becomes None: [:5] pushes None and 5. Plain indexes are not slices and
    // do not come here.
    if (KIND(pns) == KS_RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]);  // start
        pns = PNS(pns->nodes[1]);
    } else {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
    }
    // pns is a subscript_3
    ks_parse_node_t pn = pns->nodes[0];
    if (KS_PARSE_NODE_IS_NULL(pn)) {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);  // [x:]
        ks_emit_bc_build(comp->emit, 2, KS_EMIT_BUILD_SLICE);
    } else if (IS_KIND(pn, subscript_3c)) {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
        pn = PNS(pn)->nodes[0];
        if (KS_PARSE_NODE_IS_NULL(pn)) {
            ks_emit_bc_build(comp->emit, 2, KS_EMIT_BUILD_SLICE);  // [x::]
        } else {
            compile_node(comp, pn);  // [x::z]
            ks_emit_bc_build(comp->emit, 3, KS_EMIT_BUILD_SLICE);
        }
    } else if (IS_KIND(pn, subscript_3d)) {
        compile_node(comp, PNS(pn)->nodes[0]);
        ks_parse_node_struct_t *pns_op = PNS(PNS(pn)->nodes[1]);  // sliceop
        if (KS_PARSE_NODE_IS_NULL(pns_op->nodes[0])) {
            ks_emit_bc_build(comp->emit, 2, KS_EMIT_BUILD_SLICE);  // [x:y:]
        } else {
            compile_node(comp, pns_op->nodes[0]);  // [x:y:z]
            ks_emit_bc_build(comp->emit, 3, KS_EMIT_BUILD_SLICE);
        }
    } else {
        compile_node(comp, pn);  // [x:y]
        ks_emit_bc_build(comp->emit, 2, KS_EMIT_BUILD_SLICE);
    }
}

static void compile_dictorsetmaker_item(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);  // value
    compile_node(comp, pns->nodes[0]);  // key
}

static void compile_atom_paren(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // Empty parentheses are the empty tuple. A single parenthesised comprehension is a generator
    // expression, and anything else under this node is a tuple.
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        ks_emit_bc_build(comp->emit, 0, KS_EMIT_BUILD_TUPLE);
        return;
    }
    ks_parse_node_struct_t *pns0 = PNS(pns->nodes[0]);
    if (node_is_comprehension(pns0)) {
        compile_comprehension(comp, pns0, SCOPE_GEN_EXPR);
    } else {
        compile_generic_tuple(comp, pns0);
    }
}

static void compile_atom_bracket(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        ks_emit_bc_build(comp->emit, 0, KS_EMIT_BUILD_LIST);
    } else if (IS_KIND(pns->nodes[0], testlist_comp)) {
        ks_parse_node_struct_t *pns2 = PNS(pns->nodes[0]);
        if (node_is_comprehension(pns2)) {
            compile_comprehension(comp, pns2, SCOPE_LIST_COMP);
        } else {
            compile_generic_all_nodes(comp, pns2);
            ks_emit_bc_build(comp->emit, NUM_NODES(pns2), KS_EMIT_BUILD_LIST);
        }
    } else {
        // One element without a comma comes as a bare node, not wrapped in a list, so it is
        // compiled directly and the size is 1.
        compile_node(comp, pns->nodes[0]);
        ks_emit_bc_build(comp->emit, 1, KS_EMIT_BUILD_LIST);
    }
}

// {...}; with create_map false the dict already exists (OrderedDict form).
static void compile_atom_brace_helper(compiler_t *comp, ks_parse_node_struct_t *pns, bool create_map) {
    ks_parse_node_t pn = pns->nodes[0];
    if (KS_PARSE_NODE_IS_NULL(pn)) {
        if (create_map) {
            ks_emit_bc_build(comp->emit, 0, KS_EMIT_BUILD_MAP);
        }
        return;
    }
    if (IS_KIND(pn, dictorsetmaker_item)) {
        if (create_map) {
            ks_emit_bc_build(comp->emit, 1, KS_EMIT_BUILD_MAP);
        }
        compile_node(comp, pn);
        ks_emit_bc_store_map(comp->emit);
        return;
    }
    if (IS_KIND(pn, dictorsetmaker)) {
        ks_parse_node_struct_t *pns0 = PNS(pn);
        bool first_is_kv = IS_KIND(pns0->nodes[0], dictorsetmaker_item);
        if (IS_KIND(pns0->nodes[1], dictorsetmaker_list)) {
            ks_parse_node_struct_t *pns1 = PNS(pns0->nodes[1]);
            ks_parse_node_t *nodes;
            size_t n = extract_list(&pns1->nodes[0], KS_RULE_dictorsetmaker_list2, &nodes);
            // The first item decides between dict and set, and every later item has to agree with
            // it. When the dict already exists, only pairs make sense.
            bool is_dict = first_is_kv || !create_map;
            if (is_dict) {
                if (create_map) {
                    ks_emit_bc_build(comp->emit, 1 + n, KS_EMIT_BUILD_MAP);
                }
                compile_node(comp, pns0->nodes[0]);
                if (!first_is_kv) {
                    compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("expecting key:value for dict"));
                    return;
                }
                ks_emit_bc_store_map(comp->emit);
            } else {
                compile_node(comp, pns0->nodes[0]);
            }
            for (size_t i = 0; i < n; i++) {
                bool is_key_value = IS_KIND(nodes[i], dictorsetmaker_item);
                compile_node(comp, nodes[i]);
                if (is_dict) {
                    if (!is_key_value) {
                        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("expecting key:value for dict"));
                        return;
                    }
                    ks_emit_bc_store_map(comp->emit);
                } else if (is_key_value) {
                    compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("expecting just a value for set"));
                    return;
                }
            }
            if (!is_dict) {
                // The values of a set are all on the stack before it is built. A dict is created
                // first and filled pair by pair, so a long dict display does not need a deeper
                // stack.
                ks_emit_bc_build(comp->emit, 1 + n, KS_EMIT_BUILD_SET);
            }
            return;
        }
        compile_comprehension(comp, pns0, first_is_kv ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    compile_node(comp, pn);  // a set with one element
    ks_emit_bc_build(comp->emit, 1, KS_EMIT_BUILD_SET);
}

static void compile_atom_brace(compiler_t *comp, ks_parse_node_struct_t *pns) {
    compile_atom_brace_helper(comp, pns, true);
}

// Compiles the comprehension as a hidden function of one argument that is created and called on
// the spot. [x * 2 for x in s] pushes the function, evaluates s in the current scope and makes a
// call with one argument; the loop itself runs in the new scope.
static void compile_comprehension(compiler_t *comp, ks_parse_node_struct_t *pns, scope_kind_t kind) {
    ks_parse_node_struct_t *pns_comp_for = PNS(pns->nodes[1]);
    if (comp->pass == KS_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, (ks_parse_node_t)pns, comp->scope_cur->emit_options);
        pns_comp_for->nodes[3] = (ks_parse_node_t)s;
    }
    scope_t *this_scope = (scope_t *)pns_comp_for->nodes[3];
    close_over_variables_etc(comp, this_scope, 0, 0);
    compile_node(comp, pns_comp_for->nodes[1]);  // the outermost iterable, evaluated here
    if (kind == SCOPE_GEN_EXPR) {
        // A generator expression does not run its body yet, so the iterator is taken now and a
        // value that cannot be iterated fails here. The other kinds take the iterator inside their
        // own scope.
        ks_emit_bc_get_iter(comp->emit, false);
    }
    ks_emit_bc_call_function(comp->emit, 1, 0, 0);
}

static void compile_yield_expr(compiler_t *comp, ks_parse_node_struct_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("'yield' outside function"));
        return;
    }
    if (KS_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        ks_emit_bc_load_const_tok(comp->emit, KS_TOKEN_KW_NONE);
        ks_emit_bc_yield(comp->emit, KS_EMIT_YIELD_VALUE);
    } else if (IS_KIND(pns->nodes[0], yield_arg_from)) {
        // Delegation with "yield from" is refused in an async function, where await does that
        // work.
        if (comp->scope_cur->scope_flags & KS_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, (ks_parse_node_t)pns, KS_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, PNS(pns->nodes[0])->nodes[0]);
        compile_yield_from(comp);
    } else {
        compile_node(comp, pns->nodes[0]);
        ks_emit_bc_yield(comp->emit, KS_EMIT_YIELD_VALUE);
    }
}

static void compile_const_object(compiler_t *comp, ks_parse_node_struct_t *pns) {
    // The slot of this node holds the object itself rather than another parse node, hence the
    // cast.
    ks_emit_bc_load_const_obj(comp->emit, (ks_obj_t)pns->nodes[0]);
}

// ---------------------------------------------------------------------------
// Dispatch

struct compile_table_t {
    compile_function_t f[KS_RULE_const_object + 1];
};

// Fills the table while the program is being compiled, so it can be constant data. Entries not set
// here stay null through the initialisation of t, and compile_node reports them as invalid syntax.
// A new grammar rule that reaches compile_node needs a line here.
static constexpr compile_table_t make_compile_table() {
    compile_table_t t{};
    t.f[KS_RULE_file_input] = compile_generic_all_nodes;
    t.f[KS_RULE_file_input_2] = compile_generic_all_nodes;
    t.f[KS_RULE_decorated] = compile_decorated;
    t.f[KS_RULE_funcdef] = compile_funcdef;
    t.f[KS_RULE_simple_stmt_2] = compile_generic_all_nodes;
    t.f[KS_RULE_expr_stmt] = compile_expr_stmt;
    t.f[KS_RULE_testlist_star_expr] = compile_generic_tuple;
    t.f[KS_RULE_del_stmt] = compile_del_stmt;
    t.f[KS_RULE_pass_stmt] = compile_pass_stmt;
    t.f[KS_RULE_break_stmt] = compile_break_continue_stmt;
    t.f[KS_RULE_continue_stmt] = compile_break_continue_stmt;
    t.f[KS_RULE_return_stmt] = compile_return_stmt;
    t.f[KS_RULE_yield_stmt] = compile_yield_stmt;
    t.f[KS_RULE_raise_stmt] = compile_raise_stmt;
    t.f[KS_RULE_import_name] = compile_import_name;
    t.f[KS_RULE_import_from] = compile_import_from;
    t.f[KS_RULE_global_stmt] = compile_global_nonlocal_stmt;
    t.f[KS_RULE_nonlocal_stmt] = compile_global_nonlocal_stmt;
    t.f[KS_RULE_assert_stmt] = compile_assert_stmt;
    t.f[KS_RULE_async_stmt] = compile_async_stmt;
    t.f[KS_RULE_if_stmt] = compile_if_stmt;
    t.f[KS_RULE_while_stmt] = compile_while_stmt;
    t.f[KS_RULE_for_stmt] = compile_for_stmt;
    t.f[KS_RULE_try_stmt] = compile_try_stmt;
    t.f[KS_RULE_with_stmt] = compile_with_stmt;
    t.f[KS_RULE_suite_block_stmts] = compile_generic_all_nodes;
    t.f[KS_RULE_namedexpr_test] = compile_namedexpr_test;
    t.f[KS_RULE_test_if_expr] = compile_test_if_expr;
    t.f[KS_RULE_lambdef] = compile_lambdef;
    t.f[KS_RULE_lambdef_nocond] = compile_lambdef;
    t.f[KS_RULE_or_test] = compile_or_and_test;
    t.f[KS_RULE_and_test] = compile_or_and_test;
    t.f[KS_RULE_not_test_2] = compile_not_test_2;
    t.f[KS_RULE_comparison] = compile_comparison;
    t.f[KS_RULE_star_expr] = compile_star_expr;
    t.f[KS_RULE_expr] = compile_binary_op;
    t.f[KS_RULE_xor_expr] = compile_binary_op;
    t.f[KS_RULE_and_expr] = compile_binary_op;
    t.f[KS_RULE_shift_expr] = compile_term;
    t.f[KS_RULE_arith_expr] = compile_term;
    t.f[KS_RULE_term] = compile_term;
    t.f[KS_RULE_factor_2] = compile_factor_2;
    t.f[KS_RULE_power] = compile_power;
    t.f[KS_RULE_atom_expr_await] = compile_atom_expr_await;
    t.f[KS_RULE_atom_expr_normal] = compile_atom_expr_normal;
    t.f[KS_RULE_atom_paren] = compile_atom_paren;
    t.f[KS_RULE_atom_bracket] = compile_atom_bracket;
    t.f[KS_RULE_atom_brace] = compile_atom_brace;
    t.f[KS_RULE_trailer_paren] = compile_trailer_paren;
    t.f[KS_RULE_trailer_bracket] = compile_trailer_bracket;
    t.f[KS_RULE_trailer_period] = compile_trailer_period;
    t.f[KS_RULE_subscriptlist] = compile_generic_tuple;
    t.f[KS_RULE_subscript_2] = compile_subscript;
    t.f[KS_RULE_subscript_3] = compile_subscript;
    t.f[KS_RULE_testlist] = compile_generic_tuple;
    t.f[KS_RULE_dictorsetmaker_item] = compile_dictorsetmaker_item;
    t.f[KS_RULE_classdef] = compile_classdef;
    t.f[KS_RULE_yield_expr] = compile_yield_expr;
    t.f[KS_RULE_const_object] = compile_const_object;
    return t;
}

static constexpr compile_table_t compile_function_table = make_compile_table();

// Compiles any node: leaves load their value, struct nodes go to the handler of their rule. Most
// handlers come back here for their children, so the recursion follows the nesting of the source.
static void compile_node(compiler_t *comp, ks_parse_node_t pn) {
    // Lets callers pass optional parts, such as a missing else block, without testing them first.
    if (KS_PARSE_NODE_IS_NULL(pn)) {
        return;
    }
    if (KS_PARSE_NODE_IS_SMALL_INT(pn)) {
        ks_emit_bc_load_const_small_int(comp->emit, KS_PARSE_NODE_LEAF_SMALL_INT(pn));
        return;
    }
    if (KS_PARSE_NODE_IS_LEAF(pn)) {
        uintptr_t arg = KS_PARSE_NODE_LEAF_ARG(pn);
        switch (KS_PARSE_NODE_LEAF_KIND(pn)) {
            case KS_PARSE_NODE_ID:
                compile_load_id(comp, arg);
                break;
            case KS_PARSE_NODE_STRING:
                ks_emit_bc_load_const_str(comp->emit, arg);
                break;
            case KS_PARSE_NODE_TOKEN:
                // A newline standing alone as a statement needs no code; other tokens here are
                // constants such as None.
                if (arg != KS_TOKEN_NEWLINE) {
                    ks_emit_bc_load_const_tok(comp->emit, (ks_token_kind_t)arg);
                }
                break;
            default:
                break;
        }
        return;
    }
    ks_parse_node_struct_t *pns = PNS(pn);
    // Deeply nested source recurses deeply. The check raises an exception in time, and
    // ks_compile_to_raw_code catches it to free the compiler's state.
    KS_STACK_CHECK();
    ks_emit_bc_set_source_line(comp->emit, pns->source_line);
    size_t kind = KIND(pns);
    // Rules numbered beyond the table's end are treated like rules without a handler.
    compile_function_t f = kind <= KS_RULE_const_object ? compile_function_table.f[kind] : nullptr;
    if (f == nullptr) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
        return;
    }
    f(comp, pns);
}

// ---------------------------------------------------------------------------
// Scopes

static void compile_scope_func_lambda_param(compiler_t *comp, ks_parse_node_t pn, size_t pn_name,
    size_t pn_star, size_t pn_dbl_star) {
    // Records one parameter in the function's own scope; compile_scope calls it only in the scope
    // pass and before the body. Defaults are not looked at here, since they belong to the
    // enclosing scope.
    scope_t *scope = comp->scope_cur;
    if (scope->scope_flags & KS_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));  // a parameter after **kwargs
        return;
    }
    qstr param_name = KS_QSTRnull;
    uint8_t param_flag = ID_FLAG_IS_PARAM;
    size_t kind = KS_PARSE_NODE_IS_STRUCT(pn) ? KIND(PNS(pn)) : (size_t)-1;
    if (KS_PARSE_NODE_IS_ID(pn) || kind == pn_name) {
        param_name = KS_PARSE_NODE_IS_ID(pn) ? KS_PARSE_NODE_LEAF_ARG(pn) : KS_PARSE_NODE_LEAF_ARG(PNS(pn)->nodes[0]);
        // def f(a, *, b) counts a as positional and b as keyword-only.
        if (comp->have_star) {
            scope->num_kwonly_args += 1;
        } else {
            scope->num_pos_args += 1;
        }
    } else if (kind == pn_star) {
        if (comp->have_star) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
            return;
        }
        comp->have_star = true;
        param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
        // A bare star carries no name: it only starts the keyword-only part, leaving param_name
        // null and the varargs flag unset. The second form below is a name with an annotation.
        ks_parse_node_t pn0 = PNS(pn)->nodes[0];
        if (KS_PARSE_NODE_IS_ID(pn0)) {
            scope->scope_flags |= KS_SCOPE_FLAG_VARARGS;
            param_name = KS_PARSE_NODE_LEAF_ARG(pn0);
        } else if (IS_KIND(pn0, tfpdef)) {
            scope->scope_flags |= KS_SCOPE_FLAG_VARARGS;
            param_name = KS_PARSE_NODE_LEAF_ARG(PNS(pn0)->nodes[0]);
        }
    } else if (kind == pn_dbl_star) {
        param_name = KS_PARSE_NODE_LEAF_ARG(PNS(pn)->nodes[0]);
        param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
        scope->scope_flags |= KS_SCOPE_FLAG_VARKEYWORDS;
    } else {
        compile_syntax_error(comp, pn, KS_ERROR_TEXT("invalid syntax"));
        return;
    }
    if (param_name != KS_QSTRnull) {
        id_info_t *id_info = scope_find_or_add_id(scope, param_name, ID_INFO_KIND_UNDECIDED);
        // A new entry comes back undecided. Any other kind means that the name has been given to
        // an earlier parameter.
        if (id_info->kind != ID_INFO_KIND_UNDECIDED) {
            compile_syntax_error(comp, pn, KS_ERROR_TEXT("argument name reused"));
            return;
        }
        id_info->kind = ID_INFO_KIND_LOCAL;
        id_info->flags = param_flag;
    }
}

static void compile_scope_func_param(compiler_t *comp, ks_parse_node_t pn) {
    compile_scope_func_lambda_param(comp, pn, KS_RULE_typedargslist_name, KS_RULE_typedargslist_star,
        KS_RULE_typedargslist_dbl_star);
}

static void compile_scope_lambda_param(compiler_t *comp, ks_parse_node_t pn) {
    compile_scope_func_lambda_param(comp, pn, KS_RULE_varargslist_name, KS_RULE_varargslist_star,
        KS_RULE_varargslist_dbl_star);
}

// Emits one "for" clause, whose iterator is already on the stack. Filters are handled in the loop
// below, and a further "for" clause recurses, so the element expression ends up in the innermost
// loop.
static void compile_scope_comp_iter(compiler_t *comp, ks_parse_node_struct_t *pns_comp_for,
    ks_parse_node_t pn_inner_expr, size_t for_depth) {
    unsigned l_top = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    ks_emit_bc_label_assign(comp->emit, l_top);
    ks_emit_bc_for_iter(comp->emit, l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    ks_parse_node_t pn_iter = pns_comp_for->nodes[2];
    for (;;) {
        if (KS_PARSE_NODE_IS_NULL(pn_iter)) {
            compile_node(comp, pn_inner_expr);
            if (comp->scope_cur->kind == SCOPE_GEN_EXPR) {
                ks_emit_bc_yield(comp->emit, KS_EMIT_YIELD_VALUE);
                ks_emit_bc_pop_top(comp->emit);
            } else {
                // The result container lies below the iterators that are open, so the emitter
                // needs its distance. Each iterator takes four slots, which gives 5 for a single
                // loop and 9 inside a second one.
                ks_emit_bc_store_comp(comp->emit, comp->scope_cur->kind, 4 * for_depth + 5);
            }
            break;
        }
        if (IS_KIND(pn_iter, comp_if)) {
            ks_parse_node_struct_t *pns_comp_if = PNS(pn_iter);
            // An element that fails the filter goes straight to the next item of this clause.
            c_if_cond(comp, pns_comp_if->nodes[0], false, l_top);
            pn_iter = pns_comp_if->nodes[1];
            continue;
        }
        ks_parse_node_struct_t *pns_comp_for2 = PNS(pn_iter);
        compile_node(comp, pns_comp_for2->nodes[1]);
        ks_emit_bc_get_iter(comp->emit, true);
        compile_scope_comp_iter(comp, pns_comp_for2, pn_inner_expr, for_depth + 1);
        break;
    }
    ks_emit_bc_jump(comp->emit, l_top);
    ks_emit_bc_label_assign(comp->emit, l_end);
    ks_emit_bc_for_iter_end(comp->emit);
}

// Runs one pass over one scope. The result comes from the emitter and matters only in the emit
// pass, where false makes compile_all run the pass again.
static bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    comp->pass = (uint8_t)pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    comp->cur_except_level = 0;
    comp->break_label = INVALID_LABEL;
    comp->continue_label = INVALID_LABEL;
    comp->break_continue_except_level = 0;

    ks_emit_common_t *ec = &comp->emit_common;
    ec->pass = (uint8_t)pass;
    // The counter still holds the number of nested functions from the stack-size pass of this same
    // scope, so the array gets the right size. It is then reset, and each pass numbers the
    // children anew in the same order. This is why the passes of one scope must not be interleaved
    // with those of another.
    if (pass == KS_PASS_CODE_SIZE) {
        ec->children = ec->ct_cur_child == 0 ? nullptr : m_new0(ks_raw_code_t *, ec->ct_cur_child);
    }
    ec->ct_cur_child = 0;

    ks_emit_bc_start_pass(comp->emit, pass, scope);
    if (pass == KS_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }

    ks_emit_t *emit = comp->emit;
    // Has to be tested before the scope kind: an eval expression also sits in a module scope, but
    // returns its value where a module returns None.
    if (IS_KIND(scope->pn, eval_input)) {
        compile_node(comp, PNS(scope->pn)->nodes[0]);
        ks_emit_bc_return_value(emit);
    } else if (scope->kind == SCOPE_MODULE) {
        compile_node(comp, scope->pn);
        ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
        ks_emit_bc_return_value(emit);
    } else if (scope->kind == SCOPE_FUNCTION) {
        ks_parse_node_struct_t *pns = PNS(scope->pn);
        // The parameters are entered before the body is walked, so that uses of them in the body
        // find the existing local entry.
        if (pass == KS_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[1], KS_RULE_typedargslist, compile_scope_func_param);
        }
        compile_node(comp, pns->nodes[3]);
        // Emitted for every function, so that one which runs off its end returns None.
        ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
        ks_emit_bc_return_value(emit);
    } else if (scope->kind == SCOPE_LAMBDA) {
        ks_parse_node_struct_t *pns = PNS(scope->pn);
        if (pass == KS_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[0], KS_RULE_varargslist, compile_scope_lambda_param);
        }
        compile_node(comp, pns->nodes[1]);
        // In a lambda that contains a yield the value of the expression is discarded and the
        // generator ends with None.
        if (scope->scope_flags & KS_SCOPE_FLAG_GENERATOR) {
            ks_emit_bc_pop_top(emit);
            ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
        }
        ks_emit_bc_return_value(emit);
    } else if (SCOPE_IS_COMP_LIKE(scope->kind)) {
        ks_parse_node_struct_t *pns = PNS(scope->pn);
        ks_parse_node_struct_t *pns_comp_for = PNS(pns->nodes[1]);
        // the hidden argument: a name no source identifier can spell
        qstr qstr_arg = KS_QSTR_;
        if (pass == KS_PASS_SCOPE) {
            scope_find_or_add_id(scope, qstr_arg, ID_INFO_KIND_LOCAL);
            scope->num_pos_args = 1;
        }
        ks_emit_bc_set_source_line(emit, pns->source_line);
        // The empty container is pushed before the iterator, so it is what remains on the stack
        // for the return once the loop has dropped its iterator. A generator expression has no
        // container.
        if (scope->kind == SCOPE_LIST_COMP) {
            ks_emit_bc_build(emit, 0, KS_EMIT_BUILD_LIST);
        } else if (scope->kind == SCOPE_DICT_COMP) {
            ks_emit_bc_build(emit, 0, KS_EMIT_BUILD_MAP);
        } else if (scope->kind == SCOPE_SET_COMP) {
            ks_emit_bc_build(emit, 0, KS_EMIT_BUILD_SET);
        }
        if (scope->kind == SCOPE_GEN_EXPR) {
            // the argument is already an iterator: the four-slot form with a null type
            ks_emit_bc_load_null(emit);
            compile_load_id(comp, qstr_arg);
            ks_emit_bc_load_null(emit);
            ks_emit_bc_load_null(emit);
        } else {
            compile_load_id(comp, qstr_arg);
            ks_emit_bc_get_iter(emit, true);
        }
        compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
        if (scope->kind == SCOPE_GEN_EXPR) {
            ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
        }
        ks_emit_bc_return_value(emit);
    } else {
        // class body
        ks_parse_node_struct_t *pns = PNS(scope->pn);
        if (pass == KS_PASS_SCOPE) {
            // The class cell starts out as an ordinary local. If a method refers to __class__,
            // directly or through super(), closing over it turns this entry into a cell.
            scope_find_or_add_id(scope, KS_QSTR___class__, ID_INFO_KIND_LOCAL);
        }
        compile_load_id(comp, KS_QSTR___name__);
        compile_store_id(comp, KS_QSTR___module__);
        ks_emit_bc_load_const_str(emit, KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]));
        compile_store_id(comp, KS_QSTR___qualname__);
        compile_node(comp, pns->nodes[2]);
        id_info_t *id = scope_find(scope, KS_QSTR___class__);
        // The body hands its class cell back to builtin___build_class__, which stores the finished
        // class in it. If no method captured the cell, None is returned and that function has
        // nothing to fill.
        if (id == nullptr || id->kind == ID_INFO_KIND_LOCAL) {
            ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
        } else {
            // The fast local form loads the cell object itself, not the value in it.
            ks_emit_bc_load_local(emit, KS_QSTR___class__, id->local_num, KS_EMIT_IDOP_LOCAL_FAST);
        }
        ks_emit_bc_return_value(emit);
    }

    return ks_emit_bc_end_pass(emit);
}

// ---------------------------------------------------------------------------
// The driver

static void compile_free(compiler_t *comp, ks_parse_tree_t *parse_tree) {
    // The link is read before the scope is freed. This runs after success and after failure,
    // possibly before an emitter exists; the raw code is not released here, since the caller still
    // returns it.
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }
    comp->scope_head = nullptr;
    if (comp->emit != nullptr) {
        emit_bc_free(comp->emit);
        comp->emit = nullptr;
    }
    ks_map_deinit(&comp->emit_common.qstr_map);
    ks_parse_tree_clear(parse_tree);
}

// Runs every pass; returns the module's raw code or raises.
static ks_raw_code_t *compile_all(compiler_t *comp, ks_parse_tree_t *parse_tree, qstr source_file,
    ks_module_context_t *context) {
    ks_emit_common_init(&comp->emit_common, source_file);
    comp->break_label = INVALID_LABEL;
    comp->continue_label = INVALID_LABEL;
    comp->scope_cur = nullptr;
    // scope_cur is null at this point, which makes the module the one scope without a parent.
    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, KS_EMIT_OPT_NONE);
    comp->emit = emit_bc_new(&comp->emit_common);

    size_t max_num_labels = 0;
    // The list grows during this loop as nested scopes are appended. Once a scope's names are
    // recorded, its unresolved reads are matched against the enclosing functions, which have had
    // their turn already.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, KS_PASS_SCOPE);
        for (size_t i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        // The emitter's label storage is sized by the scope with the most labels, as counted in
        // the scope pass. The later passes must not take more than that.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    // Waits until every scope has been walked, because a nested function can still turn a local of
    // an outer one into a cell.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        scope_compute_local_numbers(s);
    }
    emit_bc_set_max_num_labels(comp->emit, max_num_labels);

    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == KS_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, KS_PASS_STACK_SIZE);
        if (comp->compile_error == KS_OBJ_NULL) {
            compile_scope(comp, s, KS_PASS_CODE_SIZE);
        }
        // jumps shrink from pass to pass; a handful of emit passes always settles
        for (int n = 0; comp->compile_error == KS_OBJ_NULL && !compile_scope(comp, s, KS_PASS_EMIT); n++) {
        }
    }

    if (comp->compile_error != KS_OBJ_NULL) {
        // If nothing below reported a line, the node of the scope being compiled supplies it.
        if (comp->scope_cur != nullptr) {
            compile_error_set_line(comp, comp->scope_cur->pn);
        }
        ks_obj_exception_add_traceback(comp->compile_error, source_file, comp->compile_error_line,
            comp->scope_cur != nullptr ? comp->scope_cur->simple_name : KS_QSTR__lt_module_gt_);
        return nullptr;
    }
    // Done last, when all scopes have added the names and constants they use, since one set is
    // shared by all functions of the module.
    ks_emit_common_populate_module_context(&comp->emit_common, context);
    return module_scope->raw_code;
}

ks_raw_code_t *ks_compile_to_raw_code(ks_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
    ks_module_context_t *context) {
    compiler_t comp_state;
    // The zeroed state is what says "no error", "no line", "no scopes" and "no emitter".
    // compile_free depends on the last two if an exception strikes early.
    memset(&comp_state, 0, sizeof(comp_state));
    // Both variables are volatile because they cross nlr_push, which can return a second time
    // after a jump; values held in registers might be lost then.
    compiler_t *volatile comp = &comp_state;
    comp->is_repl = is_repl;
    ks_raw_code_t *volatile rc = nullptr;

    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        rc = compile_all(comp, parse_tree, source_file, context);
        nlr_pop();
    } else {
        // bytecode overflow or out of memory: free what we hold, then pass it on
        compile_free(comp, parse_tree);
        nlr_jump(nlr.ret_val);
    }
    // Two kinds of failure meet here. Exceptions thrown during a pass have gone through the branch
    // above, while a recorded syntax error arrives as a null result and is raised only after
    // everything has been freed.
    ks_obj_t error = comp->compile_error;
    compile_free(comp, parse_tree);
    if (rc == nullptr) {
        nlr_jump(error);
    }
    return rc;
}

// Turns a parse tree into a callable module function without running it. The function is tied to
// the globals current at this moment through a new context. The parse tree is used up: it is
// cleared on success and on failure alike.
ks_obj_t ks_compile(ks_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    ks_module_context_t *context = m_new_obj(ks_module_context_t);
    memset(context, 0, sizeof(*context));
    context->module.base.type = &ks_type_module;
    context->module.globals = ks_globals_get();
    ks_raw_code_t *rc = ks_compile_to_raw_code(parse_tree, source_file, is_repl, context);
    return ks_make_function_from_proto_fun(rc, context, nullptr);
}
