// The record of busio.SPI on this port. Two configuration records alternate: a
// changed configuration goes into the inactive one, which then becomes active, so
// the driver sees a new record and applies it on the next transfer.
#pragma once

#include <zephyr/device.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    const struct device *spi_device;
    struct k_mutex mutex;
    bool has_lock;
    struct spi_config config[2];
    uint8_t active_config;
    struct k_poll_signal signal;  // completion of asynchronous transfers
} busio_spi_obj_t;
