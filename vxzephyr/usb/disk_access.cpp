// Disk-access registry: disks are found by name in a short linked list.
#include <zephyr/storage/disk_access.h>

#include <errno.h>
#include <pthread.h>
#include <string.h>

namespace {
// Head of a singly linked list threaded through the callers' own disk_info objects. Nothing is
// copied, so a disk and its name must stay alive as long as the disk is registered.
disk_info *disks;
pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;

// The lock covers the walk alone. The disk's driver functions run after it is released, so a slow
// transfer does not hold up other lookups. A null name ends as -ENODEV in the callers.
disk_info *find(const char *name) {
    if (!name) return nullptr;
    pthread_mutex_lock(&registry_lock);
    disk_info *d = disks;
    while (d && strcmp(d->name, name) != 0) d = d->next;
    pthread_mutex_unlock(&registry_lock);
    return d;
}
}  // namespace

int disk_access_register(disk_info *disk) {
    if (!disk || !disk->name || !disk->ops) return -EINVAL;
    // find takes registry_lock itself and the mutex is not recursive, so this check has to run
    // before the lock below.
    if (find(disk->name)) return -EALREADY;
    pthread_mutex_lock(&registry_lock);
    disk->next = disks;
    disks = disk;
    pthread_mutex_unlock(&registry_lock);
    return 0;
}

int disk_access_unregister(disk_info *disk) {
    pthread_mutex_lock(&registry_lock);
    // p addresses the link leading to the current disk, so removing the first one needs no special
    // case.
    for (disk_info **p = &disks; *p; p = &(*p)->next)
        if (*p == disk) {
            *p = disk->next;
            pthread_mutex_unlock(&registry_lock);
            return 0;
        }
    pthread_mutex_unlock(&registry_lock);
    return -EINVAL;
}

int disk_access_init(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (!d) return -ENODEV;
    // A missing init counts as success, whereas a missing read is -ENOTSUP.
    return d->ops->init ? d->ops->init(d) : 0;
}

int disk_access_status(const char *pdrv) {
    disk_info *d = find(pdrv);
    if (!d) return -ENODEV;
    return d->ops->status ? d->ops->status(d) : DISK_STATUS_OK;
}

int disk_access_read(const char *pdrv, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (!d) return -ENODEV;
    return d->ops->read ? d->ops->read(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_write(const char *pdrv, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(pdrv);
    if (!d) return -ENODEV;
    return d->ops->write ? d->ops->write(d, data_buf, start_sector, num_sector) : -ENOTSUP;
}

int disk_access_ioctl(const char *pdrv, uint8_t cmd, void *buff) {
    disk_info *d = find(pdrv);
    if (!d) return -ENODEV;
    return d->ops->ioctl ? d->ops->ioctl(d, cmd, buff) : -ENOTSUP;
}
