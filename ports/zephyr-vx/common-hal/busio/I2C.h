// The record of busio.I2C on this port: a bus bound to a devicetree I2C controller.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    const struct device *i2c_device;
    struct k_mutex mutex;  // the Python-level bus lock
    bool has_lock;
} busio_i2c_obj_t;
