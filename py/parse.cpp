// The parser: a table-driven walk of the grammar in py/grammar.txt with an
// explicit rule stack and result stack, one token of look-ahead and limited
// backtracking. Nothing recurses, so nesting costs heap (rule-stack entries),
// never machine stack.
//
// Each rule-stack entry is (source line, rule id, argument index). Results are
// parse-node words; when a rule completes, its children are taken off the
// result stack and one node goes back. On the way the tree is simplified:
// constants are folded (with a size limit, so folding can never run away with
// time or memory), redundant parentheses vanish, names bound by const() are
// substituted, and statements that are a lone constant disappear.
// Structure nodes are packed into chunks that are grown in place while they can.
#include <string.h>

#include "py/parse.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objint.h"

// Turns the lexer's tokens into a tree of nodes that the compiler reads. ks_parse pops a rule,
// advances it through its arguments, and either pushes it back beneath a child rule or completes
// it through push_result_rule, which tries the simplifications before it packs a node. Success and
// failure travel from child to parent in one backtrack flag, while the child's node waits on the
// result stack. Tokens are never put back, so a rule can fail quietly only at its start. The
// finished chunks pass to the caller, who releases them with ks_parse_tree_clear.
#define RULE_ACT_ARG_MASK (0x0f)
#define RULE_ACT_KIND_MASK (0x30)
// A rule with this bit passes its child up unchanged when exactly one child is not null, so a
// plain name does not gain a node for each level of precedence it passes through.
#define RULE_ACT_COLLAPSE (0x40)
// Adds a null child at the end of the node. A rule that collapses does not get it.
#define RULE_ACT_SPARE (0x80)
// For OR and AND rules the low four bits count the arguments. For a list they hold one of the
// forms below, so 0x33 is a list with separators and an optional trailing one.
#define RULE_ACT_OR (0x10)
#define RULE_ACT_AND (0x20)
#define RULE_ACT_LIST (0x30)

#define RULE_LIST_SEPARATED (1)
#define RULE_LIST_REPEATED (2)
#define RULE_LIST_SEPARATED_END (3)

// The top four bits of an argument word give its kind and the low twelve a token or rule number:
// 0x3005 is rule 5, optional.
#define KS_RULE_ARG_KIND_MASK (0xf000)
#define KS_RULE_ARG_ARG_MASK (0x0fff)
#define KS_RULE_ARG_TOK (0x1000)
#define KS_RULE_ARG_RULE (0x2000)
#define KS_RULE_ARG_OPT_RULE (0x3000)

#include "genhdr/grammar.tables.h"

static_assert(KS_RULE_const_object == 58, "rules 0-57 are compiled, 58 is const_object");
// Ids run from 0 to 175 and must stay below 256: both the rule stack entry and the node header
// keep them in eight bits.
static_assert(KS_RULE_NUM == 176, "the grammar has 176 rules");

#define PARSE_RULE_STACK_INIT (64)
#define PARSE_RESULT_STACK_INIT (32)
#define PARSE_STACK_INC (16)
#define PARSE_CHUNK_MIN (16)

// Constant folding gives up (leaving the expression to run time) when an
// integer result could need more bits than this.
#define PARSE_FOLD_MAX_INT_BITS (1024)

// Strings of at most this many bytes are interned by the parser.
#define PARSE_STRING_INTERN_MAX (10)

// arg_i is the argument to try next, so when a rule is popped after a child has run, that child is
// argument arg_i - 1.
typedef struct _rule_stack_t {
    uint32_t src_line : 24;
    uint32_t rule_id : 8;
    uint32_t arg_i;
} rule_stack_t;

// The children of unfinished rules lie on the result stack in source order, with the newest on
// top. A rule does not record where its children begin; it works out their number when it
// completes.
typedef struct _parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    ks_parse_node_t *result_stack;

    ks_lexer_t *lexer;
    ks_parse_tree_t tree;           // tree.chunk links the finished chunks
    ks_parse_chunk_t *cur_chunk;    // the chunk being filled
    ks_map_t consts;                // identifier -> object bound by const()
    ks_parse_input_kind_t input_kind;
} parser_t;

const char *ks_parse_rule_name(size_t rule_id) {
    return rule_id < KS_RULE_NUM ? ks_rule_name_table[rule_id] : "?";
}

static const uint16_t *get_rule_arg(size_t rule_id) {
    size_t off = ks_rule_arg_offset_table[rule_id];
    // Table offsets for ids from the split on are stored less 256, and this adds it back.
    if (rule_id >= KS_RULE_ARG_OFFSET_SPLIT) {
        off += 256;
    }
    return &ks_rule_arg_combined_table[off];
}

// ---- chunk memory

static void chunk_finish(parser_t *parser) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    // used and next share storage in the union, so the fill count has to be read before the link
    // is written.
    size_t used = chunk->union_.used;
    (void)m_renew_maybe(uint8_t, chunk, sizeof(ks_parse_chunk_t) + chunk->alloc, sizeof(ks_parse_chunk_t) + used, false);
    // From here alloc is the final data size, which ks_parse_tree_clear needs to release the
    // block.
    chunk->alloc = used;
    chunk->union_.next = parser->tree.chunk;
    parser->tree.chunk = chunk;
    parser->cur_chunk = NULL;
}

// Nodes point at each other by address, so a chunk may grow in place but must not move. Growth
// adds the full request even if some room is left: 24 bytes wanted with 8 of 16 used gives a chunk
// of 40.
static void *parser_alloc(parser_t *parser, size_t num_bytes) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != NULL && chunk->union_.used + num_bytes > chunk->alloc) {
        // Grow in place if the heap allows, else close this chunk.
        ks_parse_chunk_t *grown = (ks_parse_chunk_t *)m_renew_maybe(uint8_t, chunk,
            sizeof(ks_parse_chunk_t) + chunk->alloc, sizeof(ks_parse_chunk_t) + chunk->alloc + num_bytes, false);
        if (grown == NULL) {
            chunk_finish(parser);
            chunk = NULL;
        } else {
            chunk->alloc += num_bytes;
        }
    }
    if (chunk == NULL) {
        // Small requests still get a chunk of the minimum size, which leaves room for the nodes
        // that follow.
        size_t alloc = num_bytes > PARSE_CHUNK_MIN ? num_bytes : PARSE_CHUNK_MIN;
        chunk = (ks_parse_chunk_t *)m_new(uint8_t, sizeof(ks_parse_chunk_t) + alloc);
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    uint8_t *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

static size_t node_struct_size(size_t num_nodes) {
    return sizeof(ks_parse_node_struct_t) + num_nodes * sizeof(ks_parse_node_t);
}

// Gives a node back to the current chunk when it is the chunk's last allocation.
static void parser_free_node(parser_t *parser, ks_parse_node_t pn) {
    ks_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk == NULL || !KS_PARSE_NODE_IS_STRUCT(pn)) {
        return;
    }
    ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn;
    size_t size = node_struct_size(KS_PARSE_NODE_STRUCT_NUM_NODES(pns));
    // Only the node that ends exactly at the fill mark can be given back. Others keep their space
    // until the tree is cleared.
    if ((uint8_t *)pns + size == chunk->data + chunk->union_.used && size <= chunk->union_.used) {
        chunk->union_.used -= size;
    }
}

// The link is read before its chunk is freed. Clearing the two fields at the end makes a second
// call do nothing.
void ks_parse_tree_clear(ks_parse_tree_t *tree) {
    ks_parse_chunk_t *chunk = tree->chunk;
    while (chunk != NULL) {
        ks_parse_chunk_t *next = chunk->union_.next;
        m_del(uint8_t, chunk, sizeof(ks_parse_chunk_t) + chunk->alloc);
        chunk = next;
    }
    tree->chunk = NULL;
    tree->root = KS_PARSE_NODE_NULL;
}

// ---- the two stacks

static void push_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        // Growing may move the array, so no pointer to an entry may be kept across a push.
        // pop_rule copies the fields out for the same reason.
        parser->rule_stack = m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc,
            parser->rule_stack_alloc + PARSE_STACK_INC);
        parser->rule_stack_alloc += PARSE_STACK_INC;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = (uint32_t)src_line;
    rs->rule_id = (uint32_t)rule_id;
    rs->arg_i = (uint32_t)arg_i;
}

static void push_rule_from_arg(parser_t *parser, size_t arg) {
    // The child records the line of the current look-ahead token, which is the first token it
    // could match.
    push_rule(parser, parser->lexer->tok_line, arg & KS_RULE_ARG_ARG_MASK, 0);
}

static void pop_rule(parser_t *parser, size_t *rule_id, size_t *arg_i, size_t *src_line) {
    rule_stack_t *rs = &parser->rule_stack[--parser->rule_stack_top];
    *rule_id = rs->rule_id;
    *arg_i = rs->arg_i;
    *src_line = rs->src_line;
}

static void push_result_node(parser_t *parser, ks_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        parser->result_stack = m_renew(ks_parse_node_t, parser->result_stack, parser->result_stack_alloc,
            parser->result_stack_alloc + PARSE_STACK_INC);
        parser->result_stack_alloc += PARSE_STACK_INC;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

static ks_parse_node_t pop_result(parser_t *parser) {
    return parser->result_stack[--parser->result_stack_top];
}

// Position 0 is the newest result, so a rule's last child is at 0 and its first at the number of
// children less one.
static ks_parse_node_t peek_result(parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// ---- node helpers for the compiler

bool ks_parse_node_is_const(ks_parse_node_t pn) {
    if (KS_PARSE_NODE_IS_SMALL_INT(pn) || KS_PARSE_NODE_IS_STRING(pn)) {
        return true;
    }
    if (KS_PARSE_NODE_IS_TOKEN(pn)) {
        size_t tok = KS_PARSE_NODE_LEAF_ARG(pn);
        return tok == KS_TOKEN_ELLIPSIS || tok == KS_TOKEN_KW_FALSE || tok == KS_TOKEN_KW_NONE
               || tok == KS_TOKEN_KW_TRUE;
    }
    if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_const_object)) {
        return true;
    }
    // () counts as a constant although it keeps its atom_paren node. The child may be absent or
    // null.
    if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_atom_paren)) {
        ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn;
        return KS_PARSE_NODE_STRUCT_NUM_NODES(pns) == 0 || KS_PARSE_NODE_IS_NULL(pns->nodes[0]);
    }
    return false;
}

// The argument must have passed ks_parse_node_is_const: whatever the tests below do not recognise
// is taken to be ().
ks_obj_t ks_parse_node_convert_to_obj(ks_parse_node_t pn) {
    if (KS_PARSE_NODE_IS_SMALL_INT(pn) || KS_PARSE_NODE_IS_STRING(pn)) {
        return (ks_obj_t)pn;  // the same word
    }
    if (KS_PARSE_NODE_IS_TOKEN(pn)) {
        switch (KS_PARSE_NODE_LEAF_ARG(pn)) {
            case KS_TOKEN_KW_FALSE:
                return ks_const_false;
            case KS_TOKEN_KW_NONE:
                return ks_const_none;
            case KS_TOKEN_KW_TRUE:
                return ks_const_true;
            case KS_TOKEN_ELLIPSIS:
                return KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj);
            default:
                break;
        }
    }
    if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_const_object)) {
        return (ks_obj_t)((ks_parse_node_struct_t *)pn)->nodes[0];
    }
    return ks_const_empty_tuple;
}

// Truth of a constant node: 1 true, 0 false, -1 not a constant.
static int const_truth(ks_parse_node_t pn) {
    if (!ks_parse_node_is_const(pn)) {
        return -1;
    }
    if (KS_PARSE_NODE_IS_SMALL_INT(pn)) {
        return KS_PARSE_NODE_LEAF_SMALL_INT(pn) != 0;
    }
    if (KS_PARSE_NODE_IS_STRING(pn)) {
        return qstr_len(KS_PARSE_NODE_LEAF_ARG(pn)) != 0;
    }
    if (KS_PARSE_NODE_IS_TOKEN(pn)) {
        size_t tok = KS_PARSE_NODE_LEAF_ARG(pn);
        return tok == KS_TOKEN_KW_TRUE || tok == KS_TOKEN_ELLIPSIS;
    }
    if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_atom_paren)) {
        return 0;  // the empty tuple
    }
    // What remains is an object held in a const_object node, such as a float, a long string or a
    // tuple, and the runtime decides its truth.
    return ks_obj_is_true(ks_parse_node_convert_to_obj(pn));
}

bool ks_parse_node_is_const_false(ks_parse_node_t pn) {
    // For a node that is not a constant, const_truth gives -1, so this test and the one for true
    // both answer false.
    return const_truth(pn) == 0;
}

bool ks_parse_node_is_const_true(ks_parse_node_t pn) {
    return const_truth(pn) == 1;
}

// True and False written as keywords are token leaves and do not count as numbers, so True + 1 is
// left to run time.
bool ks_parse_node_get_number_maybe(ks_parse_node_t pn, ks_obj_t *o) {
    if (KS_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = (ks_obj_t)pn;
        return true;
    }
    if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_const_object)) {
        ks_obj_t obj = (ks_obj_t)((ks_parse_node_struct_t *)pn)->nodes[0];
        if (ks_obj_is_int(obj) || ks_obj_is_float(obj)) {
            *o = obj;
            return true;
        }
    }
    return false;
}

// Gives one view of three shapes: null is no items, a node of the given kind is its children, and
// anything else is a list of one. In the last case the array is the caller's own word, so it is
// valid only as long as that word is.
size_t ks_parse_node_extract_list(ks_parse_node_t *pn, size_t pn_kind, ks_parse_node_t **nodes) {
    if (KS_PARSE_NODE_IS_NULL(*pn)) {
        *nodes = NULL;
        return 0;
    }
    if (KS_PARSE_NODE_IS_STRUCT_KIND(*pn, pn_kind)) {
        ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)(*pn);
        *nodes = pns->nodes;
        return KS_PARSE_NODE_STRUCT_NUM_NODES(pns);
    }
    *nodes = pn;
    return 1;
}

// ---- making nodes

static ks_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, ks_obj_t obj) {
    ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)parser_alloc(parser, node_struct_size(1));
    pns->source_line = (uint32_t)src_line;
    // The low byte of the header is the rule and the bits above it the number of children, here 58
    // + 256 = 314.
    pns->kind_num_nodes = KS_RULE_const_object | (1 << 8);
    pns->nodes[0] = (ks_parse_node_t)obj;
    return (ks_parse_node_t)pns;
}

// A small integer as a leaf, anything else as a const_object node.
static ks_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, ks_obj_t obj) {
    if (ks_obj_is_small_int(obj)) {
        return (ks_parse_node_t)obj;
    }
    return make_node_const_object(parser, src_line, obj);
}

KS_NORETURN static void raise_at(ks_obj_t exc, qstr file, size_t line) {
    // The parser has no running code frame to supply a position, so file and line are attached by
    // hand before the jump.
    ks_obj_exception_add_traceback(exc, file, line, KS_QSTRnull);
    nlr_jump(exc);
}

KS_NORETURN static void raise_syntax_error(parser_t *parser) {
    ks_lexer_t *lex = parser->lexer;
    ks_obj_t exc;
    // The message depends on the current token, so the error has to be raised before the lexer
    // moves on.
    if (lex->tok_kind == KS_TOKEN_INDENT) {
        exc = ks_obj_new_exception_msg(&ks_type_IndentationError, KS_ERROR_TEXT("unexpected indent"));
    } else if (lex->tok_kind == KS_TOKEN_DEDENT_MISMATCH) {
        exc = ks_obj_new_exception_msg(&ks_type_IndentationError,
            KS_ERROR_TEXT("unindent doesn't match any outer indent level"));
    } else if (lex->tok_kind == KS_TOKEN_MALFORMED_FSTRING) {
        exc = ks_obj_new_exception_msg(&ks_type_SyntaxError, KS_ERROR_TEXT("malformed f-string"));
    } else {
        exc = ks_obj_new_exception_msg(&ks_type_SyntaxError, KS_ERROR_TEXT("invalid syntax"));
    }
    raise_at(exc, lex->source_name, lex->tok_line);
}

// Source text must be UTF-8: a lead byte followed by the continuation bytes it
// announces. (Only the structure is checked, as everywhere else.)
static bool text_is_utf8(const vstr_t *v) {
    const uint8_t *p = (const uint8_t *)v->buf;
    const uint8_t *end = p + v->len;
    while (p < end) {
        uint8_t c = *p++;
        if (c < 0x80) {
            continue;
        }
        if (c < 0xc2 || c >= 0xf5) {
            return false;  // a stray continuation byte, an overlong lead or beyond U+10FFFF
        }
        // Lead bytes c2 to df announce one more byte, e0 to ef two and f0 to f4 three.
        size_t more = c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        // Testing the length first keeps the loop below within the buffer: e2 82 at the very end
        // needs two more bytes but has one.
        if (more > (size_t)(end - p)) {
            return false;
        }
        for (; more > 0; more--) {
            if ((*p++ & 0xc0) != 0x80) {
                return false;
            }
        }
    }
    return true;
}

static void push_result_token(parser_t *parser, size_t rule_id) {
    ks_lexer_t *lex = parser->lexer;
    ks_parse_node_t pn;
    switch (lex->tok_kind) {
        case KS_TOKEN_NAME: {
            if (!text_is_utf8(&lex->vstr)) {
                raise_syntax_error(parser);  // source text must be UTF-8
            }
            qstr id = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
            ks_map_elem_t *elem;
            // Only a name read as an atom can stand for a const() value. In x.SIZE the name
            // belongs to the trailer rule and stays an identifier, even if SIZE is bound.
            if (rule_id == KS_RULE_atom
                && (elem = ks_map_lookup(&parser->consts, KS_OBJ_NEW_QSTR(id), KS_MAP_LOOKUP)) != NULL) {
                pn = make_node_const_object_optimised(parser, lex->tok_line, elem->value);
            } else {
                pn = ks_parse_node_new_leaf(KS_PARSE_NODE_ID, id);
            }
            break;
        }
        case KS_TOKEN_INTEGER: {
            ks_obj_t o = ks_parse_num_integer(lex->vstr.buf, lex->vstr.len, 0, lex);
            pn = make_node_const_object_optimised(parser, lex->tok_line, o);
            break;
        }
        case KS_TOKEN_FLOAT_OR_IMAG: {
            ks_obj_t o = ks_parse_num_decimal(lex->vstr.buf, lex->vstr.len, true, false, lex);
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        case KS_TOKEN_STRING: {
            if (!text_is_utf8(&lex->vstr)) {
                raise_syntax_error(parser);
            }
            qstr qst;
            // Short strings are interned outright. A longer one uses an existing interned entry if
            // there is one and otherwise becomes an ordinary string object, so long literals do
            // not add to the intern table.
            if (lex->vstr.len <= PARSE_STRING_INTERN_MAX) {
                qst = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
            } else {
                qst = qstr_find_strn(lex->vstr.buf, lex->vstr.len);
            }
            if (qst != KS_QSTRnull) {
                pn = ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, qst);
            } else {
                pn = make_node_const_object(parser, lex->tok_line, ks_obj_new_str(lex->vstr.buf, lex->vstr.len));
            }
            break;
        }
        case KS_TOKEN_BYTES:
            // Bytes may hold any values, so the UTF-8 test made for names and strings does not
            // apply.
            pn = make_node_const_object(parser, lex->tok_line,
                ks_obj_new_bytes((const uint8_t *)lex->vstr.buf, lex->vstr.len));
            break;
        default:
            // Operators and keywords keep just their token kind, which fold_constants later reads
            // to choose the operation.
            pn = ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

// ---- constant folding

// Bits needed for the magnitude of an integer word.
static size_t int_bits(ks_obj_t o) {
    // Counts the bits of the magnitude: 0 gives 0, 5 gives 3 and -8 gives 4. A small integer has
    // fewer bits than ks_int_t, so the negation below cannot overflow.
    if (ks_obj_is_small_int(o)) {
        ks_int_t v = KS_OBJ_SMALL_INT_VALUE(o);
        ks_uint_t m = v < 0 ? (ks_uint_t)(-v) : (ks_uint_t)v;
        size_t n = 0;
        while (m != 0) {
            n++;
            m >>= 1;
        }
        return n;
    }
    mpz_t temp;
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    return mpz_max_num_bits(ks_obj_int_as_mpz(o, &temp, dig));
}

// Whether lhs op rhs could give an integer too large to fold (so that folding
// never runs away with time or memory: 10**10**8 is left to run time). The
// estimates are lower bounds within a factor of two. Floats stay small.
static bool fold_result_too_big(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    // Only a pair of integers can give an integer of unbounded size.
    if (!ks_obj_is_int(lhs) || !ks_obj_is_int(rhs)) {
        return false;
    }
    size_t lb = int_bits(lhs);
    size_t rb = int_bits(rhs);
    switch (op) {
        case KS_BINARY_OP_POWER: {
            if (lb <= 1) {
                return false;  // 0, 1 and -1 to any power
            }
            if (!ks_obj_is_small_int(rhs)) {
                return true;
            }
            ks_int_t e = KS_OBJ_SMALL_INT_VALUE(rhs);
            if (e < 0) {
                return false;  // a float result
            }
            // Beyond the limit the product below is not formed, so it cannot wrap around. An
            // exponent of 0 or 1 does not make the base grow and can still be folded.
            if ((size_t)e > PARSE_FOLD_MAX_INT_BITS || lb > PARSE_FOLD_MAX_INT_BITS) {
                return e > 1;
            }
            // A base of lb bits is at least 2**(lb - 1), which gives this lower bound. For 10, lb
            // is 4: 10**341 gives 3 * 341 + 1 = 1024 and is folded, while 10**342 gives 1027 and
            // is not.
            return (lb - 1) * (size_t)e + 1 > PARSE_FOLD_MAX_INT_BITS;
        }
        case KS_BINARY_OP_MULTIPLY:
            // A product has at least lb + rb - 1 bits: 4 * 4 is 16, and 3 + 3 - 1 = 5. The zero
            // tests come first because the subtraction would wrap when both counts are 0.
            return lb != 0 && rb != 0 && lb + rb - 1 > PARSE_FOLD_MAX_INT_BITS;
        case KS_BINARY_OP_LSHIFT: {
            if (lb == 0) {
                return false;
            }
            if (!ks_obj_is_small_int(rhs)) {
                return true;
            }
            ks_int_t n = KS_OBJ_SMALL_INT_VALUE(rhs);
            // 1 << 1023 needs 1024 bits and passes, while 1 << 1024 is refused. Comparing n alone
            // first keeps the sum from wrapping. A negative count goes on to the operation itself,
            // which decides what happens.
            return n > 0 && ((size_t)n > PARSE_FOLD_MAX_INT_BITS || lb + (size_t)n > PARSE_FOLD_MAX_INT_BITS);
        }
        default:
            // The rest are never larger than one bit above the larger operand.
            return false;
    }
}

// Runs one operation under a handler; false when it raised or gave a complex.
static bool fold_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs, ks_obj_t *result) {
    // The size test has to come before the operation, as the handler below cannot stop one that is
    // merely slow or huge.
    if (fold_result_too_big(op, lhs, rhs)) {
        return false;
    }
    nlr_buf_t nlr;
    // A raise, as from 1 / 0, comes back here with a nonzero value and falls through to the final
    // return. The expression then stays in the tree and raises when it is run.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t r = ks_binary_op(op, lhs, rhs);
        // The handler must be removed before this function returns on the normal path, or a later
        // raise would jump into a dead stack frame.
        nlr_pop();
        // (-8) ** 0.5 is such a case; it is left for run time.
        if (ks_obj_is_exact_type(r, &ks_type_complex)) {
            return false;
        }
        *result = r;
        return true;
    }
    return false;
}

static bool fold_unary_op(ks_unary_op_t op, ks_obj_t arg, ks_obj_t *result) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t r = ks_unary_op(op, arg);
        nlr_pop();
        *result = r;
        return true;
    }
    return false;
}

// Modules whose integer and float attributes are constants.
static const struct {
    qstr name;
    const ks_obj_module_t *module;
} const_modules[] = {
    {KS_QSTR_errno, &ks_module_errno},
};

static bool fold_module_constant(ks_parse_node_t pn_name, ks_parse_node_t pn_trailer, ks_obj_t *result) {
    // The shape wanted is a bare name followed by a period and a name, as in errno.EIO.
    if (!KS_PARSE_NODE_IS_ID(pn_name) || !KS_PARSE_NODE_IS_STRUCT_KIND(pn_trailer, KS_RULE_trailer_period)) {
        return false;
    }
    ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn_trailer;
    if (KS_PARSE_NODE_STRUCT_NUM_NODES(pns) != 1 || !KS_PARSE_NODE_IS_ID(pns->nodes[0])) {
        return false;
    }
    qstr q_mod = KS_PARSE_NODE_LEAF_ARG(pn_name);
    qstr q_attr = KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    for (size_t i = 0; i < KS_ARRAY_SIZE(const_modules); i++) {
        if (const_modules[i].name != q_mod) {
            continue;
        }
        ks_map_t *globals = &const_modules[i].module->globals->map;
        ks_map_elem_t *elem = ks_map_lookup(globals, KS_OBJ_NEW_QSTR(q_attr), KS_MAP_LOOKUP);
        // An attribute of another type, or a missing one, is left for the ordinary lookup at run
        // time.
        if (elem != NULL && (ks_obj_is_int(elem->value) || ks_obj_is_float(elem->value))) {
            *result = elem->value;
            return true;
        }
        return false;
    }
    return false;
}

// Folds the operands of an arithmetic rule into one constant. Returns true
// when the operands on the result stack were replaced.
static bool fold_constants(parser_t *parser, size_t rule_id, size_t num_args) {
    ks_obj_t acc;
    if (rule_id == KS_RULE_expr || rule_id == KS_RULE_xor_expr || rule_id == KS_RULE_and_expr
        || rule_id == KS_RULE_power) {
        ks_obj_t arg;
        // All operands have to be numbers before the first operation is run. One unknown operand
        // leaves the whole chain as it was.
        for (size_t i = 0; i < num_args; i++) {
            if (!ks_parse_node_get_number_maybe(peek_result(parser, i), &arg)) {
                return false;
            }
        }
        ks_binary_op_t op = rule_id == KS_RULE_expr ? KS_BINARY_OP_OR
                            : rule_id == KS_RULE_xor_expr ? KS_BINARY_OP_XOR
                            : rule_id == KS_RULE_and_expr ? KS_BINARY_OP_AND : KS_BINARY_OP_POWER;
        // The first operand lies deepest, so the loop walks towards the top and combines from left
        // to right: 1 | 2 | 4 goes through 1 and 3 to 7.
        ks_parse_node_get_number_maybe(peek_result(parser, num_args - 1), &acc);
        for (size_t i = num_args - 1; i-- > 0;) {
            ks_parse_node_get_number_maybe(peek_result(parser, i), &arg);
            // Intermediate values live only in acc, so giving up halfway leaves the result stack
            // untouched.
            if (!fold_binary_op(op, acc, arg, &acc)) {
                return false;
            }
        }
    } else if (rule_id == KS_RULE_shift_expr || rule_id == KS_RULE_arith_expr || rule_id == KS_RULE_term) {
        // operand (operator operand)*, the operators as token leaves
        ks_obj_t arg;
        // Operands are at even distances from the top and operators at odd ones. For 7 - 2 + 1 the
        // distances 4, 2 and 0 hold 7, 2 and 1.
        for (size_t i = 0; i < num_args; i += 2) {
            if (!ks_parse_node_get_number_maybe(peek_result(parser, i), &arg)) {
                return false;
            }
        }
        ks_parse_node_get_number_maybe(peek_result(parser, num_args - 1), &acc);
        // Each turn takes the operator at i - 1 and the operand at i - 2. For 7 - 2 + 1, i = 4
        // gives 7 - 2 = 5 and i = 2 gives 5 + 1 = 6.
        for (size_t i = num_args - 1; i >= 2; i -= 2) {
            ks_parse_node_t pn_op = peek_result(parser, i - 1);
            ks_parse_node_get_number_maybe(peek_result(parser, i - 2), &arg);
            // A single offset turns a token into its operation, which requires both enums to list
            // these operators in the same order. An operator moved in one of them has to move in
            // the other.
            ks_binary_op_t op = (ks_binary_op_t)(KS_PARSE_NODE_LEAF_ARG(pn_op) - ((size_t)KS_TOKEN_OP_PIPE - (size_t)KS_BINARY_OP_OR));
            if (!fold_binary_op(op, acc, arg, &acc)) {
                return false;
            }
        }
    } else if (rule_id == KS_RULE_factor_2) {
        if (!ks_parse_node_get_number_maybe(peek_result(parser, 0), &acc)) {
            return false;
        }
        // The operator was pushed first and so lies beneath its operand.
        size_t tok = KS_PARSE_NODE_LEAF_ARG(peek_result(parser, 1));
        ks_unary_op_t op;
        if (tok == KS_TOKEN_OP_PLUS) {
            op = KS_UNARY_OP_POSITIVE;
        } else if (tok == KS_TOKEN_OP_MINUS) {
            op = KS_UNARY_OP_NEGATIVE;
        } else {
            if (!ks_obj_is_int(acc)) {
                return false;  // ~ only on integers
            }
            op = KS_UNARY_OP_INVERT;
        }
        if (!fold_unary_op(op, acc, &acc)) {
            return false;
        }
    } else if (rule_id == KS_RULE_atom_expr_normal) {
        // Two children mean a name with a single trailer, so a longer chain such as errno.EIO.x is
        // not folded as a whole.
        if (num_args != 2 || !fold_module_constant(peek_result(parser, 1), peek_result(parser, 0), &acc)) {
            return false;
        }
    } else {
        return false;
    }

    // Nothing is popped until the complete fold has succeeded. The old operand nodes are dropped
    // from the stack, and their chunk space is not reclaimed here.
    for (size_t i = 0; i < num_args; i++) {
        pop_result(parser);
    }
    push_result_node(parser, make_node_const_object_optimised(parser, 0, acc));
    return true;
}

// `or`/`and` with constant operands: drops operands that cannot decide the
// result and cuts the chain at one that does. Returns true when one operand is
// left (it then stands for the whole node).
static bool fold_logical_constants(parser_t *parser, size_t rule_id, size_t *num_args) {
    bool is_or = rule_id == KS_RULE_or_test;
    // Kept operands are moved down within the same stretch of the stack. out never passes the
    // operand being read, so nothing is overwritten before it is used.
    size_t base = parser->result_stack_top - *num_args;
    size_t out = base;
    for (size_t k = 0; k < *num_args; k++) {
        ks_parse_node_t pn = parser->result_stack[base + k];
        bool last = k + 1 == *num_args;
        int truth = const_truth(pn);
        // The last operand is kept even if it cannot decide, because its value is then the result:
        // 0 or '' gives ''.
        if (!last && truth == (is_or ? 0 : 1)) {
            continue;  // cannot decide: dropped
        }
        parser->result_stack[out++] = pn;
        // In 0 or x or 5 or y, the 0 is dropped, x is kept as unknown, and 5 is kept and ends the
        // chain, which leaves x or 5.
        if (truth == (is_or ? 1 : 0)) {
            break;  // decides: the rest is never evaluated
        }
    }
    // At least one operand always remains. With two or more, the caller goes on to build a node
    // from the reduced count.
    parser->result_stack_top = out;
    *num_args = out - base;
    return *num_args == 1;
}

// `x = const(v)`: binds x to the constant v. Returns true when the statement
// was replaced by pass (names beginning with an underscore).
static bool process_const_declaration(parser_t *parser, size_t num_args) {
    if (num_args != 2) {
        return false;
    }
    ks_parse_node_t pn_target = peek_result(parser, 1);
    ks_parse_node_t pn_value = peek_result(parser, 0);
    // The first const() for a name still finds an identifier on the left, because the name is not
    // yet in the table that push_result_token consults.
    if (!KS_PARSE_NODE_IS_ID(pn_target) || !KS_PARSE_NODE_IS_STRUCT_KIND(pn_value, KS_RULE_atom_expr_normal)) {
        return false;
    }
    ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn_value;
    if (KS_PARSE_NODE_STRUCT_NUM_NODES(pns) != 2 || !KS_PARSE_NODE_IS_ID(pns->nodes[0])
        || KS_PARSE_NODE_LEAF_ARG(pns->nodes[0]) != KS_QSTR_const
        || !KS_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], KS_RULE_trailer_paren)) {
        return false;
    }
    ks_parse_node_struct_t *pns_call = (ks_parse_node_struct_t *)pns->nodes[1];
    ks_parse_node_t pn_arg = KS_PARSE_NODE_STRUCT_NUM_NODES(pns_call) == 1 ? pns_call->nodes[0] : KS_PARSE_NODE_NULL;
    if (!ks_parse_node_is_const(pn_arg)) {
        // The line comes from the call's node, as the lexer has already moved past the statement.
        raise_at(ks_obj_new_exception_msg(&ks_type_SyntaxError, KS_ERROR_TEXT("not a constant")),
            parser->lexer->source_name, pns->source_line);
    }
    qstr id = KS_PARSE_NODE_LEAF_ARG(pn_target);
    ks_obj_t value = ks_parse_node_convert_to_obj(pn_arg);
    // The binding takes effect for atoms read from here on. Nodes already built keep the name.
    ks_map_lookup(&parser->consts, KS_OBJ_NEW_QSTR(id), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    // For such a name the caller drops the whole assignment, so it does not exist at run time.
    // Other names keep it, and x = const(5) is compiled as x = 5.
    if (qstr_str(id)[0] == '_') {
        return true;
    }
    pop_result(parser);
    push_result_node(parser, pn_arg);
    return false;
}

// One const_object node holding a tuple of the num_args constant items on top
// of the result stack, or false when some item is not a constant.
static bool build_tuple_from_stack(parser_t *parser, size_t src_line, size_t num_args) {
    // The items are all tested before one is popped, so a false result leaves the stack as it was
    // for the caller to build an ordinary node.
    for (size_t i = 0; i < num_args; i++) {
        if (!ks_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    if (num_args == 0) {
        // An empty tuple is already represented by its atom_paren node.
        return false;
    }
    ks_obj_tuple_t *tuple = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(num_args, NULL));
    // Popping from last to first also frees the nodes in reverse order of allocation, so each can
    // become the chunk's last one in turn.
    for (size_t i = num_args; i > 0; i--) {
        ks_parse_node_t pn = pop_result(parser);
        tuple->items[i - 1] = ks_parse_node_convert_to_obj(pn);
        parser_free_node(parser, pn);  // the last item is the chunk's last allocation
    }
    push_result_node(parser, make_node_const_object(parser, src_line, KS_OBJ_FROM_PTR(tuple)));
    return true;
}

// Completes a rule: first the cases tied to one rule, then number folding, then constant tuples,
// and only then a real node. Each way out leaves one result for the parent, except that a
// testlist_comp_3c node is pushed twice.
static void push_result_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t num_args) {
    if (rule_id == KS_RULE_atom_paren) {
        // (x) is x; only () and tuples or generator expressions keep the node.
        ks_parse_node_t pn = peek_result(parser, 0);
        // Returning without touching the stack leaves x itself as the result.
        if (!KS_PARSE_NODE_IS_NULL(pn) && !KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_testlist_comp)) {
            return;
        }
    } else if (rule_id == KS_RULE_testlist_comp) {
        ks_parse_node_t pn = peek_result(parser, 0);
        if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_testlist_comp_3b)) {
            // one item and a trailing comma
            pop_result(parser);
            // The marker for the trailing comma goes and the item stays, so (x,) becomes a
            // testlist_comp node with one child and remains different from (x).
            num_args -= 1;
        } else if (KS_PARSE_NODE_IS_STRUCT_KIND(pn, KS_RULE_testlist_comp_3c)) {
            // the list node already holds every item (and stands twice on the stack)
            pop_result(parser);
            if (num_args == 2 && peek_result(parser, 0) == pn) {
                pop_result(parser);
            }
            ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)pn;
            // Only the rule byte is replaced; the number of children above it stays, and no second
            // node is needed.
            pns->kind_num_nodes = (pns->kind_num_nodes & ~0xffu) | KS_RULE_testlist_comp;
            push_result_node(parser, pn);
            return;
        }
    } else if (rule_id == KS_RULE_testlist_comp_3c) {
        // In (a, b, c) the list itself counted b and c, and with a beneath them the node gets
        // three children.
        num_args += 1;  // the first item, beneath the list
        // This rule has been popped already, so the third entry from the top is what encloses the
        // two waiting testlist_comp rules. Requiring atom_paren there keeps a list display such as
        // [1, 2, 3] from becoming a tuple.
        if (parser->rule_stack_top >= 3
            && parser->rule_stack[parser->rule_stack_top - 3].rule_id == KS_RULE_atom_paren
            && build_tuple_from_stack(parser, src_line, num_args)) {
            parser->rule_stack_top -= 2;  // testlist_comp_3b and testlist_comp never complete
            return;
        }
    } else if (rule_id == KS_RULE_or_test || rule_id == KS_RULE_and_test) {
        if (fold_logical_constants(parser, rule_id, &num_args)) {
            return;
        }
    } else if (rule_id == KS_RULE_not_test_2) {
        // A known operand gives a keyword leaf at once: not '' becomes True. With -1 the operand
        // is unknown and a normal node is made.
        int truth = const_truth(peek_result(parser, 0));
        if (truth >= 0) {
            pop_result(parser);
            push_result_node(parser,
                ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, truth ? KS_TOKEN_KW_FALSE : KS_TOKEN_KW_TRUE));
            return;
        }
    } else if (rule_id == KS_RULE_expr_stmt) {
        // The target and the const() call are still on the stack in this case, hence the two pops
        // before pass takes their place.
        if (process_const_declaration(parser, num_args)) {
            pop_result(parser);
            pop_result(parser);
            push_result_rule(parser, src_line, KS_RULE_pass_stmt, 0);
            return;
        }
    }

    if (fold_constants(parser, rule_id, num_args)) {
        return;
    }

    // A testlist_comp may become a tuple only directly inside parentheses, because the same rule
    // also serves other brackets, where a tuple would be the wrong type.
    if (rule_id == KS_RULE_testlist || rule_id == KS_RULE_testlist_star_expr
        || (rule_id == KS_RULE_testlist_comp && parser->rule_stack_top >= 1
            && parser->rule_stack[parser->rule_stack_top - 1].rule_id == KS_RULE_atom_paren)) {
        if (build_tuple_from_stack(parser, src_line, num_args)) {
            return;
        }
    }

    // The children are popped from last to first into descending positions, so nodes[0] is the
    // first one in the source.
    ks_parse_node_struct_t *pns = (ks_parse_node_struct_t *)parser_alloc(parser, node_struct_size(num_args));
    pns->source_line = (uint32_t)src_line;
    pns->kind_num_nodes = (uint32_t)((rule_id & 0xff) | (num_args << 8));
    for (size_t i = num_args; i > 0; i--) {
        pns->nodes[i - 1] = pop_result(parser);
    }
    if (rule_id == KS_RULE_testlist_comp_3c) {
        // The list node has absorbed the first item, but the waiting testlist_comp still counts
        // that item as a child of its own. The second copy fills its place and keeps the count
        // right.
        push_result_node(parser, (ks_parse_node_t)pns);  // also in place of the first item
    }
    push_result_node(parser, (ks_parse_node_t)pns);
}

// ---- the main loop

static void *alloc_stack_halving(size_t *alloc, size_t elem_size) {
    // When memory is short the request is halved, as in 64, 32, 16, down to 2 entries, before
    // giving up. The size obtained is written back, because later growth and the final release
    // depend on it.
    for (size_t n = *alloc; n >= 2; n /= 2) {
        void *p = m_malloc_maybe(n * elem_size);
        if (p != NULL) {
            *alloc = n;
            return p;
        }
    }
    ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("Unable to init parser"));
}

ks_parse_tree_t ks_parse(ks_lexer_t *lex, ks_parse_input_kind_t input_kind) {
    // The lexer is ours from here: freed on return and on any raise.
    ks_lexer_guard_t guard;
    // The guard goes up before the first allocation, so running out of memory during set-up
    // releases the lexer too.
    ks_lexer_guard_push(&guard, lex);

    parser_t parser;
    parser.input_kind = input_kind;
    parser.lexer = lex;
    parser.tree.root = KS_PARSE_NODE_NULL;
    parser.tree.chunk = NULL;
    parser.cur_chunk = NULL;
    parser.rule_stack_top = 0;
    parser.result_stack_top = 0;
    parser.rule_stack = NULL;
    parser.result_stack = NULL;
    parser.rule_stack_alloc = PARSE_RULE_STACK_INIT;
    parser.rule_stack = (rule_stack_t *)alloc_stack_halving(&parser.rule_stack_alloc, sizeof(rule_stack_t));
    parser.result_stack_alloc = PARSE_RESULT_STACK_INIT;
    parser.result_stack = (ks_parse_node_t *)alloc_stack_halving(&parser.result_stack_alloc, sizeof(ks_parse_node_t));
    ks_map_init(&parser.consts, 0);

    size_t top_rule;
    switch (input_kind) {
        case KS_PARSE_SINGLE_INPUT:
            top_rule = KS_RULE_single_input;
            break;
        case KS_PARSE_EVAL_INPUT:
            top_rule = KS_RULE_eval_input;
            break;
        default:
            top_rule = KS_RULE_file_input;
            break;
    }
    push_rule(&parser, lex->tok_line, top_rule, 0);

    // Set when the rule that has just run did not match. The next rule popped is the one that was
    // waiting for it, and decides whether to try something else, supply a null, fail too or raise.
    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t rule_id, i, rule_src_line;
        pop_rule(&parser, &rule_id, &i, &rule_src_line);
        uint8_t rule_act = ks_rule_act_table[rule_id];
        const uint16_t *rule_arg = get_rule_arg(rule_id);
        size_t n = rule_act & RULE_ACT_ARG_MASK;

        switch (rule_act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR: {
                if (i > 0 && !backtrack) {
                    break;  // the alternative just tried matched
                }
                // Failure is assumed first and cleared as soon as an alternative is taken, so
                // running out of alternatives leaves the flag set for the parent.
                backtrack = true;
                for (; i < n; i++) {
                    uint16_t arg = rule_arg[i];
                    if ((arg & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_TOK) {
                        if (lex->tok_kind == (arg & KS_RULE_ARG_ARG_MASK)) {
                            // The rule id goes along so that a name matched by atom can be
                            // replaced by its const() value.
                            push_result_token(&parser, rule_id);
                            ks_lexer_to_next(lex);
                            backtrack = false;
                            break;
                        }
                    } else {
                        // The last alternative is started without pushing this rule back: its
                        // outcome is this rule's outcome, and the stack stays shorter.
                        if (i + 1 < n) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, arg);
                        backtrack = false;
                        break;
                    }
                }
                break;
            }

            case RULE_ACT_AND: {
                if (backtrack) {
                    // i > 0: the child at i - 1 failed
                    if ((rule_arg[i - 1] & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_OPT_RULE) {
                        // An absent optional child leaves a null in its place, so the children
                        // keep their positions and the count below comes out right.
                        push_result_node(&parser, KS_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i > 1) {
                        raise_syntax_error(&parser);  // tokens were consumed
                    } else {
                        break;  // fail this rule too
                    }
                }
                bool pushed_child = false;
                for (; i < n; i++) {
                    uint16_t arg = rule_arg[i];
                    if ((arg & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_TOK) {
                        size_t tok = arg & KS_RULE_ARG_ARG_MASK;
                        if (lex->tok_kind == tok) {
                            // A name is the only token of an AND rule that is kept. Fixed words
                            // and punctuation are implied by the rule.
                            if (tok == KS_TOKEN_NAME) {
                                push_result_token(&parser, rule_id);
                            }
                            ks_lexer_to_next(lex);
                        } else if (i > 0) {
                            raise_syntax_error(&parser);
                        } else {
                            // A mismatch on the very first token has consumed nothing, so the
                            // parent may still try another alternative.
                            backtrack = true;
                            break;
                        }
                    } else {
                        // The rule goes back first and the child on top of it, so the child runs
                        // next and this rule resumes at i + 1.
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, arg);
                        pushed_child = true;
                        break;
                    }
                }
                if (backtrack || pushed_child) {
                    break;
                }

                // Every argument matched: count the children (rules and names).
                size_t num_args = 0;
                size_t num_not_nil = 0;
                // The walk runs from the last argument to the first because the last child is on
                // top. num_args is thus also the distance of the next child from the top.
                for (size_t x = n; x > 0;) {
                    x--;
                    if ((rule_arg[x] & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_TOK) {
                        if ((rule_arg[x] & KS_RULE_ARG_ARG_MASK) == KS_TOKEN_NAME) {
                            num_args++;
                            num_not_nil++;
                        }
                    } else {
                        if (!KS_PARSE_NODE_IS_NULL(peek_result(&parser, num_args))) {
                            num_not_nil++;
                        }
                        num_args++;
                    }
                }

                // Interactive input is excluded and keeps such a statement. The null on top means
                // that no assignment followed the expression.
                if (input_kind != KS_PARSE_SINGLE_INPUT && rule_id == KS_RULE_expr_stmt
                    && KS_PARSE_NODE_IS_NULL(peek_result(&parser, 0))) {
                    // A statement that is a lone constant (a doc string) does nothing.
                    ks_parse_node_t p = peek_result(&parser, 1);
                    // A bare name is kept even though it is a leaf, since evaluating it can raise.
                    if ((KS_PARSE_NODE_IS_LEAF(p) && !KS_PARSE_NODE_IS_ID(p))
                        || KS_PARSE_NODE_IS_STRUCT_KIND(p, KS_RULE_const_object)) {
                        pop_result(&parser);
                        pop_result(&parser);
                        push_result_rule(&parser, rule_src_line, KS_RULE_pass_stmt, 0);
                        break;
                    }
                }

                if (num_not_nil == 1 && (rule_act & RULE_ACT_COLLAPSE)) {
                    ks_parse_node_t pn = KS_PARSE_NODE_NULL;
                    // All the children are popped, nulls included, and the single real one goes
                    // back, so the stack still shrinks to one result.
                    for (size_t x = 0; x < num_args; x++) {
                        ks_parse_node_t pn2 = pop_result(&parser);
                        if (!KS_PARSE_NODE_IS_NULL(pn2)) {
                            pn = pn2;
                        }
                    }
                    push_result_node(&parser, pn);
                } else {
                    // The extra null is pushed after the real children and becomes the last one.
                    if (rule_act & RULE_ACT_SPARE) {
                        push_result_node(&parser, KS_PARSE_NODE_NULL);
                        num_args++;
                    }
                    push_result_rule(&parser, rule_src_line, rule_id, num_args);
                }
                break;
            }

            case RULE_ACT_LIST: {
                // n: 1 separated, 2 repeated, 3 separated with an optional trailing separator
                bool had_trailing_sep = false;
                bool done = false;
                if (backtrack) {
                    // i is one past the child that failed, so 1 means the first item. The flag
                    // stays set and the parent sees the failure.
                    if (i == 1) {
                        break;  // the first item failed: so does the list
                    }
                    backtrack = false;
                    // Items have even positions and separators odd ones. In a, b, followed by a
                    // non-item, the failed item is at position 4 and i is 5, so an odd i means
                    // that a separator came just before.
                    if (n != RULE_LIST_REPEATED && (i & 1) == 1) {
                        // an item after a separator failed
                        if (n == RULE_LIST_SEPARATED) {
                            raise_syntax_error(&parser);
                        }
                        had_trailing_sep = true;
                    }
                    // A missing separator, or the end of a repetition, closes the list normally
                    // with what has been gathered.
                    done = true;
                }
                while (!done) {
                    // A repeated list has only argument 0; the other forms alternate between the
                    // item and the separator.
                    size_t sel = (n == RULE_LIST_REPEATED) ? 0 : (i & 1);
                    uint16_t arg = rule_arg[sel];
                    if ((arg & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_TOK) {
                        if (lex->tok_kind == (arg & KS_RULE_ARG_ARG_MASK)) {
                            if (sel == 0) {
                                push_result_token(&parser, rule_id);  // items are kept, separators not
                            }
                            ks_lexer_to_next(lex);
                            i++;
                        } else {
                            // Stepping past the missing token gives i the same meaning as after a
                            // failed child rule, so one count below serves both paths.
                            i++;
                            if (i == 1) {
                                backtrack = true;
                                break;
                            }
                            if (n != RULE_LIST_REPEATED && (i & 1) == 1) {
                                if (n == RULE_LIST_SEPARATED) {
                                    raise_syntax_error(&parser);
                                }
                                had_trailing_sep = true;
                            }
                            done = true;
                        }
                    } else {
                        // The list waits under its child and resumes at the following position.
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, arg);
                        break;
                    }
                }
                // Either a child is waiting to run or the first item did not match; in both cases
                // there is nothing to build yet.
                if (!done) {
                    break;
                }

                // Count the results: items only when the separator is a token.
                size_t num = i - 1;
                // Token separators left no result. For a, b, the position i ends at 5, num is 4
                // and (4 + 1) / 2 gives 2 items. Separators that are rules, such as arithmetic
                // operators, left a leaf each and are counted.
                if (n != RULE_LIST_REPEATED && (rule_arg[1] & KS_RULE_ARG_KIND_MASK) == KS_RULE_ARG_TOK) {
                    num = (num + 1) / 2;
                }
                // With a trailing separator even one item needs a node, or x, could not be told
                // from x.
                if (num == 1 && !had_trailing_sep) {
                    break;  // a single item stands for itself
                }
                push_result_rule(&parser, rule_src_line, rule_id, num);
                break;
            }

            default:
                raise_syntax_error(&parser);  // not reachable: const_object is never pushed
        }
    }

    // Besides a failed top rule, input left over after a complete match is an error.
    if (backtrack || lex->tok_kind != KS_TOKEN_END || parser.result_stack_top == 0) {
        raise_syntax_error(&parser);
    }
    // A finished parse leaves its single result at the bottom of the stack.
    parser.tree.root = parser.result_stack[0];

    // The chunk still being filled has to be linked in, or ks_parse_tree_clear would not find it.
    if (parser.cur_chunk != NULL) {
        chunk_finish(&parser);
    }
    m_del(rule_stack_t, parser.rule_stack, parser.rule_stack_alloc);
    m_del(ks_parse_node_t, parser.result_stack, parser.result_stack_alloc);
    ks_map_deinit(&parser.consts);
    nlr_pop_jump_callback(true);  // frees the lexer
    // The tree is returned by value, and its chunks now belong to the caller.
    return parser.tree;
}
