// Non-local return: handlers nest, a jump lands at the innermost one with its
// value, runs only the callbacks registered after that handler, and puts the
// Python frame stack top back.
#include <gtest/gtest.h>
#include <string.h>
#include "py/nlr.h"
#include "py/ksstate.h"

// Tags in the order the callbacks ran. There is room for eight, note() does not check the bound,
// and only ncalls is reset between tests, so entries from ncalls upward may be left over.
static int calls[8];
static int ncalls;

static void note(void *node) {
    // The tag is a small integer carried in the pointer-sized arg, so it is converted back and
    // never dereferenced.
    calls[ncalls++] = (int)(intptr_t)((nlr_jump_callback_node_call_function_1_t *)node)->arg;
}

// Both nodes live in this frame, which the jump abandons without returning, so they have to run
// while the frame is still intact. b is registered last and therefore runs first, giving 2 and
// then 1.
static KS_NOINLINE void jump_with_callbacks(void *val) {
    nlr_jump_callback_node_call_function_1_t a, b;
    a.arg = (void *)1;
    b.arg = (void *)2;
    nlr_push_jump_callback(&a.callback, note);
    nlr_push_jump_callback(&b.callback, note);
    nlr_jump(val);
}

class NlrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears both chain tops, which the tests later compare with nullptr.
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        ncalls = 0;
    }
};

TEST_F(NlrTest, PushReturnsZeroThenOneWithValue) {
    nlr_buf_t nlr;
    // Changed between nlr_push and the jump and read afterwards. Without volatile the value could
    // sit in a register that the jump restores to its old contents.
    volatile int passes = 0;
    if (nlr_push(&nlr) == 0) {
        passes = passes + 1;
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), &nlr);
        nlr_jump((void *)0x1234);
        FAIL() << "nlr_jump returned";
    } else {
        EXPECT_EQ(nlr.ret_val, (void *)0x1234);
        // The jump has already unlinked the handler, so this branch must not call nlr_pop.
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
    }
    EXPECT_EQ(passes, 1);
}

TEST_F(NlrTest, PopUnlinksOnNormalExit) {
    nlr_buf_t outer, inner;
    if (nlr_push(&outer) == 0) {
        if (nlr_push(&inner) == 0) {
            EXPECT_EQ(inner.prev, &outer);
            nlr_pop();
        }
        EXPECT_EQ(KS_STATE_THREAD(nlr_top), &outer);
        nlr_pop();
    }
    EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
}

TEST_F(NlrTest, InnermostHandlerCatchesAndOuterStaysLinked) {
    nlr_buf_t outer, inner;
    volatile int where = 0;
    if (nlr_push(&outer) == 0) {
        if (nlr_push(&inner) == 0) {
            nlr_jump((void *)8);
        } else {
            where = 1;
            EXPECT_EQ(inner.ret_val, (void *)8);
            EXPECT_EQ(KS_STATE_THREAD(nlr_top), &outer);
        }
        // The inner handler is no longer linked, so control comes back out of the push of outer.
        nlr_jump((void *)12);  // re-raise to the outer handler
    } else {
        EXPECT_EQ(where, 1);
        EXPECT_EQ(outer.ret_val, (void *)12);
    }
    EXPECT_EQ(KS_STATE_THREAD(nlr_top), nullptr);
}

// The handler lives in a frame below the one that registered `kept`.
static KS_NOINLINE void catch_jump_with_callbacks(void) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        jump_with_callbacks((void *)4);
    }
}

TEST_F(NlrTest, JumpRunsDeeperCallbacksNewestFirst) {
    nlr_jump_callback_node_call_function_1_t kept;
    kept.arg = (void *)9;
    nlr_push_jump_callback(&kept.callback, note);  // registered before the handler: stays
    catch_jump_with_callbacks();
    ASSERT_EQ(ncalls, 2);
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(KS_STATE_THREAD(nlr_jump_callback_top), &kept.callback);
    // Passing true unlinks the node and also runs it, which makes tag 9 the third entry.
    nlr_pop_jump_callback(true);
    EXPECT_EQ(ncalls, 3);
    EXPECT_EQ(calls[2], 9);
    EXPECT_EQ(KS_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

TEST_F(NlrTest, PopCallbackWithoutRunning) {
    nlr_jump_callback_node_call_function_1_t node;
    node.arg = (void *)3;
    nlr_push_jump_callback(&node.callback, note);
    nlr_pop_jump_callback(false);
    EXPECT_EQ(ncalls, 0);
    EXPECT_EQ(KS_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

TEST_F(NlrTest, JumpRestoresPystackTop) {
    static uint8_t pystack[64];
    KS_STATE_THREAD(pystack_cur) = pystack + 8;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        KS_STATE_THREAD(pystack_cur) = pystack + 40;  // frames allocated after the handler
        // A null value still takes the handler path, because the result of nlr_push signals the
        // jump, not ret_val.
        nlr_jump(nullptr);
    }
    EXPECT_EQ(KS_STATE_THREAD(pystack_cur), pystack + 8);
}
