// USB mass storage: logical units bound to disk-access disks by name, with the
// SCSI identity (vendor, product, revision) the host reads from INQUIRY.
#pragma once

#include <stdint.h>

struct usbd_msc_lun {
    struct usbd_msc_lun *next;
    const char *disk;
    const char *vendor;    // at most 8 characters
    const char *product;   // at most 16
    const char *revision;  // at most 4
};

// Adds a LUN to the mass-storage class (done before usbd_init).
void usbd_msc_register_lun(struct usbd_msc_lun *lun);

#define USBD_DEFINE_MSC_LUN(id, disk_name, t_vendor, t_product, t_revision)                         \
    static struct usbd_msc_lun usbd_msc_lun_##id = {NULL, disk_name, t_vendor, t_product, t_revision}; \
    __attribute__((constructor)) static void usbd_msc_lun_register_##id(void) {                     \
        usbd_msc_register_lun(&usbd_msc_lun_##id);                                                  \
    }
