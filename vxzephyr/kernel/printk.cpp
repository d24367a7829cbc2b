// printk: formats into a bounded buffer and writes whole lines to the kernel log (a
// file chosen by the host board, stderr by default, or a test's capture sink).
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vx/host.h"
#include <zephyr/sys/printk.h>

namespace {
// Sends formatted kernel messages to the capture function if one is set, else to the log
// descriptor. One mutex guards both settings and the output itself, so messages from several
// threads do not mix. The capture function runs with that mutex held, so it must not call printk.
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;
int log_fd = 2;
void (*capture)(const char *, size_t);

void write_all(int fd, const char *p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}
}  // namespace

int vx_log_open(const char *path) {
    int fd = 2;
    if (strcmp(path, "-") != 0) {
        fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return -errno;
    }
    pthread_mutex_lock(&log_mutex);
    // Descriptors 0 to 2 are the standard streams, so only a log file opened by an earlier call is
    // closed.
    if (log_fd > 2) close(log_fd);
    log_fd = fd;
    pthread_mutex_unlock(&log_mutex);
    return 0;
}

void vx_log_capture(void (*sink)(const char *text, size_t len)) {
    pthread_mutex_lock(&log_mutex);
    capture = sink;
    pthread_mutex_unlock(&log_mutex);
}

void vprintk(const char *fmt, va_list ap) {
    char buf[512];
    va_list copy;
    // Formatting uses up a va_list, so the first pass works on a copy and ap stays fresh for a
    // second one.
    va_copy(copy, ap);
    int n = vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    char *text = buf;
    if (size_t(n) >= sizeof buf) {
        text = static_cast<char *>(malloc(size_t(n) + 1));
        if (!text) {
            text = buf;
            // Without memory the message is cut to the 511 characters already in buf.
            n = sizeof buf - 1;
        } else {
            vsnprintf(text, size_t(n) + 1, fmt, ap);
        }
    }
    pthread_mutex_lock(&log_mutex);
    if (capture) capture(text, size_t(n));
    else write_all(log_fd, text, size_t(n));
    pthread_mutex_unlock(&log_mutex);
    if (text != buf) free(text);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}
