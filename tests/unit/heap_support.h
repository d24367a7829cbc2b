// Set-up for the memory-layer tests: a fresh state record, a first heap area of
// a chosen size over a static buffer, the interned-string pools, the machine
// stack's real top (so the collector scans every frame of the test) and a
// small Python stack. The collector's root hooks of other subsystems get
// weak no-op stand-ins here, so a collection in a test never reaches code that
// is not written yet.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include "py/gc.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/weakstub_gc_roots.h"
#include "objmodel_support.h"
#include "supervisor/shared/port_heap.h"

__attribute__((weak)) void gc_collect_port_roots(void) {}
__attribute__((weak)) void background_callback_gc_collect(void) {}
__attribute__((weak)) void displayio_gc_collect(void) {}
__attribute__((weak)) void bleio_gc_collect(void) {}
__attribute__((weak)) void wifi_gc_collect(void) {}

static inline char *machine_stack_top(void) {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return (char *)addr + size;
}

// Overwrites the dead stack below the caller, so stale copies of pointers left
// by earlier calls cannot keep objects alive.
[[maybe_unused]] static KS_NOINLINE void scrub_stack(void) {
    char area[32 * 1024];
    memset(area, 0, sizeof(area));
    // Without this the compiler drops the stores to a dead array, and the
    // whole call with them.
    __asm__ volatile("" : : "r"(area) : "memory");
}

// Collects with nothing stale on the stack.
[[maybe_unused]] static KS_NOINLINE void clean_collect(void) {
    scrub_stack();
    gc_collect();
}

// A pointer kept where the collector cannot see it.
static inline uintptr_t hide(const void *p) {
    return ~(uintptr_t)p;
}
static inline void *unhide(uintptr_t h) {
    return (void *)~h;
}

// Block bytes of a hidden pointer's allocation (0 once it is freed), computed
// in a frame of its own so the test's frame never holds the plain pointer.
[[maybe_unused]] static KS_NOINLINE size_t hidden_nbytes(uintptr_t h) {
    return gc_nbytes(unhide(h));
}

// Sets a root word of the state record from a hidden pointer (0 clears it).
[[maybe_unused]] static KS_NOINLINE void set_root(uintptr_t h) {
    KS_STATE_THREAD(stop_iteration_arg) = h ? unhide(h) : nullptr;
}

template <size_t HEAP_BYTES>
class HeapTest : public ::testing::Test {
protected:
    alignas(16) static inline uint8_t heap[HEAP_BYTES];
    alignas(8) static inline uint8_t pystack[2048];
    void SetUp() override {
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        gc_init(heap, heap + sizeof(heap));
        qstr_init();
        ks_stack_set_top(machine_stack_top());
        ks_stack_set_limit(1024 * 1024);
        ks_pystack_init(pystack, pystack + sizeof(pystack));
    }
    void TearDown() override {
        KS_STATE_THREAD(nlr_top) = nullptr;
        KS_STATE_THREAD(gc_lock_depth) = 0;
        gc_deinit();
    }
    size_t used_bytes() {
        gc_info_t info;
        gc_info(&info);
        return info.used;
    }
};

// A first area of 8 KB that grows into areas taken from the port heap.
class GrowingHeapTest : public HeapTest<8192> {
protected:
    void SetUp() override {
        static bool port_ready = false;
        if (!port_ready) {
            port_heap_init();
            port_ready = true;
        }
        HeapTest<8192>::SetUp();
    }
};

static inline size_t heap_area_count(void) {
    size_t n = 0;
    for (ks_state_mem_area_t *a = &KS_STATE_MEM(area); a != nullptr; a = a->next) {
        n++;
    }
    return n;
}

// The expanded message of an exception raised with a message, or "".
static inline std::string raised_message(ks_obj_t exc) {
    ks_obj_exception_t *e = ks_obj_exception_get_native(exc);
    if (e->args == nullptr || e->args->len == 0) {
        return std::string();
    }
    vstr_t v;
    ks_print_t print;
    vstr_init_print(&v, 16, &print);
    ks_obj_print_helper(&print, e->args->items[0], PRINT_STR);
    std::string s(v.buf, v.len);
    vstr_clear(&v);
    return s;
}
