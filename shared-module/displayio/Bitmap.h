// The Bitmap record: width x height stored values of 1-32 bits in word-aligned
// rows, with the dirty area that changes since the last refresh have touched.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"

typedef struct {
    ks_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t *data;
    uint16_t stride;  // words per row
    uint8_t bits_per_value;
    uint8_t x_shift;  // log2 of values per byte, below 8 bits
    size_t x_mask;    // values per byte minus one
    displayio_area_t dirty_area;
    uint16_t bitmask;
    bool read_only;
    bool data_alloc;
} displayio_bitmap_t;

extern const ks_obj_type_t displayio_bitmap_type;

// Bits per value for a value count: the smallest of 1, 2, 4, 8, 16 that holds count - 1.
uint32_t displayio_bitmap_bits_for_value_count(uint32_t value_count);

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
    uint32_t bits_per_value);
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
    uint32_t bits_per_value, uint32_t *data, bool read_only);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self);

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self);

// 0 outside the bitmap.
uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y);
// No marking; positions outside the bitmap are ignored.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
// Marks the pixel, then writes it (raises "Read-only" on a read-only bitmap).
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);
// Unites the (canonicalised) area into the dirty area, clipped to the bitmap.
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
void common_hal_displayio_bitmap_dirty(displayio_bitmap_t *self, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

const displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, const displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);

// Raises RuntimeError "Read-only" for a read-only bitmap.
void displayio_bitmap_check_writable(displayio_bitmap_t *self);
