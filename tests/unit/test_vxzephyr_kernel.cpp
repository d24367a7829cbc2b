// The Zephyr-like kernel layer: clock and timeouts, sleeping, timers (one-shot,
// periodic, stop, interrupt context), events, recursive mutexes, semaphores, message
// queues, FIFOs, polling and the work queues.
#include <gtest/gtest.h>
#include <zephyr/kernel.h>

#include <atomic>
#include <vector>

#include "vx/host.h"

namespace {

// Runs `fn` on a kernel thread and waits for it.
template <typename Fn>
void on_thread(Fn fn, int prio = 5) {
    // A lambda without captures is needed for the C entry pointer, so the callable travels through
    // a static. Each Fn type gets its own t and f. The join has to come before the return, because
    // f points at this call's parameter.
    static k_thread t;
    static Fn *f;
    f = &fn;
    k_thread_create(&t, nullptr, 8192, [](void *, void *, void *) { (*f)(); }, nullptr, nullptr, nullptr, prio, 0,
                    K_NO_WAIT);
    ASSERT_EQ(k_thread_join(&t, K_SECONDS(10)), 0);
}

TEST(KernelClock, TicksAtTenThousandPerSecondAndTimeoutsConvert) {
    // One millisecond is 10 ticks. Converting to ticks rounds up (150 us is 1.5 ticks, giving 2),
    // while converting back to milliseconds rounds down (25 ticks is 2.5 ms, giving 2).
    EXPECT_EQ(K_MSEC(1).ticks, 10);
    EXPECT_EQ(K_SECONDS(2).ticks, 20000);
    EXPECT_EQ(K_USEC(150).ticks, 2);
    EXPECT_EQ(k_ticks_to_ms_floor64(25), 2);
    int64_t t0 = k_uptime_ticks();
    k_sleep(K_MSEC(30));
    int64_t waited = k_uptime_ticks() - t0;
    // 30 ms is 300 ticks. The lower bound is firm, since a sleep may not end early; the upper one
    // is ten times as long to allow for a busy host.
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 3000);
}

TEST(KernelClock, TimepointsCountDownAndNeverStaysNever) {
    // a far timepoint is pending whatever the machine's load; a near one expires
    k_timepoint_t far = sys_timepoint_calc(K_SECONDS(10));
    k_timeout_t left = sys_timepoint_timeout(far);
    EXPECT_GT(left.ticks, 0);
    // 10 s is 100000 ticks, and the time left can never exceed the original timeout.
    EXPECT_LE(left.ticks, 100000);
    EXPECT_FALSE(sys_timepoint_expired(far));
    k_timepoint_t tp = sys_timepoint_calc(K_MSEC(20));
    k_sleep(K_MSEC(25));
    EXPECT_TRUE(sys_timepoint_expired(tp));
    // K_FOREVER has to survive the trip through a timepoint instead of turning into a very long
    // finite wait; it also sorts after a finite timepoint.
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(sys_timepoint_calc(K_FOREVER)), K_FOREVER));
    EXPECT_LT(sys_timepoint_cmp(tp, sys_timepoint_calc(K_FOREVER)), 0);
    // An absolute timeout ends at its tick.
    int64_t target = k_uptime_ticks() + 100;
    // The argument is an uptime tick, not a duration: the sleep ends about 100 ticks, or 10 ms,
    // from now.
    k_sleep(K_TIMEOUT_ABS_TICKS(target));
    EXPECT_GE(k_uptime_ticks(), target);
}

TEST(KernelThreads, StackInfoDescribesTheDeclaredSizeAroundTheEntryFrame) {
    on_thread([] {
        k_tid_t me = k_current_get();
        // The address of a local stands for the current stack position, which must lie inside the
        // 8192 bytes that on_thread asked for.
        char here;
        EXPECT_EQ(me->stack_info.size, 8192u);
        EXPECT_GT(uintptr_t(&here), me->stack_info.start);
        EXPECT_LT(uintptr_t(&here), me->stack_info.start + me->stack_info.size);
        // on_thread starts the thread at priority 5, so reading 14 back shows that the change took
        // effect.
        k_thread_priority_set(me, 14);
        EXPECT_EQ(k_thread_priority_get(me), 14);
    });
}

TEST(KernelThreads, WakeupEndsASleepEarly) {
    static k_thread sleeper;
    // Static, so the lambda can reach it without a capture. The initial -1 cannot pass for a
    // remaining time if the thread never stores one.
    static std::atomic<int32_t> left{-1};
    k_thread_create(&sleeper, nullptr, 8192, [](void *, void *, void *) { left = k_sleep(K_SECONDS(5)); }, nullptr,
                    nullptr, nullptr, 5, 0, K_NO_WAIT);
    // Gives the sleeper time to enter its sleep before it is woken.
    k_sleep(K_MSEC(20));
    k_wakeup(&sleeper);
    ASSERT_EQ(k_thread_join(&sleeper, K_SECONDS(2)), 0);
    // k_sleep returns the milliseconds not slept, here nearly 4980 of 5000; the bound leaves
    // almost two seconds for a slow machine.
    EXPECT_GT(left.load(), 3000);
}

// Shared by the timer tests and written from the expiry callback while the test thread reads them,
// hence atomic. Each test zeroes the count before it starts its timer.
std::atomic<int> expiries;
std::atomic<bool> expiry_in_isr;
void count_expiry(k_timer *) {
    expiries++;
    // Has to be sampled inside the callback, since the answer depends on the calling context.
    expiry_in_isr = k_is_in_isr();
}

TEST(KernelTimers, OneShotPeriodicAndStop) {
    k_timer timer;
    k_timer_init(&timer, count_expiry, nullptr);
    expiries = 0;
    // A period of K_NO_WAIT makes the timer one-shot. k_timer_status_sync then blocks until it has
    // expired and returns the number of expiries, so the sleep after it would only reveal an
    // unwanted repeat.
    k_timer_start(&timer, K_MSEC(10), K_NO_WAIT);
    EXPECT_EQ(k_timer_status_sync(&timer), 1u);
    k_sleep(K_MSEC(30));
    EXPECT_EQ(expiries.load(), 1) << "one-shot fires once";
    EXPECT_TRUE(expiry_in_isr.load());

    expiries = 0;
    k_timer_start(&timer, K_MSEC(5), K_MSEC(5));
    k_sleep(K_MSEC(100));
    k_timer_stop(&timer);
    // Read after the stop, so it is the final count that the later comparison relies on. 100 ms
    // holds 20 periods of 5 ms, and the upper bound allows one more.
    int fired = expiries.load();
    EXPECT_GE(fired, 2) << "the timer repeats";  // a loaded machine may starve it of some periods
    EXPECT_LE(fired, 21);
    k_sleep(K_MSEC(30));
    EXPECT_EQ(expiries.load(), fired) << "a stopped timer stays quiet";
    EXPECT_EQ(k_timer_remaining_ticks(&timer), 0);
}

TEST(KernelTimers, InterruptLockHoldsExpiriesBack) {
    k_timer timer;
    k_timer_init(&timer, count_expiry, nullptr);
    expiries = 0;
    unsigned key = irq_lock();
    k_timer_start(&timer, K_MSEC(2), K_NO_WAIT);
    // 20000 us is ten times the timer's 2 ms, so the expiry is long due. Busy waiting keeps this
    // thread running with the lock held.
    k_busy_wait(20000);
    EXPECT_EQ(expiries.load(), 0);
    irq_unlock(key);
    k_sleep(K_MSEC(20));
    // The expiry was delayed, not lost, and is delivered once after the unlock.
    EXPECT_EQ(expiries.load(), 1);
}

// Stopping a timer with the interrupt lock held, while its expiry is already due and
// waiting for that lock, returns (the supervisor tick is stopped this way).
TEST(KernelTimers, StopUnderInterruptLockDoesNotWaitForTheExpiry) {
    k_timer timer;
    k_timer_init(&timer, count_expiry, nullptr);
    expiries = 0;
    // Whether an expiry is blocked at the moment of the stop depends on timing, so the sequence is
    // repeated. If the stop waited for the callback, both sides would wait for each other and the
    // test would hang.
    for (int round = 0; round < 20; round++) {
        k_timer_start(&timer, K_USEC(100), K_USEC(100));
        k_busy_wait(300);
        unsigned key = irq_lock();
        k_busy_wait(300);  // an expiry is now due and blocked on the lock
        k_timer_stop(&timer);
        irq_unlock(key);
    }
    // An expiry that was already waiting for the lock may still finish after the last unlock; it
    // gets 5 ms before the count is taken as the reference.
    k_sleep(K_MSEC(5));
    int after = expiries.load();
    k_sleep(K_MSEC(20));
    EXPECT_EQ(expiries.load(), after) << "stopped timers stay quiet";
}

TEST(KernelEvents, WaitAnyAllResetAndTimeout) {
    k_event ev;
    k_event_init(&ev);
    EXPECT_EQ(k_event_wait(&ev, 1, false, K_MSEC(10)), 0u);
    // Returns the bits that were set before the post, so 0 on a fresh event.
    EXPECT_EQ(k_event_post(&ev, 0x5), 0u);
    // Only the bits asked for come back: 0x5 is set and 0x4 is returned. The wait does not consume
    // them, so 0x1 and 0x4 still count towards the waits below.
    EXPECT_EQ(k_event_wait(&ev, 0x4, false, K_NO_WAIT), 0x4u);
    EXPECT_EQ(k_event_wait_all(&ev, 0x7, false, K_NO_WAIT), 0u);
    // Posting adds to the set bits: 0x5 with 0x2 gives 0x7, which completes the wait for all three
    // that has just failed.
    k_event_post(&ev, 0x2);
    EXPECT_EQ(k_event_wait_all(&ev, 0x7, false, K_NO_WAIT), 0x7u);
    // reset clears what was posted before the wait.
    EXPECT_EQ(k_event_wait(&ev, 0x1, true, K_MSEC(10)), 0u);
    static k_event shared;
    k_event_init(&shared);
    static k_thread poster;
    k_thread_create(&poster, nullptr, 8192,
                    [](void *, void *, void *) {
                        // The wait below clears the event as it begins. The delay lets that happen
                        // first; a bit posted earlier would be wiped and the wait would run to its
                        // timeout.
                        k_sleep(K_MSEC(10));
                        k_event_post(&shared, 0x8);
                    },
                    nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
    EXPECT_EQ(k_event_wait(&shared, ~0u, true, K_SECONDS(5)), 0x8u);
    k_thread_join(&poster, K_FOREVER);
}

TEST(KernelMutex, RecursiveOwnedAndTimed) {
    static k_mutex m;
    k_mutex_init(&m);
    ASSERT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    // The second lock by the owner succeeds at once and has to be matched by a second unlock.
    ASSERT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    on_thread([] {
        // The two failures differ: -EBUSY when the caller would not wait, -EAGAIN when its wait
        // ran out. Unlocking a mutex held by another thread is -EPERM and leaves it held.
        EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), -EBUSY);
        EXPECT_EQ(k_mutex_lock(&m, K_MSEC(10)), -EAGAIN);
        EXPECT_EQ(k_mutex_unlock(&m), -EPERM);
    });
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    on_thread([] { EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), -EBUSY) << "still held once"; });
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    // With no owner left the error is -EINVAL, not the -EPERM given to a thread that is not the
    // owner.
    EXPECT_EQ(k_mutex_unlock(&m), -EINVAL);
    on_thread([] {
        EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
        EXPECT_EQ(k_mutex_unlock(&m), 0);
    });
}

TEST(KernelSem, CountsUpToTheLimit) {
    k_sem s;
    // An initial count of 2 above a limit of 1 is refused.
    EXPECT_EQ(k_sem_init(&s, 2, 1), -EINVAL);
    ASSERT_EQ(k_sem_init(&s, 0, 2), 0);
    EXPECT_EQ(k_sem_take(&s, K_NO_WAIT), -EBUSY);
    // Gives beyond the limit are dropped: five leave a count of 2, so the third take below finds
    // nothing.
    for (int i = 0; i < 5; i++) k_sem_give(&s);
    EXPECT_EQ(k_sem_count_get(&s), 2u);
    EXPECT_EQ(k_sem_take(&s, K_NO_WAIT), 0);
    EXPECT_EQ(k_sem_take(&s, K_NO_WAIT), 0);
    EXPECT_EQ(k_sem_take(&s, K_MSEC(5)), -EAGAIN);
}

TEST(KernelMsgq, FifoOrderFullEmptyAndPurge) {
    K_MSGQ_DEFINE(q, sizeof(int), 3, 4);
    for (int i = 1; i <= 3; i++) ASSERT_EQ(k_msgq_put(&q, &i, K_NO_WAIT), 0);
    int extra = 4;
    // A full queue rejects the message and keeps its contents: -ENOMSG without waiting, -EAGAIN
    // after a timed wait. The 4 does not show up in the reads below.
    EXPECT_EQ(k_msgq_put(&q, &extra, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_put(&q, &extra, K_MSEC(5)), -EAGAIN);
    EXPECT_EQ(k_msgq_num_used_get(&q), 3u);
    int v = 0;
    // Peeking copies the oldest message but leaves it queued, so the loop below still starts at 1.
    EXPECT_EQ(k_msgq_peek(&q, &v), 0);
    EXPECT_EQ(v, 1);
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(k_msgq_get(&q, &v, K_NO_WAIT), 0);
        EXPECT_EQ(v, i);
    }
    EXPECT_EQ(k_msgq_get(&q, &v, K_NO_WAIT), -ENOMSG);
    // Wrap round the ring, then purge.
    for (int i = 0; i < 2; i++) k_msgq_put(&q, &i, K_NO_WAIT);
    k_msgq_get(&q, &v, K_NO_WAIT);
    // 0 has been taken and 1 remains, so 7 and 8 fill the three places. The next get returns 1,
    // and the purge drops the other two.
    for (int i = 7; i < 9; i++) k_msgq_put(&q, &i, K_NO_WAIT);
    EXPECT_EQ(k_msgq_num_free_get(&q), 0u);
    k_msgq_get(&q, &v, K_NO_WAIT);
    EXPECT_EQ(v, 1);
    k_msgq_purge(&q);
    EXPECT_EQ(k_msgq_num_used_get(&q), 0u);
}

// The first word belongs to the queue, which links items through it. Items are queued by address,
// not copied, so they must outlive their time in the FIFO.
struct item {
    void *reserved;
    int value;
};

TEST(KernelFifo, OrderPrependRemoveAndCancel) {
    static k_fifo f;
    k_fifo_init(&f);
    item a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3};
    k_fifo_put(&f, &a);
    k_fifo_put(&f, &b);
    // Prepending gives the order c, a, b. Removing a from the middle leaves c and b, hence the
    // values 3 and 2.
    k_queue_prepend(&f._queue, &c);
    EXPECT_TRUE(k_queue_remove(&f._queue, &a));
    EXPECT_EQ(static_cast<item *>(k_fifo_get(&f, K_NO_WAIT))->value, 3);
    EXPECT_EQ(static_cast<item *>(k_fifo_get(&f, K_NO_WAIT))->value, 2);
    EXPECT_TRUE(k_fifo_is_empty(&f));
    EXPECT_EQ(k_fifo_get(&f, K_MSEC(5)), nullptr);
    static k_thread canceller;
    k_thread_create(&canceller, nullptr, 8192,
                    [](void *, void *, void *) {
                        k_sleep(K_MSEC(10));
                        // Ends the blocked k_fifo_get, which then returns null just as a timed-out
                        // one does.
                        k_fifo_cancel_wait(&f);
                    },
                    nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
    EXPECT_EQ(k_fifo_get(&f, K_SECONDS(5)), nullptr);
    k_thread_join(&canceller, K_FOREVER);
}

TEST(KernelPoll, ReportsWhichEventIsReady) {
    static k_poll_signal sig;
    k_poll_signal_init(&sig);
    k_sem sem;
    k_sem_init(&sem, 0, 1);
    k_poll_event events[2] = {
        K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &sig),
        K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SEM_AVAILABLE, K_POLL_MODE_NOTIFY_ONLY, &sem),
    };
    EXPECT_EQ(k_poll(events, 2, K_MSEC(5)), -EAGAIN);
    k_sem_give(&sem);
    EXPECT_EQ(k_poll(events, 2, K_NO_WAIT), 0);
    // A return of 0 only says that some entry is ready, so the caller has to read the state of
    // each one.
    EXPECT_EQ(events[0].state, uint32_t(K_POLL_STATE_NOT_READY));
    EXPECT_EQ(events[1].state, uint32_t(K_POLL_STATE_SEM_AVAILABLE));
    // The semaphore would otherwise satisfy the next poll at once, before the signal is raised.
    k_sem_take(&sem, K_NO_WAIT);
    static k_thread raiser;
    k_thread_create(&raiser, nullptr, 8192,
                    [](void *, void *, void *) {
                        k_sleep(K_MSEC(10));
                        k_poll_signal_raise(&sig, -5);
                    },
                    nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
    EXPECT_EQ(k_poll(events, 2, K_SECONDS(5)), 0);
    EXPECT_EQ(events[0].state, uint32_t(K_POLL_STATE_SIGNALED));
    unsigned signaled;
    int result;
    // The check hands back both the raised flag and the value passed to k_poll_signal_raise.
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 1u);
    EXPECT_EQ(result, -5);
    k_thread_join(&raiser, K_FOREVER);
}

// The log has no lock of its own. Handlers append before giving work_done, and the test that reads
// it first takes the semaphore once for each expected run.
std::vector<int> work_log;
k_sem work_done;

void log_one(k_work *) {
    work_log.push_back(1);
    k_sem_give(&work_done);
}
void log_two(k_work *) {
    work_log.push_back(2);
    k_sem_give(&work_done);
}

TEST(KernelWork, SubmitOnceRunsOnceInOrderOnTheWorkQueueThread) {
    k_sem_init(&work_done, 0, 10);
    work_log.clear();
    static k_work one, two;
    k_work_init(&one, log_one);
    k_work_init(&two, log_two);
    // The work queue thread is held in a first item while the others are
    // submitted, so nothing but the submissions decides what runs.
    static k_sem hold;
    k_sem_init(&hold, 0, 1);
    static k_work blocker;
    k_work_init(&blocker, [](k_work *) { k_sem_take(&hold, K_FOREVER); });
    k_work_submit(&blocker);
    while (!(k_work_busy_get(&blocker) & K_WORK_RUNNING)) {
        k_sleep(K_MSEC(1));
    }
    // 1 means newly queued, 0 means already waiting. The second submission adds no run, so after
    // two completions a third take must time out.
    int first = k_work_submit(&one);
    int again = k_work_submit(&one);
    k_work_submit(&two);
    k_sem_give(&hold);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(again, 0);
    ASSERT_EQ(k_sem_take(&work_done, K_SECONDS(5)), 0);
    ASSERT_EQ(k_sem_take(&work_done, K_SECONDS(5)), 0);
    EXPECT_EQ(k_sem_take(&work_done, K_MSEC(20)), -EAGAIN);
    EXPECT_EQ(work_log, (std::vector<int>{1, 2}));
}

TEST(KernelWork, DelayableWorkWaitsReschedulesAndCancels) {
    k_sem_init(&work_done, 0, 10);
    work_log.clear();
    static k_work_delayable d;
    k_work_init_delayable(&d, log_one);
    int64_t t0 = k_uptime_ticks();
    EXPECT_EQ(k_work_schedule(&d, K_MSEC(20)), 1);
    // Had the 1 ms delay replaced the first, the work would finish well before the 200 ticks (20
    // ms) checked below.
    EXPECT_EQ(k_work_schedule(&d, K_MSEC(1)), 0) << "scheduling again keeps the first delay";
    EXPECT_TRUE(k_work_delayable_is_pending(&d));
    ASSERT_EQ(k_sem_take(&work_done, K_SECONDS(5)), 0);
    EXPECT_GE(k_uptime_ticks() - t0, 200);

    k_work_schedule(&d, K_MSEC(10));
    // Unlike scheduling again, this replaces the pending deadline. The 25 ms wait that follows
    // passes the old 10 ms one and ends far short of 400 ms.
    k_work_reschedule(&d, K_MSEC(400));
    EXPECT_EQ(k_sem_take(&work_done, K_MSEC(25)), -EAGAIN) << "reschedule moved the deadline";
    ASSERT_EQ(k_sem_take(&work_done, K_SECONDS(5)), 0);

    // The handler gives the semaphore before it returns: let the run end, so
    // that "pending" below can only mean the new schedule.
    while (k_work_delayable_busy_get(&d) != 0) {
        k_sleep(K_MSEC(1));
    }
    k_work_schedule(&d, K_MSEC(500));  // long enough that a busy machine cannot run it first
    k_work_cancel_delayable(&d);
    EXPECT_FALSE(k_work_delayable_is_pending(&d));
    EXPECT_EQ(k_sem_take(&work_done, K_MSEC(30)), -EAGAIN);
}

TEST(KernelClock, ScaleRunsKernelTimeFaster) {
    int64_t t0 = k_uptime_ticks();
    // The scale applies to the clock as a whole, so it must go back to 1 or later tests would run
    // at ten times the speed.
    vx_clock_set_scale(10);
    int64_t t1 = k_uptime_ticks();
    k_sleep(K_MSEC(100));  // 10 ms of real time
    int64_t slept = k_uptime_ticks() - t1;
    vx_clock_set_scale(1);
    // Sleeps are measured in kernel time: 100 ms is still 1000 ticks at any scale.
    EXPECT_GE(slept, 1000);
    // Changing the scale must not turn the clock back.
    EXPECT_GE(t1, t0);
}

}  // namespace
