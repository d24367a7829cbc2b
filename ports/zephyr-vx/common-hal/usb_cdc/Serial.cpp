// CDC ACM channel glue: the receive interrupt moves bytes from the UART into the
// queue while it has room (bytes the queue cannot take stay with the UART, which
// holds them back from the host). On the console channel the interrupt character
// instead empties the queue and schedules KeyboardInterrupt. Every receive wakes
// the main thread, whose reads wait with background work running.
#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"

#include <errno.h>

#include <zephyr/drivers/uart.h>

#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/port_heap.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/vm_hooks.h"

namespace {

// Carries bytes between a UART and Python, with a message queue between the interrupt that fills
// it and the main thread that empties it. A read takes one byte at a time and then calls the
// receive handler itself, so bytes held back by a full queue move up. Writes go straight to the
// UART and are not queued here.
void rx_interrupt(const device *dev, void *user_data) {
    usb_cdc_serial_obj_t *self = static_cast<usb_cdc_serial_obj_t *>(user_data);
    uart_irq_update(dev);
    uint8_t c;
    // Room is checked before the byte is read, because a byte taken from the UART with no place to
    // go would be lost.
    while (k_msgq_num_free_get(&self->rx_queue) > 0 && uart_irq_rx_ready(dev) && uart_fifo_read(dev, &c, 1) == 1) {
        if (self->check_interrupt && int(c) == ks_interrupt_char) {
            // Input typed before the interrupt character is dropped and later input kept: with
            // Ctrl-C between "ab" and "d", only "d" remains.
            k_msgq_purge(&self->rx_queue);
            ks_sched_keyboard_interrupt();
        } else {
            k_msgq_put(&self->rx_queue, &c, K_NO_WAIT);
        }
    }
    port_wake_main_task();
}

}  // namespace

bool common_hal_usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const device *uart, bool console) {
    if (!device_is_ready(uart)) return false;
    char *storage = static_cast<char *>(port_malloc(USB_CDC_RX_QUEUE_SIZE, false));
    if (!storage) return false;
    self->base.type = &usb_cdc_serial_type;
    self->uart = uart;
    self->rx_storage = storage;
    self->check_interrupt = console;
    self->timeout = -1;
    self->write_timeout = -1;
    // The queue must be ready before the callback is set and receiving enabled, since the handler
    // may run at once.
    k_msgq_init(&self->rx_queue, storage, 1, USB_CDC_RX_QUEUE_SIZE);
    uart_irq_callback_user_data_set(uart, rx_interrupt, self);
    uart_irq_rx_enable(uart);
    return true;
}

void common_hal_usb_cdc_serial_deinit(usb_cdc_serial_obj_t *self) {
    // Receiving stops and the callback is cleared before the storage is freed, so the handler
    // cannot write into released memory.
    uart_irq_rx_disable(self->uart);
    uart_irq_callback_user_data_set(self->uart, nullptr, nullptr);
    port_free(self->rx_storage);
    self->rx_storage = nullptr;
}

int common_hal_usb_cdc_serial_read_byte(usb_cdc_serial_obj_t *self) {
    uint8_t c;
    if (k_msgq_get(&self->rx_queue, &c, K_NO_WAIT) != 0) return -1;
    // Room again: let the UART hand over what it held back.
    unsigned key = irq_lock();
    rx_interrupt(self->uart, self);
    irq_unlock(key);
    return c;
}

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    size_t n = 0;
    uint64_t start = supervisor_ticks_ms64();
    // Seconds become milliseconds, 0.5 giving 500, and a negative timeout waits without limit. A
    // timeout of 0 takes what is queued and stops at the first empty read.
    uint64_t limit = self->timeout < 0 ? UINT64_MAX : uint64_t(self->timeout * 1000);
    while (n < len) {
        int c = common_hal_usb_cdc_serial_read_byte(self);
        if (c >= 0) {
            data[n++] = uint8_t(c);
            continue;
        }
        uint64_t elapsed = supervisor_ticks_ms64() - start;
        if (elapsed >= limit) break;
        background_callback_run_all();
        if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) break;
        if (k_msgq_num_used_get(&self->rx_queue) == 0) {
            uint64_t left = limit - elapsed;
            // Sleeps at most 11 ticks so background work goes on; the added 1 avoids a zero wait.
            // The receive handler's wake-up ends the sleep sooner.
            port_interrupt_after_ticks(uint32_t(left > 10 ? 10 : left) + 1);
            port_idle_until_interrupt();
        }
    }
    // A partial read is a success; EAGAIN is reported only when bytes were asked for and none
    // came.
    if (n == 0 && len > 0) *errcode = EAGAIN;
    return n;
}

size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) uart_poll_out(self->uart, data[i]);
    return len;
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self) {
    return k_msgq_num_used_get(&self->rx_queue);
}
// Output is not queued in this layer, so none is ever counted as waiting and the output reset and
// flush have nothing to do.
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *) { return 0; }
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self) { k_msgq_purge(&self->rx_queue); }
void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *) {}
void common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t *) {}
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self) { return device_is_ready(self->uart); }

bool common_hal_usb_cdc_serial_get_host_dtr(usb_cdc_serial_obj_t *self) {
    uint32_t dtr = 0;
    // A driver that cannot report the line counts as DTR off.
    return uart_line_ctrl_get(self->uart, UART_LINE_CTRL_DTR, &dtr) == 0 && dtr != 0;
}
