// The supervisor's background work and auto-reload: a queued record runs once however
// often it is added, records added while the queue runs wait for the next run,
// teardown drops records of the collected heap; auto-reload triggers only while
// enabled and not suspended, and is ready 750 ms after the latest trigger.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ks_test_env.h"
#include "py/runtime.h"
#include "supervisor/shared/autoreload.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/tick.h"
#include "shared-bindings/supervisor/__init__.h"
#include <zephyr/kernel.h>

#include "vx/host.h"

namespace {

// The callbacks are plain functions without a fixture, so they log here; the order of the entries
// is the order of the runs.
std::vector<int> ran;
// Static records lie outside the collected heap, unlike on_heap in the teardown test.
background_callback_t first, second;

void record(void *data) { ran.push_back(int(intptr_t(data))); }

// Queues its own record again on each run, so the queue never drains. A run that also took newly
// added records would not end.
void requeue_self(void *data) {
    ran.push_back(int(intptr_t(data)));
    background_callback_add(&first, requeue_self, data);
    background_callback_add(&second, record, (void *)2);
}

class BackgroundQueue : public KsTestEnv {
protected:
    void SetUp() override {
        KsTestEnv::SetUp();
        ran.clear();
        background_callback_reset();
    }
    void TearDown() override {
        background_callback_reset();
        KsTestEnv::TearDown();
    }
};

TEST_F(BackgroundQueue, AddingTwiceRunsOnceInOrder) {
    background_callback_add(&first, record, (void *)1);
    background_callback_add(&second, record, (void *)2);
    // The record is still queued, so this neither adds a second run nor moves it behind second:
    // the log is 1, 2.
    background_callback_add(&first, record, (void *)1);
    EXPECT_NE(callback_head, nullptr);
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(callback_head, nullptr);
    background_callback_run_all();
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(BackgroundQueue, RecordsAddedWhileRunningWaitForTheNextRun) {
    background_callback_add(&first, requeue_self, (void *)1);
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    background_callback_run_all();
    // The first run logged 1 and queued both records; the second run logs 1 again and then 2 from
    // second.
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 2}));
}

TEST_F(BackgroundQueue, TeardownDropsRecordsOfTheCollectedHeap) {
    background_callback_t *on_heap = static_cast<background_callback_t *>(m_malloc(sizeof(background_callback_t)));
    // Gives the record the same all-zero start that the static ones have.
    memset(on_heap, 0, sizeof *on_heap);
    void *heap_data = m_malloc(16);
    background_callback_add(on_heap, record, (void *)3);
    // The record itself is static, but its data is on the heap, and that alone is enough for the
    // reset to drop it.
    background_callback_add(&first, record, heap_data);
    background_callback_add(&second, record, (void *)2);
    background_callback_reset();
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

class AutoReload : public KsTestEnv {
protected:
    void SetUp() override {
        KsTestEnv::SetUp();
        // The scale outlives the fixture, so TearDown puts it back to 1.
        vx_clock_set_scale(20);
        autoreload_enable();
        // A suspend bit left set by an earlier test would make the triggers here be ignored.
        autoreload_resume(0xF);
        // Starts from another reason, so that a later RUN_REASON_AUTO_RELOAD can only come from
        // the trigger.
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }
    void TearDown() override {
        autoreload_reset();
        autoreload_disable();
        vx_clock_set_scale(1);
        KsTestEnv::TearDown();
    }
    // Sleeps `ms` kernel milliseconds.
    static void wait_ms(int ms) { k_sleep(K_MSEC(ms)); }
    bool reload_pending_exception() {
        // Compares identity: the pending exception must be the VM's own reload exception object,
        // not just one of the same type.
        return KS_STATE_THREAD(ks_pending_exception) == KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_reload_exception));
    }
};

TEST_F(AutoReload, TriggerStopsTheProgramAndIsReadyAfterTheDelay) {
    EXPECT_FALSE(autoreload_pending());
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_TRUE(reload_pending_exception());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    EXPECT_FALSE(autoreload_ready());
    wait_ms(600);
    EXPECT_FALSE(autoreload_ready());
    // 850 ms in total, past the 750 ms delay; the check before it was made at 600 ms.
    wait_ms(250);
    EXPECT_TRUE(autoreload_ready());
    autoreload_reset();
    EXPECT_FALSE(autoreload_pending());
    EXPECT_FALSE(autoreload_ready());
}

TEST_F(AutoReload, ALaterTriggerMovesTheDelay) {
    autoreload_trigger();
    wait_ms(500);
    // Clears the exception as if the program had already stopped, so that a second one raised by
    // the next trigger would show.
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    autoreload_trigger();
    EXPECT_FALSE(reload_pending_exception()) << "a later trigger must not stop the program again";
    wait_ms(400);  // 900 ms after the first, 400 after the second
    // Counted from the first trigger the delay would be over by now, so this proves that the
    // second one restarted it.
    EXPECT_FALSE(autoreload_ready());
    wait_ms(450);
    EXPECT_TRUE(autoreload_ready());
}

TEST_F(AutoReload, DisabledOrSuspendedTriggersAreIgnored) {
    autoreload_disable();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_enable();
    for (uint32_t bit : {AUTORELOAD_SUSPEND_REPL, AUTORELOAD_SUSPEND_BLE, AUTORELOAD_SUSPEND_USB, AUTORELOAD_SUSPEND_WEB}) {
        autoreload_suspend(bit);
        autoreload_trigger();
        EXPECT_FALSE(autoreload_pending()) << bit;
        // Lifted before the next round, so each bit is shown to block triggers by itself.
        autoreload_resume(bit);
    }
    autoreload_trigger();
    // Suspending after a trigger holds the reload back without forgetting it. The 750 ms run out
    // during the suspension, so it is ready as soon as the bit is cleared.
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    wait_ms(800);
    EXPECT_FALSE(autoreload_ready()) << "ready while suspended";
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    EXPECT_TRUE(autoreload_ready());
}

TEST_F(AutoReload, SupervisorReloadSetsItsReason) {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    EXPECT_TRUE(reload_pending_exception());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_SUPERVISOR_RELOAD);
    // A reload asked for directly takes effect at once and does not go through the auto-reload
    // trigger.
    EXPECT_FALSE(autoreload_pending());
}

}  // namespace

namespace {

std::atomic<int> delay_runs;
background_callback_t delay_cb;
void count_and_requeue(void *) {
    delay_runs++;
    // Runs one and two queue the record again and the third does not, so the count stops at 3.
    if (delay_runs < 3) background_callback_add(&delay_cb, count_and_requeue, nullptr);
}

class Delay : public KsTestEnv {
protected:
    void SetUp() override {
        KsTestEnv::SetUp();
        vx_clock_set_scale(10);
        background_callback_reset();
    }
    void TearDown() override {
        vx_clock_set_scale(1);
        // The early-end test leaves its exception pending; it must not carry over into later code.
        KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
        KsTestEnv::TearDown();
    }
};

TEST_F(Delay, WaitsTheTimeRunningBackgroundWork) {
    delay_runs = 0;
    background_callback_add(&delay_cb, count_and_requeue, nullptr);
    uint64_t t0 = supervisor_ticks_ms64();
    ks_hal_delay_ms(200);
    uint64_t waited = supervisor_ticks_ms64() - t0;
    // Leaves one millisecond for rounding to whole ticks.
    EXPECT_GE(waited, 199u);
    EXPECT_LT(waited, 1000u);
    // A record added during a run waits for the next one, so three counts mean that the delay ran
    // the queue at least three times.
    EXPECT_EQ(delay_runs, 3);
}

TEST_F(Delay, APendingExceptionEndsItEarly) {
    // Static, because the kernel keeps using the timer's memory after k_timer_start returns.
    static k_timer t;
    k_timer_init(&t, [](k_timer *) {
        KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_kbd_exception));
        // Without the wake-up, a delay asleep in the main task might not notice the exception
        // until its time is over.
        port_wake_main_task();
    }, nullptr);
    // No period, so the timer fires once, 100 ms into the 5000 ms delay.
    k_timer_start(&t, K_MSEC(100), K_NO_WAIT);
    uint64_t t0 = supervisor_ticks_ms64();
    ks_hal_delay_ms(5000);
    uint64_t waited = supervisor_ticks_ms64() - t0;
    // The lower bound shows that the delay really waited for the timer instead of returning at
    // once.
    EXPECT_GE(waited, 90u);
    EXPECT_LT(waited, 1000u) << "the delay did not end at the Ctrl-C";
    // The delay only ends early; the exception stays pending for the caller to raise.
    EXPECT_NE(KS_STATE_THREAD(ks_pending_exception), KS_OBJ_NULL);
}

TEST(SupervisorClock, TicksMsStartsNearItsOffset) {
    uint32_t t = supervisor_ticks_ms_wrapped();
    EXPECT_GE(t, 0x1FFF0000u);
    // 600000 ms leaves ten minutes for whatever ran earlier in the same process.
    EXPECT_LT(t, 0x1FFF0000u + 600000u);
}

}  // namespace
