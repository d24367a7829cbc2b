// The board UART (FLEXCOMM3, device "flexcomm3") on a pseudo-terminal, as a USB
// serial adapter would show it on a host. A host thread reads the terminal into a
// receive FIFO and raises the receive interrupt until the firmware has taken every
// byte; output is written to the terminal and dropped while nobody has it open.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include <zephyr/drivers/uart.h>

#include "devices/host_thread.h"
#include "devices/world.h"
#include "vx/host.h"

namespace world {
namespace {

// Carries bytes between a pseudo-terminal and the firmware's interrupt-driven serial driver. The
// reader thread polls the master side, queues input in a ring buffer and calls the firmware's
// callback, which drains the ring through fifo_read. Output skips the ring and goes straight to
// the master. The ring is shared by the reader and the firmware, so its index and count change
// under the interrupt lock.
constexpr unsigned FIFO_SIZE = 512;

// head is the oldest byte and count the number waiting, so the next free slot is (head + count) %
// FIFO_SIZE. With head 510 and count 4 the bytes sit at 510, 511, 0 and 1, and the next goes to 2.
// master stays -1 until the UART is started.
struct pty_uart {
    int master = -1;
    std::string path;
    uint8_t fifo[FIFO_SIZE];
    unsigned head = 0, count = 0;  // interrupt lock
    bool rx_enabled = false;
    uart_irq_callback_user_data_t callback = nullptr;
    void *user_data = nullptr;
} uart;

device uart_device = {"flexcomm3", nullptr, &uart, false, nullptr};

// Progress shows as a lower count, which works because only the reader thread, the caller, adds
// bytes. Without a callback, or with receiving disabled, it returns false.
bool interrupt() {
    vx_isr_enter();
    unsigned before = uart.count;
    if (uart.callback && uart.rx_enabled) uart.callback(&uart_device, uart.user_data);
    bool progress = uart.count < before;
    vx_isr_exit();
    return progress;
}

void *reader(void *) {
    uint8_t buf[256];
    while (true) {
        pollfd p = {uart.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) {
            // While nobody has the terminal open, poll reports the hang-up at once instead of
            // waiting, so this sleep keeps the thread from spinning.
            if (p.revents & POLLHUP) usleep(20000);
            continue;
        }
        ssize_t n = read(uart.master, buf, sizeof buf);
        if (n <= 0) {
            usleep(20000);
            continue;
        }
        for (ssize_t i = 0; i < n;) {
            unsigned key = irq_lock();
            while (i < n && uart.count < FIFO_SIZE) uart.fifo[(uart.head + uart.count++) % FIFO_SIZE] = buf[i++];
            irq_unlock(key);
            // Raises the interrupt again as long as bytes remain and the last callback took some;
            // a callback that takes nothing ends the loop.
            while (true) {
                key = irq_lock();
                bool pending = uart.count > 0;
                irq_unlock(key);
                if (!pending || !interrupt()) break;
            }
            if (i < n) usleep(1000);  // FIFO full: the firmware has not taken it yet
        }
    }
    return nullptr;
}

void poll_out(const device *, unsigned char c) {
    if (uart.master >= 0 && write(uart.master, &c, 1) == 1) vx_trace("uart tx %02x", c);
}
int fifo_fill(const device *, const uint8_t *data, int len) {
    // Reports the full length even when bytes were dropped, so the firmware does not wait for a
    // terminal that nobody reads.
    for (int i = 0; i < len; i++) poll_out(nullptr, data[i]);
    return len;
}
int fifo_read(const device *, uint8_t *data, int len) {
    unsigned key = irq_lock();
    int n = 0;
    while (n < len && uart.count) {
        data[n++] = uart.fifo[uart.head];
        uart.head = (uart.head + 1) % FIFO_SIZE;
        uart.count--;
    }
    irq_unlock(key);
    // Tracing works from the caller's copy, after the lock is released, to keep the locked section
    // short.
    for (int i = 0; i < n; i++) vx_trace("uart rx %02x", data[i]);
    return n;
}
void rx_enable(const device *) { uart.rx_enabled = true; }
void rx_disable(const device *) { uart.rx_enabled = false; }
int rx_ready(const device *) { return uart.rx_enabled && uart.count > 0; }
int update(const device *) { return 1; }
void callback_set(const device *, uart_irq_callback_user_data_t cb, void *user_data) {
    unsigned key = irq_lock();
    uart.callback = cb;
    uart.user_data = user_data;
    irq_unlock(key);
}

const uart_driver_api api = {poll_out, fifo_fill, fifo_read, rx_enable, rx_disable, rx_ready, update, callback_set,
                             nullptr};

}  // namespace

std::string board_uart_start(const std::string &link) {
    // The terminal, device and thread are created on the first successful call only; later calls
    // just add a link and return the same path.
    if (uart.master < 0) {
        int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) return "";
        termios t;
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        // Non-blocking, so a full terminal buffer makes a write fail instead of stalling the
        // firmware.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        uart.master = fd;
        uart.path = ptsname(fd);
        // Raw mode on the terminal side too, so bytes pass unchanged.
        int slave = open(uart.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) {
            if (tcgetattr(slave, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(slave, TCSANOW, &t);
            }
            close(slave);
        }
        uart_device.api = &api;
        // The descriptor, path and driver table are in place before the device is registered and
        // the reader starts, since both use them at once.
        uart_device.ready = true;
        vx_device_register(&uart_device);
        start_host_thread(reader, nullptr);
    }
    if (!link.empty()) {
        // symlink fails if the name exists, so a link left by an earlier run is removed first.
        unlink(link.c_str());
        if (symlink(uart.path.c_str(), link.c_str()) != 0) return "";
    }
    return uart.path;
}

}  // namespace world
