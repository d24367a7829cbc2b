// The board SPI bus (FLEXCOMM1, device "flexcomm1"). Byte by byte, every target whose
// chip-select line the board drives to its active level hears MOSI; MISO is the AND of the selected targets'
// answers (the idle line reads 0xFF). Like the real controller, a configuration is
// applied (and traced) when the record handed in is not the last one applied.
// Asynchronous transfers run on the bus's own thread and raise the caller's poll
// signal when done; with a byte time set, each byte takes that much kernel time.
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <string>
#include <zephyr/drivers/spi.h>

#include "vx/sim.h"

namespace {

vx_spi_target *targets;
const spi_config *applied;
uint32_t byte_time_us;
pthread_mutex_t bus_mutex = PTHREAD_MUTEX_INITIALIZER;  // one transfer at a time

struct request {
    const spi_config *config;
    spi_buf_set tx, rx;
    k_poll_signal *sig;
} pending;
bool have_pending;
pthread_mutex_t req_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t req_cond = PTHREAD_COND_INITIALIZER;
bool worker_started;

size_t total(const spi_buf_set *s) {
    size_t n = 0;
    if (s)
        for (size_t i = 0; i < s->count; i++) n += s->buffers[i].len;
    return n;
}

// The byte at offset `at` of a scatter list, or null past its end / without buffer.
uint8_t *at_offset(const spi_buf_set *s, size_t at, bool *present) {
    *present = false;
    if (!s) return nullptr;
    for (size_t i = 0; i < s->count; i++) {
        if (at < s->buffers[i].len) {
            *present = true;
            return s->buffers[i].buf ? static_cast<uint8_t *>(s->buffers[i].buf) + at : nullptr;
        }
        at -= s->buffers[i].len;
    }
    return nullptr;
}

void hex(std::string &out, const uint8_t *p, size_t n, size_t total_n) {
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    if (n < total_n) out += " ...";
}

int run(const spi_config *config, const spi_buf_set *tx, const spi_buf_set *rx) {
    if (!config || config->frequency == 0) return -EINVAL;
    uint32_t bits = SPI_WORD_SIZE_GET(config->operation);
    if (bits != 8 && bits != 9 && bits != 16) return -ENOTSUP;
    pthread_mutex_lock(&bus_mutex);
    if (config != applied) {
        applied = config;
        vx_trace("spi configure %u Hz mode %u bits %u", config->frequency,
                 ((config->operation & SPI_MODE_CPOL) ? 2u : 0u) | ((config->operation & SPI_MODE_CPHA) ? 1u : 0u),
                 bits);
    }
    size_t n = total(tx) > total(rx) ? total(tx) : total(rx);
    uint8_t shown_tx[16], shown_rx[16];
    std::string who;
    int64_t start = k_uptime_ticks();
    for (size_t i = 0; i < n; i++) {
        bool present;
        uint8_t *out = at_offset(tx, i, &present);
        uint8_t mosi = out ? *out : 0xFF;  // an empty transmit clocks out the idle level
        uint8_t miso = 0xFF;
        unsigned key = irq_lock();
        for (vx_spi_target *t = targets; t; t = t->next) {
            // A chip select the board does not drive selects nothing.
            if (!vx_gpio_is_output(t->cs_port, t->cs_line) || vx_gpio_level(t->cs_port, t->cs_line) != t->cs_active)
                continue;
            miso &= t->exchange(t, mosi, config);
            if (i == 0) {
                if (!who.empty()) who += ",";
                who += t->name;
            }
        }
        irq_unlock(key);
        uint8_t *in = at_offset(rx, i, &present);
        if (in) *in = miso;
        if (i < sizeof shown_tx) {
            shown_tx[i] = mosi;
            shown_rx[i] = miso;
        }
        if (byte_time_us) {
            int64_t due = start + int64_t(i + 1) * byte_time_us / 100;
            if (k_uptime_ticks() < due) k_sleep(K_TIMEOUT_ABS_TICKS(due));
        }
    }
    if (n) {
        std::string line = "spi ";
        line += who.empty() ? "-" : who;
        line += " tx ";
        size_t shown = n < sizeof shown_tx ? n : sizeof shown_tx;
        hex(line, shown_tx, shown, n);
        line += " rx ";
        hex(line, shown_rx, shown, n);
        char len[24];
        snprintf(len, sizeof len, " (%zu)", n);
        line += len;
        vx_trace("%s", line.c_str());
    }
    pthread_mutex_unlock(&bus_mutex);
    return 0;
}

void *worker(void *) {
    pthread_mutex_lock(&req_mutex);
    while (true) {
        while (!have_pending) pthread_cond_wait(&req_cond, &req_mutex);
        request r = pending;
        pthread_mutex_unlock(&req_mutex);
        int rc = run(r.config, &r.tx, &r.rx);
        pthread_mutex_lock(&req_mutex);
        have_pending = false;
        pthread_cond_broadcast(&req_cond);
        k_poll_signal_raise(r.sig, rc);
    }
    return nullptr;
}

int transceive(const device *, const spi_config *config, const spi_buf_set *tx, const spi_buf_set *rx) {
    return run(config, tx, rx);
}

int transceive_async(const device *, const spi_config *config, const spi_buf_set *tx, const spi_buf_set *rx,
                     k_poll_signal *sig) {
    if (!sig) return -EINVAL;
    pthread_mutex_lock(&req_mutex);
    if (!worker_started) {
        pthread_t t;
        pthread_create(&t, nullptr, worker, nullptr);
        pthread_detach(t);
        worker_started = true;
    }
    while (have_pending) pthread_cond_wait(&req_cond, &req_mutex);
    static spi_buf txb[8], rxb[8];
    if ((tx && tx->count > 8) || (rx && rx->count > 8)) {
        pthread_mutex_unlock(&req_mutex);
        return -ENOTSUP;
    }
    pending.config = config;
    pending.tx = {txb, 0};
    pending.rx = {rxb, 0};
    if (tx) {
        memcpy(txb, tx->buffers, tx->count * sizeof(spi_buf));
        pending.tx.count = tx->count;
    }
    if (rx) {
        memcpy(rxb, rx->buffers, rx->count * sizeof(spi_buf));
        pending.rx.count = rx->count;
    }
    pending.sig = sig;
    have_pending = true;
    pthread_cond_broadcast(&req_cond);
    pthread_mutex_unlock(&req_mutex);
    return 0;
}

int release(const device *, const spi_config *) { return 0; }

const spi_driver_api api = {transceive, transceive_async, release};
device bus = {"flexcomm1", &api, nullptr, true, nullptr};

struct registrar {
    registrar() { vx_device_register(&bus); }
} registered;

}  // namespace

void vx_spi_attach(vx_spi_target *t) {
    unsigned key = irq_lock();
    t->next = targets;
    targets = t;
    irq_unlock(key);
}

void vx_spi_set_byte_time_us(uint32_t us) { byte_time_us = us; }

void vx_spi_detach(vx_spi_target *t) {
    unsigned key = irq_lock();
    for (vx_spi_target **p = &targets; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    irq_unlock(key);
}
