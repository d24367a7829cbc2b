// An SD card on an SPI bus, driven in SPI mode: 512-byte blocks, byte addresses on
// standard-capacity cards and block addresses on SDHC cards, multi-block writes kept
// open between calls so consecutive blocks form one CMD25 stream.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

typedef struct {
    ks_obj_base_t base;
    busio_spi_obj_t *bus;  // null once deinitialised
    digitalio_digitalinout_obj_t *cs;
    int cdv;  // 512: byte addresses, 1: block addresses
    int baudrate;
    uint32_t sectors;
    uint32_t next_block;
    bool in_cmd25;
    bool persistent_mount;
    bool own_cs;
} sdcardio_sdcard_obj_t;

// Initialises the card; null on success, else the message of the failure (the caller
// raises it). *bus_unavailable is set (and null returned) when the bus was not had.
ks_rom_error_text_t common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus,
    digitalio_digitalinout_obj_t *cs, int baudrate, bool *bus_unavailable);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
// 0, a negative errno, or (reads) a positive card status.
int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf,
    uint32_t count);
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, const uint8_t *buf,
    uint32_t count);
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);
