// busio.UART over the Zephyr interrupt-driven UART API. The receive interrupt moves
// bytes from the FIFO into the message queue; the interrupt character instead drops
// what is queued and schedules a KeyboardInterrupt; a full queue pauses reception
// (bytes are dropped) until a read takes something. Reads wait in short slices so
// background work runs and Ctrl-C ends the wait.
#include <math.h>
#include <zephyr/drivers/uart.h>
#include <zephyr/sys/printk.h>

#include "py/runtime.h"
#include "shared-bindings/busio/UART.h"
#include "supervisor/shared/port.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/vm_hooks.h"

// Carries received bytes from interrupt context to readers through the message queue, and sends by
// polling. The handler produces into the queue and sets `rx_paused` when a byte does not fit;
// reading or clearing the buffer makes room and then lifts the pause. Construction has to come
// first, because it prepares the queue and hands the record to the handler as its user data.
// Timeouts are kept as kernel ticks and converted to and from seconds at the interface.
static void uart_rx_interrupt(const struct device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    if (!uart_irq_update(dev)) return;
    while (uart_irq_rx_ready(dev)) {
        uint8_t c;
        if (uart_fifo_read(dev, &c, 1) != 1) break;
        // Tested before the pause check, so the interrupt character still works when the queue is
        // full. With the default value 3, byte 0x03 is consumed here and never reaches a reader.
        if (int(c) == ks_interrupt_char) {
            k_msgq_purge(&self->msgq);
            ks_sched_keyboard_interrupt();
            continue;
        }
        // Continues instead of leaving the loop, so the FIFO is still drained and later bytes are
        // still checked for the interrupt character.
        if (self->rx_paused) continue;
        // An interrupt handler must not block, hence no wait. With a 128-byte queue and no reader,
        // the 129th byte is lost and starts the pause.
        if (k_msgq_put(&self->msgq, &c, K_NO_WAIT) != 0) {
            self->rx_paused = true;
        }
    }
    port_wake_main_task();
}

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *device,
    uint16_t queue_size, uint8_t *queue_buffer) {
    self->base.type = &busio_uart_type;
    self->uart_device = device;
    k_msgq_init(&self->msgq, (char *)queue_buffer, 1, queue_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    // The queue and timeouts are already valid here, before any interrupt can use them. A device
    // that is not ready gets no handler, and the deinited test below then reports true.
    if (!device_is_ready(device)) return;
    int rc = uart_irq_callback_user_data_set(device, uart_rx_interrupt, self);
    if (rc != 0) {
        printk("Failed to set UART IRQ callback: %d", rc);
    }
    uart_irq_rx_enable(device);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }

// One byte within `timeout`; false on timeout or when an exception is pending.
static bool read_byte(busio_uart_obj_t *self, uint8_t *c, k_timeout_t timeout) {
    // Fixing the end point once keeps the slices from stretching the wait: a 25 ms timeout is
    // waited as about 10, 10 and 5 ms.
    k_timepoint_t end = sys_timepoint_calc(timeout);
    while (true) {
        // Looking before testing the deadline lets a zero timeout still return a byte that is
        // already queued.
        if (k_msgq_get(&self->msgq, c, K_NO_WAIT) == 0) return true;
        if (sys_timepoint_expired(end) || KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) return false;
        background_callback_run_all();
        k_timeout_t left = sys_timepoint_timeout(end);
        k_timeout_t slice = K_MSEC(10);
        if (!K_TIMEOUT_EQ(left, K_FOREVER) && left.ticks >= 0 && left.ticks < slice.ticks) slice = left;
        if (k_msgq_get(&self->msgq, c, slice) == 0) return true;
    }
}

// The timeout applies to each byte afresh, so four bytes with a one-second timeout may take nearly
// four seconds. A short count means a wait ended early; the bytes before it are kept.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len && read_byte(self, &data[n], self->timeout)) n++;
    if (n > 0) self->rx_paused = false;
    return n;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) uart_poll_out(self->uart_device, data[i]);
    return len;
}

static k_timeout_t timeout_from_seconds(float t) {
    // Negative means wait forever. Otherwise a tick counts as 100 microseconds and fractions round
    // up, so a tiny positive timeout never becomes zero: 0.01234 s is 123.4 ticks, stored as 124,
    // and reads back as 0.0124.
    if (t < 0) return K_FOREVER;
    return K_TICKS((k_ticks_t)ceilf(t * 1000000.0f / 100.0f));
}

static float seconds_from_timeout(k_timeout_t t) {
    if (K_TIMEOUT_EQ(t, K_FOREVER)) return -1.0f;
    return (float)t.ticks * 100.0f / 1000000.0f;
}

float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_from_timeout(self->timeout); }
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float timeout) {
    self->timeout = timeout_from_seconds(timeout);
}
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return seconds_from_timeout(self->write_timeout);
}
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float timeout) {
    self->write_timeout = timeout_from_seconds(timeout);
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    // Purge before lifting the pause: in the other order, an interrupt in between could find the
    // queue full and pause again, leaving an empty queue with input still dropped.
    k_msgq_purge(&self->msgq);
    self->rx_paused = false;
}
