// The parser on a table of snippets: each snippet's tree is written as an
// S-expression, (rule child ...), with identifiers bare, small integers as
// numbers, interned strings quoted, token leaves as tok:KIND, constant objects
// as const:<repr> and the null node as _. Covers the tree shapes the compiler
// depends on, every simplification (parentheses, constant folding with its size
// limit, logical folding, const(), lone constants), the syntax-error texts, and
// inputs that must fail cleanly (deep nesting, stray bytes).
#include "ks_test_env.h"
#include "py/parse.h"

#include <stdio.h>

// Prints through a growable buffer that starts at 16 bytes. The text is copied by length into the
// std::string before vstr_clear releases the buffer.
static std::string repr(ks_obj_t o) {
    vstr_t v;
    ks_print_t print;
    vstr_init_print(&v, 16, &print);
    ks_obj_print_helper(&print, o, PRINT_REPR);
    std::string s(v.buf, v.len);
    vstr_clear(&v);
    return s;
}

// Names the tokens that are easier to read in the table and falls back to the number for the rest,
// which is why a relative import is expected as tok:92. Giving another token a name here changes
// the expected text of the rows that contain it.
static const char *token_name(size_t k) {
    switch (k) {
        case KS_TOKEN_KW_TRUE: return "KW_TRUE";
        case KS_TOKEN_KW_FALSE: return "KW_FALSE";
        case KS_TOKEN_KW_NONE: return "KW_NONE";
        case KS_TOKEN_ELLIPSIS: return "ELLIPSIS";
        case KS_TOKEN_NEWLINE: return "NEWLINE";
        case KS_TOKEN_OP_PLUS: return "OP_PLUS";
        case KS_TOKEN_OP_MINUS: return "OP_MINUS";
        case KS_TOKEN_OP_STAR: return "OP_STAR";
        case KS_TOKEN_OP_SLASH: return "OP_SLASH";
        case KS_TOKEN_OP_TILDE: return "OP_TILDE";
        case KS_TOKEN_OP_DBL_LESS: return "OP_DBL_LESS";
        case KS_TOKEN_OP_DBL_STAR: return "OP_DBL_STAR";
        case KS_TOKEN_OP_LESS: return "OP_LESS";
        case KS_TOKEN_DEL_PLUS_EQUAL: return "PLUS_EQUAL";
        case KS_TOKEN_KW_IN: return "KW_IN";
        default: {
            // Static because the pointer is returned. The next unnamed token overwrites it, so the
            // caller has to copy the text at once, as dump does by appending it to a string.
            static char buf[16];
            snprintf(buf, sizeof(buf), "%u", (unsigned)k);
            return buf;
        }
    }
}

// Turns a node into text by ruling out the null node and each leaf kind in turn. Only what remains
// may be treated as a struct pointer, so a new leaf kind needs its test above that conversion.
static std::string dump(ks_parse_node_t pn) {
    if (KS_PARSE_NODE_IS_NULL(pn)) {
        return "_";
    }
    if (KS_PARSE_NODE_IS_SMALL_INT(pn)) {
        return std::to_string(KS_PARSE_NODE_LEAF_SMALL_INT(pn));
    }
    if (KS_PARSE_NODE_IS_ID(pn)) {
        return qstr_str(KS_PARSE_NODE_LEAF_ARG(pn));
    }
    if (KS_PARSE_NODE_IS_STRING(pn)) {
        return std::string("'") + qstr_str(KS_PARSE_NODE_LEAF_ARG(pn)) + "'";
    }
    if (KS_PARSE_NODE_IS_TOKEN(pn)) {
        return std::string("tok:") + token_name(KS_PARSE_NODE_LEAF_ARG(pn));
    }
    ks_parse_node_struct_t *pns = ks_parse_node_struct(pn);
    // The first slot of this rule holds an object, not a child node, so it must be printed with
    // repr and never passed back to dump.
    if (KS_PARSE_NODE_STRUCT_KIND(pns) == KS_RULE_const_object) {
        return "const:" + repr((ks_obj_t)pns->nodes[0]);
    }
    std::string s = std::string("(") + ks_parse_rule_name(KS_PARSE_NODE_STRUCT_KIND(pns));
    // Absent optional children are printed as _, so positions in the text match positions in the
    // node. The recursion uses machine stack in proportion to the depth of the tree, unlike the
    // parser itself.
    for (size_t i = 0; i < KS_PARSE_NODE_STRUCT_NUM_NODES(pns); i++) {
        s += " " + dump(pns->nodes[i]);
    }
    return s + ")";
}

// Parses src; the tree as text, or "Type: message" of what was raised.
static std::string parse_text(const std::string &src, ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT) {
    // Declared outside the lambda so the text outlives the parse. It is built before
    // ks_parse_tree_clear, because the nodes belong to the tree. When ks_parse raises, the dump is
    // skipped and the exception text is returned instead.
    std::string out;
    ks_obj_t exc = raised_by([&] {
        // The length is passed explicitly, so a zero byte inside the source reaches the lexer as
        // input and does not end it.
        ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src.data(), src.size(), 0);
        ks_parse_tree_t tree = ks_parse(lex, kind);
        out = dump(tree.root);
        ks_parse_tree_clear(&tree);
    });
    if (exc != KS_OBJ_NULL) {
        return std::string(ks_obj_get_type_str(exc)) + ": " + raised_message(exc);
    }
    return out;
}

using ParseTest = KsTestEnv;

// src is a std::string so that a row can contain a zero byte.
struct ParseCase {
    std::string src;
    const char *want;
};

static void run_cases(const ParseCase *cases, size_t n, ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT) {
    for (size_t i = 0; i < n; i++) {
        // The snippet is added to the failure message, because the line number is the same for
        // each row.
        EXPECT_EQ(parse_text(cases[i].src, kind), cases[i].want) << cases[i].src;
    }
}

TEST_F(ParseTest, StatementShapes) {
    // A rule that matched just one child usually disappears, so a lone statement has no
    // file_input_2 around it while two statements do. Optional parts keep their slot: the if
    // statement has condition, body, elif part and else part, and a function has name, parameters,
    // return annotation, body and a final slot shown as _. Code that reads nodes by index depends
    // on these positions.
    const ParseCase cases[] = {
        {"", "tok:NEWLINE"},
        {"x = y", "(expr_stmt x y)"},
        {"x = y\nz\n", "(file_input_2 (expr_stmt x y) (expr_stmt z _))"},
        {"x += 1", "(expr_stmt x (expr_stmt_augassign tok:PLUS_EQUAL 1))"},
        {"a = b = c", "(expr_stmt a (expr_stmt_assign_list b c))"},
        {"x: int = 1", "(expr_stmt x (annassign int 1))"},
        {"a; b", "(simple_stmt_2 (expr_stmt a _) (expr_stmt b _))"},
        {"a, b = c, d", "(expr_stmt (testlist_star_expr a b) (testlist_star_expr c d))"},
        {"del a", "(del_stmt a)"},
        {"pass", "(pass_stmt)"},
        {"return", "(return_stmt _)"},
        {"import a.b as c", "(import_name (dotted_as_name (dotted_name a b) c))"},
        {"from . import x", "(import_from tok:92 (import_as_name x _))"},
        {"global a, b", "(global_stmt (name_list a b))"},
        {"if a:\n    b\nelif c:\n    d\nelse:\n    e\n",
         "(if_stmt a (expr_stmt b _) (if_stmt_elif c (expr_stmt d _)) (expr_stmt e _))"},
        {"while a: pass", "(while_stmt a (pass_stmt) _)"},
        {"for i in r:\n    pass\n    pass\n", "(for_stmt i r (suite_block_stmts (pass_stmt) (pass_stmt)) _)"},
        {"def f(a, b=1, *c, **d) -> int: pass",
         "(funcdef f (typedargslist a (typedargslist_name b _ 1) (typedargslist_star (tfpdef c _)) "
         "(typedargslist_dbl_star d _)) int (pass_stmt) _)"},
        {"class A(B): pass", "(classdef A B (pass_stmt) _)"},
        {"@d\ndef f(): pass", "(decorated (decorator d _) (funcdef f _ _ (pass_stmt) _))"},
        {"try:\n    a\nexcept E as e:\n    b\nfinally:\n    c\n",
         "(try_stmt (expr_stmt a _) (try_stmt_except_and_more (try_stmt_except (try_stmt_as_name E e) "
         "(expr_stmt b _)) _ (try_stmt_finally (expr_stmt c _))))"},
        {"with a as b, c: pass", "(with_stmt (with_stmt_list (with_item a b) c) (pass_stmt))"},
        {"lambda x: x", "(expr_stmt (lambdef x x _) _)"},
        {"f(a, *b, k=1, **c)",
         "(expr_stmt (atom_expr_normal f (trailer_paren (arglist a (arglist_star b) (argument k 1) "
         "(arglist_dbl_star c)))) _)"},
        {"x[1:2, ::3]",
         "(expr_stmt (atom_expr_normal x (trailer_bracket (subscriptlist (subscript_2 1 (subscript_3 2)) "
         "(subscript_3 (subscript_3c 3))))) _)"},
        {"a < b < c", "(expr_stmt (comparison a tok:OP_LESS b tok:OP_LESS c) _)"},
        {"a not in b", "(expr_stmt (comparison a (comp_op_not_in) b) _)"},
        {"[x for x in y if x]", "(expr_stmt (atom_bracket (testlist_comp x (comp_for x y (comp_if x _) _))) _)"},
        {"{a: 1, b: 2}", "(expr_stmt (atom_brace (dictorsetmaker (dictorsetmaker_item a 1) "
                         "(dictorsetmaker_list (dictorsetmaker_item b 2)))) _)"},
        {"(yield)", "(expr_stmt (yield_expr _) _)"},
        {"x = y if c else z", "(expr_stmt x (test_if_expr y (test_if_else c z)))"},
        {"(n := 1)", "(expr_stmt (namedexpr_test n 1) _)"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, InputKinds) {
    // The expression keeps its operator token because x is unknown while parsing. The eval_input_2
    // child is present with or without a final newline, as the next check shows.
    EXPECT_EQ(parse_text("1 + x", KS_PARSE_EVAL_INPUT), "(eval_input (arith_expr 1 tok:OP_PLUS x) (eval_input_2))");
    EXPECT_EQ(parse_text("x\n", KS_PARSE_EVAL_INPUT), "(eval_input x (eval_input_2))");
    // An assignment is a statement, so it is rejected where a single expression is required.
    EXPECT_EQ(parse_text("x = 1\n", KS_PARSE_EVAL_INPUT), "SyntaxError: invalid syntax");
    EXPECT_EQ(parse_text("\n", KS_PARSE_SINGLE_INPUT), "tok:NEWLINE");
    // With no elif and no else, the last two slots of the if statement are null.
    EXPECT_EQ(parse_text("if a:\n  b\n\n", KS_PARSE_SINGLE_INPUT), "(if_stmt a (expr_stmt b _) _ _)");
    // A lone constant is dropped from files but echoed at the prompt.
    EXPECT_EQ(parse_text("'doc'"), "(pass_stmt)");
    EXPECT_EQ(parse_text("'doc'\n", KS_PARSE_SINGLE_INPUT), "(expr_stmt 'doc' _)");
    // Each dropped constant leaves a pass_stmt in its place, so the list still has three
    // statements.
    EXPECT_EQ(parse_text("1.5\nNone\n..."), "(file_input_2 (pass_stmt) (pass_stmt) (pass_stmt))");
    EXPECT_EQ(parse_text("x\n"), "(expr_stmt x _)");
}

TEST_F(ParseTest, ParenthesesAndTuples) {
    // Parentheses around one expression vanish, and a comma makes a tuple. When each item is a
    // constant, nested tuples included, the whole tuple becomes one constant object, with or
    // without parentheses. One name among the items keeps it as a testlist_comp. Lists are never
    // folded, even with constant items, because a list is mutable and each evaluation needs a new
    // one. An empty pair of parentheses stays as an atom_paren node.
    const ParseCase cases[] = {
        {"x = (1)", "(expr_stmt x 1)"},
        {"x = ((y))", "(expr_stmt x y)"},
        {"x = ()", "(expr_stmt x (atom_paren _))"},
        {"x = (1,)", "(expr_stmt x const:(1,))"},
        {"x = (1, 2)", "(expr_stmt x const:(1, 2))"},
        {"x = (1, 2, 3)", "(expr_stmt x const:(1, 2, 3))"},
        {"x = (1, 'a', None, (2, 3))", "(expr_stmt x const:(1, 'a', None, (2, 3)))"},
        {"x = (1, 2,)", "(expr_stmt x const:(1, 2))"},
        {"x = 1, 2", "(expr_stmt x const:(1, 2))"},
        {"x = (a, 1)", "(expr_stmt x (atom_paren (testlist_comp a 1)))"},
        {"x = (a, 1, 2)", "(expr_stmt x (atom_paren (testlist_comp a 1 2)))"},
        {"x = (a,)", "(expr_stmt x (atom_paren (testlist_comp a)))"},
        {"x = [1, 2, 3]", "(expr_stmt x (atom_bracket (testlist_comp 1 2 3)))"},
        {"x = [1,]", "(expr_stmt x (atom_bracket (testlist_comp 1)))"},
        {"x = (i for i in y)", "(expr_stmt x (atom_paren (testlist_comp i (comp_for i y _ _))))"},
        {"return 1, 2", "(return_stmt const:(1, 2))"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, ConstantFolding) {
    // Folding follows Python precedence. In the second row 9 - (4 // 3 % 5) is 9 - 1, so 8. In the
    // third, 3 & 6 is 2, 2 ^ 1 is 3, and 16 | 3 is 19. Division by zero stays in the tree so that
    // the error is raised at run time, and complex products and string addition are left alone
    // too. a + 1 + 2 means (a + 1) + 2, so the two constants may not be joined. An attribute of
    // errno folds only if it exists.
    const ParseCase cases[] = {
        {"x = 1 + 2 * 3", "(expr_stmt x 7)"},
        {"x = (1 + 2) * 3 - 4 // 3 % 5", "(expr_stmt x 8)"},
        {"x = 1 << 4 | 3 & 6 ^ 1", "(expr_stmt x 19)"},
        {"x = -1, +2, ~5, --3", "(expr_stmt x const:(-1, 2, -6, 3))"},
        {"x = 2 ** 10", "(expr_stmt x 1024)"},
        {"x = 2 ** 100", "(expr_stmt x const:1267650600228229401496703205376)"},
        {"x = 2 ** -1", "(expr_stmt x const:0.5)"},
        {"x = 1.5 * 2", "(expr_stmt x const:3.0)"},
        {"x = 0x10 + 0o10 + 0b10", "(expr_stmt x 26)"},
        {"x = 1 / 0", "(expr_stmt x (term 1 tok:OP_SLASH 0))"},
        {"x = 1j * 1j", "(expr_stmt x (term const:1j tok:OP_STAR const:1j))"},
        {"x = ~1.5", "(expr_stmt x (factor_2 tok:OP_TILDE const:1.5))"},
        {"x = a + 1 + 2", "(expr_stmt x (arith_expr a tok:OP_PLUS 1 tok:OP_PLUS 2))"},
        {"x = 'a' + 'b'", "(expr_stmt x (arith_expr 'a' tok:OP_PLUS 'b'))"},
        {"x = errno.ENOENT", "(expr_stmt x 2)"},
        {"x = errno.nothing", "(expr_stmt x (atom_expr_normal errno (trailer_period nothing)))"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

// Folding gives up on results that would be large, leaving them to run time.
TEST_F(ParseTest, FoldingStaysSmall) {
    // Powers group from the right, so 10 ** 8 folds to 100000000 first and then the outer power is
    // refused. In the product row neither 2 ** 2000 is folded, so the term has no constant
    // operands to combine. The limit concerns the size of the result and not of the exponent:
    // powers of 1 and -1 still fold, and an odd exponent keeps the minus sign. A float has a fixed
    // size, so its overflow folds to inf.
    const ParseCase cases[] = {
        {"x = 10 ** 10 ** 8", "(expr_stmt x (power 10 100000000))"},
        {"x = 'a' * 10 ** 9", "(expr_stmt x (term 'a' tok:OP_STAR 1000000000))"},
        {"x = 1 << 100000", "(expr_stmt x (shift_expr 1 tok:OP_DBL_LESS 100000))"},
        {"x = 3 ** 100000", "(expr_stmt x (power 3 100000))"},
        {"x = 2 ** 2000 * 2 ** 2000", "(expr_stmt x (term (power 2 2000) tok:OP_STAR (power 2 2000)))"},
        {"x = 1 ** 100000000", "(expr_stmt x 1)"},
        {"x = (-1) ** 100000001", "(expr_stmt x -1)"},
        {"x = 2.0 ** 100000", "(expr_stmt x const:inf)"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
    // A product of big literals stops folding once it is large.
    std::string big = "x = " + std::string(200, '9');
    for (int i = 0; i < 8; i++) {
        big += " * " + std::string(200, '9');
    }
    // Looks only for a product that still has a constant as its first operand, so the test does
    // not depend on the exact point where folding stops.
    EXPECT_NE(parse_text(big).find("(term const:"), std::string::npos);
}

TEST_F(ParseTest, LogicalFolding) {
    // In an or, a constant that is false is dropped unless it comes last, and one that is true
    // ends the list because nothing after it can be reached. An and works the other way round. The
    // last operand has to stay even when false: y or False yields False, not y, when y is false.
    // not folds to a boolean token whenever the truth of its operand is known, which includes
    // strings and the empty tuple.
    const ParseCase cases[] = {
        {"x = True or y", "(expr_stmt x tok:KW_TRUE)"},
        {"x = False or y", "(expr_stmt x y)"},
        {"x = y or False", "(expr_stmt x (or_test y tok:KW_FALSE))"},
        {"x = a or False or b", "(expr_stmt x (or_test a b))"},
        {"x = a or 1 or b", "(expr_stmt x (or_test a 1))"},
        {"x = True and y", "(expr_stmt x y)"},
        {"x = a and 0 and b", "(expr_stmt x (and_test a 0))"},
        {"x = 0 and y", "(expr_stmt x 0)"},
        {"x = not 0", "(expr_stmt x tok:KW_TRUE)"},
        {"x = not 'a'", "(expr_stmt x tok:KW_FALSE)"},
        {"x = not ()", "(expr_stmt x tok:KW_TRUE)"},
        {"x = not y", "(expr_stmt x (not_test_2 y))"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, ConstDeclarations) {
    // A const() assignment records the value, and later uses of the name are replaced by it before
    // folding, so X + 1 becomes 6. With a leading underscore the assignment itself is removed and
    // leaves a pass_stmt, otherwise the store remains. The call needs exactly one argument, and it
    // must be constant. Replacement also applies in front of an attribute, so X.y is parsed as 1
    // followed by .y. An augmented assignment is not a declaration, so there const stays an
    // ordinary call.
    const ParseCase cases[] = {
        {"_X = const(5)\ny = _X", "(file_input_2 (pass_stmt) (expr_stmt y 5))"},
        {"X = const(5)\ny = X + 1", "(file_input_2 (expr_stmt X 5) (expr_stmt y 6))"},
        {"X = const(2 ** 100)\ny = X", "(file_input_2 (expr_stmt X const:1267650600228229401496703205376) "
                                       "(expr_stmt y const:1267650600228229401496703205376))"},
        {"X = const((1, 2))\ny = X", "(file_input_2 (expr_stmt X const:(1, 2)) (expr_stmt y const:(1, 2)))"},
        {"X = const(a)", "SyntaxError: not a constant"},
        {"X = const()", "SyntaxError: not a constant"},
        {"X = const(1, 2)", "SyntaxError: not a constant"},
        {"X = const(1)\ndef f():\n    return X.y\n",
         "(file_input_2 (expr_stmt X 1) (funcdef f _ _ (return_stmt (atom_expr_normal 1 (trailer_period y))) _))"},
        {"X += const(1)", "(expr_stmt X (expr_stmt_augassign tok:PLUS_EQUAL (atom_expr_normal const "
                          "(trailer_paren 1))))"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, Strings) {
    // Long enough that the parser does not intern it on its own.
    std::string long_text(40, 'q');
    EXPECT_EQ(parse_text("x = 'short'"), "(expr_stmt x 'short')");
    // Must run before the text is interned below, since the same source then gives a string leaf
    // where it now gives a constant object.
    EXPECT_EQ(parse_text("x = '" + long_text + "'"), "(expr_stmt x const:'" + long_text + "')");
    // A long text that is already interned stays a leaf.
    qstr_from_str(long_text.c_str());
    EXPECT_EQ(parse_text("x = '" + long_text + "'"), "(expr_stmt x '" + long_text + "')");
    EXPECT_EQ(parse_text("x = b'ab'"), "(expr_stmt x const:b'ab')");
    // An f-string is rewritten as a call of format on a template string, so the compiler sees an
    // ordinary method call.
    EXPECT_EQ(parse_text("x = f'{a}'"),
        "(expr_stmt x (atom_expr_normal '{}' (atom_expr_trailers (trailer_period format) (trailer_paren (arglist a)))))");
    // C3 A9 is a complete two-byte UTF-8 sequence. C3 alone lacks its continuation byte, and FF
    // cannot occur in UTF-8 at all.
    EXPECT_EQ(parse_text("x = '\xc3\xa9'"), "(expr_stmt x '\xc3\xa9')");
    EXPECT_EQ(parse_text("x = '\xc3'"), "SyntaxError: invalid syntax");
    EXPECT_EQ(parse_text("\xff = 1"), "SyntaxError: invalid syntax");
}

TEST_F(ParseTest, SyntaxErrors) {
    // Malformed number literals have their own texts, and indentation problems have their own
    // exception type, so the type name is part of each expected string. In the last row the
    // explicit length of 5 keeps the zero byte, which the plain string constructor would cut off.
    const ParseCase cases[] = {
        {"1 +", "SyntaxError: invalid syntax"},
        {"x = 'abc", "SyntaxError: invalid syntax"},
        {"x = $", "SyntaxError: invalid syntax"},
        {"x = (1", "SyntaxError: invalid syntax"},
        {"x = 1)", "SyntaxError: invalid syntax"},
        {"  x = 1", "IndentationError: unexpected indent"},
        {"x = 1\n  y = 2\n", "IndentationError: unexpected indent"},
        {"if x:\n    y\n  z\n", "IndentationError: unindent doesn't match any outer indent level"},
        {"def f(:\n", "SyntaxError: invalid syntax"},
        {"x = 1 if y", "SyntaxError: invalid syntax"},
        {"x = 0b12", "SyntaxError: invalid syntax for integer with base 2"},
        {"x = 1e", "SyntaxError: invalid syntax for number"},
        {std::string("x = \0", 5), "SyntaxError: invalid syntax"},
    };
    run_cases(cases, KS_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, ErrorsCarryTheLine) {
    const char *src = "a = 1\nb = 2\nc = (\n";
    ks_obj_t exc = raised_by([&] {
        // The tree is discarded because the call is expected to raise, which leaves nothing to
        // clear.
        ks_parse(ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src, strlen(src), 0), KS_PARSE_FILE_INPUT);
    });
    ASSERT_NE(exc, KS_OBJ_NULL);
    size_t n;
    size_t *values;
    // Traceback entries come in groups of three: file name, line and block name. A syntax error
    // happens outside any function, so the block is KS_QSTRnull.
    ks_obj_exception_get_traceback(exc, &n, &values);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(values[0], (size_t)KS_QSTR__lt_stdin_gt_);
    EXPECT_EQ(values[1], 4u);  // the end of input, after line 3
    EXPECT_EQ(values[2], (size_t)KS_QSTRnull);
}

TEST_F(ParseTest, NodeHelpers) {
    const char *src = "x = (1, 2)\ny = ()\nz = a\n";
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src, strlen(src), 0);
    ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
    ks_parse_node_t *stmts;
    // ks_parse_node_extract_list takes the address of a node, so the root is copied into a local
    // variable.
    ks_parse_node_t root = tree.root;
    ASSERT_EQ(ks_parse_node_extract_list(&root, KS_RULE_file_input_2, &stmts), 3u);
    // Slot 0 of an expr_stmt is the target and slot 1 is the value, so these are the right-hand
    // sides of the three lines.
    ks_parse_node_t tup = ks_parse_node_struct(stmts[0])->nodes[1];
    ks_parse_node_t empty = ks_parse_node_struct(stmts[1])->nodes[1];
    ks_parse_node_t name = ks_parse_node_struct(stmts[2])->nodes[1];
    EXPECT_TRUE(ks_parse_node_is_const(tup));
    EXPECT_TRUE(ks_parse_node_is_const_true(tup));
    // The empty tuple is still an atom_paren node and not a constant object, so the helpers have
    // to recognise that shape separately. Conversion gives the shared empty tuple.
    EXPECT_TRUE(ks_parse_node_is_const(empty));
    EXPECT_TRUE(ks_parse_node_is_const_false(empty));
    EXPECT_EQ(ks_parse_node_convert_to_obj(empty), ks_const_empty_tuple);
    // The value of a name is unknown until run time, so it is neither constant nor known to be
    // false.
    EXPECT_FALSE(ks_parse_node_is_const(name));
    EXPECT_FALSE(ks_parse_node_is_const_false(name));
    ks_obj_t o;
    // Being constant is not enough here: a tuple has no numeric value, so the helper returns
    // false.
    EXPECT_FALSE(ks_parse_node_get_number_maybe(tup, &o));
    EXPECT_TRUE(ks_parse_node_get_number_maybe(ks_parse_node_new_small_int(-7), &o));
    EXPECT_EQ(o, KS_OBJ_NEW_SMALL_INT(-7));

    ks_parse_node_t *items;
    // A node of another rule counts as a list of one, and the null node below as an empty list.
    // Callers can therefore loop over the result without testing for a single child or a missing
    // one.
    EXPECT_EQ(ks_parse_node_extract_list(&name, KS_RULE_file_input_2, &items), 1u);
    EXPECT_EQ(items[0], name);
    ks_parse_node_t null_node = KS_PARSE_NODE_NULL;
    EXPECT_EQ(ks_parse_node_extract_list(&null_node, KS_RULE_file_input_2, &items), 0u);

    // For a constant leaf exactly one of the true and false helpers must hold, so one truth value
    // checks both.
    struct {
        ks_parse_node_t pn;
        ks_obj_t obj;
        int truth;
    } leaves[] = {
        {ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_KW_NONE), ks_const_none, 0},
        {ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_KW_TRUE), ks_const_true, 1},
        {ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_KW_FALSE), ks_const_false, 0},
        {ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_ELLIPSIS), KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj), 1},
        {ks_parse_node_new_small_int(0), KS_OBJ_NEW_SMALL_INT(0), 0},
        {ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, KS_QSTR_), KS_OBJ_NEW_QSTR(KS_QSTR_), 0},
        {ks_parse_node_new_leaf(KS_PARSE_NODE_STRING, KS_QSTR_const), KS_OBJ_NEW_QSTR(KS_QSTR_const), 1},
    };
    for (auto &l : leaves) {
        EXPECT_TRUE(ks_parse_node_is_const(l.pn));
        EXPECT_EQ(ks_parse_node_convert_to_obj(l.pn), l.obj);
        EXPECT_EQ(ks_parse_node_is_const_true(l.pn), l.truth == 1);
        EXPECT_EQ(ks_parse_node_is_const_false(l.pn), l.truth == 0);
    }
    // Operators are token leaves as well, so the constant check has to look at which token it is.
    EXPECT_FALSE(ks_parse_node_is_const(ks_parse_node_new_leaf(KS_PARSE_NODE_TOKEN, KS_TOKEN_OP_PLUS)));
    ks_parse_tree_clear(&tree);
    // Clearing releases the nodes and resets the chain, so no node taken from this tree may be
    // used after this point.
    EXPECT_EQ(tree.chunk, nullptr);
}

// Many nodes: the chunk chain holds them all and the tree survives collections.
TEST_F(ParseTest, LargeTreeAcrossChunks) {
    std::string src;
    // Each line uses a different argument name, so a node that was lost or overwritten would show
    // up in the dump.
    for (int i = 0; i < 500; i++) {
        src += "f(a" + std::to_string(i) + ", b)\n";
    }
    ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, src.data(), src.size(), 0);
    ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
    // Runs a collection while only the tree refers to the chunks. If they were not reachable from
    // it, the nodes read below would already be gone.
    gc_collect();
    ks_parse_node_t root = tree.root;
    ks_parse_node_t *stmts;
    ASSERT_EQ(ks_parse_node_extract_list(&root, KS_RULE_file_input_2, &stmts), 500u);
    // Checks the last statement, since a damaged chain would most likely still give correct early
    // nodes.
    EXPECT_EQ(dump(stmts[499]), "(expr_stmt (atom_expr_normal f (trailer_paren (arglist a499 b))) _)");
    size_t chunks = 0;
    // Chunks are linked through union_.next, and the last one holds null.
    for (ks_parse_chunk_t *c = tree.chunk; c != NULL; c = c->union_.next) {
        chunks++;
    }
    EXPECT_GE(chunks, 1u);
    ks_parse_tree_clear(&tree);
}

// Nesting costs heap, not machine stack: very deep input ends in MemoryError
// (or parses, when the heap holds it), never a crash.
TEST_F(ParseTest, DeepNestingIsBounded) {
    // With 200000 levels, a parser that called itself once per level would exhaust the machine
    // stack long before the end.
    const int depth = 200000;
    for (const char *open_close : {"()", "[]", "{}"}) {
        std::string src = "x = " + std::string(depth, open_close[0]) + std::string(depth, open_close[1]);
        // Only the 12 characters of the type name and colon are compared, as the rest of the
        // message may vary with the failed allocation.
        EXPECT_EQ(parse_text(src).substr(0, 12), "MemoryError:") << open_close;
    }
    std::string nots = "x = ";
    // Each not has to wait for its operand, so this nests as deeply as brackets do but without any
    // closing characters.
    for (int i = 0; i < depth; i++) {
        nots += "not ";
    }
    EXPECT_EQ(parse_text(nots + "y").substr(0, 12), "MemoryError:");
    // A depth that fits in the heap must still parse. The 300 pairs of parentheses collapse to the
    // leaf 1, so dump has almost nothing to descend into.
    std::string moderate = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    EXPECT_EQ(parse_text(moderate), "(expr_stmt x 1)");
}
