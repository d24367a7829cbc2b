// Kernel clock, the kernel lock and waiting with deadlines. Kernel ticks are derived
// from the host's monotonic clock times the clock scale, counted from process start.
#include "vxzephyr/kernel/kernel_internal.h"

#include <pthread.h>
#include <time.h>

#include "vx/host.h"

namespace {

// Turns the host's monotonic time into ticks and puts threads to sleep on one condition variable.
// A blocking call takes the lock, turns its timeout into an absolute tick and calls wait in a
// loop, while a thread that changes kernel state broadcasts under the same lock. The scale and
// start time feed both now and wait, so the two must convert in opposite ways.
pthread_mutex_t kernel_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t kernel_cond;
pthread_once_t cond_once = PTHREAD_ONCE_INIT;
double clock_scale = 1.0;

int64_t mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The function-local static gives a valid start even to a caller that runs during static
// initialisation, and the constant below forces the first call at load.
int64_t start_ns_value() {
    static const int64_t value = mono_ns();
    return value;
}

const int64_t start_ns = start_ns_value();

void init_cond() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // wait builds its deadline from mono_ns, so the condition must measure on that clock and not
    // on the default real-time one.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&kernel_cond, &attr);
    pthread_condattr_destroy(&attr);
}

constexpr int64_t NS_PER_TICK = 1000000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;

}  // namespace

void vx_clock_set_scale(double scale) {
    if (scale > 0) clock_scale = scale;
}
double vx_clock_get_scale(void) { return clock_scale; }

int64_t k_uptime_ticks(void) { return vx::now(); }

namespace vx {

k_ticks_t now() { return k_ticks_t(double(mono_ns() - start_ns_value()) * clock_scale / NS_PER_TICK); }

k_ticks_t deadline_of(k_timeout_t timeout) {
    if (timeout.ticks == K_TICKS_FOREVER) return K_TICKS_FOREVER;
    if (timeout.ticks <= -2) return -2 - timeout.ticks;
    k_ticks_t n = now();
    // A sum beyond INT64_MAX becomes forever instead of overflowing.
    return timeout.ticks > INT64_MAX - n ? K_TICKS_FOREVER : n + timeout.ticks;
}

void lock() {
    pthread_once(&cond_once, init_cond);
    pthread_mutex_lock(&kernel_lock);
}
void unlock() { pthread_mutex_unlock(&kernel_lock); }
void notify_all() { pthread_cond_broadcast(&kernel_cond); }

bool wait(k_ticks_t deadline) {
    if (deadline == K_TICKS_FOREVER) {
        pthread_cond_wait(&kernel_cond, &kernel_lock);
        return true;
    }
    if (now() >= deadline) return false;
    // One tick more than the exact real time, so that on waking the deadline has passed.
    double real_ns = double(deadline + 1) * NS_PER_TICK / clock_scale + double(start_ns_value());
    timespec ts;
    // The conversion to int64_t below holds only up to about 9.22e18, so a deadline this far off
    // waits for a notification alone.
    if (real_ns > 9.0e18) {
        pthread_cond_wait(&kernel_cond, &kernel_lock);
        return true;
    }
    int64_t ns = int64_t(real_ns);
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    pthread_cond_timedwait(&kernel_cond, &kernel_lock, &ts);
    return now() < deadline;
}

}  // namespace vx

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    k_ticks_t d = vx::deadline_of(timeout);
    return k_timepoint_t{d == K_TICKS_FOREVER ? UINT64_MAX : uint64_t(d)};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == UINT64_MAX) return K_FOREVER;
    k_ticks_t n = vx::now();
    // A past timepoint must give exactly 0, since a negative difference would be read as forever
    // or as an absolute tick.
    return int64_t(timepoint.tick) <= n ? K_NO_WAIT : K_TICKS(int64_t(timepoint.tick) - n);
}

void k_busy_wait(uint32_t usec) {
    k_ticks_t end = vx::now() + k_us_to_ticks_ceil64(usec);
    while (vx::now() < end) {
    }
}
