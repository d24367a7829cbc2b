// Python calls that run inline in the caller's dispatch loop, with a machine
// stack and a Python stack big enough for call chains longer than the table of
// inline callers: past it, calls go through the call slot again, and results,
// exceptions, tracebacks and the Python stack must come out as in a short chain.
#include "ks_test_env.h"
#include "py/lexer.h"
#include "py/parse.h"

namespace {

class VmInlineCalls : public ::testing::Test {
protected:
    alignas(16) static inline uint8_t heap[1024 * 1024];
    alignas(16) static inline uint8_t pystack[256 * 1024];
    void SetUp() override {
        ks_test_env_init(heap, sizeof(heap), pystack, sizeof(pystack));
        ks_stack_set_limit(2 * 1024 * 1024);
    }
    void TearDown() override {
        ks_test_env_deinit();
    }

    // Runs src as a module with fresh globals; the exception it raised, or null.
    ks_obj_t run(const char *src) {
        globals = ks_obj_new_dict(0);
        return raised_by([&] {
            ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<inline>"), src, strlen(src), 0);
            ks_obj_dict_t *g = (ks_obj_dict_t *)KS_OBJ_TO_PTR(globals);
            ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, g, g);
        });
    }

    ks_int_t global_int(const char *name) {
        ks_obj_t v = ks_obj_dict_get(globals, KS_OBJ_NEW_QSTR(qstr_from_str(name)));
        EXPECT_TRUE(ks_obj_is_small_int(v)) << name;
        return KS_OBJ_SMALL_INT_VALUE(v);
    }

    ks_obj_t globals = KS_OBJ_NULL;
};

const char *const chains =
    "def down(n):\n"
    "    if n == 0:\n"
    "        raise ValueError('bottom')\n"
    "    return down(n - 1) + 1\n"
    "def catch_at(n, k):\n"
    "    if n == k:\n"
    "        try:\n"
    "            return down(n)\n"
    "        except ValueError:\n"
    "            return 1000 + n\n"
    "    return catch_at(n + 1, k) + 1\n"
    "def count(n):\n"
    "    return 0 if n == 0 else count(n - 1) + 1\n"
    "class C:\n"
    "    def walk(self, n):\n"
    "        return n if n == 0 else self.walk(n - 1) + 1\n"
    "caught_deep = catch_at(0, 300)\n"
    "caught_shallow = catch_at(0, 20)\n"
    "counted = count(1500)\n"
    "walked = C().walk(700)\n"
    "recounted = count(1500)\n";

TEST_F(VmInlineCalls, LongChainsGiveTheirResults) {
    uint8_t *before = KS_STATE_THREAD(pystack_cur);
    ASSERT_EQ(run(chains), KS_OBJ_NULL);
    EXPECT_EQ(global_int("caught_deep"), 1000 + 300 + 300);
    EXPECT_EQ(global_int("caught_shallow"), 1000 + 20 + 20);
    EXPECT_EQ(global_int("counted"), 1500);
    EXPECT_EQ(global_int("recounted"), 1500);
    EXPECT_EQ(global_int("walked"), 700);
    // Every frame was given back.
    EXPECT_EQ(KS_STATE_THREAD(pystack_cur), before);
}

TEST_F(VmInlineCalls, ExceptionFromTheBottomOfALongChainHasEveryFrame) {
    const size_t limit = KS_STATE_THREAD(stack_limit);
    ks_obj_t exc = run(
        "def down(n):\n"
        "    if n == 0:\n"
        "        raise KeyError('bottom')\n"
        "    return down(n - 1)\n"
        "down(400)\n");
    ASSERT_EQ(raised_type(exc), &ks_type_KeyError);
    size_t n;
    size_t *values;
    ks_obj_exception_get_traceback(exc, &n, &values);
    // (file, line, name) per frame, innermost first: 401 activations of
    // down, then the module.
    ASSERT_EQ(n, 3u * 402u);
    EXPECT_EQ(values[1], 3u);  // the raise
    for (size_t i = 1; i < 401; i++) {
        EXPECT_EQ(values[3 * i + 1], 4u) << i;  // each call
    }
    EXPECT_EQ(values[n - 2], 5u);  // the module's call
    // The machine-stack charge of the frames that ran inline is given back.
    EXPECT_EQ(KS_STATE_THREAD(stack_limit), limit);
}

TEST_F(VmInlineCalls, RunningOutOfPythonStackIsTheSameEveryTime) {
    ASSERT_EQ(run(
        "def deep(n):\n"
        "    global reached\n"
        "    reached = n\n"
        "    try:\n"
        "        return deep(n + 1)\n"
        "    finally:\n"
        "        pass\n"
        "depths = []\n"
        "for i in range(3):\n"
        "    try:\n"
        "        deep(0)\n"
        "    except RuntimeError:\n"
        "        depths.append(reached)\n"
        "first = depths[0]\n"
        "same = 1 if depths[0] == depths[1] == depths[2] else 0\n"), KS_OBJ_NULL);
    EXPECT_GT(global_int("first"), 1000);
    EXPECT_EQ(global_int("same"), 1);
}

}  // namespace
