// The OMBRIXDSK disk-access driver behind the USB drive.
#pragma once

int usb_disk_register(void);
// storage.remount gave the volume back: the next writable status takes it again.
void usb_disk_release_lock(void);
