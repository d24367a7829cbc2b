// Drawing, copying, blending and dithering on displayio Bitmaps. Every
// operation writes through the bitmap's pixel writer (positions outside the
// bitmap are ignored) and marks what it changed dirty; arguments arrive
// checked by the binding.
#pragma once

#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/colorspace.h"

typedef enum { BITMAPTOOLS_BLENDMODE_NORMAL = 0, BITMAPTOOLS_BLENDMODE_SCREEN = 1 } bitmaptools_blendmode_t;
typedef enum { DITHER_ALGO_ATKINSON = 0, DITHER_ALGO_FLOYD_STENBERG = 1 } bitmaptools_dither_algorithm_t;

typedef struct {
    int16_t x1, y1, x2, y2;
} bitmaptools_rect_t;

// An optional value: `present` false means "none".
typedef struct {
    bool present;
    uint32_t value;
} bitmaptools_optional_t;

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
    uint32_t value);
void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
    uint32_t value);
// xs, ys: n signed elements of elem_size bytes each.
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t elem_size,
    size_t n, uint32_t value, bool close);
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int16_t x, int16_t y, int16_t radius,
    uint32_t value);
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_value,
    bitmaptools_optional_t replaced);
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
    int16_t x1, int16_t y1, int16_t x2, int16_t y2, bitmaptools_optional_t skip_source_index,
    bitmaptools_optional_t skip_dest_index);
// data: (x2 - x1) x (y2 - y1) elements of elem_size bytes in row-major order.
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *self, const void *data, size_t elem_size, int16_t x1,
    int16_t y1, int16_t x2, int16_t y2, bitmaptools_optional_t skip_index);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color);
void common_hal_bitmaptools_readinto(displayio_bitmap_t *self, ks_obj_t file, int element_size, int bits_per_pixel,
    bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows);
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *self, int16_t ox, int16_t oy, int16_t dest_clip0_x,
    int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y, displayio_bitmap_t *source, int16_t px,
    int16_t py, int16_t source_clip0_x, int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
    float angle, float scale, bitmaptools_optional_t skip_index);
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
    displayio_bitmap_t *source2, displayio_colorspace_t colorspace, float factor1, float factor2,
    bitmaptools_blendmode_t blendmode, bitmaptools_optional_t skip_source1_index,
    bitmaptools_optional_t skip_source2_index, displayio_bitmap_t *mask);
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
    displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm);
