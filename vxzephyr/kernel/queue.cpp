// Queues and FIFOs: intrusive singly linked lists; the first word of every item holds
// the link, so queueing never allocates.
#include "vxzephyr/kernel/kernel_internal.h"

namespace {
// Hands caller-owned items from thread to thread by linking them through their first word. Append
// and prepend relink under the kernel lock and broadcast, and get sleeps until head is set or the
// cancel count moves. Head and tail are either both null or both set, and every change must keep
// that true.
void *&link_of(void *item) { return *static_cast<void **>(item); }
}  // namespace

void k_queue_init(struct k_queue *queue) {
    vx::guard g;
    queue->head = queue->tail = nullptr;
    queue->cancels = 0;
}

void k_queue_append(struct k_queue *queue, void *data) {
    vx::guard g;
    link_of(data) = nullptr;
    if (queue->tail) link_of(queue->tail) = data;
    else queue->head = data;
    queue->tail = data;
    vx::notify_all();
}

void k_queue_prepend(struct k_queue *queue, void *data) {
    vx::guard g;
    link_of(data) = queue->head;
    queue->head = data;
    if (!queue->tail) queue->tail = data;
    vx::notify_all();
}

void *k_queue_get(struct k_queue *queue, k_timeout_t timeout) {
    vx::guard g;
    uint32_t cancels = queue->cancels;
    vx::wait_for(timeout, [&] { return queue->head != nullptr || queue->cancels != cancels; });
    void *item = queue->head;
    // The result of the wait is not needed: a null head means a timeout or a cancel, and an item
    // that is present is returned even if a cancel came as well.
    if (!item) return nullptr;
    queue->head = link_of(item);
    if (!queue->head) queue->tail = nullptr;
    return item;
}

void *k_queue_peek_head(struct k_queue *queue) {
    vx::guard g;
    return queue->head;
}

bool k_queue_remove(struct k_queue *queue, void *data) {
    vx::guard g;
    void *prev = nullptr;
    for (void *item = queue->head; item; prev = item, item = link_of(item)) {
        if (item != data) continue;
        if (prev) link_of(prev) = link_of(item);
        else queue->head = link_of(item);
        // Removing the last item makes the one before it the tail, or null if it was the only one.
        if (queue->tail == item) queue->tail = prev;
        return true;
    }
    return false;
}

int k_queue_is_empty(struct k_queue *queue) {
    vx::guard g;
    return queue->head == nullptr;
}

void k_queue_cancel_wait(struct k_queue *queue) {
    vx::guard g;
    queue->cancels++;
    vx::notify_all();
}
