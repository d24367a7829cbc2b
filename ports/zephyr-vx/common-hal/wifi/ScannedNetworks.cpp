// Scan iteration: one channel at a time in the fixed channel order, results
// streaming to the program while later channels are still to come. The iterator
// waits on the result queue and the channel's done signal in short steps so that
// a pending Ctrl-C ends the scan quietly.
#include <string.h>

#include <zephyr/sys/printk.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

// Walks this table to choose channels and turns raw scan results into network objects for the
// program. The event handler fills msgq and raises channel_done; the iterator, on the
// interpreter's side, moves results into fifo and requests the next channel. The zero at the end
// marks the end of the table, and reaching it sets done.
static const uint8_t scan_channel_order[15] = {6, 1, 11, 3, 9, 13, 2, 4, 8, 12, 5, 7, 10, 14, 0};

// Longest single wait of the iterator, in kernel milliseconds.
#define SCAN_WAIT_STEP_MS (10)

void wifi_scannednetworks_scan_next_channel(wifi_scannednetworks_obj_t *self) {
    uint8_t channel = 0;
    while (self->current_channel_index < sizeof scan_channel_order) {
        uint8_t c = scan_channel_order[self->current_channel_index++];
        if (c == 0) {
            break;
        }
        // Both bounds are inclusive. With 1 to 11 the order becomes 6, 1, 11, 3, 9, 2, 4, 8, 5, 7,
        // 10; entries 13, 12 and 14 are skipped.
        if (c >= self->start_channel && c <= self->end_channel) {
            channel = c;
            break;
        }
    }
    // The reset must come before the request: a leftover signal would end the new channel at once,
    // and a later reset could wipe out its real one.
    k_poll_signal_reset(&self->channel_done);
    self->events[2].state = K_POLL_STATE_NOT_READY;
    if (channel == 0) {
        self->done = true;
        return;
    }
    struct wifi_scan_params params;
    memset(&params, 0, sizeof params);
    params.band_chan[0].band = WIFI_FREQ_BAND_2_4_GHZ;
    params.band_chan[0].channel = channel;
    int rc = net_mgmt(NET_REQUEST_WIFI_SCAN, self->netif, &params, sizeof params);
    if (rc != 0) {
        printk("Failed to start wifi scan %d\n", rc);
        // raise_zephyr_error ignores codes of zero or more, so a positive code is negated first.
        raise_zephyr_error(rc < 0 ? rc : -rc);
    }
    self->channel_scan_in_progress = true;
}

static bool have_results(wifi_scannednetworks_obj_t *self) {
    return !k_fifo_is_empty(&self->fifo) || k_msgq_num_used_get(&self->msgq) > 0;
}

ks_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self) {
    for (;;) {
        if (self->done) {
            return KS_OBJ_STOP_ITERATION;
        }
        if (have_results(self)) {
            break;
        }
        // k_poll does not clear the states of its events, so they are reset before each wait.
        self->events[1].state = K_POLL_STATE_NOT_READY;
        self->events[2].state = K_POLL_STATE_NOT_READY;
        k_poll(&self->events[1], 2, K_MSEC(SCAN_WAIT_STEP_MS));
        if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) {
            self->done = true;
        }
        // Queued results go out before the done signal is looked at. The signal stays raised, so a
        // later pass still finds it and moves on.
        if (k_msgq_num_used_get(&self->msgq) > 0) {
            break;
        }
        unsigned int signaled = 0;
        int result = 0;
        k_poll_signal_check(&self->channel_done, &signaled, &result);
        // After a pending exception done is already set, and this test keeps another channel from
        // starting.
        if (signaled && !self->done) {
            self->channel_scan_in_progress = false;
            wifi_scannednetworks_scan_next_channel(self);
        }
    }
    struct wifi_scan_result result;
    // Emptying the whole queue at once makes room for the event handler, which drops results when
    // the queue is full.
    while (k_msgq_get(&self->msgq, &result, K_NO_WAIT) == 0) {
        wifi_network_obj_t *net = ks_obj_malloc(wifi_network_obj_t, &wifi_network_type);
        net->scan_result = result;
        k_fifo_put(&self->fifo, net);
    }
    wifi_network_obj_t *net = (wifi_network_obj_t *)k_fifo_get(&self->fifo, K_NO_WAIT);
    if (net == nullptr) {
        return KS_OBJ_STOP_ITERATION;
    }
    // The fifo uses the first word of an item as its link, which overwrites the type pointer, so
    // it is written again here.
    net->base.type = &wifi_network_type;
    return KS_OBJ_FROM_PTR(net);
}

// Frees the networks that were never handed out. Setting done makes an iterator the program still
// holds stop at its next call.
void wifi_scannednetworks_deinit(wifi_scannednetworks_obj_t *self) {
    void *item;
    while ((item = k_fifo_get(&self->fifo, K_NO_WAIT)) != nullptr) {
        gc_free(item);
    }
    k_msgq_purge(&self->msgq);
    self->done = true;
}
