// Flash driver interface: read, program, erase by page, parameters and page layout.
// Offsets are device offsets; programming can only clear bits, erasing sets a whole
// page to the erase value.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

// Drivers hand this out by pointer through get_parameters.
struct flash_parameters {
    size_t write_block_size;
    uint8_t erase_value;
};
// One run of equal, adjacent pages. A device is described by an array of runs in address order,
// the first starting at offset 0.
struct flash_pages_layout {
    size_t pages_count;
    size_t pages_size;
};
// Describes one page; `index` counts from the start of the device across all runs, not within one
// run.
struct flash_pages_info {
    off_t start_offset;
    size_t size;
    uint32_t index;
};

// The wrappers below call these entries without a null check, so a driver has to fill in each one
// that gets used. page_layout hands back its array and the number of runs, not bytes, through the
// two out parameters.
struct flash_driver_api {
    int (*read)(const struct device *dev, off_t offset, void *data, size_t len);
    int (*write)(const struct device *dev, off_t offset, const void *data, size_t len);
    int (*erase)(const struct device *dev, off_t offset, size_t size);
    const struct flash_parameters *(*get_parameters)(const struct device *dev);
    void (*page_layout)(const struct device *dev, const struct flash_pages_layout **layout, size_t *layout_size);
};

// `api` is an untyped pointer and the cast is unchecked: `dev` must be a flash device.
#define FLASH_API(dev) ((const struct flash_driver_api *)(dev)->api)

static inline int flash_read(const struct device *dev, off_t offset, void *data, size_t len) {
    return FLASH_API(dev)->read(dev, offset, data, len);
}
static inline int flash_write(const struct device *dev, off_t offset, const void *data, size_t len) {
    return FLASH_API(dev)->write(dev, offset, data, len);
}
static inline int flash_erase(const struct device *dev, off_t offset, size_t size) {
    return FLASH_API(dev)->erase(dev, offset, size);
}
static inline const struct flash_parameters *flash_get_parameters(const struct device *dev) {
    return FLASH_API(dev)->get_parameters(dev);
}
static inline size_t flash_get_write_block_size(const struct device *dev) {
    return flash_get_parameters(dev)->write_block_size;
}
// Both lookups return 0, or -EINVAL with `info` untouched when no page matches.
int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info);
int flash_get_page_info_by_idx(const struct device *dev, uint32_t page_index, struct flash_pages_info *info);
size_t flash_get_page_count(const struct device *dev);
