// Flash map: the fixed partitions of the board's external NOR flash, opened by id and
// accessed with offsets relative to the partition.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

// The board's partition table (ids as the devicetree would number them).
#define FIXED_PARTITION_ID_mcuboot 0
#define FIXED_PARTITION_ID_image_0 1
#define FIXED_PARTITION_ID_image_1 2
#define FIXED_PARTITION_ID_ombrixdsk 3
#define FIXED_PARTITION_ID(label) (FIXED_PARTITION_ID_##label)
// The flash device that holds the partitions.
#define VX_FLASH_DEVICE_NAME "nor_flash"
#define VX_FLASH_TOTAL_SIZE 0x4000000u
#define VX_FLASH_PAGE_SIZE 4096u

struct flash_area {
    uint8_t fa_id;
    uint8_t pad[3];
    off_t fa_off;
    size_t fa_size;
    const struct device *fa_dev;
    const char *label;
};

int flash_area_open(uint8_t id, const struct flash_area **fa);
void flash_area_close(const struct flash_area *fa);
int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len);
int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len);
int flash_area_erase(const struct flash_area *fa, off_t off, size_t len);
uint32_t flash_area_align(const struct flash_area *fa);
uint8_t flash_area_erased_val(const struct flash_area *fa);
static inline const struct device *flash_area_get_device(const struct flash_area *fa) { return fa->fa_dev; }
