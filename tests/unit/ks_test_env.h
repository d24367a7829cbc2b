// A fresh interpreter environment for tests and test drivers: a zeroed state
// record, a collected heap over a static buffer, the machine stack's real top
// (so a collection scans every frame), a Python stack, the interned-string
// pools and the runtime's per-run state. Collections may run at any time (the
// root contributors of subsystems not written yet are no-ops, see
// heap_support.h, which also gives raised_by and raised_message).
//
// ks_test_env_init() serves drivers with their own main(); KsTestEnv is the
// GoogleTest fixture over it, with a 1 MB heap (KsTestEnvOf<N> for others).
#pragma once

#include <string>
#include "heap_support.h"

static inline void ks_test_env_init(void *heap, size_t heap_len, void *pystack, size_t pystack_len) {
    memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
    gc_init(heap, (uint8_t *)heap + heap_len);
    ks_stack_set_top(machine_stack_top());
    ks_stack_set_limit(1024 * 1024);
    ks_pystack_init(pystack, (uint8_t *)pystack + pystack_len);
    qstr_init();
    ks_init();
}

static inline void ks_test_env_deinit(void) {
    KS_STATE_THREAD(nlr_top) = nullptr;
    KS_STATE_THREAD(nlr_jump_callback_top) = nullptr;
    KS_STATE_THREAD(gc_lock_depth) = 0;
    gc_deinit();
}

template <size_t HEAP_BYTES = 1024 * 1024>
class KsTestEnvOf : public ::testing::Test {
protected:
    alignas(16) static inline uint8_t heap[HEAP_BYTES];
    alignas(16) static inline uint8_t pystack[4096];
    void SetUp() override {
        ks_test_env_init(heap, sizeof(heap), pystack, sizeof(pystack));
    }
    void TearDown() override {
        ks_test_env_deinit();
    }
};
using KsTestEnv = KsTestEnvOf<>;
