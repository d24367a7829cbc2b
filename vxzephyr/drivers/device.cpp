// The device table: device models register by name; firmware looks them up.
#include <pthread.h>
#include <string.h>
#include <zephyr/device.h>

namespace {
// Guards the list head and the `next` links of the registered devices.
pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;
struct device *devices;
}  // namespace

void vx_device_register(struct device *dev) {
    pthread_mutex_lock(&table_mutex);
    // New devices go in at the head, and the lookup stops at its first match, so the newest of
    // several equal names is found.
    dev->next = devices;
    devices = dev;
    pthread_mutex_unlock(&table_mutex);
}

void vx_device_unregister(struct device *dev) {
    pthread_mutex_lock(&table_mutex);
    // `p` walks the links, not the nodes, so removing the head needs no special case. A device
    // that isn't listed changes nothing.
    for (struct device **p = &devices; *p; p = &(*p)->next) {
        if (*p == dev) {
            *p = dev->next;
            break;
        }
    }
    pthread_mutex_unlock(&table_mutex);
}

const struct device *device_get_binding(const char *name) {
    pthread_mutex_lock(&table_mutex);
    struct device *found = nullptr;
    for (struct device *d = devices; d && !found; d = d->next)
        if (strcmp(d->name, name) == 0) found = d;
    pthread_mutex_unlock(&table_mutex);
    return found;
}
