// The record of busio.UART on this port (also the base of the USB serial channels):
// received bytes wait in a message queue of one-byte messages over a caller's buffer.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    const struct device *uart_device;
    struct k_msgq msgq;
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    volatile bool rx_paused;  // the queue overflowed: input is dropped until a read
} busio_uart_obj_t;
