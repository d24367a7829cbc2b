// The parse tree.
//
// A parse node is one machine word. Its low bits give its form:
//   0                 the null node (an absent optional part)
//   bit 0 = 1         a small integer, the same word as the small-int object
//   low four = 0x2    an identifier leaf, qstr in the upper bits
//   low four = 0x6    an interned string leaf, qstr in the upper bits (equal to
//                     the qstr object word, so it converts without change)
//   low four = 0xa    a token leaf, token kind in the upper bits
//   low two = 0       a pointer to a structure node
// A structure node holds its source line, its rule id (low 8 bits of
// kind_num_nodes) and child count (upper 24 bits), then the children. A
// constant object (long int, float, bytes, long string, tuple, ...) is a
// structure node of rule const_object with the object in its one child slot.
// Nodes live in a chain of chunks owned by the tree; the compiler frees the
// tree with ks_parse_tree_clear when it is done.
#pragma once

#include "py/obj.h"
#include "py/runtime.h"
#include "py/lexer.h"
#include "genhdr/grammar.generated.h"

typedef uintptr_t ks_parse_node_t;

typedef struct _ks_parse_node_struct_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;  // rule id in bits 0-7, number of children in bits 8-31
    ks_parse_node_t nodes[];
} ks_parse_node_struct_t;

#define KS_PARSE_NODE_NULL ((ks_parse_node_t)0)
#define KS_PARSE_NODE_SMALL_INT (0x1)
#define KS_PARSE_NODE_ID (0x02)
#define KS_PARSE_NODE_STRING (0x06)
#define KS_PARSE_NODE_TOKEN (0x0a)

#define KS_PARSE_NODE_IS_NULL(pn) ((pn) == KS_PARSE_NODE_NULL)
#define KS_PARSE_NODE_IS_LEAF(pn) (((pn) & 3) != 0)
#define KS_PARSE_NODE_IS_STRUCT(pn) ((pn) != KS_PARSE_NODE_NULL && ((pn) & 3) == 0)
#define KS_PARSE_NODE_IS_STRUCT_KIND(pn, k) \
    (KS_PARSE_NODE_IS_STRUCT(pn) && KS_PARSE_NODE_STRUCT_KIND((ks_parse_node_struct_t *)(pn)) == (k))
#define KS_PARSE_NODE_IS_SMALL_INT(pn) (((pn) & 0x1) == KS_PARSE_NODE_SMALL_INT)
#define KS_PARSE_NODE_IS_ID(pn) (((pn) & 0x0f) == KS_PARSE_NODE_ID)
#define KS_PARSE_NODE_IS_STRING(pn) (((pn) & 0x0f) == KS_PARSE_NODE_STRING)
#define KS_PARSE_NODE_IS_TOKEN(pn) (((pn) & 0x0f) == KS_PARSE_NODE_TOKEN)
#define KS_PARSE_NODE_IS_TOKEN_KIND(pn, k) ((pn) == (KS_PARSE_NODE_TOKEN | ((ks_parse_node_t)(k) << 4)))

#define KS_PARSE_NODE_LEAF_KIND(pn) ((pn) & 0x0f)
#define KS_PARSE_NODE_LEAF_ARG(pn) (((uintptr_t)(pn)) >> 4)
#define KS_PARSE_NODE_LEAF_SMALL_INT(pn) (((ks_int_t)(intptr_t)(pn)) >> 1)
#define KS_PARSE_NODE_STRUCT_KIND(pns) ((pns)->kind_num_nodes & 0xff)
#define KS_PARSE_NODE_STRUCT_NUM_NODES(pns) ((pns)->kind_num_nodes >> 8)

// The same tests as inline functions.
static inline bool ks_parse_node_is_null(ks_parse_node_t pn) {
    return pn == KS_PARSE_NODE_NULL;
}
static inline bool ks_parse_node_is_leaf(ks_parse_node_t pn) {
    return KS_PARSE_NODE_IS_LEAF(pn);
}
static inline bool ks_parse_node_is_struct(ks_parse_node_t pn) {
    return KS_PARSE_NODE_IS_STRUCT(pn);
}
static inline bool ks_parse_node_is_struct_kind(ks_parse_node_t pn, size_t kind) {
    return KS_PARSE_NODE_IS_STRUCT_KIND(pn, kind);
}
static inline bool ks_parse_node_is_small_int(ks_parse_node_t pn) {
    return KS_PARSE_NODE_IS_SMALL_INT(pn);
}
static inline bool ks_parse_node_is_id(ks_parse_node_t pn) {
    return KS_PARSE_NODE_IS_ID(pn);
}
static inline bool ks_parse_node_is_token(ks_parse_node_t pn) {
    return KS_PARSE_NODE_IS_TOKEN(pn);
}
static inline bool ks_parse_node_is_token_kind(ks_parse_node_t pn, ks_token_kind_t k) {
    return KS_PARSE_NODE_IS_TOKEN_KIND(pn, k);
}
static inline ks_parse_node_t ks_parse_node_new_leaf(size_t kind, ks_uint_t arg) {
    if (kind == KS_PARSE_NODE_SMALL_INT) {
        return (ks_parse_node_t)(kind | (arg << 1));
    }
    return (ks_parse_node_t)(kind | (arg << 4));
}
static inline ks_parse_node_t ks_parse_node_new_small_int(ks_int_t v) {
    return (ks_parse_node_t)KS_OBJ_NEW_SMALL_INT(v);
}
static inline ks_parse_node_struct_t *ks_parse_node_struct(ks_parse_node_t pn) {
    return (ks_parse_node_struct_t *)pn;
}

// Constant nodes, for the compiler.
bool ks_parse_node_is_const(ks_parse_node_t pn);
bool ks_parse_node_is_const_false(ks_parse_node_t pn);
bool ks_parse_node_is_const_true(ks_parse_node_t pn);
ks_obj_t ks_parse_node_convert_to_obj(ks_parse_node_t pn);
bool ks_parse_node_get_number_maybe(ks_parse_node_t pn, ks_obj_t *o);
// Children of a structure node of rule pn_kind; the null node has none; any
// other node is a list of one (itself). *pn is updated to point at the nodes.
size_t ks_parse_node_extract_list(ks_parse_node_t *pn, size_t pn_kind, ks_parse_node_t **nodes);

// The memory that holds the structure nodes.
typedef struct _ks_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;                       // while the chunk is being filled
        struct _ks_parse_chunk_t *next;    // once it is full
    } union_;
    uint8_t data[];
} ks_parse_chunk_t;

typedef struct _ks_parse_tree_t {
    ks_parse_node_t root;
    ks_parse_chunk_t *chunk;
} ks_parse_tree_t;

// Parses everything the lexer delivers. Takes ownership of the lexer and frees
// it before returning or while an exception propagates.
ks_parse_tree_t ks_parse(ks_lexer_t *lex, ks_parse_input_kind_t input_kind);
void ks_parse_tree_clear(ks_parse_tree_t *tree);

// The name of a rule, for diagnostics and tests.
const char *ks_parse_rule_name(size_t rule_id);
