// The OMBRIXDSK disk-access driver behind the USB drive.
#pragma once

int usb_disk_register(void);
