// The flash block device under the OMBRIXDSK volume. Two layers:
// - the port flash layer (ports/zephyr-vx/supervisor/flash.cpp): 512-byte blocks
//   over the erase pages of the flash partition, a one-page RAM write cache and the
//   scratch page, every call under one recursive mutex;
// - the shared glue (supervisor/shared/flash.cpp): the disk presented upward, a
//   generated partition record at disk block 0 in front of the flash blocks, the
//   native block operations of the flash volume object, and the deferred flush.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "extmod/vfs_fat.h"

#define FLASH_BLOCK_SIZE 512

// ---- port flash layer (block numbers are flash blocks, 0-based)
void supervisor_flash_init(void);
uint32_t supervisor_flash_get_block_size(void);
// 0 when there is no partition.
uint32_t supervisor_flash_get_block_count(void);
// 0 ok, 1 error.
ks_uint_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
ks_uint_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Write back the cached page and keep the cache / free it. 0 ok, 1 when the page
// could not be written (the cache then keeps the data for a later attempt).
int port_internal_flash_flush(void);
int supervisor_flash_release_cache(void);
// Forgets the partition and the cache without writing back (a power cut, for tests).
void supervisor_flash_deinit(void);

// What the flash layer did beyond the plain block writes.
typedef struct {
    uint32_t journal_erases;         // extra erases of the scratch page for power-safe rewrites
    uint32_t unjournaled_rewrites;   // rewrites that had to go without a copy
    uint32_t recovered_pages;        // interrupted rewrites finished at start-up
} supervisor_flash_stats_t;
void supervisor_flash_get_stats(supervisor_flash_stats_t *out);

// ---- shared glue (block numbers are disk blocks: 0 is the partition record)
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);
ks_uint_t flash_read_blocks(ks_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
ks_uint_t flash_write_blocks(ks_obj_t self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks);
bool flash_ioctl(ks_obj_t self, uint32_t cmd, uint32_t arg, ks_int_t *out);
// Writes back and frees the cache; releases the tick request of the first write
// after the previous flush. 0 ok, 1 when the write-back failed.
int supervisor_flash_flush(void);
// The generated partition record of disk block 0 for a disk of block_count flash blocks.
void supervisor_flash_partition_record(uint8_t *block, uint32_t block_count);
