// sdcardio.SDCard, and the native block operations the FAT volume code binds to
// when it mounts a card (through the type's block-device protocol record).
#pragma once

#include "py/obj.h"
#include "shared-module/sdcardio/SDCard.h"

extern const ks_obj_type_t sdcardio_SDCard_type;

// 0 on success, a negative errno, or (reads) a positive card status.
ks_uint_t sdcardio_sdcard_native_readblocks(ks_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
ks_uint_t sdcardio_sdcard_native_writeblocks(ks_obj_t self, const uint8_t *src, uint32_t block_num,
    uint32_t num_blocks);
// Handles 2 and 3 (sync, when it succeeds), 4 (block count) and 5 (block size).
bool sdcardio_sdcard_native_ioctl(ks_obj_t self, uint32_t cmd, uint32_t arg, ks_int_t *out);
