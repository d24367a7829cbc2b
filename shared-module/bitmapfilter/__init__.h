// Colour filters over 16-bit byte-swapped RGB565 bitmaps, in 16.16 fixed
// point on the raw words. A non-zero mask pixel protects the pixel below it.
#pragma once

#include "shared-module/displayio/Bitmap.h"

typedef struct {
    uint8_t r[32];
    uint8_t g[64];
    uint8_t b[32];
} bitmapfilter_lookup_table_t;

// Gives morph's scratch block back to the supervisor heap (when a program ends).
void shared_module_bitmapfilter_reset(void);
void shared_module_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, int k,
    const int32_t *weights, float mul, float add, bool threshold, int32_t offset, bool invert);
// m: rr, rg, rb, r_add, gr, gg, gb, g_add, br, bg, bb, b_add as given (not yet fixed point).
void shared_module_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const float m[12]);
void shared_module_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold);
// colors: 256 RGB565 values (not swapped).
void shared_module_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
    const uint16_t colors[256]);
void shared_module_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
    const bitmapfilter_lookup_table_t *table);
void shared_module_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
    displayio_bitmap_t *mask, const uint8_t table[4096]);
