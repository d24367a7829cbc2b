// What the USB drive needs from the flash volume: the presented disk (block 0 the
// generated partition record), the write rule and the exclusive-use lock, the FAT
// start, and the FAT library's sector window that host writes must refresh.
#pragma once

#include <stddef.h>
#include <stdint.h>

bool usb_volume_present(void);
bool usb_volume_writable_by_usb(void);
// The block-device lock bit: sets it if it was clear and reports whether it did.
bool usb_volume_lock(void);
uint32_t usb_volume_sector_count(void);
// 0 on success.
int usb_volume_read(uint8_t *buf, uint32_t sector, uint32_t count);
int usb_volume_write(const uint8_t *buf, uint32_t sector, uint32_t count);
// Writes everything back to flash (the library's sync); 0 on success.
int usb_volume_sync(void);
// First sector of the FAT on the presented disk (0 when unknown).
uint32_t usb_volume_fat_start(void);
// The host wrote `sector` (its first 512 bytes are `data`): a copy the FAT library
// holds of that sector is brought up to date.
void usb_volume_refresh_window(uint32_t sector, const uint8_t *data);
