// Device handles. Device models register themselves by name when the host board
// creates them; firmware looks them up and checks device_is_ready before use.
#pragma once

#include <stdbool.h>
#include <stddef.h>

struct device {
    const char *name;
    const void *api;
    void *data;
    bool ready;
    struct device *next;
};

const struct device *device_get_binding(const char *name);
static inline bool device_is_ready(const struct device *dev) { return dev && dev->ready; }
// Host side: adds a device to the table (a later one with the same name wins).
void vx_device_register(struct device *dev);
void vx_device_unregister(struct device *dev);
