// bitmapfilter operations. Pixels are byte-swapped RGB565: swapped on
// reading, swapped back on writing. morph reads its neighbourhoods from a copy
// of the image kept in one scratch block outside the collected heap, grown
// on demand and kept between calls of one program; it is freed when the
// program ends.
#include "shared-module/bitmapfilter/__init__.h"
#include <math.h>
#include "py/runtime.h"
#include "supervisor/shared/port_heap.h"

// Filters a bitmap in place, or two bitmaps into a third, one pixel at a time: read and unswap,
// work on the 5, 6 and 5 bit fields, clamp, repack, swap and write. A mask is consulted before
// each pixel is changed, and the whole bitmap is marked dirty at the end. Only morph needs
// neighbours that are still unfiltered, so it alone uses the scratch block, whose pointer and size
// below must change together.
static uint16_t *scratchpad = nullptr;
static size_t scratchpad_size = 0;

// The block only grows, and old contents need not survive. Pointer and size are stored after the
// null check, so a failed growth raises with both still describing the earlier block.
static uint16_t *scratch(size_t bytes) {
    if (bytes > scratchpad_size) {
        void *p = port_realloc(scratchpad, bytes, false);
        if (p == nullptr) {
            ks_raise_msg(&ks_type_MemoryError, nullptr);
        }
        scratchpad = (uint16_t *)p;
        scratchpad_size = bytes;
    }
    return scratchpad;
}

// Clearing the size matters as much as clearing the pointer: with an old size left behind, the
// next scratch call would see enough room and return null.
void shared_module_bitmapfilter_reset(void) {
    port_free(scratchpad);
    scratchpad = nullptr;
    scratchpad_size = 0;
}

// Its own inverse, so it serves both reading and writing: 0x1234 becomes 0x3412 and back.
static uint16_t swap(uint16_t v) {
    return (uint16_t)(v << 8 | v >> 8);
}

static uint16_t read_px(displayio_bitmap_t *b, int x, int y) {
    return swap((uint16_t)common_hal_displayio_bitmap_get_pixel(b, (int16_t)x, (int16_t)y));
}

static void write_px(displayio_bitmap_t *b, int x, int y, uint16_t v) {
    displayio_bitmap_write_pixel(b, (int16_t)x, (int16_t)y, swap(v));
}

// A null mask protects nothing.
static bool masked(displayio_bitmap_t *mask, int x, int y) {
    return mask != nullptr && common_hal_displayio_bitmap_get_pixel(mask, (int16_t)x, (int16_t)y) != 0;
}

static int clampi(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// and 0 stays 0.
static int r8_of(uint16_t v) {
    int r5 = v >> 11;
    return r5 << 3 | r5 >> 2;
}
static int g8_of(uint16_t v) {
    int g6 = (v >> 5) & 0x3F;
    return g6 << 2 | g6 >> 4;
}
static int b8_of(uint16_t v) {
    int b5 = v & 0x1F;
    return b5 << 3 | b5 >> 2;
}
// The weights add up to 128, so the shift by 7 keeps white at exactly 255 and the result always
// fits a 256-entry table.
static int luma_of(uint16_t v) {
    return (r8_of(v) * 38 + g8_of(v) * 75 + b8_of(v) * 15) >> 7;
}

static void mark_all(displayio_bitmap_t *b) {
    displayio_area_t a = {0, 0, (int16_t)b->width, (int16_t)b->height, nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

void shared_module_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, int k,
    const int32_t *weights, float mul, float add, bool threshold, int32_t offset, bool invert) {
    int w = bitmap->width, h = bitmap->height;
    // Two bytes per pixel; the extra 2 keep the request above zero even for an empty bitmap.
    uint16_t *src = scratch((size_t)w * h * 2 + 2);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            src[y * w + x] = read_px(bitmap, x, y);
        }
    }
    // Rounding matters here: a 3x3 mean has mul = 1/9, so M = 7282, and nine reds of 31 give 279 *
    // 7282 >> 16 = 31. A truncated 7281 would darken them to 30.
    int32_t M = (int32_t)lroundf(mul * 65536.0f);
    int32_t A = (int32_t)lroundf(add * 63.0f * 65536.0f);
    int n = 2 * k + 1;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // A protected pixel is not rewritten, but it still counts as a neighbour of others
            // through the copy.
            if (masked(mask, x, y)) {
                continue;
            }
            int32_t sr = 0, sg = 0, sb = 0;
            for (int j = 0; j < n; j++) {
                // Positions beyond an edge repeat the edge pixel, so the weights keep their full
                // sum at the borders.
                int yy = clampi(y + j - k, 0, h - 1);
                for (int i = 0; i < n; i++) {
                    int xx = clampi(x + i - k, 0, w - 1);
                    uint16_t v = src[yy * w + xx];
                    int32_t wt = weights[j * n + i];
                    sr += wt * (v >> 11);
                    sg += wt * ((v >> 5) & 0x3F);
                    sb += wt * (v & 0x1F);
                }
            }
            // The products are widened to 64 bits before scaling. Green takes the offset twice
            // because its field has twice as many steps as red and blue.
            int r = clampi((int)((A + (int64_t)M * sr) >> 16), 0, 31);
            int g = clampi((int)((2 * (int64_t)A + (int64_t)M * sg) >> 16), 0, 63);
            int b = clampi((int)((A + (int64_t)M * sb) >> 16), 0, 31);
            uint16_t out = (uint16_t)(r << 11 | g << 5 | b);
            if (threshold) {
                // Compares the filtered brightness less offset with the original brightness, taken
                // from the copy; the pixel then becomes pure white or black.
                bool t = (luma_of(out) - offset) < luma_of(src[y * w + x]);
                out = t != invert ? 0xFFFF : 0;
            }
            write_px(bitmap, x, y, out);
        }
    }
    mark_all(bitmap);
}

void shared_module_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const float m[12]) {
    // Converts coefficients meant for channels of equal range to fields of 31 and 63 steps. With
    // rg = 1, full green 63 adds 63 * 0.5, which is 31 in the red field.
    static const float corrections[12] = {1, 0.5f, 1, 31, 2, 1, 2, 63, 1, 0.5f, 1, 31};
    int32_t f[12];
    for (int i = 0; i < 12; i++) {
        f[i] = (int32_t)lroundf(m[i] * corrections[i] * 65536.0f);
    }
    for (int y = 0; y < bitmap->height; y++) {
        for (int x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            uint16_t v = read_px(bitmap, x, y);
            int64_t r5 = v >> 11, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
            int r = clampi((int)((f[0] * r5 + f[1] * g6 + f[2] * b5 + f[3]) >> 16), 0, 31);
            int g = clampi((int)((f[4] * r5 + f[5] * g6 + f[6] * b5 + f[7]) >> 16), 0, 63);
            int b = clampi((int)((f[8] * r5 + f[9] * g6 + f[10] * b5 + f[11]) >> 16), 0, 31);
            write_px(bitmap, x, y, (uint16_t)(r << 11 | g << 5 | b));
        }
    }
    mark_all(bitmap);
}

void shared_module_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold) {
    int T = (int)lroundf(threshold * 256.0f);
    for (int y = 0; y < bitmap->height; y++) {
        for (int x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            uint16_t v = read_px(bitmap, x, y);
            int Y = luma_of(v);
            if (Y <= T) {
                continue;
            }
            int R8 = r8_of(v), G8 = g8_of(v), B8 = b8_of(v);
            // Reflects brightness about the threshold: with T = 128, a luma of 200 becomes 56.
            int Yp = clampi(2 * T - Y, 0, 255);
            // Each set of weights sums to zero, so greys have no colour difference and stay grey.
            // The extremes are -128 and 127, which just fit int8_t.
            int U = (int8_t)((-21 * R8 - 43 * G8 + 64 * B8) >> 7);
            int V = (int8_t)((64 * R8 - 54 * G8 - 10 * B8) >> 7);
            int R = clampi(Yp + ((91881 * V) >> 16), 0, 255);
            int G = clampi(Yp - ((46802 * V + 22554 * U) >> 16), 0, 255);
            int B = clampi(Yp + ((116130 * U) >> 16), 0, 255);
            write_px(bitmap, x, y, (uint16_t)((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3)));
        }
    }
    mark_all(bitmap);
}

void shared_module_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
    const uint16_t colors[256]) {
    for (int y = 0; y < bitmap->height; y++) {
        for (int x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            // The palette holds unswapped values because write_px does the swapping.
            write_px(bitmap, x, y, colors[luma_of(read_px(bitmap, x, y))]);
        }
    }
    mark_all(bitmap);
}

void shared_module_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
    const bitmapfilter_lookup_table_t *table) {
    for (int y = 0; y < bitmap->height; y++) {
        for (int x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            uint16_t v = read_px(bitmap, x, y);
            // Table entries are not masked, so they must already fit their fields: a green entry
            // of 64 would spill into red.
            uint16_t out = (uint16_t)(table->r[v >> 11] << 11 | table->g[(v >> 5) & 0x3F] << 5 | table->b[v & 0x1F]);
            write_px(bitmap, x, y, out);
        }
    }
    mark_all(bitmap);
}

// Gives 5-bit channels an index into the 64-step table: 31 becomes 63 and 16 becomes 32. Shifting
// right by one undoes it.
static int widen5(int c) {
    return c << 1 | (c & 1);
}

void shared_module_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
    displayio_bitmap_t *mask, const uint8_t table[4096]) {
    for (int y = 0; y < dest->height; y++) {
        for (int x = 0; x < dest->width; x++) {
            uint16_t a = read_px(src1, x, y);
            if (masked(mask, x, y)) {
                // Under the mask dest receives the first source's pixel, rather than keeping its
                // own.
                write_px(dest, x, y, a);
                continue;
            }
            uint16_t b = read_px(src2, x, y);
            // The first source picks the row of 64 entries and the second the column. Red and blue
            // results are halved back to 5 bits.
            int r = table[widen5(a >> 11) * 64 + widen5(b >> 11)] >> 1;
            int g = table[((a >> 5) & 0x3F) * 64 + ((b >> 5) & 0x3F)];
            int bl = table[widen5(a & 0x1F) * 64 + widen5(b & 0x1F)] >> 1;
            write_px(dest, x, y, (uint16_t)((r & 0x1F) << 11 | (g & 0x3F) << 5 | (bl & 0x1F)));
        }
    }
    mark_all(dest);
}
