// Console UART model. A host thread reads the descriptor into a receive FIFO and, in
// interrupt context, calls the driver callback while the firmware drains it; bytes
// the firmware cannot take yet stay in the FIFO (flow control, nothing is dropped).
// Output is written straight through and dropped while no host is connected.
#include "devices/console_uart.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include <signal.h>
#include <initializer_list>
#include <zephyr/drivers/uart.h>
#include <zephyr/irq.h>

#include "vx/host.h"

namespace {

constexpr unsigned FIFO_SIZE = 256;

struct console_uart {
    vx_console_config config{};
    unsigned char fifo[FIFO_SIZE];
    unsigned head = 0, count = 0;  // guarded by the interrupt lock
    bool rx_enabled = false;
    volatile bool connected = false;
    uart_irq_callback_user_data_t callback = nullptr;
    void *user_data = nullptr;
    pthread_t reader;
};

console_uart uart;
device console_device = {"console", nullptr, &uart, false, nullptr};

// Runs the driver callback in interrupt context; true when it took something.
bool raise_interrupt() {
    vx_isr_enter();
    unsigned before = uart.count;
    if (uart.callback) uart.callback(&console_device, uart.user_data);
    bool progress = uart.count < before;
    vx_isr_exit();
    return progress;
}

void set_connected(bool on) {
    if (uart.connected == on) return;
    uart.connected = on;
    raise_interrupt();
}

void console_gone() {
    set_connected(false);
    if (uart.config.on_close) uart.config.on_close();
}

// Hands the FIFO to the firmware until it is empty; waits while the firmware is full.
void deliver() {
    while (true) {
        irq_lock();
        bool pending = uart.count > 0;
        irq_unlock(0);
        if (!pending) return;
        if (!raise_interrupt()) usleep(2000);
    }
}

void *reader_main(void *) {
    const vx_console_config &c = uart.config;
    unsigned char buf[FIFO_SIZE];
    bool reading = true;
    set_connected(!c.is_pty);
    while (reading) {
        pollfd p = {c.in_fd, POLLIN, 0};
        int r = poll(&p, 1, c.is_pty ? 50 : -1);
        if (r < 0 && errno == EINTR) continue;
        if (c.is_pty && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            // Nobody has the other side open.
            if (uart.connected && c.exit_on_eof) console_gone();
            set_connected(false);
            usleep(20000);
            continue;
        }
        if (c.is_pty) set_connected(true);
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(c.in_fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            if (c.is_pty && n < 0 && errno == EIO) continue;  // host closed: poll sees the hang-up
            if (c.exit_on_eof || (p.revents & POLLHUP)) console_gone();
            reading = false;
            break;
        }
        irq_lock();
        for (ssize_t i = 0; i < n; i++) uart.fifo[(uart.head + uart.count++) % FIFO_SIZE] = buf[i];
        irq_unlock(0);
        deliver();
    }
    return nullptr;
}

void write_out(const unsigned char *p, size_t n) {
    if (!uart.connected) return;
    while (n) {
        ssize_t w = write(uart.config.out_fd, p, n);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

void uart_poll_out_impl(const device *, unsigned char c) { write_out(&c, 1); }

int uart_fifo_fill_impl(const device *, const uint8_t *data, int len) {
    write_out(data, size_t(len));
    return len;
}

int uart_fifo_read_impl(const device *, uint8_t *data, int len) {
    irq_lock();
    int n = 0;
    while (n < len && uart.count) {
        data[n++] = uart.fifo[uart.head];
        uart.head = (uart.head + 1) % FIFO_SIZE;
        uart.count--;
    }
    irq_unlock(0);
    return n;
}

void uart_rx_enable_impl(const device *) { uart.rx_enabled = true; }
void uart_rx_disable_impl(const device *) { uart.rx_enabled = false; }
int uart_rx_ready_impl(const device *) { return uart.rx_enabled && uart.count > 0; }
int uart_update_impl(const device *) { return 1; }

void uart_callback_set_impl(const device *, uart_irq_callback_user_data_t cb, void *user_data) {
    irq_lock();
    uart.callback = cb;
    uart.user_data = user_data;
    irq_unlock(0);
}

int uart_line_ctrl_get_impl(const device *, uint32_t ctrl, uint32_t *val) {
    if (ctrl != UART_LINE_CTRL_DTR && ctrl != UART_LINE_CTRL_DCD) return -ENOTSUP;
    *val = uart.connected;
    return 0;
}

const uart_driver_api api = {uart_poll_out_impl,   uart_fifo_fill_impl, uart_fifo_read_impl,
                             uart_rx_enable_impl,  uart_rx_disable_impl, uart_rx_ready_impl,
                             uart_update_impl,     uart_callback_set_impl, uart_line_ctrl_get_impl};

}  // namespace

int vx_console_uart_attach(const struct vx_console_config *config) {
    uart.config = *config;
    console_device.api = &api;
    console_device.ready = true;
    vx_device_register(&console_device);
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    int rc = pthread_create(&uart.reader, nullptr, reader_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return -rc;
}
