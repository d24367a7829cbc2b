// Message queues: a ring of fixed-size messages in a caller-supplied buffer.
#include <stdlib.h>
#include <string.h>

#include "vxzephyr/kernel/kernel_internal.h"

// Passes fixed-size messages between threads by copying them into and out of a ring. The oldest
// message sits at read_index and a put writes used_msgs slots further on, so these two numbers
// describe the whole ring and change under the kernel lock. Put waits for room and get for a
// message, and each broadcasts afterwards because it may have made the other's condition true.
void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs) {
    vx::guard g;
    msgq->buffer_start = buffer;
    msgq->msg_size = msg_size;
    msgq->max_msgs = max_msgs;
    msgq->read_index = 0;
    msgq->used_msgs = 0;
    msgq->allocated = false;
}

int k_msgq_alloc_init(struct k_msgq *msgq, size_t msg_size, uint32_t max_msgs) {
    // Dividing first catches a product too large for size_t, and the msg_size test avoids a
    // division by zero.
    if (msg_size && max_msgs > SIZE_MAX / msg_size) return -EINVAL;
    size_t bytes = msg_size * max_msgs;
    char *buffer = static_cast<char *>(malloc(bytes > 0 ? bytes : 1));
    if (!buffer) return -ENOMEM;
    k_msgq_init(msgq, buffer, msg_size, max_msgs);
    // Must follow k_msgq_init, which clears the flag.
    msgq->allocated = true;
    return 0;
}

int k_msgq_cleanup(struct k_msgq *msgq) {
    vx::guard g;
    if (msgq->allocated) free(msgq->buffer_start);
    msgq->buffer_start = nullptr;
    msgq->allocated = false;
    return 0;
}

int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout) {
    vx::guard g;
    int rc = vx::wait_for(timeout, [&] { return msgq->used_msgs < msgq->max_msgs; });
    // K_NO_WAIT on a full ring reports -ENOMSG, while a wait that ran out keeps its -EAGAIN.
    if (rc) return rc == -EBUSY ? -ENOMSG : rc;
    // With max_msgs 4, read_index 3 and used_msgs 2, the message goes to slot (3 + 2) % 4 = 1.
    uint32_t slot = (msgq->read_index + msgq->used_msgs) % msgq->max_msgs;
    memcpy(msgq->buffer_start + slot * msgq->msg_size, data, msgq->msg_size);
    msgq->used_msgs++;
    vx::notify_all();
    return 0;
}

int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout) {
    vx::guard g;
    int rc = vx::wait_for(timeout, [&] { return msgq->used_msgs > 0; });
    if (rc) return rc == -EBUSY ? -ENOMSG : rc;
    memcpy(data, msgq->buffer_start + msgq->read_index * msgq->msg_size, msgq->msg_size);
    msgq->read_index = (msgq->read_index + 1) % msgq->max_msgs;
    msgq->used_msgs--;
    vx::notify_all();
    return 0;
}

int k_msgq_peek(struct k_msgq *msgq, void *data) {
    vx::guard g;
    if (msgq->used_msgs == 0) return -ENOMSG;
    memcpy(data, msgq->buffer_start + msgq->read_index * msgq->msg_size, msgq->msg_size);
    return 0;
}

void k_msgq_purge(struct k_msgq *msgq) {
    vx::guard g;
    msgq->read_index = 0;
    msgq->used_msgs = 0;
    // Threads waiting in k_msgq_put now have room.
    vx::notify_all();
}

uint32_t k_msgq_num_used_get(struct k_msgq *msgq) {
    vx::guard g;
    return msgq->used_msgs;
}

uint32_t k_msgq_num_free_get(struct k_msgq *msgq) {
    vx::guard g;
    return msgq->max_msgs - msgq->used_msgs;
}

void k_msgq_get_attrs(struct k_msgq *msgq, struct k_msgq_attrs *attrs) {
    vx::guard g;
    attrs->msg_size = msgq->msg_size;
    attrs->max_msgs = msgq->max_msgs;
    attrs->used_msgs = msgq->used_msgs;
}
