// The object word and the generic helpers: encodings, type of a word, truth,
// equality and index conversion.
#include "objmodel_support.h"

// Keeps the low 32 bits, so the expected constants can be written as plain 32-bit numbers.
static uint32_t word(ks_const_obj_t o) {
    return (uint32_t)(uintptr_t)o;
}

// memcpy reads the representation without breaking the aliasing rules.
static uint32_t float_bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(ObjWord, FloatWordsOfKnownValues) {
    // The expected words follow one rule: clear the low two bits of the IEEE pattern, set them to
    // binary 10, then add 0x80800000 modulo 2^32. For 1.0, 0x3F800000 becomes 0x3F800002 and then
    // 0xC0000002. For infinity, 0x7F800002 wraps round to 0x00000002.
    struct { float f; uint32_t w; } cases[] = {
        {0.0f, 0x80800002u}, {1.0f, 0xC0000002u}, {-1.0f, 0x40000002u},
        {__builtin_inff(), 0x00000002u}, {3.14159265f, 0xC0C90FDAu},
    };
    for (auto &c : cases) {
        ks_obj_t o = ks_obj_new_float(c.f);
        EXPECT_EQ(word(o), c.w) << c.f;
        EXPECT_TRUE(ks_obj_is_float(o));
        // The kinds must exclude each other, since code that tests a word for one kind relies on
        // no other test matching it.
        EXPECT_FALSE(ks_obj_is_qstr(o) || ks_obj_is_immediate_obj(o) || ks_obj_is_small_int(o) || ks_obj_is_obj(o));
        EXPECT_EQ(ks_obj_get_type(o), &ks_type_float);
    }
}

TEST(ObjWord, FloatRoundTripCopiesBitsThreeAndTwo) {
    // 0.1 is 0x3DCCCCCD and comes back as 0x3DCCCCCF.
    EXPECT_EQ(float_bits(ks_obj_float_get(ks_obj_new_float(0.1f))), 0x3DCCCCCFu);
    uint32_t samples[] = {0x3F800000u, 0x3DCCCCCDu, 0x12345678u, 0xC2F6E979u, 0x00000001u, 0x7F7FFFFFu};
    for (uint32_t b : samples) {
        float f;
        memcpy(&f, &b, 4);
        uint32_t back = float_bits(ks_obj_float_get(ks_obj_new_float(f)));
        // The upper 30 bits survive unchanged. The two low bits are taken by the tag, so reading
        // the float back has to fill them from somewhere.
        EXPECT_EQ(back & ~3u, b & ~3u) << std::hex << b;
        // Bits 3 and 2 are copied down into bits 1 and 0. 0xC2F6E979 ends in binary 1001, so its
        // low bits become 10 and it returns as 0xC2F6E97A. A pattern ending in four zero bits,
        // such as that of 1.0, comes back exact.
        EXPECT_EQ(back & 3u, (b >> 2) & 3u) << std::hex << b;
    }
}

TEST(ObjWord, EveryNaNIsTheCanonicalWord) {
    // Quiet, signalling, negative and full-payload patterns must all collapse to 0x7FC00000 before
    // encoding. With the usual arithmetic that gives 0x7FC00002 + 0x80800000, which wraps to
    // 0x00400002.
    uint32_t nans[] = {0x7FC00000u, 0x7F800001u, 0xFFC00000u, 0x7FFFFFFFu};
    for (uint32_t b : nans) {
        float f;
        memcpy(&f, &b, 4);
        ks_obj_t o = ks_obj_new_float(f);
        EXPECT_EQ(word(o), 0x00400002u);
        EXPECT_EQ(float_bits(ks_obj_float_get(o)), 0x7FC00000u);
        EXPECT_EQ(ks_obj_get_type(o), &ks_type_float);
    }
}

TEST(ObjWord, ImmediateAndQstrWordsNeedNoMemory) {
    // These three are complete values in the word itself, so their types are found without reading
    // an object header. False and True differ only in bit 5.
    EXPECT_EQ(word(ks_const_none), 0x0Eu);
    EXPECT_EQ(word(ks_const_false), 0x1Eu);
    EXPECT_EQ(word(ks_const_true), 0x3Eu);
    EXPECT_EQ(ks_obj_get_type(ks_const_none), &ks_type_NoneType);
    EXPECT_EQ(ks_obj_get_type(ks_const_false), &ks_type_bool);
    EXPECT_EQ(ks_obj_get_type(ks_const_true), &ks_type_bool);
    // Covers the lowest indexes, where a tag mix-up would show first, and 524287, the largest
    // index that fits in 19 bits.
    for (qstr q : {(qstr)0, (qstr)1, (qstr)2, (qstr)3, (qstr)1334, (qstr)((1u << 19) - 1)}) {
        ks_obj_t o = KS_OBJ_NEW_QSTR(q);
        EXPECT_TRUE(ks_obj_is_qstr(o));
        EXPECT_EQ(KS_OBJ_QSTR_VALUE(o), q);
        EXPECT_EQ(ks_obj_get_type(o), &ks_type_str) << q;
    }
    EXPECT_EQ(ks_obj_get_type(KS_OBJ_NEW_SMALL_INT(5)), &ks_type_int);
}

TEST(ObjWord, SmallIntLimits) {
    // A small int n is stored as 2n + 1, so -1 is all ones and 0 is 1.
    EXPECT_EQ(word(KS_OBJ_NEW_SMALL_INT(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(word(KS_OBJ_NEW_SMALL_INT(0)), 1u);
    // The tag bit leaves 31 bits for a signed value, so the range runs from -2^30 to 2^30 - 1. The
    // checks below step one past each end.
    EXPECT_EQ(KS_OBJ_SMALL_INT_VALUE(KS_OBJ_NEW_SMALL_INT(1073741823)), 1073741823);
    EXPECT_EQ(KS_OBJ_SMALL_INT_VALUE(KS_OBJ_NEW_SMALL_INT(-1073741824)), -1073741824);
    EXPECT_TRUE(KS_SMALL_INT_FITS((ks_int_t)1073741823));
    EXPECT_FALSE(KS_SMALL_INT_FITS((ks_int_t)1073741824));
    EXPECT_TRUE(KS_SMALL_INT_FITS((ks_int_t)-1073741824));
    EXPECT_FALSE(KS_SMALL_INT_FITS((ks_int_t)-1073741825));
    // The unsigned check has the same upper limit, since 0x3FFFFFFF is 1073741823.
    EXPECT_TRUE(ks_small_uint_fits(0x3FFFFFFFu));
    EXPECT_FALSE(ks_small_uint_fits(0x40000000u));
}

TEST_F(ObjModelTest, TypeNames) {
    EXPECT_STREQ(ks_obj_get_type_str(ks_const_none), "NoneType");
    EXPECT_STREQ(ks_obj_get_type_str(ks_const_true), "bool");
    EXPECT_STREQ(ks_obj_get_type_str(KS_OBJ_NEW_QSTR(KS_QSTR_object)), "str");
    EXPECT_STREQ(ks_obj_get_type_str(ks_obj_new_float(2.0f)), "float");
}

TEST_F(ObjModelTest, TruthOfWordsAndContainers) {
    EXPECT_FALSE(ks_obj_is_true(ks_const_none));
    EXPECT_FALSE(ks_obj_is_true(ks_const_false));
    EXPECT_TRUE(ks_obj_is_true(ks_const_true));
    EXPECT_FALSE(ks_obj_is_true(KS_OBJ_NEW_SMALL_INT(0)));
    // Any nonzero small int is true, negative ones included.
    EXPECT_TRUE(ks_obj_is_true(KS_OBJ_NEW_SMALL_INT(-7)));
    // An object with no unary_op slot at all is true.
    EXPECT_TRUE(ks_obj_is_true(KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj)));
    // An empty tuple is false through its length.
    EXPECT_FALSE(ks_obj_is_true(ks_const_empty_tuple));
}

TEST_F(ObjModelTest, EqualityShortcutsAndDeclines) {
    // Same word: SAME without asking any slot.
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_EQUAL, ks_const_none, ks_const_none), ks_const_true);
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_NOT_EQUAL, ks_const_none, ks_const_none), ks_const_false);
    // Two different small ints are different without a slot call.
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_EQUAL, KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NEW_SMALL_INT(2)), ks_const_false);
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_NOT_EQUAL, KS_OBJ_NEW_SMALL_INT(1), KS_OBJ_NEW_SMALL_INT(2)), ks_const_true);
    // Types with no binary_op slot decline; distinct words are then different.
    ks_obj_t e = KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj), n = KS_OBJ_FROM_PTR(&ks_const_notimplemented_obj);
    // Equality gives a plain answer here instead of raising, even though neither type can compare
    // itself.
    EXPECT_FALSE(ks_obj_equal(e, n));
    EXPECT_TRUE(ks_obj_equal(e, e));
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_NOT_EQUAL, e, n), ks_const_true);
    // Distinct qstrs are different strings.
    EXPECT_FALSE(ks_obj_equal(KS_OBJ_NEW_QSTR(KS_QSTR_append), KS_OBJ_NEW_QSTR(KS_QSTR_object)));
    EXPECT_TRUE(ks_obj_equal(KS_OBJ_NEW_QSTR(KS_QSTR_object), KS_OBJ_NEW_QSTR(KS_QSTR_object)));
}

TEST_F(ObjModelTest, NaNIsNotEqualToItself) {
    // Every NaN shares one word, so both operands are identical here. The same-word shortcut must
    // therefore leave floats out, or NaN would equal itself.
    ks_obj_t nan = ks_obj_new_float(__builtin_nanf(""));
    EXPECT_FALSE(ks_obj_equal(nan, nan));
    EXPECT_EQ(ks_obj_equal_not_equal(KS_BINARY_OP_NOT_EQUAL, nan, nan), ks_const_true);
}

TEST_F(ObjModelTest, IntConversionsOfBoolsAndSmallInts) {
    // Starts at a value that is neither 0 nor 1, so the checks below show that the call really
    // wrote v.
    ks_int_t v = 99;
    EXPECT_TRUE(ks_obj_get_int_maybe(ks_const_true, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(ks_obj_get_int_maybe(ks_const_false, &v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ks_obj_get_int(KS_OBJ_NEW_SMALL_INT(-12345)), -12345);
    // The maybe form reports failure through its result, while ks_obj_get_int raises and so has to
    // run inside raised_by.
    EXPECT_FALSE(ks_obj_get_int_maybe(ks_const_none, &v));
    ks_obj_t exc = raised_by([] { ks_obj_get_int(ks_const_none); });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "can't convert NoneType to int");
    ks_float_t f;
    EXPECT_TRUE(ks_obj_get_float_maybe(ks_const_true, &f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(ks_obj_get_float_maybe(KS_OBJ_NEW_SMALL_INT(-3), &f));
    EXPECT_EQ(f, -3.0f);
    exc = raised_by([] { ks_obj_get_float(ks_const_none); });
    EXPECT_EQ(exc_message(exc), "can't convert NoneType to float");
}

TEST_F(ObjModelTest, GetIndexEdges) {
    // No list is needed: the type supplies the name used in the error text, and the length is
    // passed separately as 5.
    const ks_obj_type_t *t = &ks_type_list;
    // A negative index has the length added once, so -1 gives 4 and -5 gives 0. In slice mode the
    // result is then clamped to 0..5: 10 becomes 5, and -10 becomes -5 and then 0. The length
    // itself is a valid slice bound but not a valid element index.
    struct { ks_int_t index; bool slice; ks_int_t want; } ok[] = {
        {0, false, 0}, {4, false, 4}, {-1, false, 4}, {-5, false, 0},
        {10, true, 5}, {-10, true, 0}, {5, true, 5}, {-5, true, 0}, {2, true, 2},
    };
    for (auto &c : ok) {
        EXPECT_EQ(ks_get_index(t, 5, KS_OBJ_NEW_SMALL_INT(c.index), c.slice), (size_t)c.want) << c.index;
    }
    // True is accepted as index 1.
    EXPECT_EQ(ks_get_index(t, 5, ks_const_true, false), 1u);
    // 5 is one past the last element, and -6 is still -1 after the length is added. Without slice
    // mode neither is clamped.
    for (ks_int_t bad : {5, -6, 100}) {
        ks_obj_t exc = raised_by([&] { ks_get_index(t, 5, KS_OBJ_NEW_SMALL_INT(bad), false); });
        EXPECT_EQ(raised_type(exc), &ks_type_IndexError) << bad;
        EXPECT_EQ(exc_message(exc), "index out of range");
    }
    ks_obj_t exc = raised_by([&] { ks_get_index(t, 5, ks_const_none, false); });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "list indices must be integers, not NoneType");
}

TEST_F(ObjModelTest, IdOfWordsAndPointers) {
    // For an immediate the id is the word itself as a small int.
    EXPECT_EQ(ks_obj_id(ks_const_none), KS_OBJ_NEW_SMALL_INT(0x0E));
    ks_obj_t e = KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj);
    // The id of a pointer is the address shifted left by one with the tag bit set, so address
    // 0x1000 gives the word 0x2001. An address with bit 31 set would lose that bit in a 32-bit
    // word, so the formula is checked only below that limit.
    if (((uintptr_t)e & 0x80000000u) == 0) {
        EXPECT_EQ((uintptr_t)ks_obj_id(e), ((uintptr_t)e << 1) | 1);
    }
}

TEST_F(ObjModelTest, GetArrayRejectsOtherTypes) {
    // Seeded with a wrong length so that the zero below must come from the call.
    size_t len = 7;
    ks_obj_t *items;
    ks_obj_get_array(ks_const_empty_tuple, &len, &items);
    EXPECT_EQ(len, 0u);
    ks_obj_t exc = raised_by([&] { ks_obj_get_array(ks_const_none, &len, &items); });
    EXPECT_EQ(exc_message(exc), "object 'NoneType' isn't a tuple or list");
    // The type is acceptable this time and only the length is wrong, hence ValueError.
    exc = raised_by([&] { ks_obj_get_array_fixed_n(ks_const_empty_tuple, 2, &items); });
    EXPECT_EQ(raised_type(exc), &ks_type_ValueError);
    EXPECT_EQ(exc_message(exc), "requested length 2 but object has length 0");
}

TEST_F(ObjModelTest, SubscriptAndLenMessages) {
    ks_obj_t e = KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj);
    // KS_OBJ_NULL means the object has no length. ks_obj_len turns the same case into an
    // exception.
    EXPECT_EQ(ks_obj_len_maybe(e), KS_OBJ_NULL);
    EXPECT_EQ(exc_message(raised_by([&] { ks_obj_len(e); })), "object of type '' has no len()");
    // The third argument selects the operation: KS_OBJ_SENTINEL loads, KS_OBJ_NULL deletes, and
    // any other object is stored. The three calls differ only there, and each must give its own
    // message.
    EXPECT_EQ(exc_message(raised_by([&] { ks_obj_subscr(ks_const_none, KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_SENTINEL); })),
        "'NoneType' object isn't subscriptable");
    EXPECT_EQ(exc_message(raised_by([&] { ks_obj_subscr(ks_const_none, KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NULL); })),
        "'NoneType' object doesn't support item deletion");
    EXPECT_EQ(exc_message(raised_by([&] { ks_obj_subscr(ks_const_none, KS_OBJ_NEW_SMALL_INT(0), ks_const_true); })),
        "'NoneType' object doesn't support item assignment");
    ks_buffer_info_t info;
    // The plain call returns false when there is no buffer, and the _raise form throws for the
    // same object.
    EXPECT_FALSE(ks_get_buffer(ks_const_none, &info, KS_BUFFER_READ));
    EXPECT_EQ(exc_message(raised_by([&] { ks_get_buffer_raise(ks_const_none, &info, KS_BUFFER_READ); })),
        "object with buffer protocol required");
    EXPECT_EQ(ks_proto_get(0, ks_const_none), nullptr);
}
