// The console UART glue: received bytes go into a 128-byte queue from the UART's
// receive interrupt; the interrupt character instead drops what is queued and raises
// a keyboard interrupt. Every receive or line change wakes the main thread.
#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>

#include "supervisor/shared/port.h"
#include "supervisor/shared/vm_hooks.h"

namespace {

K_MSGQ_DEFINE(rx_queue, 1, 128, 1);
const device *console;
volatile bool host_connected;

void console_interrupt(const device *dev, void *) {
    uart_irq_update(dev);
    uint32_t dtr = 0;
    if (uart_line_ctrl_get(dev, UART_LINE_CTRL_DTR, &dtr) == 0) host_connected = dtr != 0;
    uint8_t c;
    while (k_msgq_num_free_get(&rx_queue) > 0 && uart_irq_rx_ready(dev) && uart_fifo_read(dev, &c, 1) == 1) {
        if (int(c) == ks_interrupt_char) {
            k_msgq_purge(&rx_queue);
            ks_sched_keyboard_interrupt();
        } else {
            k_msgq_put(&rx_queue, &c, K_NO_WAIT);
        }
    }
    port_wake_main_task();
}

}  // namespace

void port_serial_early_init(void) {}

void port_serial_init(void) {
    if (console) return;
    const device *dev = device_get_binding("console");
    if (!device_is_ready(dev)) return;
    console = dev;
    uart_irq_callback_user_data_set(dev, console_interrupt, nullptr);
    uint32_t dtr = 0;
    if (uart_line_ctrl_get(dev, UART_LINE_CTRL_DTR, &dtr) == 0) host_connected = dtr != 0;
    uart_irq_rx_enable(dev);
}

bool port_serial_connected(void) { return console && host_connected; }

uint32_t port_serial_bytes_available(void) { return console ? k_msgq_num_used_get(&rx_queue) : 0; }

char port_serial_read(void) {
    uint8_t c;
    if (!console || k_msgq_get(&rx_queue, &c, K_NO_WAIT) != 0) return char(0xFF);
    return char(c);
}

void port_serial_write_substring(const char *text, size_t length) {
    if (!console) return;
    uart_fifo_fill(console, reinterpret_cast<const uint8_t *>(text), int(length));
}
