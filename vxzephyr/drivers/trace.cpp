// The world's trace: one time-stamped line per pin change and bus transaction, kept
// in memory (the oldest lines go beyond a limit) for tests and the control socket.
// Time stamps are kernel time in microseconds, so they follow --clock-scale.
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <zephyr/kernel.h>

#include <deque>
#include <string>

#include "vx/sim.h"

namespace {
constexpr size_t MAX_LINES = 200000;
pthread_mutex_t trace_mutex = PTHREAD_MUTEX_INITIALIZER;
std::deque<std::string> *lines;
}  // namespace

void vx_trace(const char *fmt, ...) {
    char text[256];
    int n = snprintf(text, sizeof text, "%lld ", (long long)(k_uptime_ticks() * (1000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC)));
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text + n, sizeof text - size_t(n), fmt, ap);
    va_end(ap);
    pthread_mutex_lock(&trace_mutex);
    if (!lines) lines = new std::deque<std::string>();
    lines->emplace_back(text);
    if (lines->size() > MAX_LINES) lines->pop_front();
    pthread_mutex_unlock(&trace_mutex);
}

void vx_trace_each(void (*line)(const char *text, void *ctx), void *ctx) {
    pthread_mutex_lock(&trace_mutex);
    if (lines)
        for (const std::string &l : *lines) line(l.c_str(), ctx);
    pthread_mutex_unlock(&trace_mutex);
}

void vx_trace_clear(void) {
    pthread_mutex_lock(&trace_mutex);
    if (lines) lines->clear();
    pthread_mutex_unlock(&trace_mutex);
}
