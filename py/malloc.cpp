// The allocation front end over the collected heap: the m_malloc family (zeroed
// memory, MemoryError on request), object allocation with the type stored in
// the header, and tracked allocations kept alive through a list in the state.
#include <string.h>

#include "py/gc.h"
#include "py/ksstate.h"
#include "py/runtime.h"

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        ks_raise_msg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    ks_raise_msg_varg(&ks_type_MemoryError, KS_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
        (unsigned)num_bytes);
}

// A request the quick case could not serve: the full search, and the
// MemoryError when asked for. Out of line, so that the callers' frames, which
// the collection that the search may start scans as roots, stay small.
static KS_NOINLINE void *malloc_searching(size_t num_bytes, unsigned int gc_flags, bool raise) {
    if (num_bytes == 0) {
        return nullptr;
    }
    void *p = gc_alloc(num_bytes, gc_flags);
    if (p == nullptr && raise) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

// The collector's flags for a request; one-block requests mostly end in the
// quick case, inlined here.
static KS_ALWAYSINLINE void *malloc_with(size_t num_bytes, unsigned int gc_flags, bool raise) {
    void *p = gc_alloc_quick(&ks_state_ctx.mem, KS_STATE_THREAD(gc_lock_depth), num_bytes, gc_flags);
    if (p != nullptr) {
        return p;
    }
    return malloc_searching(num_bytes, gc_flags, raise);
}

void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    unsigned int gc_flags = 0;
    if (!(flags & M_MALLOC_COLLECT)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    if (flags & M_MALLOC_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    return malloc_with(num_bytes, gc_flags, (flags & M_MALLOC_RAISE) != 0);
}

void *m_malloc(size_t num_bytes) {
    return malloc_with(num_bytes, 0, true);
}

void *m_malloc0(size_t num_bytes) {
    return malloc_with(num_bytes, 0, true);
}

void *m_malloc_maybe(size_t num_bytes) {
    return malloc_with(num_bytes, 0, false);
}

void *m_malloc_without_collect(size_t num_bytes) {
    return malloc_with(num_bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT, true);
}

void *m_malloc_maybe_without_collect(size_t num_bytes) {
    return malloc_with(num_bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT, false);
}

void *m_malloc_with_finaliser(size_t num_bytes) {
    return malloc_with(num_bytes, GC_ALLOC_FLAG_HAS_FINALISER, true);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *p = gc_realloc(ptr, new_num_bytes, true);
    if (p == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return p;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) {
    gc_free(ptr);
}

void *ks_obj_malloc_helper(size_t num_bytes, const ks_obj_type_t *type) {
    ks_obj_base_t *base = (ks_obj_base_t *)malloc_with(num_bytes, 0, true);
    base->type = type;
    return base;
}

void *ks_obj_malloc_with_finaliser_helper(size_t num_bytes, const ks_obj_type_t *type) {
    ks_obj_base_t *base = (ks_obj_base_t *)malloc_with(num_bytes, GC_ALLOC_FLAG_HAS_FINALISER, true);
    base->type = type;
    return base;
}

// ---- tracked allocations

void *m_tracked_calloc(size_t nmemb, size_t size) {
    if (size != 0 && nmemb > (SIZE_MAX - sizeof(m_tracked_node_t)) / size) {
        return nullptr;
    }
    m_tracked_node_t *node = (m_tracked_node_t *)m_malloc_maybe(sizeof(m_tracked_node_t) + nmemb * size);
    if (node == nullptr) {
        return nullptr;
    }
    node->prev = nullptr;
    node->next = KS_STATE_VM(m_tracked_head);
    if (node->next != nullptr) {
        node->next->prev = node;
    }
    KS_STATE_VM(m_tracked_head) = node;
    return node->data;
}

void m_tracked_free(void *ptr_in) {
    if (ptr_in == nullptr) {
        return;
    }
    m_tracked_node_t *node = (m_tracked_node_t *)((uint8_t *)ptr_in - offsetof(m_tracked_node_t, data));
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        KS_STATE_VM(m_tracked_head) = node->next;
    }
    m_free(node);
}
