// The .ksb loader and saver: programs that behave the same loaded as compiled,
// saving as the exact inverse of loading, the header rules and their messages,
// and damaged files (every truncation, bad counts, lengths, qstr numbers, table
// indices, nesting) that must raise "incompatible .ksb file" and nothing worse.
#include <gtest/gtest.h>

#include <string>

#include "ks_test_env.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/objfloat.h"
#include "py/persistentcode.h"

namespace {

// Builds .ksb images, either by compiling source and saving it or by joining hand-made bytes, and
// feeds them to the loader under raised_by, so that a raised exception becomes a string the tests
// compare. Good images must load and then give the same result or the same bytes as what they came
// from. Damaged ones must end in one of three fixed messages. The hand-made images follow the
// order the loader reads: four header bytes, the qstr and object counts, the two tables, then one
// tree of raw codes. A module must be compiled or loaded into a ks_compiled_module_t before
// run_for_r or save_of can use it.
class PersistentCodeTest : public KsTestEnvOf<4 * 1024 * 1024> {};

// These three are spelled exactly as describe() joins them, type name, colon and message, so a
// test can compare whole strings and also catch a wrong exception type.
const std::string INCOMPATIBLE = "ValueError: incompatible .ksb file";
const std::string NATIVE = "ValueError: native code in .ksb unsupported";
const std::string KESTROW = "ValueError: Kestrow .ksb file; use Ombrix ksb-cross";

// Appends by length and not up to a terminator, because saved code contains zero bytes that must
// reach the string.
void string_strn(void *data, const char *str, size_t len) {
    ((std::string *)data)->append(str, len);
}

// Zeroed memory leaves the constant tables empty until the compiler fills them; just the type and
// the globals are set here. The dict is stored by pointer, which lets run_for_r swap in another
// one later.
ks_module_context_t *new_context(ks_obj_dict_t *globals) {
    ks_module_context_t *context = m_new0(ks_module_context_t, 1);
    context->module.base.type = &ks_type_module;
    context->module.globals = globals;
    return context;
}

// Compiles src into *cm (source name "prog.py").
void compile_module(const std::string &src, ks_compiled_module_t *cm) {
    // The source name becomes the first qstr of the module, which later tests look for both in
    // qstr_table[0] and as text in the saved bytes.
    qstr name = qstr_from_str("prog.py");
    ks_lexer_t *lex = ks_lexer_new_from_str_len(name, src.data(), src.size(), 0);
    ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
    cm->context = new_context(ks_globals_get());
    cm->rc = ks_compile_to_raw_code(&tree, name, false, cm->context);
}

// Compiling and saving both run inside raised_by, so a failure is reported with its message and
// whatever was written so far is returned. EXPECT is used because the ASSERT macros return without
// a value and do not compile in a function that returns a string.
std::string ksb_of(const std::string &src) {
    std::string out;
    ks_obj_t exc = raised_by([&] {
        ks_compiled_module_t cm;
        compile_module(src, &cm);
        ks_print_t print = {&out, string_strn};
        ks_raw_code_save(&cm, &print);
    });
    EXPECT_EQ(exc, KS_OBJ_NULL) << raised_message(exc);
    return out;
}

// Success also gives a word, so one string comparison covers both outcomes and a mismatch prints
// what really happened.
std::string describe(ks_obj_t exc) {
    if (exc == KS_OBJ_NULL) {
        return "loaded";
    }
    return std::string(ks_obj_get_type_str(exc)) + ": " + raised_message(exc);
}

// "loaded", or "Type: message" of what loading raised.
std::string load_result(const std::string &bytes, ks_compiled_module_t *cm = nullptr) {
    // Stands in as the target when the caller wants just the outcome and not the module.
    ks_compiled_module_t local = {nullptr, nullptr};
    ks_compiled_module_t *target = cm != nullptr ? cm : &local;
    return describe(raised_by([&] {
        ks_raw_code_load_mem((const uint8_t *)bytes.data(), bytes.size(), target);
    }));
}

// Runs a module function with a fresh dict as its globals and locals and
// returns repr(r) of what it left in r.
std::string run_for_r(ks_compiled_module_t *cm) {
    std::string out;
    ks_obj_t exc = raised_by([&] {
        ks_obj_dict_t *d = (ks_obj_dict_t *)KS_OBJ_TO_PTR(ks_obj_new_dict(0));
        // The context still holds the globals it was created with. It must point to the same dict
        // that is made current below, so that functions of the module and its top-level code see
        // the same names and r can be read back from d.
        cm->context->module.globals = d;
        ks_obj_dict_t *old_g = ks_globals_get(), *old_l = ks_locals_get();
        ks_globals_set(d);
        ks_locals_set(d);
        ks_call_function_0(ks_make_function_from_proto_fun(cm->rc, cm->context, nullptr));
        ks_globals_set(old_g);
        ks_locals_set(old_l);
        ks_print_t print = {&out, string_strn};
        ks_obj_print_helper(&print, ks_obj_dict_get(KS_OBJ_FROM_PTR(d), KS_OBJ_NEW_QSTR(qstr_from_str("r"))),
            PRINT_REPR);
    });
    // An exception is returned as text in place of the repr. A caller that compares two runs must
    // therefore also check that the text looks like a real result.
    return exc == KS_OBJ_NULL ? out : describe(exc);
}

std::string save_of(const ks_compiled_module_t *cm) {
    std::string out;
    ks_print_t print = {&out, string_strn};
    ks_obj_t exc = raised_by([&] { ks_raw_code_save(cm, &print); });
    EXPECT_EQ(exc, KS_OBJ_NULL) << describe(exc);
    return out;
}

// A module of one function by hand: header, the given tables, then one raw
// code with the given function data and children.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) {
        s += (char)b;
    }
    return s;
}

// The first byte names the format, the second is the version, the low two bits of the third are
// the sub-version, and 31 is the largest fourth byte that HeaderRules expects to be accepted.
const std::string HEADER = bytes({'O', 6, 3, 31});
// One qstr (<module>, by number), no objects.
std::string tables_1q() {
    // The two counts come first, one qstr and no objects, then the entry itself. A set lowest bit
    // marks a qstr given by number, with the number in the bits above: the 0x0f used in other
    // tables below is 15, so number 7. The entry is written as one plain byte, which works only
    // while the value stays under 0x80.
    return bytes({1, 0, (int)((KS_QSTR__lt_module_gt_ << 1) | 1)});
}
// Raw code of kind bytecode without children.
std::string raw_code(const std::string &fun_data) {
    // The size sits above three low bits that hold the kind and the children flag, all zero here.
    // Five bytes of function data give 5 << 3 = 40, a single byte 0x28; larger sizes take more
    // bytes, so the encoder's returned length is used.
    uint8_t buf[8];
    size_t n = ks_encode_uint(buf, fun_data.size() << 3);
    return std::string((const char *)buf, n) + fun_data;
}
// Frame of one slot, no arguments, code info of just the simple name 0.
const std::string PRELUDE = bytes({0x00, 0x02, 0x00});
// Two bytes, which together with the three of PRELUDE make the smallest valid function here. That
// is where the literal 5 << 3 in the damaged files comes from.
const std::string RETURN_NONE = bytes({KS_BC_LOAD_CONST_NONE, KS_BC_RETURN_VALUE});

// The last statement gathers into r the results of defaults, keyword-only arguments, a generator,
// a closure, a class, a caught exception and many kinds of constant, so one repr covers them all.
// For example f(1, c=3, z=5) gives (1, 2, (), 3, 4, [('z', 5)]), and the two inc calls give 11 and
// 13 because they share x.
const char *const PROGRAM =
    "import math\n"
    "def f(a, b=2, *args, c, d=4, **kw):\n"
    "    return (a, b, args, c, d, sorted(kw.items()))\n"
    "def gen(n):\n"
    "    for i in range(n):\n"
    "        yield i * i\n"
    "def outer():\n"
    "    x = 10\n"
    "    def inner(y):\n"
    "        nonlocal x\n"
    "        x += y\n"
    "        return x\n"
    "    return inner\n"
    "class C:\n"
    "    k = 'class attribute'\n"
    "    def m(self):\n"
    "        return self.k.upper()\n"
    "try:\n"
    "    1 / 0\n"
    "except ZeroDivisionError as e:\n"
    "    caught = type(e).__name__\n"
    "inc = outer()\n"
    "long_text = 'a fairly long string constant that the compiler keeps as an object ' * 1\n"
    "r = (f(1, c=3, z=5), list(gen(4)), inc(1), inc(2), C().m(), caught,\n"
    "     12345678901234567890123, -98765432109876543210, 2**40, 0.1, -2.5e-7, 1e30, float('inf'),\n"
    "     3j, 1.5+2j, b'\\x00bytes\\xff', b'', (1, (2.0, 'x'), None, True, False), ..., long_text,\n"
    "     math.pi > 3, [i for i in range(3)], {k: k * 2 for k in 'ab'})\n";

TEST_F(PersistentCodeTest, LoadedModuleRunsAsCompiled) {
    ks_compiled_module_t compiled;
    ASSERT_EQ(raised_by([&] { compile_module(PROGRAM, &compiled); }), KS_OBJ_NULL);
    std::string expected = run_for_r(&compiled);
    // The repr must open with two parentheses, since the first item of r is itself a tuple.
    // Without this check, the same exception text from both runs would count as equal results.
    ASSERT_EQ(expected.substr(0, 2), "((") << expected;

    std::string ksb = ksb_of(PROGRAM);
    // Starts with null pointers, so all that runs below was put there by the loader.
    ks_compiled_module_t loaded = {nullptr, nullptr};
    ASSERT_EQ(load_result(ksb, &loaded), "loaded");
    EXPECT_EQ(run_for_r(&loaded), expected);
    EXPECT_EQ(qstr_str(loaded.context->constants.qstr_table[0]), std::string("prog.py"));
}

// Loads each image and saves it again, expecting identical bytes. The programs add an empty
// module, a generator, a coroutine, and floats that are hard to keep as text: negative zero, a
// value at the tiny end of single precision and one near its maximum.
TEST_F(PersistentCodeTest, SavingIsTheInverseOfLoading) {
    const char *const programs[] = {PROGRAM, "", "x = 1\n", "def g():\n    yield\n", "async def h():\n    pass\n",
        "r = (-0.0, 1e-45, 3.4e38, -1j, complex(0, 0), (((),),))\n"};
    for (const char *src : programs) {
        std::string ksb = ksb_of(src);
        ks_compiled_module_t cm = {nullptr, nullptr};
        ASSERT_EQ(load_result(ksb, &cm), "loaded") << src;
        EXPECT_EQ(save_of(&cm), ksb) << src;
    }
}

// Near 2 to the power 31, neighbouring single-precision floats are 256 apart. 2147488281 is 4633
// above that power and rounds to 18 steps, 4608, which gives 2147488256. A text with too few
// digits would load back as a different float.
TEST_F(PersistentCodeTest, ComplexPartsKeepEveryBit) {
    // 2147488281 reads as the float 2147488256, whose shortest text for an
    // object word ("2147488000") is not exact enough for a part of a complex.
    std::string text = "2147488281-3.3j";
    // One qstr, one object, the qstr by number, then the object as kind, text length (15 here) and
    // text. Number texts carry no closing zero byte, unlike strings.
    std::string file = HEADER + bytes({1, 1, 0x0f, KS_KSB_OBJ_COMPLEX, (int)text.size()}) + text
                       + raw_code(PRELUDE + bytes({KS_BC_LOAD_CONST_OBJ, 0, KS_BC_POP_TOP}) + RETURN_NONE);
    ks_compiled_module_t cm = {nullptr, nullptr};
    ASSERT_EQ(load_result(file, &cm), "loaded");
    std::string saved = save_of(&cm);
    ks_compiled_module_t again = {nullptr, nullptr};
    ASSERT_EQ(load_result(saved, &again), "loaded");
    // Compared with the first saved image and not with the hand-made file, because the saver
    // writes its own text for the value. From the first save on, the bytes must no longer change.
    EXPECT_EQ(save_of(&again), saved);
    ASSERT_TRUE(ks_obj_is_exact_type(again.context->constants.obj_table[0], &ks_type_complex));
    ks_float_t re, im;
    ks_obj_complex_get(again.context->constants.obj_table[0], &re, &im);
    EXPECT_EQ(re, 2147488256.0f);
    EXPECT_EQ(im, -3.3f);
}

// The loaded flags are read from the three children, which stand in source order: g, h, p. A plain
// function must have neither flag set, so a loader that sets them blindly fails too.
TEST_F(PersistentCodeTest, ScopeFlagsComeFromTheSignature) {
    std::string ksb = ksb_of("def g():\n    yield 1\nasync def h():\n    pass\ndef p():\n    pass\n");
    ks_compiled_module_t cm = {nullptr, nullptr};
    ASSERT_EQ(load_result(ksb, &cm), "loaded");
    ASSERT_EQ(cm.rc->n_children, 3);
    EXPECT_TRUE(cm.rc->children[0]->is_generator);
    EXPECT_FALSE(cm.rc->children[0]->is_async);
    EXPECT_TRUE(cm.rc->children[1]->is_async);
    EXPECT_FALSE(cm.rc->children[2]->is_generator || cm.rc->children[2]->is_async);
    EXPECT_EQ(cm.rc->kind, KS_CODE_BYTECODE);
}

TEST_F(PersistentCodeTest, StaticPoolByNumberEverythingElseAsText) {
    // "__init__" is in the fixed static pool; "math" only in this build's main pool.
    qstr math = qstr_find_strn("math", 4);
    // Checks what the rest of the test relies on: math lies past the static pool but still among
    // the built-in qstrs, while __init__ lies inside the static pool. If the pools change, this
    // fails first and not the byte searches below.
    ASSERT_GE(math, (qstr)KS_QSTRnumber_of_static);
    ASSERT_LT(math, (qstr)KS_QSTRnumber_of);
    ASSERT_LT((qstr)KS_QSTR___init__, (qstr)KS_QSTRnumber_of_static);
    std::string ksb = ksb_of("import math\nclass A:\n    def __init__(self):\n        pass\n");
    // A qstr stored as text ends in a zero byte, so searching for the name together with that zero
    // finds a table entry and not just a part of a longer word.
    EXPECT_NE(ksb.find(std::string("math") + '\0'), std::string::npos);
    EXPECT_NE(ksb.find(std::string("prog.py") + '\0'), std::string::npos);
    EXPECT_EQ(ksb.find("__init__"), std::string::npos);
    // The same number coding as in the hand-made tables. With __init__ at number 17 the value is
    // 17 * 2 + 1 = 35, the single byte 0x23.
    uint8_t by_number[4];
    size_t n = ks_encode_uint(by_number, (KS_QSTR___init__ << 1) | 1);
    EXPECT_NE(ksb.find(std::string((const char *)by_number, n)), std::string::npos);
}

// In the third byte, bits 0 and 1 are the sub-version, bits 2 to 5 and bit 7 belong to the
// architecture, and bit 6 marks architecture flags. So 0x07 is architecture 1 with sub-version 3,
// and 0x3f is architecture 15 with the same sub-version. The order of the checks shows in the
// messages: a first byte of K gets its own message whatever the version is.
TEST_F(PersistentCodeTest, HeaderRules) {
    // Drops the four header bytes and keeps the rest, so that the header alone decides each
    // result.
    std::string body = ksb_of("r = 1\n").substr(4);
    struct {
        std::string header;
        std::string result;
    } cases[] = {
        {bytes({'O', 6, 3, 31}), "loaded"},
        {bytes({'O', 6, 0, 31}), "loaded"},  // bytecode only: any sub-version
        {bytes({'O', 6, 3, 15}), "loaded"},
        {bytes({'K', 6, 3, 31}), KESTROW},
        {bytes({'K', 5, 0, 0}), KESTROW},
        {bytes({'M', 6, 3, 31}), INCOMPATIBLE},
        {bytes({0, 6, 3, 31}), INCOMPATIBLE},
        {bytes({'O', 5, 3, 31}), INCOMPATIBLE},
        {bytes({'O', 7, 3, 31}), INCOMPATIBLE},
        {bytes({'O', 6, 3, 32}), INCOMPATIBLE},
        {bytes({'O', 6, 0x07, 31}), NATIVE},        // architecture 1, sub-version 3
        {bytes({'O', 6, 0x3f, 31}), NATIVE},        // architecture 15
        {bytes({'O', 6, 0x83, 31}), NATIVE},        // architecture bit 7
        {bytes({'O', 6, 0x04, 31}), INCOMPATIBLE},  // native code needs sub-version 3
        {bytes({'O', 6, 0x86, 31}), INCOMPATIBLE},
        {bytes({'O', 6, 0x43, 31}), INCOMPATIBLE},  // architecture-flags marker
        {bytes({'O', 6, 0x40, 31}), INCOMPATIBLE},
        {bytes({'O', 6, 0x47, 31}), NATIVE},        // native is reported before bit 6
    };
    for (auto &c : cases) {
        EXPECT_EQ(load_result(c.header + body), c.result) << (int)c.header[0] << " " << (int)c.header[1] << " "
                                                          << (int)c.header[2] << " " << (int)c.header[3];
    }
}

// Cuts the image at each length from zero to one byte short. A cut may fall inside a header, a
// count, a text or bytecode, and each one must give the same message.
TEST_F(PersistentCodeTest, EveryTruncationIsIncompatible) {
    std::string ksb = ksb_of(PROGRAM);
    ASSERT_EQ(load_result(ksb), "loaded");
    for (size_t n = 0; n < ksb.size(); n++) {
        ASSERT_EQ(load_result(ksb.substr(0, n)), INCOMPATIBLE) << "first " << n << " of " << ksb.size() << " bytes";
    }
    EXPECT_EQ(load_result(ksb + '\0'), INCOMPATIBLE);  // nothing may follow the code
}

// Each file breaks one rule of a module that otherwise has the shape of ok, which is loaded first
// to prove that the base itself is valid.
TEST_F(PersistentCodeTest, HandMadeModuleAndItsDamage) {
    std::string ok = HEADER + tables_1q() + raw_code(PRELUDE + RETURN_NONE);
    ASSERT_EQ(load_result(ok), "loaded");
    // Numbers are stored seven bits to a byte, highest first, with the top bit set on all but the
    // last byte. These five bytes hold 4 + 28 one bits, 0xffffffff, the largest 32-bit value. The
    // loader must refuse it as incompatible and not end in a memory error.
    const std::string huge = bytes({0x8f, 0xff, 0xff, 0xff, 0x7f});
    // Some bytes need decoding. A qstr length of 0x84 0x58 is 4 * 128 + 88 = 600, a text of 300
    // bytes. The child count 0x84 0x80 0x00 is 65536, one past 16 bits. In a prelude the second
    // byte holds the code info size above its lowest bit, so 0x02 means one byte and 0x14 ten,
    // more than the data has. Jump operands are offset by 0x40 and count from the next
    // instruction: +2 lands just behind the two closing bytes, -3 one byte before the jump itself.
    struct {
        const char *what;
        std::string file;
    } cases[] = {
        {"huge qstr count", HEADER + huge + bytes({0, 0x0f}) + raw_code(PRELUDE + RETURN_NONE)},
        {"huge object count", HEADER + bytes({1}) + huge + bytes({0x0f}) + raw_code(PRELUDE + RETURN_NONE)},
        {"varint past 32 bits", HEADER + bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})},
        {"no qstrs", HEADER + bytes({0, 0}) + raw_code(PRELUDE + RETURN_NONE)},
        {"qstr number 0", HEADER + bytes({1, 0, 0x01}) + raw_code(PRELUDE + RETURN_NONE)},
        {"qstr number beyond the firmware's", HEADER + bytes({1, 0, 0x80 | ((KS_QSTRnumber_of << 1 | 1) >> 7),
                                                  (KS_QSTRnumber_of << 1 | 1) & 0x7f}) + raw_code(PRELUDE + RETURN_NONE)},
        {"qstr text without its 0", HEADER + bytes({1, 0, 4, 'a', 'b', 'c'}) + raw_code(PRELUDE + RETURN_NONE)},
        {"qstr text not UTF-8", HEADER + bytes({1, 0, 4, 'a', 0xff, 0}) + raw_code(PRELUDE + RETURN_NONE)},
        {"qstr text too long", HEADER + bytes({1, 0, 0x84, 0x58}) + std::string(300, 'a') + '\0'
                                   + raw_code(PRELUDE + RETURN_NONE)},
        {"object kind 0", HEADER + bytes({1, 1, 0x0f, 0}) + raw_code(PRELUDE + RETURN_NONE)},
        {"object kind 11", HEADER + bytes({1, 1, 0x0f, 11}) + raw_code(PRELUDE + RETURN_NONE)},
        {"str not UTF-8", HEADER + bytes({1, 1, 0x0f, 5, 2, 0xc3, 0x28, 0}) + raw_code(PRELUDE + RETURN_NONE)},
        {"str without its 0", HEADER + bytes({1, 1, 0x0f, 5, 1, 'a', 'b'}) + raw_code(PRELUDE + RETURN_NONE)},
        {"str longer than the file", HEADER + bytes({1, 1, 0x0f, 5}) + huge + bytes({'a'})},
        {"bad int text", HEADER + bytes({1, 1, 0x0f, 7, 3, '1', '2', 'x'}) + raw_code(PRELUDE + RETURN_NONE)},
        {"empty int text", HEADER + bytes({1, 1, 0x0f, 7, 0}) + raw_code(PRELUDE + RETURN_NONE)},
        {"bad float text", HEADER + bytes({1, 1, 0x0f, 8, 3, 'a', 'b', 'c'}) + raw_code(PRELUDE + RETURN_NONE)},
        {"imaginary float", HEADER + bytes({1, 1, 0x0f, 8, 2, '1', 'j'}) + raw_code(PRELUDE + RETURN_NONE)},
        {"tuple longer than the file", HEADER + bytes({1, 1, 0x0f, 10}) + huge + bytes({1, 1})},
        {"raw code of kind 1", HEADER + tables_1q() + bytes({(5 << 3) | 1}) + PRELUDE + RETURN_NONE},
        {"raw code longer than the file", HEADER + tables_1q() + huge + PRELUDE + RETURN_NONE},
        {"huge child count", HEADER + tables_1q() + bytes({(5 << 3) | 4}) + PRELUDE + RETURN_NONE + huge},
        {"child count past 16 bits", HEADER + tables_1q() + bytes({(5 << 3) | 4}) + PRELUDE + RETURN_NONE
                                         + bytes({0x84, 0x80, 0x00})},
        {"simple name index out of range", HEADER + tables_1q() + raw_code(bytes({0, 2, 1}) + RETURN_NONE)},
        {"code info larger than the data", HEADER + tables_1q() + raw_code(bytes({0, 0x14, 0}) + RETURN_NONE)},
        {"empty code info", HEADER + tables_1q() + raw_code(bytes({0, 0}) + RETURN_NONE)},
        {"no bytecode", HEADER + tables_1q() + raw_code(PRELUDE)},
        {"empty function data", HEADER + tables_1q() + raw_code("")},
        {"unfinished signature", HEADER + tables_1q() + raw_code(bytes({0x80}))},
        {"cell outside the frame", HEADER + tables_1q() + raw_code(bytes({0, 0x03, 0, 5}) + RETURN_NONE)},
        {"two-byte line entry cut", HEADER + tables_1q() + raw_code(bytes({0, 0x04, 0, 0x81}) + RETURN_NONE)},
        {"more parameters than the frame", HEADER + tables_1q() + raw_code(bytes({0x02, 0x06, 0, 0, 0}) + RETURN_NONE)},
        {"qstr operand out of range", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_LOAD_NAME, 1}) + RETURN_NONE)},
        {"constant index out of range", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_LOAD_CONST_OBJ, 0}) + RETURN_NONE)},
        {"child index out of range", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_MAKE_FUNCTION, 0}) + RETURN_NONE)},
        {"local outside the frame", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_LOAD_FAST_MULTI + 1}) + RETURN_NONE)},
        {"long local outside the frame", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_STORE_FAST_N, 1}) + RETURN_NONE)},
        {"jump past the end", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_JUMP, 0x40 + 2}) + RETURN_NONE)},
        {"jump before the start", HEADER + tables_1q() + raw_code(PRELUDE + bytes({KS_BC_JUMP, 0x40 - 3}) + RETURN_NONE)},
        {"operand cut", HEADER + tables_1q() + raw_code(PRELUDE + RETURN_NONE + bytes({KS_BC_LOAD_NAME}))},
        {"extra byte cut", HEADER + tables_1q() + raw_code(PRELUDE + RETURN_NONE + bytes({KS_BC_UNWIND_JUMP, 0x3d}))},
    };
    for (auto &c : cases) {
        EXPECT_EQ(load_result(c.file), INCOMPATIBLE) << c.what;
    }
    // the same shapes in range load
    std::string good_ops = PRELUDE + bytes({KS_BC_LOAD_NAME, 0, KS_BC_POP_TOP, KS_BC_JUMP, 0x40}) + RETURN_NONE;
    // Counterpart of the damaged cases: name index 0 exists, and a jump operand of 0x40 means
    // distance zero, so it lands on the instruction that follows.
    EXPECT_EQ(load_result(HEADER + tables_1q() + raw_code(good_ops)), "loaded");
    EXPECT_EQ(load_result(HEADER + bytes({1, 1, 0x0f, 7, 3, '-', '1', '2'}) + raw_code(PRELUDE + RETURN_NONE)), "loaded");
}

// Both trees are deep enough that a loader calling itself once per level would use 20000 nested
// calls. The loops that walk the results are iterative for the same reason.
TEST_F(PersistentCodeTest, DeepNestingNeedsNoMachineStack) {
    const size_t depth = 20000;
    // a constant tuple nested depth times around None
    std::string tuple;
    // Each level adds two bytes, the tuple kind and a length of 1, and the single item is the next
    // level.
    for (size_t i = 0; i < depth; i++) {
        tuple += bytes({KS_KSB_OBJ_TUPLE, 1});
    }
    tuple += bytes({KS_KSB_OBJ_NONE});
    ks_compiled_module_t cm = {nullptr, nullptr};
    ASSERT_EQ(load_result(HEADER + bytes({1, 1, 0x0f}) + tuple + raw_code(PRELUDE + RETURN_NONE), &cm), "loaded");
    ks_obj_t o = cm.context->constants.obj_table[0];
    size_t levels = 0;
    while (ks_obj_is_exact_type(o, &ks_type_tuple)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(o, &len, &items);
        ASSERT_EQ(len, 1u);
        o = items[0];
        levels++;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(o, ks_const_none);

    // raw codes nested depth times, each with one child
    std::string tree;
    std::string fun = PRELUDE + RETURN_NONE;
    for (size_t i = 0; i < depth; i++) {
        // The children flag makes the loader expect a count after the function data, and the child
        // itself follows that count. The head is 5 * 8 plus the flag, which still fits in one
        // byte.
        tree += bytes({(int)(fun.size() << 3) | KS_KSB_RC_HAS_CHILDREN}) + fun + bytes({1});
    }
    tree += raw_code(fun);
    // Clears the pointers left by the tuple module, so the walk below can only follow what this
    // load produced.
    cm = {nullptr, nullptr};
    ASSERT_EQ(load_result(HEADER + tables_1q() + tree, &cm), "loaded");
    const ks_raw_code_t *rc = cm.rc;
    levels = 0;
    // The innermost raw code was written without the children flag, so it has none and ends the
    // walk.
    while (rc->n_children == 1) {
        rc = rc->children[0];
        levels++;
    }
    EXPECT_EQ(levels, depth);
    // and a truncated deep tree is still only incompatible
    EXPECT_EQ(load_result(HEADER + tables_1q() + tree.substr(0, tree.size() - 3)), INCOMPATIBLE);
}

// A reader over a string that counts its close calls.
struct counting_reader {
    // Borrowed from the test, which keeps the string alive while the reader is in use.
    const std::string *data;
    size_t pos;
    int closes;
};
// The cast to uint8_t returns bytes from 0x80 up as 128 to 255 and not as sign-extended values. At
// the end the position stays put, so repeated reads keep returning the end marker.
ks_uint_t counting_readbyte(void *d) {
    counting_reader *r = (counting_reader *)d;
    return r->pos < r->data->size() ? (uint8_t)(*r->data)[r->pos++] : KS_READER_EOF;
}
void counting_close(void *d) {
    ((counting_reader *)d)->closes++;
}

// The loader must close the reader exactly once, whether it succeeds, runs out of input halfway,
// refuses the header or finds nothing to read.
TEST_F(PersistentCodeTest, ReaderIsClosedOnSuccessAndOnError) {
    std::string good = ksb_of("r = 2\n");
    std::string inputs[] = {good, good.substr(0, good.size() / 2), bytes({'K', 6, 3, 31}), ""};
    for (auto &input : inputs) {
        counting_reader state = {&input, 0, 0};
        ks_reader_t reader = {&state, counting_readbyte, counting_close};
        ks_compiled_module_t cm = {nullptr, nullptr};
        // The outcome is ignored on purpose, since only the number of close calls matters here.
        raised_by([&] { ks_raw_code_load(&reader, &cm); });
        EXPECT_EQ(state.closes, 1) << input.size();
    }
}

TEST_F(PersistentCodeTest, FileLoaderReadsAFile) {
    std::string ksb = ksb_of("r = 'from a file'\n");
    // Must be a writable array, because mkstemp replaces the X characters in place and the result
    // is the path used below.
    char path[] = "/tmp/test_persistentcode_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, ksb.data(), ksb.size()), (ssize_t)ksb.size());
    close(fd);
    ks_compiled_module_t cm = {nullptr, nullptr};
    ks_obj_t exc = raised_by([&] { ks_raw_code_load_file(qstr_from_str(path), &cm); });
    // Removed before the assertion, which would leave the test on a failed load and keep the file
    // on disk.
    unlink(path);
    ASSERT_EQ(exc, KS_OBJ_NULL) << describe(exc);
    EXPECT_EQ(run_for_r(&cm), "'from a file'");
}

TEST_F(PersistentCodeTest, EverySingleByteDamageIsHandled) {
    std::string ksb = ksb_of(PROGRAM);
    // The lowest values, the largest one-byte number, a lone continuation bit and all bits set,
    // which strain counts, lengths, indices and opcodes alike.
    static const uint8_t values[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
    size_t loaded = 0, rejected = 0;
    for (size_t i = 0; i < ksb.size(); i++) {
        for (uint8_t v : values) {
            std::string damaged = ksb;
            damaged[i] = (char)v;
            std::string r = load_result(damaged);
            // Loading can be right here: the byte may already have had this value, or the change
            // may give another valid module, such as one with a different letter in a constant.
            // The module is not run.
            if (r == "loaded") {
                loaded++;
            } else {
                ASSERT_TRUE(r == INCOMPATIBLE || r == NATIVE || r == KESTROW) << "byte " << i << " = " << (int)v << ": " << r;
                rejected++;
            }
        }
    }
    // Five values are tried at each position, so on average more than one of them has to be
    // refused. This guards against a loader that accepts nearly anything.
    EXPECT_GT(rejected, ksb.size());
}

}  // namespace
