// Background work is run by the interpreter loop at every pending check (after
// jump-type opcodes and method calls) and after every normal return, but only
// while the queue holds something: the loop reads the queue head inline. This
// test replaces the queue with one whose head it controls and counts the runs.
#include "ks_test_env.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "supervisor/shared/run_cycle_hooks.h"

struct background_callback {
    int unused;
};

namespace {
background_callback queued_record;
int runs;
// Runs left before the queue drains (negative: it never drains).
int runs_until_empty;
}  // namespace

struct background_callback *volatile callback_head = nullptr;

void background_callback_run_all(void) {
    runs++;
    if (callback_head == nullptr) {
        return;
    }
    if (runs_until_empty > 0 && --runs_until_empty == 0) {
        callback_head = nullptr;
    }
}

namespace {

class VmBackgroundWork : public KsTestEnv {
protected:
    void TearDown() override {
        callback_head = nullptr;
        KsTestEnv::TearDown();
    }

    // Runs src as a module; how often background work ran.
    int runs_of(const char *src, bool queued, int until_empty = -1) {
        callback_head = queued ? &queued_record : nullptr;
        runs_until_empty = until_empty;
        runs = 0;
        ks_obj_t globals = ks_obj_new_dict(0);
        ks_obj_t exc = raised_by([&] {
            ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<bg>"), src, strlen(src), 0);
            ks_obj_dict_t *g = (ks_obj_dict_t *)KS_OBJ_TO_PTR(globals);
            ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, g, g);
        });
        EXPECT_EQ(exc, KS_OBJ_NULL) << src;
        return runs;
    }
};

struct Case {
    const char *src;
    int runs;  // with work queued all the time
};

const Case cases[] = {
    // The module's own return.
    {"x = 1\n", 1},
    // A function's return (run inline in the caller's loop) and the module's.
    {"def f():\n    return 1\nf()\n", 2},
    // The loops' jumps and the module's return (as many as before the head
    // was read inline, when every check called in).
    {"for i in range(3):\n    pass\n", 6},
    {"i = 0\nwhile i < 3:\n    i += 1\n", 6},
    // A method call checks after it returns (plus the method's own return),
    // twice, then the module's return.
    {"class C:\n    def m(self):\n        return 2\nc = C()\nc.m()\nc.m()\n", -1},
};

TEST_F(VmBackgroundWork, RunsAtEveryCheckWhileQueued) {
    for (const Case &c : cases) {
        int n = runs_of(c.src, true);
        if (c.runs >= 0) {
            EXPECT_EQ(n, c.runs) << c.src;
        } else {
            // Class creation runs its body as a function: at least the two
            // method calls with their returns and the module's return.
            EXPECT_GE(n, 5) << c.src;
        }
    }
}

TEST_F(VmBackgroundWork, NotRunWhileNothingIsQueued) {
    for (const Case &c : cases) {
        EXPECT_EQ(runs_of(c.src, false), 0) << c.src;
    }
}

TEST_F(VmBackgroundWork, StopsBeingRunOnceTheQueueDrains) {
    // Queued work is run at the first check; once it has drained the loop no
    // longer calls in, however many checks follow.
    EXPECT_EQ(runs_of("for i in range(100):\n    pass\n", true, 1), 1);
    EXPECT_EQ(runs_of("for i in range(100):\n    pass\n", true, 7), 7);
}

}  // namespace
