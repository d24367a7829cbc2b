// busio.SPI over the Zephyr SPI driver's asynchronous transfers. The main thread
// runs background work while it waits for the completion signal. A pending
// exception (Ctrl-C) makes the transfer fail, but only once the driver has finished
// with the buffers, so the caller never unlocks the bus or frees a buffer that a
// transfer still uses.
#include <zephyr/drivers/spi.h>

#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "supervisor/shared/port_heap.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/tick.h"

static bool exception_pending(void) { return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL; }

void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *device) {
    self->base.type = &busio_spi_type;
    self->spi_device = device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    for (struct spi_config &c : self->config) {
        c.frequency = 100000;
        c.operation = SPI_WORD_SET(8);
        c.slave = 0;
        c.cs = nullptr;
    }
    self->active_config = 0;
    k_poll_signal_init(&self->signal);
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *self) { return self->spi_device == nullptr; }
void common_hal_busio_spi_deinit(busio_spi_obj_t *self) {}

bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
    uint8_t bits) {
    uint16_t operation = (uint16_t)(SPI_WORD_SET(bits) | (polarity ? SPI_MODE_CPOL : 0) | (phase ? SPI_MODE_CPHA : 0));
    struct spi_config *active = &self->config[self->active_config];
    if (active->frequency != baudrate || active->operation != operation) {
        self->active_config ^= 1;
        active = &self->config[self->active_config];
        active->frequency = baudrate;
        active->operation = operation;
    }
    return true;
}

// The bus lock is not recursive: while anyone holds it, every other try_lock
// fails (the mutex alone would let the thread that holds it take it again).
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    if (self->has_lock) {
        return false;
    }
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }
void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    if (self->has_lock) {
        self->has_lock = false;
        k_mutex_unlock(&self->mutex);
    }
}

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    uint64_t start = supervisor_ticks_ms64();
    while (supervisor_ticks_ms64() - start < timeout_ms && !exception_pending()) {
        if (common_hal_busio_spi_try_lock(self)) return true;
        background_callback_run_all();
        k_yield();
    }
    return false;
}

// One full-duplex exchange of len bytes (either side may be null).
static bool transceive(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    if (len == 0) return true;
    struct spi_buf tx_buf = {(void *)out, len}, rx_buf = {in, len};
    struct spi_buf_set tx = {&tx_buf, 1}, rx = {&rx_buf, 1};
    k_poll_signal_reset(&self->signal);
    if (spi_transceive_signal(self->spi_device, &self->config[self->active_config], out ? &tx : nullptr,
            in ? &rx : nullptr, &self->signal) != 0) {
        return false;
    }
    struct k_poll_event done = K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &self->signal);
    bool interrupted = false;
    while (true) {
        unsigned int signaled;
        int result;
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) return !interrupted && result == 0;
        if (!interrupted) {
            background_callback_run_all();
            interrupted = exception_pending();
        }
        done.state = K_POLL_STATE_NOT_READY;
        // Once interrupted, only the driver's completion is awaited.
        k_poll(&done, 1, interrupted ? K_FOREVER : K_MSEC(1));
    }
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    return transceive(self, data, nullptr, len);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    if (len == 0) return true;
    if (write_value == 0) return transceive(self, nullptr, data, len);
    bool on_gc_heap = gc_alloc_possible();
    uint8_t *out = on_gc_heap ? (uint8_t *)m_malloc(len) : (uint8_t *)port_malloc(len, false);
    if (out == nullptr) return false;
    memset(out, write_value, len);
    bool ok = transceive(self, out, data, len);
    if (on_gc_heap) {
        m_free(out);
    } else {
        port_free(out);
    }
    return ok;
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    return transceive(self, data_out, data_in, len);
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    return self->config[self->active_config].frequency;
}
