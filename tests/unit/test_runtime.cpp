// Runtime operations reached from C++: the small-integer operator paths and
// their promotion to int objects, operator errors, argument checking and
// parsing messages, unpacking, name lookup, and class records built with
// type(name, bases, dict).
#include "objmodel_support.h"
#include "py/objtype.h"
#include <functional>
#include <vector>

// Fixture for the tests below. GoogleTest builds a new fixture object for every TEST_F, so SetUp()
// runs again before each test body, and a test must create the classes, names and objects it needs
// itself.
class RuntimeTest : public ObjModelTest {
protected:
    // One static buffer serves all the tests, so anything left on it by one test is given up when
    // the next SetUp() hands the same range to ks_pystack_init(). The end pointer passed there is
    // one past the last byte.
    alignas(16) static inline uint8_t pystack[4096];
    void SetUp() override {
        // The base fixture goes first, then the stack range is registered, and ks_init() comes
        // last. Keep this order, so that the runtime starts with both already in place.
        ObjModelTest::SetUp();
        ks_pystack_init(pystack, pystack + sizeof(pystack));
        ks_init();
    }
};

// Shorthand for a tagged small integer. The value must fit the small range, which the tests below
// place at -0x40000000 to 0x3FFFFFFF; wider expected values go through ks_obj_new_int_from_ll()
// instead.
static ks_obj_t I(ks_int_t v) {
    return KS_OBJ_NEW_SMALL_INT(v);
}

// Prints the object into a growing string buffer and returns a copy as std::string, built from
// pointer and length, so no terminator is needed. The 16 is only the starting size, and longer
// output is fine. The kind selects between the repr, str and exception forms.
static std::string repr_of(ks_obj_t o, ks_print_kind_t kind = PRINT_REPR) {
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, 16, &print);
    ks_obj_print_helper(&print, o, kind);
    return std::string(vstr.buf, vstr.len);
}

// ---------------------------------------------------------------------------
// Small integers.

TEST_F(RuntimeTest, SmallIntOperatorsGiveSmallInts) {
    // Division rounds towards minus infinity and the remainder takes the divisor's sign: -7 // 2
    // is -4, leaving -7 + 8 = 1, while 7 // -2 is also -4, leaving 7 - 8 = -1. Shifting -1 left by
    // 30 lands exactly on the lowest small integer. Shifting -8 right by 100, more than the word
    // has bits, must still give -1, as sign filling does.
    struct { ks_binary_op_t op; ks_int_t a, b, want; } cases[] = {
        {KS_BINARY_OP_ADD, 3, 4, 7},
        {KS_BINARY_OP_SUBTRACT, -3, 4, -7},
        {KS_BINARY_OP_MULTIPLY, -6, 7, -42},
        {KS_BINARY_OP_FLOOR_DIVIDE, -7, 2, -4},
        {KS_BINARY_OP_MODULO, -7, 2, 1},
        {KS_BINARY_OP_MODULO, 7, -2, -1},
        {KS_BINARY_OP_LSHIFT, 3, 4, 48},
        {KS_BINARY_OP_LSHIFT, -1, 30, -0x40000000},
        {KS_BINARY_OP_RSHIFT, -8, 100, -1},
        {KS_BINARY_OP_RSHIFT, 0x3FFFFFFF, 29, 1},
        {KS_BINARY_OP_AND, 12, 10, 8},
        {KS_BINARY_OP_OR, 12, 10, 14},
        {KS_BINARY_OP_XOR, 12, 10, 6},
        {KS_BINARY_OP_POWER, 3, 4, 81},
        {KS_BINARY_OP_POWER, -2, 29, -0x20000000},
        {KS_BINARY_OP_POWER, 5, 0, 1},
        {KS_BINARY_OP_INPLACE_ADD, 1, 2, 3},
        {KS_BINARY_OP_INPLACE_LSHIFT, 1, 3, 8},
        {KS_BINARY_OP_INPLACE_FLOOR_DIVIDE, 9, -2, -5},
    };
    for (auto &c : cases) {
        ks_obj_t r = ks_binary_op(c.op, I(c.a), I(c.b));
        // This has to be an ASSERT: the value macro on the next line only makes sense for a tagged
        // word, and would turn an object pointer into a meaningless number. The streamed text
        // identifies the failing row.
        ASSERT_TRUE(ks_obj_is_small_int(r)) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(KS_OBJ_SMALL_INT_VALUE(r), c.want) << c.op << " " << c.a << " " << c.b;
    }
}

TEST_F(RuntimeTest, SmallIntComparisons) {
    struct { ks_binary_op_t op; ks_int_t a, b; bool want; } cases[] = {
        {KS_BINARY_OP_LESS, -1, 0, true}, {KS_BINARY_OP_LESS, 0, 0, false},
        {KS_BINARY_OP_MORE, 5, -5, true}, {KS_BINARY_OP_LESS_EQUAL, 2, 2, true},
        {KS_BINARY_OP_MORE_EQUAL, 1, 2, false}, {KS_BINARY_OP_EQUAL, 3, 3, true},
        {KS_BINARY_OP_NOT_EQUAL, 3, 3, false}, {KS_BINARY_OP_IS, 7, 7, true},
    };
    for (auto &c : cases) {
        // The result is compared as a word with the True or False object, so returning the integer
        // 1 or 0 would fail. The IS row holds because a small integer carries its value in the
        // word itself, which makes two separately built 7s identical.
        EXPECT_EQ(ks_binary_op(c.op, I(c.a), I(c.b)), ks_obj_new_bool(c.want)) << c.op << " " << c.a << " " << c.b;
    }
}

TEST_F(RuntimeTest, OverflowPromotesToIntObjects) {
    // Several rows land exactly one step outside the small range: 0x3FFFFFFF + 1, -0x40000000 - 1,
    // and -0x40000000 divided or multiplied by -1. The row 0x10000 * 0x10000 is 2^32, which a
    // 32-bit product would wrap to 0. 3^39 still fits a signed 64-bit want, but 3^40 would not.
    struct { ks_binary_op_t op; ks_int_t a, b; long long want; } cases[] = {
        {KS_BINARY_OP_MULTIPLY, -0x40000000, -1, 0x40000000LL},
        {KS_BINARY_OP_MULTIPLY, 0x10000, 0x10000, 0x100000000LL},
        {KS_BINARY_OP_LSHIFT, 1, 30, 0x40000000LL},
        {KS_BINARY_OP_LSHIFT, 3, 40, 3LL << 40},
        {KS_BINARY_OP_ADD, 0x3FFFFFFF, 1, 0x40000000LL},
        {KS_BINARY_OP_SUBTRACT, -0x40000000, 1, -0x40000001LL},
        {KS_BINARY_OP_POWER, 2, 30, 0x40000000LL},
        {KS_BINARY_OP_POWER, 3, 39, 4052555153018976267LL},
        {KS_BINARY_OP_FLOOR_DIVIDE, -0x40000000, -1, 0x40000000LL},
        {KS_BINARY_OP_INPLACE_MULTIPLY, 0x8000, 0x8000, 0x40000000LL},
    };
    for (auto &c : cases) {
        ks_obj_t r = ks_binary_op(c.op, I(c.a), I(c.b));
        // The type check after this cannot prove promotion by itself, since small integers report
        // the type int as well. Only the missing small-integer tag shows that a separate object
        // was made.
        ASSERT_FALSE(ks_obj_is_small_int(r)) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(ks_obj_get_type(r), &ks_type_int);
        // Compare through the int type's own equality with the expected value.
        ks_obj_t want = ks_obj_new_int_from_ll(c.want);
        // Two int objects with the same value can sit at different addresses, so comparing the
        // words with EXPECT_EQ would fail even for a correct result.
        EXPECT_TRUE(ks_obj_equal(r, want)) << c.op << " " << c.a << " " << c.b;
    }
}

TEST_F(RuntimeTest, UnaryOnSmallInts) {
    // The small range has one more negative value than positive ones, so negating -0x40000000
    // gives 0x40000000, one above the maximum, and needs an int object. ABS meets the same edge a
    // few lines below.
    ks_obj_t neg = ks_unary_op(KS_UNARY_OP_NEGATIVE, I(-0x40000000));
    EXPECT_FALSE(ks_obj_is_small_int(neg));
    EXPECT_TRUE(ks_obj_equal(neg, ks_obj_new_int_from_ll(0x40000000LL)));
    ks_obj_t a = ks_unary_op(KS_UNARY_OP_ABS, I(-0x40000000));
    EXPECT_TRUE(ks_obj_equal(a, ks_obj_new_int_from_ll(0x40000000LL)));
    // Inverting follows ~x = -x - 1, so 5 gives -6. These results stay small and can be compared
    // directly as words.
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_INVERT, I(5)), I(-6));
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_NEGATIVE, I(5)), I(-5));
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_BOOL, I(0)), ks_const_false);
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_NOT, I(0)), ks_const_true);
    // A small integer hashes to itself, negative values included.
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, I(-3)), I(-3));
    // None has no unary slot: its hash comes from the word.
    EXPECT_EQ(ks_unary_op(KS_UNARY_OP_HASH, ks_const_none), KS_OBJ_NEW_SMALL_INT((ks_uint_t)ks_const_none));
}

TEST_F(RuntimeTest, DivisionByZeroAndShiftErrors) {
    ks_binary_op_t zero_ops[] = {KS_BINARY_OP_FLOOR_DIVIDE, KS_BINARY_OP_MODULO, KS_BINARY_OP_TRUE_DIVIDE,
        KS_BINARY_OP_DIVMOD, KS_BINARY_OP_INPLACE_MODULO};
    for (auto op : zero_ops) {
        // raised_by() runs the lambda and hands back the exception object it raised, or
        // KS_OBJ_NULL if it finished normally. Here the dividend is nonzero, so the zero divisor
        // alone causes the error.
        ks_obj_t exc = raised_by([&] { ks_binary_op(op, I(7), I(0)); });
        EXPECT_EQ(raised_type(exc), &ks_type_ZeroDivisionError) << op;
        EXPECT_EQ(exc_message(exc), "division by zero");
    }
    // A negative count is an error in both directions; it does not turn into a shift the other
    // way. The shifted value 1 is harmless, so the count is the only possible cause.
    for (auto op : {KS_BINARY_OP_LSHIFT, KS_BINARY_OP_RSHIFT}) {
        ks_obj_t exc = raised_by([&] { ks_binary_op(op, I(1), I(-1)); });
        EXPECT_EQ(raised_type(exc), &ks_type_ValueError);
        EXPECT_EQ(exc_message(exc), "negative shift count");
    }
}

TEST_F(RuntimeTest, TrueDivideAndNegativePowerGiveFloats) {
    ks_obj_t q = ks_binary_op(KS_BINARY_OP_TRUE_DIVIDE, I(7), I(2));
    ASSERT_TRUE(ks_obj_is_float(q));
    // 3.5 and 0.5 are exact in binary floating point, so plain equality works here. A quotient
    // such as 1/3 would need a tolerance.
    EXPECT_EQ(ks_obj_float_get(q), 3.5f);
    ks_obj_t p = ks_binary_op(KS_BINARY_OP_POWER, I(2), I(-1));
    ASSERT_TRUE(ks_obj_is_float(p));
    EXPECT_EQ(ks_obj_float_get(p), 0.5f);
    // DIVMOD returns a tuple of quotient and remainder that follows the same floor rule: -4 * 2 +
    // 1 = -7.
    ks_obj_t d = ks_binary_op(KS_BINARY_OP_DIVMOD, I(-7), I(2));
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(d, &n, &items);
    // The length is asserted before the items are read, because a shorter tuple would make
    // items[1] an access past its end.
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(items[0], I(-4));
    EXPECT_EQ(items[1], I(1));
}

TEST_F(RuntimeTest, UnsupportedOperandsNameTheMethodAndTypes) {
    // The message names the special method behind the operator, then the operand types from left
    // to right. The qstr operand is an ordinary string to the runtime, so it is reported as 'str'.
    ks_obj_t exc = raised_by([] { ks_binary_op(KS_BINARY_OP_ADD, I(1), KS_OBJ_NEW_QSTR(KS_QSTR_keys)); });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "unsupported types for __add__: 'int', 'str'");
    exc = raised_by([] { ks_unary_op(KS_UNARY_OP_NEGATIVE, ks_const_none); });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "unsupported type for __neg__: 'NoneType'");
    exc = raised_by([] { ks_binary_op(KS_BINARY_OP_LESS, ks_const_none, I(1)); });
    EXPECT_EQ(exc_message(exc), "unsupported types for __lt__: 'NoneType', 'int'");
}

TEST_F(RuntimeTest, ContainsFallsBackToIteration) {
    ks_obj_t items[3] = {I(1), I(2), I(3)};
    ks_obj_t t = ks_obj_new_tuple(3, items);
    // The searched item is the left operand and the container the right one, as in the source form
    // "3 in t".
    EXPECT_EQ(ks_binary_op(KS_BINARY_OP_IN, I(3), t), ks_const_true);
    EXPECT_EQ(ks_binary_op(KS_BINARY_OP_IN, I(4), t), ks_const_false);
    EXPECT_EQ(ks_binary_op(KS_BINARY_OP_NOT_IN, I(4), t), ks_const_true);
}

// ---------------------------------------------------------------------------
// Argument checking.

TEST_F(RuntimeTest, ArityCheckMessages) {
    // With min equal to max, too few and too many arguments share one wording that gives the exact
    // count. With a range, the shortfall is min - n_args, so 1 argument against 3-5 reports 2
    // missing, and an excess reports max. Keywords are counted apart from positionals: the last
    // row passes two of them with max 0. A null msg marks a call that must be accepted.
    struct { size_t n_args, n_kw, min, max; bool kw; const char *msg; } cases[] = {
        {1, 1, 0, 3, false, "function doesn't take keyword arguments"},
        {1, 0, 2, 2, false, "function takes 2 positional arguments but 1 were given"},
        {3, 0, 2, 2, true, "function takes 2 positional arguments but 3 were given"},
        {1, 0, 3, 5, false, "function missing 2 required positional arguments"},
        {6, 0, 1, 4, false, "function expected at most 4 arguments, got 6"},
        {2, 0, 1, 4, false, nullptr},
        {0, 2, 0, 0, true, nullptr},
    };
    for (auto &c : cases) {
        ks_obj_t exc = raised_by([&] { ks_arg_check_num(c.n_args, c.n_kw, c.min, c.max, c.kw); });
        if (c.msg == nullptr) {
            // KS_OBJ_NULL means nothing was raised, so the accepted rows are really checked and
            // not just skipped.
            EXPECT_EQ(exc, KS_OBJ_NULL);
        } else {
            EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
            EXPECT_EQ(exc_message(exc), c.msg);
        }
    }
}

// A parsed value is stored at the same index as its entry here, so reordering this table changes
// the meaning of v[0], v[1] and v[2] in the tests below. The flags choose the union member to
// read: u_int for start, u_obj for end and u_bool for reverse.
static const ks_arg_t parse_allowed[] = {
    {KS_QSTR_start, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_reverse, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
};

TEST_F(RuntimeTest, ArgParseAcceptsPositionalKeywordAndDefaults) {
    ks_arg_val_t v[3];
    ks_obj_t args1[] = {I(5)};
    ks_arg_parse_all_kw_array(1, 0, args1, 3, parse_allowed, v);
    EXPECT_EQ(v[0].u_int, 5);
    EXPECT_EQ(v[1].u_obj, ks_const_none);
    EXPECT_FALSE(v[2].u_bool);

    // The array holds the positional values first, then name and value pairs, and the second count
    // is the number of pairs: 1 + 2 * 2 = 5 words. Keywords may come in another order than the
    // table, and the integer 3 becomes true for the boolean entry.
    ks_obj_t args2[] = {I(1), KS_OBJ_NEW_QSTR(KS_QSTR_reverse), I(3), KS_OBJ_NEW_QSTR(KS_QSTR_end), I(9)};
    ks_arg_parse_all_kw_array(1, 2, args2, 3, parse_allowed, v);
    EXPECT_EQ(v[0].u_int, 1);
    EXPECT_EQ(v[1].u_obj, I(9));
    EXPECT_TRUE(v[2].u_bool);

    // A required argument may also be given by keyword, and True is accepted for an integer entry,
    // where it becomes 1.
    ks_obj_t args3[] = {KS_OBJ_NEW_QSTR(KS_QSTR_start), ks_const_true};
    ks_arg_parse_all_kw_array(0, 1, args3, 3, parse_allowed, v);
    EXPECT_EQ(v[0].u_int, 1);
}

TEST_F(RuntimeTest, ArgParseErrors) {
    // Three positional values are too many although the table has three entries, because reverse
    // is keyword-only. In the last row start is already filled by position, so its keyword is left
    // over and counts as extra, whereas 'keys' matches no entry and is named in the message.
    struct { size_t n_pos, n_kw; std::vector<ks_obj_t> args; const char *msg; } cases[] = {
        {0, 0, {}, "'start' argument required"},
        {3, 0, {I(1), I(2), I(3)}, "extra positional arguments given"},
        {1, 1, {I(1), KS_OBJ_NEW_QSTR(KS_QSTR_keys), I(2)}, "unexpected keyword argument 'keys'"},
        {1, 1, {I(1), KS_OBJ_NEW_QSTR(KS_QSTR_start), I(2)}, "extra keyword arguments given"},
    };
    for (auto &c : cases) {
        ks_arg_val_t v[3];
        ks_obj_t exc = raised_by([&] {
            ks_arg_parse_all_kw_array(c.n_pos, c.n_kw, c.args.data(), 3, parse_allowed, v);
        });
        EXPECT_EQ(raised_type(exc), &ks_type_TypeError) << c.msg;
        EXPECT_EQ(exc_message(exc), c.msg);
    }
}

TEST_F(RuntimeTest, ValidatorMessages) {
    qstr n = KS_QSTR_start;
    // std::function gives the lambdas, which each have their own type, one common type for the
    // table. They capture n by reference, so n must outlive the loop that calls them.
    struct { std::function<void()> f; const ks_obj_type_t *type; const char *msg; } cases[] = {
        {[&] { ks_arg_validate_int_min(-1, 0, n); }, &ks_type_ValueError, "start must be >= 0"},
        {[&] { ks_arg_validate_int_range(9, 1, 8, n); }, &ks_type_ValueError, "start must be 1-8"},
        {[&] { ks_arg_validate_float_range(8.5f, 1, 8, n); }, &ks_type_ValueError, "start must be 1-8"},
        {[&] { ks_arg_validate_length_range(1, 2, 3, n); }, &ks_type_ValueError, "start length must be 2-3"},
        {[&] { ks_arg_validate_length_min(1, 2, n); }, &ks_type_ValueError, "start length must be >= 2"},
        {[&] { ks_arg_validate_length_max(4, 3, n); }, &ks_type_ValueError, "start length must be <= 3"},
        {[&] { ks_arg_validate_length(4, 3, n); }, &ks_type_ValueError, "start length must be 3"},
        {[&] { ks_arg_validate_index_range(4, 0, 3, n); }, &ks_type_IndexError, "start out of range"},
        {[&] { ks_arg_validate_type(I(1), &ks_type_tuple, n); }, &ks_type_TypeError,
            "start must be of type tuple, not int"},
        {[&] { ks_arg_validate_type_or_none(I(1), &ks_type_tuple, n); }, &ks_type_TypeError,
            "start must be of type tuple or None, not int"},
        {[&] { ks_arg_validate_type_int(ks_const_none, n); }, &ks_type_TypeError,
            "start must be of type int, not NoneType"},
        {[&] { ks_arg_validate_type_float(ks_const_none, n); }, &ks_type_TypeError,
            "start must be of type float, not NoneType"},
        {[&] { ks_arg_validate_obj_float_non_negative(ks_obj_new_float(-0.5f), 1.0f, n); }, &ks_type_ValueError,
            "start must be >= 0"},
        {[&] { ks_arg_error_invalid(n); }, &ks_type_ValueError, "Invalid start"},
        {[&] { ks_arg_error_unimpl_kw(); }, &ks_type_NotImplementedError,
            "keyword argument(s) not implemented - use normal args instead"},
    };
    for (auto &c : cases) {
        ks_obj_t exc = raised_by(c.f);
        EXPECT_EQ(raised_type(exc), c.type) << c.msg;
        EXPECT_EQ(exc_message(exc), c.msg);
    }
    // Passing values come back converted.
    EXPECT_EQ(ks_arg_validate_int_range(5, 1, 8, n), 5);
    // True passes as the integer 1. In the next two lines, KS_OBJ_NULL stands for an argument that
    // was not given and yields the default 2.5, and None comes back unchanged from the "or none"
    // check.
    EXPECT_EQ(ks_arg_validate_type_int(ks_const_true, n), 1);
    EXPECT_EQ(ks_arg_validate_obj_float_non_negative(KS_OBJ_NULL, 2.5f, n), 2.5f);
    EXPECT_EQ(ks_arg_validate_type_or_none(ks_const_none, &ks_type_tuple, n), ks_const_none);
}

// ---------------------------------------------------------------------------
// Unpacking and names.

TEST_F(RuntimeTest, UnpackWritesLastElementFirst) {
    ks_obj_t items[3] = {I(1), I(2), I(3)};
    ks_obj_t out[3];
    // The output is reversed: the sequence 1, 2, 3 fills out[0] with 3 and out[2] with 1. A caller
    // that reads the array from the front sees the last target first.
    ks_unpack_sequence(ks_obj_new_tuple(3, items), 3, out);
    EXPECT_EQ(out[0], I(3));
    EXPECT_EQ(out[2], I(1));

    ks_obj_t five[5] = {I(0), I(1), I(2), I(3), I(4)};
    ks_obj_t ex[3];
    // The count argument packs two numbers, 1 in the low byte and 1 in the next, for one plain
    // name on either side of the star. The output needs one slot for each plain name and one for
    // the starred list. It is reversed too: c = 4 comes first, then the list [1, 2, 3], then a =
    // 0.
    ks_unpack_ex(ks_obj_new_list(5, five), 1 | (1 << 8), ex);  // a, *b, c
    EXPECT_EQ(ex[0], I(4));
    EXPECT_EQ(ex[2], I(0));
    EXPECT_EQ(repr_of(ex[1]), "[1, 2, 3]");
}

TEST_F(RuntimeTest, UnpackCountErrors) {
    ks_obj_t items[3] = {I(1), I(2), I(3)};
    ks_obj_t out[3];
    // With too many values the message gives the number expected; with too few it gives the number
    // found. A test of the wording must therefore match the direction of the mismatch.
    ks_obj_t exc = raised_by([&] { ks_unpack_sequence(ks_obj_new_tuple(3, items), 2, out); });
    EXPECT_EQ(raised_type(exc), &ks_type_ValueError);
    EXPECT_EQ(exc_message(exc), "too many values to unpack (expected 2)");
    exc = raised_by([&] { ks_unpack_sequence(ks_obj_new_list(1, items), 3, out); });
    EXPECT_EQ(exc_message(exc), "need more than 1 values to unpack");
    // The two plain names need at least two values, while the starred one may take none. A single
    // value is therefore too few even with a star in the pattern.
    exc = raised_by([&] { ks_unpack_ex(ks_obj_new_tuple(1, items), 1 | (1 << 8), out); });
    EXPECT_EQ(exc_message(exc), "need more than 1 values to unpack");
}

TEST_F(RuntimeTest, NamesResolveThroughLocalsGlobalsAndFail) {
    // After SetUp() the module-level name is already bound, so this lookup succeeds without a
    // store in the test.
    EXPECT_EQ(ks_load_name(KS_QSTR___name__), KS_OBJ_NEW_QSTR(KS_QSTR___main__));
    ks_store_name(KS_QSTR_keys, I(4));
    EXPECT_EQ(ks_load_global(KS_QSTR_keys), I(4));  // at module level locals are globals
    ks_obj_t exc = raised_by([] { ks_load_global(KS_QSTR_start); });
    EXPECT_EQ(raised_type(exc), &ks_type_NameError);
    EXPECT_EQ(exc_message(exc), "name 'start' isn't defined");
    // A separate locals dict hides the global.
    ks_obj_t locals = ks_obj_new_dict(0);
    // Only the locals are replaced and the globals dict stays as it was. The next store therefore
    // goes to the new dict, and the global keeps 4 while the plain name lookup finds 5.
    ks_locals_set((ks_obj_dict_t *)KS_OBJ_TO_PTR(locals));
    ks_store_name(KS_QSTR_keys, I(5));
    EXPECT_EQ(ks_load_name(KS_QSTR_keys), I(5));
    EXPECT_EQ(ks_load_global(KS_QSTR_keys), I(4));
}

// ---------------------------------------------------------------------------
// Class records.

static ks_obj_t make_class(qstr name, std::initializer_list<const ks_obj_type_t *> bases) {
    // The array limits callers to four bases, and the loop does not check the count, so enlarge it
    // before passing more. An empty list is allowed and gives an empty bases tuple.
    ks_obj_t b[4];
    size_t n = 0;
    for (auto t : bases) {
        b[n++] = KS_OBJ_FROM_PTR((void *)t);
    }
    // Same as type(name, bases, {}) in a script: the class starts with no attributes of its own,
    // and tests add them later with ks_store_attr().
    return ks_obj_new_type(name, ks_obj_new_tuple(n, b), ks_obj_new_dict(0));
}

TEST_F(RuntimeTest, ClassRecordFlagsSlotsAndBases) {
    ks_obj_t a = make_class(KS_QSTR_start, {});
    const ks_obj_type_t *t = (const ks_obj_type_t *)KS_OBJ_TO_PTR(a);
    // The whole flag word is compared, so a newly added or dropped flag makes this fail and the
    // number has to be updated on purpose.
    EXPECT_EQ(t->flags, 0x021C);
    EXPECT_EQ(t->slot_index_make_new, 1);
    EXPECT_EQ(t->slot_index_buffer, 9);
    EXPECT_EQ(t->slot_index_locals_dict, 10);
    // Index 0 means that the slot is absent. A class made without bases has no parent slot, though
    // __bases__ still reports object; the class with a base made below gets index 11.
    EXPECT_EQ(t->slot_index_parent, 0);
    EXPECT_EQ(repr_of(ks_load_attr(a, KS_QSTR___bases__)), "(<class 'object'>,)");
    EXPECT_EQ(repr_of(a), "<class 'start'>");

    ks_obj_t b = make_class(KS_QSTR_end, {t});
    // Creating b changes the record of its base as well: t points at the live record of a, so the
    // flag set there is visible through the same pointer.
    EXPECT_EQ(t->flags & KS_TYPE_FLAG_SUBCLASSED, KS_TYPE_FLAG_SUBCLASSED);
    EXPECT_EQ(((const ks_obj_type_t *)KS_OBJ_TO_PTR(b))->slot_index_parent, 11);
    EXPECT_EQ(ks_builtin_issubclass(b, a), ks_const_true);
    EXPECT_EQ(ks_builtin_issubclass(a, b), ks_const_false);
    ks_obj_t inst = ks_call_function_0(b);
    EXPECT_EQ(ks_builtin_isinstance(inst, a), ks_const_true);
    // With a tuple of classes one match is enough. The integer is not a str, but it is an object,
    // so the answer is True.
    ks_obj_t classes[2] = {KS_OBJ_FROM_PTR((void *)&ks_type_str), KS_OBJ_FROM_PTR((void *)&ks_type_object)};
    EXPECT_EQ(ks_builtin_isinstance(I(3), ks_obj_new_tuple(2, classes)), ks_const_true);
    ks_obj_t exc = raised_by([] { ks_builtin_issubclass(I(3), KS_OBJ_FROM_PTR((void *)&ks_type_int)); });
    EXPECT_EQ(exc_message(exc), "issubclass() arg 1 must be a class");
    exc = raised_by([] { ks_builtin_isinstance(I(3), I(4)); });
    EXPECT_EQ(exc_message(exc), "issubclass() arg 2 must be a class or a tuple of classes");
}

TEST_F(RuntimeTest, InstanceAttributesAndDefaultRepr) {
    ks_obj_t a = make_class(KS_QSTR_start, {});
    ks_obj_t o = ks_call_function_0(a);
    ks_store_attr(o, KS_QSTR_end, I(7));
    EXPECT_EQ(ks_load_attr(o, KS_QSTR_end), I(7));
    // Storing KS_OBJ_NULL deletes the attribute. The first delete succeeds because end was just
    // set; the second finds nothing to remove and raises, with the same wording as a failed store.
    ks_store_attr(o, KS_QSTR_end, KS_OBJ_NULL);
    ks_obj_t exc = raised_by([&] { ks_store_attr(o, KS_QSTR_end, KS_OBJ_NULL); });
    EXPECT_EQ(raised_type(exc), &ks_type_AttributeError);
    EXPECT_EQ(exc_message(exc), "can't set attribute 'end'");
    exc = raised_by([&] { ks_load_attr(o, KS_QSTR_end); });
    // The wording depends on where the lookup started: on an instance it says 'start' object, and
    // on the class itself, as below, type object 'start'.
    EXPECT_EQ(exc_message(exc), "'start' object has no attribute 'end'");
    exc = raised_by([&] { ks_load_attr(a, KS_QSTR_end); });
    EXPECT_EQ(exc_message(exc), "type object 'start' has no attribute 'end'");
    // rfind() with position 0 can match only at the beginning, so this is a prefix test. The rest
    // of the text is an address that differs between runs.
    EXPECT_EQ(repr_of(o).rfind("<start object at ", 0), 0u);
    // Class attributes are visible through instances; the instance map wins.
    ks_store_attr(a, KS_QSTR_keys, I(1));
    EXPECT_EQ(ks_load_attr(o, KS_QSTR_keys), I(1));
    // The store goes into the instance and does not touch the class, so the instance now gives 2
    // while the class still gives 1.
    ks_store_attr(o, KS_QSTR_keys, I(2));
    EXPECT_EQ(ks_load_attr(o, KS_QSTR_keys), I(2));
    EXPECT_EQ(ks_load_attr(a, KS_QSTR_keys), I(1));
}

TEST_F(RuntimeTest, NativeBaseListAndLayoutConflict) {
    ks_obj_t a = make_class(KS_QSTR_start, {&ks_type_list});
    ks_obj_t items[2] = {I(1), I(2)};
    ks_obj_t arg = ks_obj_new_list(2, items);
    ks_obj_t o = ks_call_function_1(a, arg);
    EXPECT_EQ(ks_builtin_isinstance(o, KS_OBJ_FROM_PTR((void *)&ks_type_list)), ks_const_true);
    // An instance of a class derived from list carries a real list inside. The cast returns that
    // list, filled from the constructor argument, and printing the instance gives the same text as
    // printing the list.
    ks_obj_t native = ks_obj_cast_to_native_base(o, &ks_type_list);
    ASSERT_TRUE(ks_obj_is_list(native));
    EXPECT_EQ(repr_of(native), "[1, 2]");
    EXPECT_EQ(repr_of(o), "[1, 2]");
    // list and dict each bring their own native storage, and an instance cannot be laid out as
    // both, so creating the class already fails, before any instance exists.
    ks_obj_t exc = raised_by([] { make_class(KS_QSTR_end, {&ks_type_list, &ks_type_dict}); });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "multiple bases have instance lay-out conflict");
}

TEST_F(RuntimeTest, ExceptionSubclassPrintsClassNameAndArgs) {
    ks_obj_t e = make_class(KS_QSTR_start, {&ks_type_Exception});
    ks_obj_t arg = KS_OBJ_NEW_QSTR(KS_QSTR_keys);
    ks_obj_t o = ks_call_function_1(e, arg);
    // The repr shows the argument tuple as it is, hence the comma after the single item. The str
    // form of an exception with one argument is just that argument, without quotes, and the
    // exception form puts the class name in front of it.
    EXPECT_EQ(repr_of(o), "start('keys',)");
    EXPECT_EQ(repr_of(o, PRINT_STR), "keys");
    EXPECT_EQ(repr_of(o, PRINT_EXC), "start: keys");
    EXPECT_TRUE(ks_obj_is_exception_instance(o));
}
