// Scopes: every module, class body, function, lambda and comprehension is
// compiled as one scope that records each identifier it uses, in order of
// first appearance, with its final kind (fast local, cell, free variable,
// explicit or implicit global) and local slot. The frame layout that the
// bytecode, the interpreter and the argument binder agree on is fixed here:
// free variables, positional parameters, keyword-only parameters, *args,
// **kwargs, other locals, then cells that are not parameters.
#pragma once

#include "py/obj.h"
#include "py/parse.h"
#include "py/emitglue.h"

typedef enum {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
} scope_kind_t;

#define SCOPE_IS_FUNC_LIKE(k) ((k) >= SCOPE_LAMBDA)
#define SCOPE_IS_COMP_LIKE(k) ((k) >= SCOPE_LIST_COMP && (k) < SCOPE_FUNCTION)

enum {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,           // used, never bound here: by name
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2,  // bound in a module or class body: by name
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,           // declared global (or implicit in a function)
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5,
    ID_INFO_KIND_FREE = 6,
};

enum {
    ID_FLAG_IS_PARAM = 0x01,
    ID_FLAG_IS_STAR_PARAM = 0x02,
    ID_FLAG_IS_DBL_STAR_PARAM = 0x04,
};

typedef struct _id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
} id_info_t;

typedef struct _scope_t {
    scope_kind_t kind;
    struct _scope_t *parent;
    struct _scope_t *next;
    ks_parse_node_t pn;
    ks_raw_code_t *raw_code;
    uint16_t simple_name;
    uint16_t scope_flags;  // KS_SCOPE_FLAG_* (py/bc.h)
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
} scope_t;

#define SCOPE_ID_INFO_ALLOC_INIT (4)
#define SCOPE_ID_INFO_ALLOC_INC (6)

scope_t *scope_new(scope_kind_t kind, ks_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
id_info_t *scope_find(scope_t *scope, qstr qst);
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind);
id_info_t *scope_find_global(scope_t *scope, qstr qst);
// Turns an implicit global into a free variable when an enclosing function
// scope binds it, marking cells and free variables along the way.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);
// Numbers the local slots (after every scope's pass).
void scope_compute_local_numbers(scope_t *scope);
