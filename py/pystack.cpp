// The Python frame stack: a region handed over by the run cycle, taken in
// 8-byte steps and given back strictly last in, first out. Its used part is a
// root of the collector.
#include "py/ksstate.h"
#include "py/runtime.h"

void ks_pystack_init(void *start, void *end) {
    KS_STATE_THREAD(pystack_start) = (uint8_t *)start;
    KS_STATE_THREAD(pystack_end) = (uint8_t *)end;
    KS_STATE_THREAD(pystack_cur) = (uint8_t *)start;
}

void *ks_pystack_alloc(size_t n_bytes) {
    n_bytes = (n_bytes + 7) & ~(size_t)7;
    uint8_t *cur = KS_STATE_THREAD(pystack_cur);
    if (n_bytes > (size_t)(KS_STATE_THREAD(pystack_end) - cur)) {
        ks_raise_type_arg(&ks_type_RuntimeError, KS_OBJ_NEW_QSTR(KS_QSTR_pystack_space_exhausted));
    }
    KS_STATE_THREAD(pystack_cur) = cur + n_bytes;
    return cur;
}

void ks_pystack_free(void *ptr) {
    uint8_t *p = (uint8_t *)ptr;
    if (p >= KS_STATE_THREAD(pystack_start) && p <= KS_STATE_THREAD(pystack_cur)) {
        KS_STATE_THREAD(pystack_cur) = p;
    }
}

size_t ks_pystack_usage(void) {
    return (size_t)(KS_STATE_THREAD(pystack_cur) - KS_STATE_THREAD(pystack_start));
}

size_t ks_pystack_limit(void) {
    return (size_t)(KS_STATE_THREAD(pystack_end) - KS_STATE_THREAD(pystack_start));
}
