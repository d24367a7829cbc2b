// Bitmap storage. Values below 8 bits are packed into bytes with the leftmost
// pixel in the most significant bits; 8, 16 and 32-bit values are little-endian
// arrays along the row. The data block is a data-only heap block the collector
// does not scan.
#include "shared-module/displayio/Bitmap.h"
#include "py/runtime.h"
#include "py/misc.h"

// Works out a bitmap's row layout once at construction; pixel reads and writes then find their
// bytes from the stored stride, shift and mask. Setting a pixel or filling checks for read-only,
// grows the single dirty rectangle and then stores the value. A refresh collects that rectangle
// through displayio_bitmap_get_refresh_areas and empties it with displayio_bitmap_finish_refresh.
// Deinitialising zeroes the size, after which pixel reads give 0 and pixel writes do nothing.
uint32_t displayio_bitmap_bits_for_value_count(uint32_t value_count) {
    uint32_t bits = 1;
    // Compares the largest value, value_count - 1, with what the width can hold. For 5 values, 4
    // does not fit in 1 or 2 bits, so the result is 4; 256 values give 8 and 257 give 16.
    while (value_count - 1 >= (1u << bits) && bits < 32) {
        // Widths double up to 8 so that pixels pack evenly into a byte, then grow by whole bytes:
        // 16, 24, 32.
        bits = bits < 8 ? bits * 2 : bits + 8;
    }
    return bits;
}

static void set_format(displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits) {
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    // Stride counts 32-bit words, rounded up so each row starts on a word boundary: 10 pixels of 4
    // bits are 40 bits and take 2 words.
    self->stride = (uint16_t)((width * bits + 31) / 32);
    self->bits_per_value = (uint8_t)bits;
    self->x_shift = 0;
    self->x_mask = 0;
    // The shift turns x into a byte index and the mask gives the position within that byte. With 2
    // bits per value there are 4 pixels per byte, so the shift is 2 and the mask 3.
    if (bits < 8) {
        uint32_t per_byte = 8 / bits;
        while ((1u << self->x_shift) < per_byte) {
            self->x_shift++;
        }
        self->x_mask = per_byte - 1;
    }
    self->bitmask = (uint16_t)((1u << (bits < 16 ? bits : 16)) - 1);
    if (bits >= 16) {
        self->bitmask = 0xFFFF;
    }
    // A new bitmap is dirty all over.
    self->dirty_area.x1 = 0;
    self->dirty_area.y1 = 0;
    self->dirty_area.x2 = (int16_t)width;
    self->dirty_area.y2 = (int16_t)height;
    self->dirty_area.next = nullptr;
}

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
    uint32_t bits_per_value) {
    set_format(self, width, height, bits_per_value);
    // Needs the stride from set_format, and is computed in 64 bits so that a large size cannot
    // wrap past the limit check.
    uint64_t bytes = (uint64_t)self->stride * height * 4;
    if (bytes > 0x7FFFFFF0u) {
        m_malloc_fail((size_t)0x7FFFFFF0u);
    }
    self->data = nullptr;
    // A bitmap with zero width or height keeps a null data pointer, which the pixel reader and
    // writer test for.
    if (bytes > 0) {
        self->data = (uint32_t *)m_malloc_without_collect((size_t)bytes);
        memset(self->data, 0, (size_t)bytes);
    }
    self->read_only = false;
    self->data_alloc = true;
}

// Uses the caller's memory in place, without copying or clearing it. The buffer must hold stride
// times height words in this file's layout and outlive its use here.
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
    uint32_t bits_per_value, uint32_t *data, bool read_only) {
    set_format(self, width, height, bits_per_value);
    self->data = data;
    self->read_only = read_only;
    self->data_alloc = false;
}

void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) {
    // The pixel block is only let go, not freed: a memoryview taken through the
    // buffer protocol may still use it, and the collector reclaims it once
    // nothing does.
    self->data = nullptr;
    self->data_alloc = false;
    self->width = 0;
    self->height = 0;
    self->stride = 0;
    // Equal x edges make the dirty area empty, so no refresh is asked for.
    self->dirty_area.x1 = self->dirty_area.x2 = 0;
    // A zero bits value marks the record as deinitialised.
    self->bits_per_value = 0;
}

bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self) {
    return self->bits_per_value == 0;
}

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self) {
    return self->width;
}

uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self) {
    return self->height;
}

uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self) {
    return self->bits_per_value;
}

uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height || self->data == nullptr) {
        return 0;
    }
    uint32_t *row = self->data + (size_t)y * self->stride;
    uint32_t bits = self->bits_per_value;
    if (bits < 8) {
        uint8_t b = ((uint8_t *)row)[x >> self->x_shift];
        uint32_t per_byte = self->x_mask + 1;
        // The leftmost pixel needs the largest shift. With 2 bits and x = 5, the byte index is 1,
        // the position in it is 1 and the shift is 2 * (4 - 1 - 1) = 4.
        uint32_t shift = bits * (per_byte - 1 - (x & self->x_mask));
        return (b >> shift) & ((1u << bits) - 1);
    }
    switch (bits) {
        case 8:
            return ((uint8_t *)row)[x];
        case 16:
            return ((uint16_t *)row)[x];
        case 24: {
            // A 24-bit pixel can straddle two words, as pixel 1 does in bytes 3 to 5, so it is
            // assembled byte by byte.
            uint8_t *p = (uint8_t *)row + 3 * x;
            return p[0] | p[1] << 8 | p[2] << 16;
        }
        case 32:
            return row[x];
        default:
            return 0;
    }
}

// Stores the value only: it neither checks for read-only nor marks anything dirty, so callers do
// both.
void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height || self->data == nullptr) {
        return;
    }
    uint32_t *row = self->data + (size_t)y * self->stride;
    uint32_t bits = self->bits_per_value;
    if (bits < 8) {
        uint8_t *b = &((uint8_t *)row)[x >> self->x_shift];
        uint32_t per_byte = self->x_mask + 1;
        uint32_t shift = bits * (per_byte - 1 - (x & self->x_mask));
        // Limits the change to one pixel. With 4 bits and x = 2 the mask is 0xF0, so value 0x1A
        // stores 0xA in the high half and the neighbour in the low half is kept.
        uint32_t mask = ((1u << bits) - 1) << shift;
        *b = (uint8_t)((*b & ~mask) | ((value << shift) & mask));
        return;
    }
    switch (bits) {
        case 8:
            ((uint8_t *)row)[x] = (uint8_t)value;
            break;
        case 16:
            ((uint16_t *)row)[x] = (uint16_t)value;
            break;
        case 24: {
            uint8_t *p = (uint8_t *)row + 3 * x;
            p[0] = (uint8_t)value;
            p[1] = (uint8_t)(value >> 8);
            p[2] = (uint8_t)(value >> 16);
            break;
        }
        case 32:
            row[x] = value;
            break;
        default:
            break;
    }
}

void displayio_bitmap_check_writable(displayio_bitmap_t *self) {
    if (self->read_only) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
    }
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *dirty_area) {
    displayio_area_t area;
    displayio_area_copy(dirty_area, &area);
    // Puts swapped corners in order, so callers may pass them either way round.
    displayio_area_canon(&area);
    displayio_area_t whole = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_area_t clipped;
    // Clipping first keeps the stored area within the bitmap; a change wholly outside leaves it
    // untouched.
    if (!displayio_area_compute_overlap(&area, &whole, &clipped)) {
        return;
    }
    displayio_area_t u;
    // Only one rectangle is kept, so two distant changes also mark everything between them.
    displayio_area_union(&self->dirty_area, &clipped, &u);
    displayio_area_copy(&u, &self->dirty_area);
}

void common_hal_displayio_bitmap_dirty(displayio_bitmap_t *self, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    displayio_area_t a = {x1, y1, x2, y2, nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    // Comes first, so a read-only bitmap raises before its dirty area or pixels change.
    displayio_bitmap_check_writable(self);
    displayio_area_t a = {x, y, (int16_t)(x + 1), (int16_t)(y + 1), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    displayio_bitmap_write_pixel(self, x, y, value);
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    displayio_bitmap_check_writable(self);
    displayio_area_t a = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    uint32_t bits = self->bits_per_value;
    uint32_t word = 0;
    if (bits >= 32) {
        word = value;
    } else {
        // Masking stops excess high bits from spilling into neighbouring copies. With 4 bits,
        // value 0x13 becomes 3 and the word 0x33333333.
        uint32_t v = value & ((1u << bits) - 1);
        for (uint32_t i = 0; i < 32 / bits; i++) {
            word = (word << bits) | v;
        }
    }
    // Packed values keep the leftmost pixel in the high bits of each byte, so
    // the word pattern is the same whichever byte order the word has when
    // every copy is equal.
    size_t words = (size_t)self->stride * self->height;
    // Writes whole rows by stride, including any padding after the last pixel.
    for (size_t i = 0; i < words; i++) {
        self->data[i] = word;
    }
}

const displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, const displayio_area_t *tail) {
    // A read-only bitmap is not reported, even though set_format marked it dirty at construction.
    if (displayio_area_empty(&self->dirty_area) || self->read_only) {
        return tail;
    }
    // Links this area in front of the caller's list. The result points into the bitmap itself, so
    // it must be used before displayio_bitmap_finish_refresh empties it.
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    // Call after the refresh has used the area; changes marked before this point are forgotten.
    self->dirty_area.x1 = 0;
    self->dirty_area.x2 = 0;
}
