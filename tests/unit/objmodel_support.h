// Shared set-up for the object-model tests: a fresh state record, a collected
// heap over a static buffer and the interned-string pools, plus a helper that
// runs code under a non-local-return handler and hands back what it raised.
#pragma once

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/runtime.h"
#include "py/gc.h"
#include "py/qstr.h"

class ObjModelTest : public ::testing::Test {
protected:
    alignas(16) static inline uint8_t heap[128 * 1024];
    void SetUp() override {
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        gc_init(heap, heap + sizeof(heap));
        qstr_init();
        ks_stack_ctrl_init();
        ks_stack_set_limit(512 * 1024);
    }
    void TearDown() override {
        KS_STATE_THREAD(nlr_top) = nullptr;
    }
};

// Runs f under a handler; returns the raised object, or null when f returned.
template <typename F>
ks_obj_t raised_by(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return KS_OBJ_NULL;
    }
    return (ks_obj_t)nlr.ret_val;
}

// The type of a raised object, or null.
static inline const ks_obj_type_t *raised_type(ks_obj_t exc) {
    return exc == KS_OBJ_NULL ? nullptr : ks_obj_get_type(exc);
}

// The str() of an exception's first argument, as a std::string (test side only).
static inline std::string exc_message(ks_obj_t exc) {
    ks_obj_exception_t *e = ks_obj_exception_get_native(exc);
    if (e->args->len == 0) {
        return std::string();
    }
    ks_obj_t a = e->args->items[0];
    if (ks_obj_is_qstr(a)) {
        return qstr_str(KS_OBJ_QSTR_VALUE(a));
    }
    const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(a);
    return std::string((const char *)s->data, s->len);
}
