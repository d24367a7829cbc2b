// Kernel services of our Zephyr-like layer over POSIX threads: clock and timeouts,
// threads, mutexes, semaphores, events, message queues, queues/FIFOs, polling, timers
// and work queues. Names and semantics follow Zephyr's C API so firmware code reads
// as it would on the board. Every kernel object is a plain record guarded by one
// kernel lock; waiters sleep on one shared condition (the layer serves a handful of
// threads, so simplicity beats fine-grained wake-ups). Time is counted in kernel
// ticks at 10,000 per second; the host may run the clock faster than real time.
#pragma once

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <zephyr/irq.h>
#include <zephyr/sys/printk.h>

// Declares the records, static initialisers and calls with which firmware threads wait, signal
// each other and hand over work. Time goes in as a k_timeout_t, whose one signed number covers
// relative, absolute and endless waits, and blocking calls turn it into an absolute tick deadline.
// Queue items, timeouts and work items carry their own link fields, so they must stay alive and in
// place while linked. The DEFINE macros fill the records by position, so the field order of a
// struct and its initialiser must change together. Polling sits on top and reads the state of
// signals, semaphores, queues and message queues.
#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 10000
#define CONFIG_MAIN_STACK_SIZE 24288
#define CONFIG_MAIN_THREAD_PRIORITY 0
#define CONFIG_SYSTEM_WORKQUEUE_PRIORITY (-1)
#define CONFIG_NUM_COOP_PRIORITIES 16
#define CONFIG_NUM_PREEMPT_PRIORITIES 15

#ifndef CONTAINER_OF
// Steps back from a member's address to the record around it by subtracting the member's offset.
// Nothing checks that ptr really points at that field inside such a record.
#define CONTAINER_OF(ptr, type, field) ((type *)(((char *)(ptr)) - offsetof(type, field)))
#endif
#ifndef ARRAY_SIZE
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#endif

// ---- Time ---------------------------------------------------------------------------

typedef int64_t k_ticks_t;
#define K_TICKS_FOREVER ((k_ticks_t)-1)

// A timeout: ticks >= 0 is relative, -1 is forever, <= -2 encodes an absolute tick
// count t as (-2 - t).
typedef struct {
    k_ticks_t ticks;
} k_timeout_t;

typedef struct {
    uint64_t tick;  // absolute kernel tick, UINT64_MAX = never
} k_timepoint_t;

// Compares the encoded numbers, so K_MSEC(0) equals K_NO_WAIT and makes a blocking call just as
// non-blocking.
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)
#define K_TICKS(t) ((k_timeout_t){(k_ticks_t)(t)})
#define K_NO_WAIT K_TICKS(0)
#define K_FOREVER K_TICKS(K_TICKS_FOREVER)
// Tick 0 becomes -2 and tick 5 becomes -7, which keeps absolute values clear of -1, the forever
// mark. vx::deadline_of undoes this with the same subtraction.
#define K_TIMEOUT_ABS_TICKS(t) K_TICKS(-2 - (k_ticks_t)(t))
#define K_USEC(us) K_TICKS(k_us_to_ticks_ceil64(us))
#define K_MSEC(ms) K_TICKS(k_ms_to_ticks_ceil64(ms))
#define K_SECONDS(s) K_MSEC((int64_t)(s) * 1000)
#define K_MINUTES(m) K_SECONDS((int64_t)(m) * 60)

// Exact, since one millisecond is 10 ticks: 5 ms gives 50. The count must not be negative, as the
// result would land in the range that encodes absolute ticks: -1 gives -10, which reads as tick 8.
static inline int64_t k_ms_to_ticks_ceil64(int64_t ms) { return ms * (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }
// Rounds up so that a positive wait never shrinks to K_NO_WAIT: 1 us gives (10000 + 999999) /
// 1000000 = 1 tick, and 101 us gives 2.
static inline int64_t k_us_to_ticks_ceil64(int64_t us) {
    return (us * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000;
}
static inline int64_t k_ticks_to_ms_floor64(int64_t t) { return t / (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }
// Adding 9 before dividing by 10 rounds up: 11 ticks give 20 / 10 = 2 ms, where the floor version
// gives 1.
static inline int64_t k_ticks_to_ms_ceil64(int64_t t) {
    return (t + CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000 - 1) / (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000);
}
static inline int64_t k_ticks_to_us_floor64(int64_t t) { return t * (1000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC); }
static inline uint32_t k_ticks_to_ms_floor32(int64_t t) { return (uint32_t)k_ticks_to_ms_floor64(t); }

int64_t k_uptime_ticks(void);
static inline int64_t k_uptime_get(void) { return k_ticks_to_ms_floor64(k_uptime_ticks()); }
// Wraps after 2^32 ms, about 49.7 days of kernel time, so compare two readings by unsigned
// subtraction.
static inline uint32_t k_uptime_get_32(void) { return (uint32_t)k_uptime_get(); }
// A cycle here is a kernel tick of 100 us, not a processor cycle, so a short stretch of code can
// measure as 0. The value wraps after about 5 days of kernel time.
static inline uint32_t k_cycle_get_32(void) { return (uint32_t)k_uptime_ticks(); }

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
static inline int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    return a.tick == b.tick ? 0 : (a.tick < b.tick ? -1 : 1);
}
// Expired means that the remaining time comes out as K_NO_WAIT, which includes a deadline equal to
// the current tick. A timepoint of never yields K_FOREVER and so does not expire.
static inline bool sys_timepoint_expired(k_timepoint_t tp) {
    return K_TIMEOUT_EQ(sys_timepoint_timeout(tp), K_NO_WAIT);
}

// ---- Threads ------------------------------------------------------------------------

typedef void (*k_thread_entry_t)(void *p1, void *p2, void *p3);

struct _thread_stack_info {
    uintptr_t start;  // lowest usable address
    size_t size;
    size_t delta;  // bytes reserved at the top
};

struct vx_thread_host;

struct k_thread {
    struct _thread_stack_info stack_info;
    int prio;
    char name[32];
    k_thread_entry_t entry;
    void *p1, *p2, *p3;
    bool started, done, wakeup;
    k_timeout_t start_delay;
    struct vx_thread_host *host;
};
typedef struct k_thread *k_tid_t;

typedef struct {
    char data;
} k_thread_stack_t;

#define K_THREAD_STACK_DEFINE(sym, size) k_thread_stack_t sym[size]
#define K_KERNEL_STACK_DEFINE(sym, size) k_thread_stack_t sym[size]
// Relies on k_thread_stack_t being one byte wide, so that the array's size is the stack size in
// bytes. It needs the array itself; a pointer to the stack would give the size of the pointer.
#define K_THREAD_STACK_SIZEOF(sym) sizeof(sym)
#define K_KERNEL_STACK_SIZEOF(sym) sizeof(sym)
// Cooperative priorities are negative: K_PRIO_COOP(0) is -(16 - 0) = -16 and K_PRIO_COOP(15) is
// -1, the same as the system work queue's priority.
#define K_PRIO_COOP(x) (-(CONFIG_NUM_COOP_PRIORITIES - (x)))
#define K_PRIO_PREEMPT(x) (x)

k_tid_t k_thread_create(struct k_thread *thread, k_thread_stack_t *stack, size_t stack_size,
                        k_thread_entry_t entry, void *p1, void *p2, void *p3, int prio,
                        uint32_t options, k_timeout_t delay);
void k_thread_start(k_tid_t thread);
int k_thread_join(struct k_thread *thread, k_timeout_t timeout);
k_tid_t k_current_get(void);
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int k_thread_name_set(k_tid_t thread, const char *name);
const char *k_thread_name_get(k_tid_t thread);
void k_yield(void);
// Sleeps; returns 0, or the milliseconds left when woken early by k_wakeup.
int32_t k_sleep(k_timeout_t timeout);
static inline int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }
// The result is k_sleep's and so counts milliseconds left, although the argument is in
// microseconds.
static inline int32_t k_usleep(int32_t us) { return k_sleep(K_USEC(us)); }
void k_wakeup(k_tid_t thread);
void k_busy_wait(uint32_t usec);
bool k_is_in_isr(void);
void k_sched_lock(void);
void k_sched_unlock(void);

// ---- Mutexes and semaphores ---------------------------------------------------------

struct k_mutex {
    k_tid_t owner;
    uint32_t lock_count;
};
#define Z_MUTEX_INITIALIZER {NULL, 0}
#define K_MUTEX_DEFINE(name) struct k_mutex name = Z_MUTEX_INITIALIZER

int k_mutex_init(struct k_mutex *mutex);
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout);
int k_mutex_unlock(struct k_mutex *mutex);

struct k_sem {
    unsigned int count;
    unsigned int limit;
};
#define K_SEM_MAX_LIMIT UINT32_MAX
#define K_SEM_DEFINE(name, initial, max) struct k_sem name = {(initial), (max)}

int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit);
int k_sem_take(struct k_sem *sem, k_timeout_t timeout);
void k_sem_give(struct k_sem *sem);
void k_sem_reset(struct k_sem *sem);
unsigned int k_sem_count_get(struct k_sem *sem);

// ---- Events -------------------------------------------------------------------------

struct k_event {
    uint32_t events;
};
#define K_EVENT_DEFINE(name) struct k_event name = {0}

void k_event_init(struct k_event *event);
uint32_t k_event_post(struct k_event *event, uint32_t events);  // returns the previous set
uint32_t k_event_set(struct k_event *event, uint32_t events);
uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t mask);
uint32_t k_event_clear(struct k_event *event, uint32_t events);
// Waits for any (or all) of `events`; `reset` clears the tracked set before waiting.
// Returns the matching events, 0 on timeout.
uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
// Neither sleeps nor clears: K_NO_WAIT makes it a look at the current set, and false leaves the
// tracked bits alone. With 0x6 posted and mask 0x3 it returns 0x2.
static inline uint32_t k_event_test(struct k_event *event, uint32_t mask) {
    return k_event_wait(event, mask, false, K_NO_WAIT);
}

// ---- Message queues -----------------------------------------------------------------

struct k_msgq {
    char *buffer_start;
    size_t msg_size;
    uint32_t max_msgs;
    // read_index is the slot of the oldest message, and the next free slot follows from both as
    // (read_index + used_msgs) % max_msgs. Keeping a count instead of a write index tells a full
    // ring from an empty one.
    uint32_t read_index, used_msgs;
    bool allocated;
};
struct k_msgq_attrs {
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t used_msgs;
};
// The buffer is static, takes its name from the queue's and holds size * max bytes. The two zeros
// start the ring empty, and false marks the buffer as not coming from malloc, so k_msgq_cleanup
// does not free it.
#define K_MSGQ_DEFINE(name, size, max, align)                                       \
    static char __attribute__((aligned(align))) _k_msgq_buf_##name[(size) * (max)]; \
    struct k_msgq name = {_k_msgq_buf_##name, (size), (max), 0, 0, false}

void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
int k_msgq_alloc_init(struct k_msgq *msgq, size_t msg_size, uint32_t max_msgs);
int k_msgq_cleanup(struct k_msgq *msgq);
int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout);
int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout);
int k_msgq_peek(struct k_msgq *msgq, void *data);
void k_msgq_purge(struct k_msgq *msgq);
uint32_t k_msgq_num_used_get(struct k_msgq *msgq);
uint32_t k_msgq_num_free_get(struct k_msgq *msgq);
void k_msgq_get_attrs(struct k_msgq *msgq, struct k_msgq_attrs *attrs);

// ---- Queues and FIFOs (intrusive: the first word of every item is reserved) ---------

struct k_queue {
    void *head, *tail;
    // Raised by k_queue_cancel_wait. A waiting k_queue_get compares it with the value it saw on
    // entry, so a cancel ends the waits in progress but does not affect later calls.
    uint32_t cancels;
};
#define Z_QUEUE_INITIALIZER {NULL, NULL, 0}
#define K_QUEUE_DEFINE(name) struct k_queue name = Z_QUEUE_INITIALIZER

void k_queue_init(struct k_queue *queue);
// The item is not copied: its first pointer-sized word is overwritten with the link, and it must
// stay alive until it is taken out. An item may be in one queue at a time, and only once.
void k_queue_append(struct k_queue *queue, void *data);
void k_queue_prepend(struct k_queue *queue, void *data);
void *k_queue_get(struct k_queue *queue, k_timeout_t timeout);
void *k_queue_peek_head(struct k_queue *queue);
bool k_queue_remove(struct k_queue *queue, void *data);
int k_queue_is_empty(struct k_queue *queue);
void k_queue_cancel_wait(struct k_queue *queue);

struct k_fifo {
    // As the first member it shares the fifo's address, which k_poll relies on when it reads a
    // FIFO event through the queue pointer.
    struct k_queue _queue;
};
#define K_FIFO_DEFINE(name) struct k_fifo name = {Z_QUEUE_INITIALIZER}
#define k_fifo_init(fifo) k_queue_init(&(fifo)->_queue)
#define k_fifo_put(fifo, data) k_queue_append(&(fifo)->_queue, (data))
#define k_fifo_get(fifo, timeout) k_queue_get(&(fifo)->_queue, (timeout))
#define k_fifo_peek_head(fifo) k_queue_peek_head(&(fifo)->_queue)
#define k_fifo_is_empty(fifo) k_queue_is_empty(&(fifo)->_queue)
#define k_fifo_cancel_wait(fifo) k_queue_cancel_wait(&(fifo)->_queue)

// ---- Polling ------------------------------------------------------------------------

struct k_poll_signal {
    unsigned int signaled;
    int result;
};
#define K_POLL_SIGNAL_INITIALIZER(obj) {0, 0}

enum {
    // An ignored event stays not ready and its object is not looked at, so a caller can switch off
    // one slot of an event array.
    K_POLL_TYPE_IGNORE = 0,
    K_POLL_TYPE_SIGNAL = 1,
    K_POLL_TYPE_SEM_AVAILABLE = 2,
    K_POLL_TYPE_DATA_AVAILABLE = 4,
    K_POLL_TYPE_FIFO_DATA_AVAILABLE = K_POLL_TYPE_DATA_AVAILABLE,
    K_POLL_TYPE_MSGQ_DATA_AVAILABLE = 8,
};
enum {
    K_POLL_STATE_NOT_READY = 0,
    K_POLL_STATE_SIGNALED = 1,
    K_POLL_STATE_SEM_AVAILABLE = 2,
    K_POLL_STATE_DATA_AVAILABLE = 4,
    K_POLL_STATE_FIFO_DATA_AVAILABLE = K_POLL_STATE_DATA_AVAILABLE,
    K_POLL_STATE_MSGQ_DATA_AVAILABLE = 8,
    K_POLL_STATE_CANCELLED = 16,
};
enum { K_POLL_MODE_NOTIFY_ONLY = 0 };

struct k_poll_event {
    uint32_t type;
    uint32_t state;
    uint32_t mode;
    uint32_t tag;
    union {
        // Must stay the first member: the inner braces of K_POLL_EVENT_INITIALIZER initialise the
        // first one, with the object cast to void *.
        void *obj;
        struct k_poll_signal *signal;
        struct k_sem *sem;
        struct k_fifo *fifo;
        struct k_queue *queue;
        struct k_msgq *msgq;
    };
};
#define K_POLL_EVENT_INITIALIZER(_type, _mode, _obj) \
    {(uint32_t)(_type), K_POLL_STATE_NOT_READY, (uint32_t)(_mode), 0, {(void *)(_obj)}}

void k_poll_signal_init(struct k_poll_signal *sig);
void k_poll_signal_reset(struct k_poll_signal *sig);
void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result);
int k_poll_signal_raise(struct k_poll_signal *sig, int result);
void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj);
// Returns 0 when at least one event is ready (its state says why), -EAGAIN on timeout.
int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout);

// ---- Timeouts served by the kernel's timer thread -----------------------------------

struct vx_timeout {
    // Link of the pending list, held inside the record itself, so a timeout must not be freed or
    // reused while it is pending.
    struct vx_timeout *next;
    k_ticks_t expiry;  // absolute tick
    void (*fn)(struct vx_timeout *t);
    bool active;
};

// ---- Timers -------------------------------------------------------------------------

struct k_timer;
typedef void (*k_timer_expiry_t)(struct k_timer *timer);
typedef void (*k_timer_stop_t)(struct k_timer *timer);

struct k_timer {
    struct vx_timeout timeout;
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    k_ticks_t period;
    uint32_t status;
    void *user_data;
};
#define K_TIMER_DEFINE(name, expiry, stop) \
    struct k_timer name = {{NULL, 0, NULL, false}, (expiry), (stop), 0, 0, NULL}

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
// Timer callbacks run in interrupt context (k_is_in_isr() is true, the interrupt lock
// is held).
void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(struct k_timer *timer);
uint32_t k_timer_status_get(struct k_timer *timer);
uint32_t k_timer_status_sync(struct k_timer *timer);
k_ticks_t k_timer_remaining_ticks(struct k_timer *timer);
k_ticks_t k_timer_expires_ticks(struct k_timer *timer);
// Rounds down, so a timer with up to 9 ticks left reads 0 ms while it is still running.
static inline uint32_t k_timer_remaining_get(struct k_timer *timer) {
    return (uint32_t)k_ticks_to_ms_floor64(k_timer_remaining_ticks(timer));
}
// A plain store without the kernel lock, so set it before starting a timer whose callback reads
// it.
static inline void k_timer_user_data_set(struct k_timer *timer, void *user_data) { timer->user_data = user_data; }
static inline void *k_timer_user_data_get(const struct k_timer *timer) { return timer->user_data; }

// ---- Work queues --------------------------------------------------------------------

struct k_work;
struct k_work_q;
typedef void (*k_work_handler_t)(struct k_work *work);

enum {
    // The states are separate bits, so an item can hold several at once, for example RUNNING and
    // QUEUED together (1 + 4 = 5) when it is submitted again while its handler runs.
    K_WORK_RUNNING = 1,
    K_WORK_CANCELING = 2,
    K_WORK_QUEUED = 4,
    K_WORK_DELAYED = 8,
};

struct k_work {
    // Must stay the first member, because k_queue writes its link into the first word of an item.
    // With handler in first place, queueing would overwrite the function pointer.
    void *_next;  // queue link
    k_work_handler_t handler;
    struct k_work_q *queue;
    uint32_t flags;
};
struct k_work_delayable {
    struct k_work work;
    struct vx_timeout timeout;
};
struct k_work_sync {
    int unused;
};
struct k_work_q {
    struct k_queue pending;
    struct k_thread thread;
    struct k_work *running;
    bool started;
};
struct k_work_queue_config {
    const char *name;
    bool no_yield;
};

#define Z_WORK_INITIALIZER(h) {NULL, (h), NULL, 0}
#define K_WORK_DEFINE(name, h) struct k_work name = Z_WORK_INITIALIZER(h)
#define K_WORK_DELAYABLE_DEFINE(name, h) \
    struct k_work_delayable name = {Z_WORK_INITIALIZER(h), {NULL, 0, NULL, false}}

extern struct k_work_q k_sys_work_q;

void k_work_queue_init(struct k_work_q *queue);
void k_work_queue_start(struct k_work_q *queue, k_thread_stack_t *stack, size_t stack_size, int prio,
                        const struct k_work_queue_config *cfg);
void k_work_init(struct k_work *work, k_work_handler_t handler);
// 0 = already queued, 1 = queued, 2 = queued again while running.
int k_work_submit(struct k_work *work);
int k_work_submit_to_queue(struct k_work_q *queue, struct k_work *work);
int k_work_busy_get(const struct k_work *work);
static inline bool k_work_is_pending(const struct k_work *work) { return k_work_busy_get(work) != 0; }
int k_work_cancel(struct k_work *work);
bool k_work_cancel_sync(struct k_work *work, struct k_work_sync *sync);
bool k_work_flush(struct k_work *work, struct k_work_sync *sync);

void k_work_init_delayable(struct k_work_delayable *dwork, k_work_handler_t handler);
// Valid only for a work item that sits inside a k_work_delayable. A handler is given the inner
// item and can use this to reach the outer record.
static inline struct k_work_delayable *k_work_delayable_from_work(struct k_work *work) {
    return CONTAINER_OF(work, struct k_work_delayable, work);
}
int k_work_schedule(struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_schedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_reschedule(struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_reschedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_cancel_delayable(struct k_work_delayable *dwork);
bool k_work_cancel_delayable_sync(struct k_work_delayable *dwork, struct k_work_sync *sync);
int k_work_delayable_busy_get(const struct k_work_delayable *dwork);
static inline bool k_work_delayable_is_pending(const struct k_work_delayable *dwork) {
    return k_work_delayable_busy_get(dwork) != 0;
}
k_ticks_t k_work_delayable_remaining_ticks(const struct k_work_delayable *dwork);
