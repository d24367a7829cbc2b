// k_poll over signals, semaphores, queues/FIFOs and message queues: every wake-up of
// the kernel re-checks all events of the call.
#include "vxzephyr/kernel/kernel_internal.h"

// Lets a thread wait on several kernel objects at once. k_poll takes no item, count or signal and
// only records what it saw in each event, so the caller must still fetch the item or reset the
// signal, and another thread may get there first. Raising a signal stores its result and flag
// under the kernel lock and broadcasts, which makes sleeping k_poll calls look again.
void k_poll_signal_init(struct k_poll_signal *sig) {
    vx::guard g;
    sig->signaled = 0;
    sig->result = 0;
}

void k_poll_signal_reset(struct k_poll_signal *sig) {
    vx::guard g;
    sig->signaled = 0;
}

void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result) {
    vx::guard g;
    *signaled = sig->signaled;
    *result = sig->result;
}

int k_poll_signal_raise(struct k_poll_signal *sig, int result) {
    vx::guard g;
    sig->result = result;
    sig->signaled = 1;
    vx::notify_all();
    return 0;
}

void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj) {
    event->type = type;
    event->state = K_POLL_STATE_NOT_READY;
    event->mode = uint32_t(mode);
    event->tag = 0;
    event->obj = obj;
}

namespace {
uint32_t state_of(const k_poll_event &e) {
    switch (e.type) {
        case K_POLL_TYPE_SIGNAL: return e.signal->signaled ? K_POLL_STATE_SIGNALED : 0;
        case K_POLL_TYPE_SEM_AVAILABLE: return e.sem->count ? K_POLL_STATE_SEM_AVAILABLE : 0;
        case K_POLL_TYPE_DATA_AVAILABLE: return e.queue->head ? K_POLL_STATE_DATA_AVAILABLE : 0;
        case K_POLL_TYPE_MSGQ_DATA_AVAILABLE: return e.msgq->used_msgs ? K_POLL_STATE_MSGQ_DATA_AVAILABLE : 0;
        default: return 0;
    }
}
}  // namespace

int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout) {
    if (num_events < 0) return -EINVAL;
    vx::guard g;
    auto ready = [&] {
        bool any = false;
        for (int i = 0; i < num_events; i++) {
            // The loop does not stop at the first ready event, so every state is current when the
            // call returns.
            events[i].state = state_of(events[i]);
            any |= events[i].state != K_POLL_STATE_NOT_READY;
        }
        return any;
    };
    // The -EBUSY that wait_for gives for K_NO_WAIT becomes -EAGAIN too. With num_events 0 nothing
    // can become ready.
    return vx::wait_for(timeout, ready) ? -EAGAIN : 0;
}
