// The status LED pin's driver interface (device "status_led"): state 0/1 drives
// the pin low/high, -1 releases it. The board's LED model implements it; the GPIO
// layer may take its place.
#pragma once

#include <zephyr/device.h>

struct vx_status_led_api {
    void (*set)(const struct device *dev, int state);
};
