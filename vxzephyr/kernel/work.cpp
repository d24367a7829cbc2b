// Work queues: a thread per queue runs submitted items in order; delayable items wait
// on a kernel timeout and are then submitted. The system work queue starts on first use.
#include "vxzephyr/kernel/kernel_internal.h"

// Carries work items from submission to a handler call on their queue's thread, with the flags in
// each item recording whether it is delayed, queued or running. submit_locked appends to a linked
// list, and queue_loop takes the head and runs it with the lock released. A delayed item first
// sits on a timeout, whose expiry calls submit_locked. The helpers ending in _locked, and the list
// functions, need the caller to hold the vx lock. A queue other than the system one must be
// initialised and then started before its items run.
struct k_work_q k_sys_work_q;

namespace {

K_KERNEL_STACK_DEFINE(sys_work_q_stack, 4096);

// The link lives inside the item itself, so queuing allocates nothing, but an item can be on only
// one list at a time.
k_work *&link_of(k_work *w) { return *reinterpret_cast<k_work **>(&w->_next); }

void list_append(k_work_q *q, k_work *w) {
    link_of(w) = nullptr;
    if (q->pending.tail) link_of(static_cast<k_work *>(q->pending.tail)) = w;
    else q->pending.head = w;
    q->pending.tail = w;
}

void list_remove(k_work_q *q, k_work *w) {
    k_work *prev = nullptr;
    for (k_work *item = static_cast<k_work *>(q->pending.head); item; prev = item, item = link_of(item)) {
        if (item != w) continue;
        if (prev) link_of(prev) = link_of(item);
        else q->pending.head = link_of(item);
        // Removing B from A, B moves tail back to A; removing a sole item leaves tail null, which
        // list_append takes as empty.
        if (q->pending.tail == item) q->pending.tail = prev;
        return;
    }
}

void queue_loop(void *arg, void *, void *) {
    k_work_q *q = static_cast<k_work_q *>(arg);
    vx::lock();
    for (;;) {
        k_work *w = static_cast<k_work *>(q->pending.head);
        if (!w) {
            vx::wait(K_TICKS_FOREVER);
            continue;
        }
        list_remove(q, w);
        // QUEUED is dropped before the handler runs, so the item can be submitted again meanwhile.
        // Both flags change under one lock hold, so a flush never sees the item as idle in
        // between.
        w->flags = (w->flags & ~K_WORK_QUEUED) | K_WORK_RUNNING;
        q->running = w;
        // The handler may submit or cancel work, which takes the lock, so it runs without it. The
        // item is touched again afterwards and must outlive its handler.
        vx::unlock();
        w->handler(w);
        vx::lock();
        w->flags &= ~K_WORK_RUNNING;
        q->running = nullptr;
        vx::notify_all();
    }
}

void start_locked(k_work_q *q, k_thread_stack_t *stack, size_t size, int prio, const char *name) {
    if (q->started) return;
    q->started = true;
    k_thread_create(&q->thread, stack, size, queue_loop, q, nullptr, nullptr, prio, 0, K_NO_WAIT);
    k_thread_name_set(&q->thread, name);
}

int submit_locked(k_work_q *q, k_work *w) {
    // An item already queued keeps its place and its queue, even if another queue is named.
    if (w->flags & K_WORK_QUEUED) return 0;
    if (w->flags & K_WORK_CANCELING) return -EBUSY;
    // A null queue means the one the item used last, or the system queue if it has none.
    if (!q) q = w->queue ? w->queue : &k_sys_work_q;
    if (q == &k_sys_work_q)
        start_locked(q, sys_work_q_stack, sizeof sys_work_q_stack, CONFIG_SYSTEM_WORKQUEUE_PRIORITY, "sysworkq");
    w->queue = q;
    w->flags |= K_WORK_QUEUED;
    list_append(q, w);
    vx::notify_all();
    // 2 tells the caller that the item is also running now and will run once more; 1 means it was
    // idle.
    return (w->flags & K_WORK_RUNNING) ? 2 : 1;
}

void delayed_expired(vx_timeout *t) {
    k_work_delayable *dw = CONTAINER_OF(t, k_work_delayable, timeout);
    vx::guard g;
    // The timer thread calls this without the lock, so a cancel can get in after the timeout has
    // left the pending list. The cleared flag then stops the submission.
    if (!(dw->work.flags & K_WORK_DELAYED)) return;
    dw->work.flags &= ~K_WORK_DELAYED;
    submit_locked(dw->work.queue, &dw->work);
}

void schedule_locked(k_work_q *q, k_work_delayable *dw, k_timeout_t delay) {
    k_ticks_t deadline = vx::deadline_of(delay);
    if (K_TIMEOUT_EQ(delay, K_NO_WAIT)) {
        submit_locked(q, &dw->work);
        return;
    }
    // Stored now because the expiry function receives only the timeout and reads the queue back
    // from the item.
    dw->work.queue = q;
    dw->work.flags |= K_WORK_DELAYED;
    dw->timeout.fn = delayed_expired;
    // With K_FOREVER no timeout is armed: the item stays marked as delayed until it is rescheduled
    // or cancelled.
    if (deadline != K_TICKS_FOREVER) vx::timeout_add(&dw->timeout, deadline);
}

int cancel_locked(k_work *w) {
    if ((w->flags & K_WORK_QUEUED) && w->queue) list_remove(w->queue, w);
    w->flags &= ~K_WORK_QUEUED;
    // Computed after QUEUED is cleared: an item that was only waiting gives 0, while one whose
    // handler is running still reports RUNNING, as cancelling does not interrupt it.
    return int(w->flags & (K_WORK_RUNNING | K_WORK_CANCELING | K_WORK_QUEUED | K_WORK_DELAYED));
}

}  // namespace

void k_work_queue_init(struct k_work_q *queue) {
    vx::guard g;
    queue->pending.head = queue->pending.tail = nullptr;
    queue->running = nullptr;
    queue->started = false;
}

void k_work_queue_start(struct k_work_q *queue, k_thread_stack_t *stack, size_t stack_size, int prio,
                        const struct k_work_queue_config *cfg) {
    vx::guard g;
    start_locked(queue, stack, stack_size, prio, cfg && cfg->name ? cfg->name : "workq");
}

// Overwrites the whole item, link and flags included, so it must not be queued or running.
void k_work_init(struct k_work *work, k_work_handler_t handler) {
    *work = Z_WORK_INITIALIZER(handler);
}

int k_work_submit_to_queue(struct k_work_q *queue, struct k_work *work) {
    vx::guard g;
    return submit_locked(queue, work);
}

int k_work_submit(struct k_work *work) { return k_work_submit_to_queue(&k_sys_work_q, work); }

int k_work_busy_get(const struct k_work *work) {
    vx::guard g;
    return int(work->flags & (K_WORK_RUNNING | K_WORK_CANCELING | K_WORK_QUEUED | K_WORK_DELAYED));
}

int k_work_cancel(struct k_work *work) {
    vx::guard g;
    return cancel_locked(work);
}

bool k_work_flush(struct k_work *work, struct k_work_sync *) {
    vx::guard g;
    bool busy = work->flags & (K_WORK_QUEUED | K_WORK_RUNNING);
    // Waits through resubmissions too, until the item is neither queued nor running. Called from
    // the item's own handler it would never return, since RUNNING is cleared only after the
    // handler ends.
    vx::wait_for(K_FOREVER, [&] { return !(work->flags & (K_WORK_QUEUED | K_WORK_RUNNING)); });
    return busy;
}

bool k_work_cancel_sync(struct k_work *work, struct k_work_sync *) {
    vx::guard g;
    // Sampled first because cancel_locked clears QUEUED.
    bool pending = work->flags & (K_WORK_QUEUED | K_WORK_RUNNING | K_WORK_DELAYED);
    cancel_locked(work);
    vx::wait_for(K_FOREVER, [&] { return !(work->flags & K_WORK_RUNNING); });
    return pending;
}

void k_work_init_delayable(struct k_work_delayable *dwork, k_work_handler_t handler) {
    k_work_init(&dwork->work, handler);
    dwork->timeout = vx_timeout{nullptr, 0, delayed_expired, false};
}

int k_work_schedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay) {
    vx::guard g;
    // A waiting item keeps its first deadline: if it is due in 10 ms, scheduling it again for 50
    // ms changes nothing. Use reschedule to replace the deadline.
    if (dwork->work.flags & (K_WORK_QUEUED | K_WORK_DELAYED)) return 0;
    schedule_locked(queue, dwork, delay);
    return 1;
}

int k_work_schedule(struct k_work_delayable *dwork, k_timeout_t delay) {
    return k_work_schedule_for_queue(&k_sys_work_q, dwork, delay);
}

int k_work_reschedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay) {
    vx::guard g;
    vx::timeout_remove(&dwork->timeout);
    dwork->work.flags &= ~K_WORK_DELAYED;
    schedule_locked(queue, dwork, delay);
    return 1;
}

int k_work_reschedule(struct k_work_delayable *dwork, k_timeout_t delay) {
    return k_work_reschedule_for_queue(&k_sys_work_q, dwork, delay);
}

int k_work_cancel_delayable(struct k_work_delayable *dwork) {
    vx::guard g;
    // Covers both stages: the timeout is dropped if still pending, and cancel_locked unlinks the
    // item if it has already reached its queue.
    vx::timeout_remove(&dwork->timeout);
    dwork->work.flags &= ~K_WORK_DELAYED;
    return cancel_locked(&dwork->work);
}

bool k_work_cancel_delayable_sync(struct k_work_delayable *dwork, struct k_work_sync *sync) {
    bool pending = k_work_delayable_busy_get(dwork) != 0;
    k_work_cancel_delayable(dwork);
    vx::guard g;
    vx::wait_for(K_FOREVER, [&] { return !(dwork->work.flags & K_WORK_RUNNING); });
    return pending;
}

int k_work_delayable_busy_get(const struct k_work_delayable *dwork) { return k_work_busy_get(&dwork->work); }

k_ticks_t k_work_delayable_remaining_ticks(const struct k_work_delayable *dwork) {
    vx::guard g;
    if (!dwork->timeout.active) return 0;
    k_ticks_t left = dwork->timeout.expiry - vx::now();
    return left > 0 ? left : 0;
}
