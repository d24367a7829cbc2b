// bitmaptools operations. Loops clip to the bitmap first where the result is
// the same, so that far-out coordinates cost nothing; the pixel writer still
// ignores any position outside as a last guard.
#include "shared-module/bitmaptools/__init__.h"
#include <math.h>
#include "py/runtime.h"
#include "py/misc.h"
#include "py/objarray.h"
#include "py/stream.h"
#include "supervisor/shared/run_cycle_hooks.h"

// Draws, copies, loads and recolours bitmaps through their pixel reader and writer, with direct
// row access where values fill whole bytes. Each operation also reports the rectangle it touched,
// usually through mark, so that the display can refresh it; the far corner of that rectangle is
// exclusive. Coordinates are widened to 32 bits for the arithmetic and narrowed again only for the
// final pixel access. Operations that can be interrupted or can raise midway mark their area
// before the exception leaves them.
static int32_t clamp32(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Limits instead of casting directly: a far edge of 32768 would wrap to -32768 and turn the
// rectangle inside out, whereas here it becomes 32767.
static void mark(displayio_bitmap_t *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    displayio_area_t a = {(int16_t)clamp32(x1, -32768, 32767), (int16_t)clamp32(y1, -32768, 32767),
                          (int16_t)clamp32(x2, -32768, 32767), (int16_t)clamp32(y2, -32768, 32767), nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

// The test is made on 32-bit values because narrowing first could wrap a distant point into view:
// -65535 as int16_t is 1.
static void put(displayio_bitmap_t *b, int32_t x, int32_t y, uint32_t v) {
    if (x >= 0 && y >= 0 && x < b->width && y < b->height) {
        displayio_bitmap_write_pixel(b, (int16_t)x, (int16_t)y, v);
    }
}

// Positions outside read as 0, the same as a stored 0, so callers that must tell them apart have
// to check bounds themselves.
static uint32_t get(displayio_bitmap_t *b, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= b->width || y >= b->height) {
        return 0;
    }
    return common_hal_displayio_bitmap_get_pixel(b, (int16_t)x, (int16_t)y);
}

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
    uint32_t value) {
    displayio_area_t a = {x1, y1, x2, y2, nullptr};
    displayio_area_canon(&a);
    // Clamping both ends to the same limits makes a region wholly outside collapse: on a width of
    // 160, columns 200 to 300 become 160 to 160.
    int32_t cx1 = clamp32(a.x1, 0, dest->width), cx2 = clamp32(a.x2, 0, dest->width);
    int32_t cy1 = clamp32(a.y1, 0, dest->height), cy2 = clamp32(a.y2, 0, dest->height);
    mark(dest, cx1, cy1, cx2, cy2);
    if (cx1 >= cx2) {
        return;
    }
    for (int32_t y = cy1; y < cy2; y++) {
        // whole-byte values are stored along the row directly
        uint8_t *row = (uint8_t *)(dest->data + (size_t)y * dest->stride);
        // The offset above is added in units of the data pointer's own type, before the cast to
        // bytes. Depths of 8, 16 and 32 bits are then stored directly and cut to their width; the
        // rest go through the pixel writer, which knows their packing.
        switch (dest->bits_per_value) {
            case 8:
                memset(row + cx1, (int)(value & 0xFF), (size_t)(cx2 - cx1));
                break;
            case 16:
                for (int32_t x = cx1; x < cx2; x++) {
                    ((uint16_t *)row)[x] = (uint16_t)value;
                }
                break;
            case 32:
                for (int32_t x = cx1; x < cx2; x++) {
                    ((uint32_t *)row)[x] = value;
                }
                break;
            default:
                for (int32_t x = cx1; x < cx2; x++) {
                    displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, value);
                }
                break;
        }
    }
}

// One line without marking.
static void line(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
    // A single point also lands here, since both its ends share a column, and draws one pixel.
    if (x1 == x2) {
        if (x1 < 0 || x1 >= dest->width) {
            return;
        }
        int32_t lo = clamp32(y1 < y2 ? y1 : y2, 0, dest->height - 1);
        int32_t hi = clamp32(y1 < y2 ? y2 : y1, 0, dest->height - 1);
        // Needed because clamping moves outside ends onto the border: with height 120, rows 130 to
        // 140 both become 119, and a stray pixel would appear there.
        if ((y1 < 0 && y2 < 0) || (y1 >= dest->height && y2 >= dest->height)) {
            return;
        }
        for (int32_t y = lo; y <= hi; y++) {
            put(dest, x1, y, value);
        }
        return;
    }
    // Same clipping as the vertical case, with the outside test made before the ends are clamped.
    if (y1 == y2) {
        if (y1 < 0 || y1 >= dest->height) {
            return;
        }
        if ((x1 < 0 && x2 < 0) || (x1 >= dest->width && x2 >= dest->width)) {
            return;
        }
        int32_t lo = clamp32(x1 < x2 ? x1 : x2, 0, dest->width - 1);
        int32_t hi = clamp32(x1 < x2 ? x2 : x1, 0, dest->width - 1);
        for (int32_t x = lo; x <= hi; x++) {
            put(dest, x, y1, value);
        }
        return;
    }
    // Sloped lines are stepped in full without clipping, as entering partway would need a matching
    // error term; put drops the points outside.
    int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int32_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    bool steep = dy > dx;
    // major/minor coordinates, ordered along the major axis
    int32_t a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    int32_t a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    // Always walking towards the larger major coordinate makes a line cover the same pixels
    // whichever end is given first.
    if (a1 > a2) {
        int32_t t = a1;
        a1 = a2;
        a2 = t;
        t = b1;
        b1 = b2;
        b2 = t;
    }
    int32_t major = a2 - a1, minor = b2 > b1 ? b2 - b1 : b1 - b2;
    int32_t step = b2 > b1 ? 1 : -1;
    // Starting at half the major length centres the steps. From (0,0) to (4,2) the error starts at
    // 2 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
    int32_t err = major / 2;
    int32_t b = b1;
    for (int32_t a = a1; a <= a2; a++) {
        if (steep) {
            put(dest, b, a, value);
        } else {
            put(dest, a, b, value);
        }
        err -= minor;
        if (err < 0) {
            b += step;
            err += major;
        }
    }
}

// Adds 1 to the larger coordinates because both end pixels are drawn while the dirty area excludes
// its far edge.
static void mark_line_box(displayio_bitmap_t *dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    mark(dest, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, (x1 < x2 ? x2 : x1) + 1, (y1 < y2 ? y2 : y1) + 1);
}

void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
    uint32_t value) {
    mark_line_box(dest, x1, y1, x2, y2);
    line(dest, x1, y1, x2, y2, value);
}

// Sign-extends each element, so a byte of 0xFF reads as -1. Any size other than 1 or 2 is read as
// 4 bytes.
static int32_t read_signed(const void *p, size_t elem_size, size_t i) {
    switch (elem_size) {
        case 1:
            return ((const int8_t *)p)[i];
        case 2:
            return ((const int16_t *)p)[i];
        default:
            return ((const int32_t *)p)[i];
    }
}

// Saturates so that 40000 becomes 32767. This keeps differences between two points within 65535,
// which line can handle in 32 bits.
static int16_t to16(int32_t v) {
    return (int16_t)clamp32(v, -32768, 32767);
}

// Takes the bounding box of the limited points first and marks it once, then draws the edges with
// line, which does no marking. Both arrays must hold n elements of the same elem_size.
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t elem_size,
    size_t n, uint32_t value, bool close) {
    if (n == 0) {
        return;
    }
    int32_t minx = 32767, miny = 32767, maxx = -32768, maxy = -32768;
    for (size_t i = 0; i < n; i++) {
        int32_t x = to16(read_signed(xs, elem_size, i)), y = to16(read_signed(ys, elem_size, i));
        minx = x < minx ? x : minx;
        miny = y < miny ? y : miny;
        maxx = x > maxx ? x : maxx;
        maxy = y > maxy ? y : maxy;
    }
    mark(dest, minx, miny, maxx + 1, maxy + 1);
    // Written as i + 1 < n, so a single point gives no edges.
    for (size_t i = 0; i + 1 < n; i++) {
        line(dest, to16(read_signed(xs, elem_size, i)), to16(read_signed(ys, elem_size, i)),
            to16(read_signed(xs, elem_size, i + 1)), to16(read_signed(ys, elem_size, i + 1)), value);
    }
    // Without n > 1 a lone point would be joined to itself and drawn as one pixel.
    if (close && n > 1) {
        line(dest, to16(read_signed(xs, elem_size, n - 1)), to16(read_signed(ys, elem_size, n - 1)),
            to16(read_signed(xs, elem_size, 0)), to16(read_signed(ys, elem_size, 0)), value);
    }
}

// Computes one eighth of the circle and mirrors it into the other seven. For radius 3 the offsets
// are (0,3), (1,3) and (2,2); radius 0 draws just the centre. The area is marked first because the
// loop shrinks r.
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int16_t x, int16_t y, int16_t radius,
    uint32_t value) {
    int32_t r = radius;
    mark(dest, x - r, y - r, x + r + 1, y + r + 1);
    int32_t d = 3 - 2 * r;
    for (int32_t i = 0; i <= r; i++) {
        put(dest, x + i, y + r, value);
        put(dest, x - i, y + r, value);
        put(dest, x + i, y - r, value);
        put(dest, x - i, y - r, value);
        put(dest, x + r, y + i, value);
        put(dest, x - r, y + i, value);
        put(dest, x + r, y - i, value);
        put(dest, x - r, y - i, value);
        // The sign of d decides whether the next column keeps its row or moves one closer to the
        // centre; both updates keep d in whole numbers.
        if (d > 0) {
            d += 4 * (i - r) + 10;
            r--;
        } else {
            d += 4 * i + 6;
        }
    }
}

// The fill queue: a ring of packed (x, y) pairs in one heap block, doubled
// when full. The block holds no pointers, so the collector need not scan it.
typedef struct {
    // Owned by the queue: queue_push replaces the block when it grows, and the fill frees
    // whichever one is current.
    uint32_t *items;
    // head is the oldest entry and (head + count) % cap the next free slot, so cap must never be
    // 0.
    size_t cap, head, count;
} point_queue_t;

static void queue_push(point_queue_t *q, int32_t x, int32_t y) {
    if (q->count == q->cap) {
        size_t cap = q->cap * 2;
        uint32_t *items = (uint32_t *)m_malloc_without_collect(cap * sizeof(uint32_t));
        // Unrolls the ring while copying: with cap 64 and head 10, slot 10 moves to 0 and slots 0
        // to 9 follow at 54 to 63. Only then can head restart at 0.
        for (size_t i = 0; i < q->count; i++) {
            items[i] = q->items[(q->head + i) % q->cap];
        }
        m_free(q->items);
        q->items = items;
        q->cap = cap;
        q->head = 0;
    }
    // x takes the upper half and y the lower, so (5,7) is stored as 0x00050007. Both have to lie
    // in 0..65535 to stay in their halves.
    q->items[(q->head + q->count) % q->cap] = (uint32_t)x << 16 | (uint32_t)y;
    q->count++;
}

// Spreads breadth first from the seed to the four direct neighbours, so the fill does not slip
// through diagonal gaps. Without a given value to replace, the colour under the seed is used.
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_value,
    bitmaptools_optional_t replaced) {
    uint32_t old = replaced.present ? replaced.value : get(dest, x, y);
    // Painting a colour over itself would leave every pixel still matching, and the loop would
    // queue neighbours for ever.
    if (old == fill_value) {
        return;
    }
    point_queue_t q = {(uint32_t *)m_malloc_without_collect(64 * sizeof(uint32_t)), 64, 0, 0};
    queue_push(&q, x, y);
    int32_t minx = x, maxx = x, miny = y, maxy = y;
    bool any = false;
    uint32_t steps = 0;
    while (q.count > 0) {
        uint32_t p = q.items[q.head];
        q.head = (q.head + 1) % q.cap;
        q.count--;
        int32_t px = (int32_t)(p >> 16), py = (int32_t)(p & 0xFFFF);
        // A point can be queued by several neighbours before its turn. The first visit changes its
        // colour, so later ones end here; this is also what makes the loop finish.
        if (get(dest, px, py) != old) {
            continue;
        }
        displayio_bitmap_write_pixel(dest, (int16_t)px, (int16_t)py, fill_value);
        any = true;
        minx = px < minx ? px : minx;
        maxx = px > maxx ? px : maxx;
        miny = py < miny ? py : miny;
        maxy = py > maxy ? py : maxy;
        // Neighbours are checked against the edges before being queued, since the packed form has
        // no room for a negative coordinate.
        if (py > 0) {
            queue_push(&q, px, py - 1);
        }
        if (px > 0) {
            queue_push(&q, px - 1, py);
        }
        if (px + 1 < dest->width) {
            queue_push(&q, px + 1, py);
        }
        if (py + 1 < dest->height) {
            queue_push(&q, px, py + 1);
        }
        // Every 1024 painted pixels background work gets a turn and a pending interrupt is
        // noticed, so a large fill does not block the system.
        if ((++steps & 0x3FF) == 0) {
            background_callback_run_queued();
            if (KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL) {
                // mark what was filled so far before the interrupt is raised
                mark(dest, minx, miny, maxx + 1, maxy + 1);
                // Released before the raise because an exception leaves the function without
                // reaching the m_free after the loop.
                m_free(q.items);
                ks_handle_pending(true);
            }
        }
    }
    m_free(q.items);
    // Nothing was painted if the seed did not hold the value to replace, and then no refresh is
    // requested.
    if (any) {
        mark(dest, minx, miny, maxx + 1, maxy + 1);
    }
}

// Copies the source rectangle, whose second corner is exclusive, so that its first corner lands on
// (x, y). Only the destination is clipped in both paths; skipped values force the slower one,
// pixel by pixel.
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
    int16_t x1, int16_t y1, int16_t x2, int16_t y2, bitmaptools_optional_t skip_source_index,
    bitmaptools_optional_t skip_dest_index) {
    int32_t w = x2 - x1, h = y2 - y1;
    int32_t ex = x + w < dest->width ? x + w : dest->width;
    int32_t ey = y + h < dest->height ? y + h : dest->height;
    mark(dest, x, y, ex, ey);
    // copy away from the overlap so that a shift within one bitmap is right
    bool x_reverse = x1 < x, y_reverse = y1 < y;
    if (!skip_source_index.present && !skip_dest_index.present && dest->bits_per_value == source->bits_per_value &&
        dest->bits_per_value >= 8 && dest->bits_per_value != 24) {
        // whole bytes per value and nothing skipped: each row is one move
        int32_t bytes = dest->bits_per_value / 8;
        // from and to are the columns that remain after clipping: with x = -5, w = 20 and a
        // destination 10 wide, source columns 5 to 14 go to 0 to 9. If nothing remains, from is
        // not below to and no row is copied.
        int32_t from = x < 0 ? -x : 0, to = x + w > dest->width ? dest->width - x : w;
        for (int32_t j = 0; j < h && from < to; j++) {
            // When the copy moves down, rows run bottom to top so that none is overwritten before
            // it is read. Overlap within a row is left to memmove.
            int32_t sy = y_reverse ? y2 - 1 - j : y1 + j;
            int32_t dy = y + (sy - y1);
            if (dy < 0 || dy >= dest->height) {
                continue;
            }
            uint8_t *drow = (uint8_t *)(dest->data + (size_t)dy * dest->stride);
            // Rows are addressed without a bounds check on the source, so the rectangle must
            // already lie inside it.
            const uint8_t *srow = (const uint8_t *)(source->data + (size_t)sy * source->stride);
            memmove(drow + (size_t)(x + from) * bytes, srow + (size_t)(x1 + from) * bytes, (size_t)(to - from) * bytes);
        }
        return;
    }
    for (int32_t j = 0; j < h; j++) {
        int32_t sy = y_reverse ? y2 - 1 - j : y1 + j;
        int32_t dy = y + (sy - y1);
        if (dy < 0 || dy >= dest->height) {
            continue;
        }
        for (int32_t i = 0; i < w; i++) {
            // Columns need their own direction here: shifting right by one from the left would
            // smear the first pixel across the whole row.
            int32_t sx = x_reverse ? x2 - 1 - i : x1 + i;
            int32_t dx = x + (sx - x1);
            if (dx < 0 || dx >= dest->width) {
                continue;
            }
            // Compares the value now in the destination, so pixels holding the skipped value are
            // left as they are.
            if (skip_dest_index.present && get(dest, dx, dy) == skip_dest_index.value) {
                continue;
            }
            uint32_t v = get(source, sx, sy);
            if (skip_source_index.present && v == skip_source_index.value) {
                continue;
            }
            displayio_bitmap_write_pixel(dest, (int16_t)dx, (int16_t)dy, v);
        }
    }
}

void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *self, const void *data, size_t elem_size, int16_t x1,
    int16_t y1, int16_t x2, int16_t y2, bitmaptools_optional_t skip_index) {
    // A depth of 32 is handled apart because shifting a 32-bit one by 32 is undefined. For 16 bits
    // the mask is 0xFFFF.
    uint32_t mask = self->bits_per_value >= 32 ? 0xFFFFFFFFu : (1u << self->bits_per_value) - 1;
    size_t i = 0;
    for (int32_t y = y1; y < y2; y++) {
        // i advances with x even when a pixel is skipped, so data must hold one element per
        // position, row after row without padding.
        for (int32_t x = x1; x < x2; x++, i++) {
            uint32_t v = elem_size == 1   ? ((const uint8_t *)data)[i]
                         : elem_size == 2 ? ((const uint16_t *)data)[i]
                                          : ((const uint32_t *)data)[i];
            // Compares the whole element before masking: in an 8-bit bitmap, 0x101 is not skipped
            // by an index of 1 although it would be stored as 1.
            if (skip_index.present && v == skip_index.value) {
                continue;
            }
            displayio_bitmap_write_pixel(self, (int16_t)x, (int16_t)y, v & mask);
        }
    }
    mark(self, x1, y1, x2, y2);
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color) {
    // The box starts inside out, so the first match sets all four sides, and maxx still at -1
    // means there was none.
    int32_t minx = dest->width, miny = dest->height, maxx = -1, maxy = -1;
    for (int32_t y = 0; y < dest->height; y++) {
        for (int32_t x = 0; x < dest->width; x++) {
            if (common_hal_displayio_bitmap_get_pixel(dest, (int16_t)x, (int16_t)y) == old_color) {
                displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, new_color);
                minx = x < minx ? x : minx;
                miny = y < miny ? y : miny;
                maxx = x > maxx ? x : maxx;
                maxy = y > maxy ? y : maxy;
            }
        }
    }
    if (maxx >= 0) {
        mark(dest, minx, miny, maxx + 1, maxy + 1);
    }
}

// Reads exactly len bytes from a stream object: a native stream, or any
// object with a readinto method.
static void read_exactly(ks_obj_t file, uint8_t *buf, size_t len) {
    const ks_stream_p_t *stream = ks_get_stream(file);
    size_t got = 0;
    if (stream != nullptr && stream->read != nullptr) {
        // A stream may deliver fewer bytes than asked for, so reading goes on until the row is
        // full; a count of 0 means the end of the data.
        while (got < len) {
            int err = 0;
            ks_uint_t n = stream->read(file, buf + got, len - got, &err);
            if (n == KS_STREAM_ERROR) {
                ks_raise_OSError(err);
            }
            if (n == 0) {
                break;
            }
            got += n;
        }
    } else {
        // A Python reader fills a bytearray of its own (it may keep or resize
        // it), and what it read is copied out of it.
        ks_obj_t dest[3];
        ks_load_method(file, KS_QSTR_readinto, dest);
        while (got < len) {
            ks_obj_t chunk = ks_obj_new_bytearray_of_zeros(len - got);
            dest[2] = chunk;
            ks_obj_t r = ks_call_method_n_kw(1, 0, dest);
            // None and counts of zero or less are treated as the end of the data.
            ks_int_t n = r == ks_const_none ? 0 : ks_obj_get_int(r);
            if (n <= 0) {
                break;
            }
            ks_buffer_info_t filled;
            ks_get_buffer_raise(chunk, &filled, KS_BUFFER_READ);
            // The returned count is not relied on: it is limited to what is still needed and to
            // the bytearray's present length, which the reader may have changed.
            size_t take = (size_t)n > len - got ? len - got : (size_t)n;
            take = take > filled.len ? filled.len : take;
            memcpy(buf + got, filled.buf, take);
            got += take;
            // Looks the method up again so that each call starts with freshly filled slots.
            ks_load_method(file, KS_QSTR_readinto, dest);
        }
    }
    if (got < len) {
        ks_raise_type_arg(&ks_type_EOFError, ks_const_none);
    }
}

// Reads one row at a time, optionally swaps the bytes of each element, then unpacks the pixels and
// writes them masked to the bitmap's depth. The whole bitmap is marked first, so rows already
// written still reach the display if the stream ends early and read_exactly raises.
void common_hal_bitmaptools_readinto(displayio_bitmap_t *self, ks_obj_t file, int element_size, int bits_per_pixel,
    bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows) {
    uint32_t width = self->width, height = self->height;
    mark(self, 0, 0, width, height);
    size_t bits = (size_t)bits_per_pixel * width;
    // Rounds a row up to whole elements: 10 pixels of 4 bits are 40 bits, which with 4-byte
    // elements take 8 bytes.
    size_t row_bytes = element_size * ((bits + 8 * element_size - 1) / (8 * element_size));
    uint8_t *row = (uint8_t *)m_malloc_without_collect(row_bytes + 4);
    uint32_t mask = self->bits_per_value >= 32 ? 0xFFFFFFFFu : (1u << self->bits_per_value) - 1;
    for (uint32_t r = 0; r < height; r++) {
        // With reverse_rows the first row in the file goes to the bottom of the bitmap.
        uint32_t y = reverse_rows ? height - 1 - r : r;
        read_exactly(file, row, row_bytes);
        // Has to precede unpacking, which takes the bytes in their final order. The bytes 1 2 3 4
        // of a 4-byte element become 4 3 2 1.
        if (swap_bytes_in_element && element_size > 1) {
            for (size_t i = 0; i + element_size <= row_bytes; i += element_size) {
                for (int a = 0, b = element_size - 1; a < b; a++, b--) {
                    uint8_t t = row[i + a];
                    row[i + a] = row[i + b];
                    row[i + b] = t;
                }
            }
        }
        for (uint32_t x = 0; x < width; x++) {
            uint32_t v;
            switch (bits_per_pixel) {
                case 1: {
                    // Normally the lowest bit is the leftmost pixel. Pixel 10 is bit 2 of byte 1,
                    // or bit 5 when reversed; the 2 and 4 bit cases follow the same rule.
                    uint32_t bit = reverse_pixels_in_element ? 7 - (x % 8) : x % 8;
                    v = (row[x / 8] >> bit) & 1;
                    break;
                }
                case 2: {
                    uint32_t field = reverse_pixels_in_element ? 3 - (x % 4) : x % 4;
                    v = (row[x / 4] >> (2 * field)) & 3;
                    break;
                }
                case 4: {
                    bool high = (x % 2 == 1) != reverse_pixels_in_element;
                    v = high ? row[x / 2] >> 4 : row[x / 2] & 0xF;
                    break;
                }
                case 8:
                    v = row[x];
                    break;
                case 16:
                    // Assembled byte by byte, low byte first, so the result does not depend on the
                    // processor's byte order or on alignment.
                    v = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
                    break;
                case 24:
                    // Unlike the 16 and 32 bit cases, the first byte here is the most significant.
                    v = (uint32_t)row[3 * x] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x + 2];
                    break;
                default:
                    v = (uint32_t)row[4 * x] | (uint32_t)row[4 * x + 1] << 8 | (uint32_t)row[4 * x + 2] << 16 |
                        (uint32_t)row[4 * x + 3] << 24;
                    break;
            }
            displayio_bitmap_write_pixel(self, (int16_t)x, (int16_t)y, v & mask);
        }
    }
    m_free(row);
}

static void order(int16_t *a, int16_t *b) {
    if (*b < *a) {
        int16_t t = *a;
        *a = *b;
        *b = t;
    }
}

void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *self, int16_t ox, int16_t oy, int16_t dest_clip0_x,
    int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y, displayio_bitmap_t *source, int16_t px,
    int16_t py, int16_t source_clip0_x, int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
    float angle, float scale, bitmaptools_optional_t skip_index) {
    // Accepts clip corners in either order; after this and the clamping, corner 0 is inclusive and
    // corner 1 exclusive, both within their bitmap.
    order(&dest_clip0_x, &dest_clip1_x);
    order(&dest_clip0_y, &dest_clip1_y);
    order(&source_clip0_x, &source_clip1_x);
    order(&source_clip0_y, &source_clip1_y);
    dest_clip0_x = (int16_t)clamp32(dest_clip0_x, 0, self->width);
    dest_clip1_x = (int16_t)clamp32(dest_clip1_x, 0, self->width);
    dest_clip0_y = (int16_t)clamp32(dest_clip0_y, 0, self->height);
    dest_clip1_y = (int16_t)clamp32(dest_clip1_y, 0, self->height);
    source_clip0_x = (int16_t)clamp32(source_clip0_x, 0, source->width);
    source_clip1_x = (int16_t)clamp32(source_clip1_x, 0, source->width);
    source_clip0_y = (int16_t)clamp32(source_clip0_y, 0, source->height);
    source_clip1_y = (int16_t)clamp32(source_clip1_y, 0, source->height);
    // Phrased as a negation so that NaN is caught along with zero and negative values. The scale
    // is a divisor further down, so it must not be 0.
    if (!(scale > 0.0f) || isinf(scale)) {
        scale = 1.0f;
    }
    float s = sinf(angle), c = cosf(angle);
    float w = source->width, h = source->height;
    float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
    float minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    // Rotates and scales the source's four corners about (px, py) to find the part of the
    // destination the image can reach.
    for (int i = 0; i < 4; i++) {
        float dx = cx[i] - px, dy = cy[i] - py;
        float X = ox + (dx * c - dy * s) * scale;
        float Y = oy + (dx * s + dy * c) * scale;
        minx = X < minx ? X : minx;
        maxx = X > maxx ? X : maxx;
        miny = Y < miny ? Y : miny;
        maxy = Y > maxy ? Y : maxy;
    }
    // With a NaN angle every comparison above is false and the limits stay infinite, so this test
    // also catches it before the conversion to integers.
    if (!isfinite(minx) || !isfinite(maxx) || !isfinite(miny) || !isfinite(maxy)) {
        return;
    }
    // truncated like the coordinates, limited first so that the conversion is defined
    auto to_int = [](float v) -> int32_t { return v < -40000.0f ? -40000 : v > 40000.0f ? 40000 : (int32_t)v; };
    int32_t x0 = to_int(minx) > dest_clip0_x ? to_int(minx) : dest_clip0_x;
    // x1 and y1 are the last pixels included, hence the 1 taken from the exclusive clip edge here
    // and added back when marking.
    int32_t x1 = to_int(maxx) < dest_clip1_x - 1 ? to_int(maxx) : dest_clip1_x - 1;
    int32_t y0 = to_int(miny) > dest_clip0_y ? to_int(miny) : dest_clip0_y;
    int32_t y1 = to_int(maxy) < dest_clip1_y - 1 ? to_int(maxy) : dest_clip1_y - 1;
    if (x1 < x0 || y1 < y0) {
        return;
    }
    mark(self, x0, y0, x1 + 1, y1 + 1);
    // The inverse transform: the rotation runs backwards and is divided by the scale.
    float sp = s / scale, cp = c / scale;
    for (int32_t y = y0; y <= y1; y++) {
        for (int32_t x = x0; x <= x1; x++) {
            // Working back from each destination pixel leaves no holes when enlarging. At angle 0
            // and scale 2 with both origins at 0, column 5 maps to 2.5 and takes source column 2.
            float u = px + (x - ox) * cp + (y - oy) * sp;
            float v = py - (x - ox) * sp + (y - oy) * cp;
            if (u >= source_clip0_x && v >= source_clip0_y && u < source_clip1_x && v < source_clip1_y) {
                uint32_t value = common_hal_displayio_bitmap_get_pixel(source, (int16_t)u, (int16_t)v);
                if (!skip_index.present || value != skip_index.value) {
                    displayio_bitmap_write_pixel(self, (int16_t)x, (int16_t)y, value);
                }
            }
        }
    }
}

static uint16_t swap16(uint32_t v) {
    return (uint16_t)(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

static bool colorspace_swapped(displayio_colorspace_t cs) {
    return cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

// One 565 value scaled by f / 256, field by field.
static uint32_t scale565(uint32_t v, int32_t f) {
    // A factor of 256 leaves a field unchanged and 128 halves it, so 31 becomes 15. Larger factors
    // are capped at the field's maximum below, so no field spills into the next.
    uint32_t a = ((v >> 11) & 0x1F) * f / 256, b = ((v >> 5) & 0x3F) * f / 256, c = (v & 0x1F) * f / 256;
    return (a > 31 ? 31 : a) << 11 | (b > 63 ? 63 : b) << 5 | (c > 31 ? 31 : c);
}

static int32_t blend_channel(int32_t c1, int32_t c2, int32_t f1, int32_t f2, bitmaptools_blendmode_t mode,
    bool *ok) {
    int32_t a1 = f1 * c1, a2 = f2 * c2;
    // Combined weight of both layers, by which the sum is divided. With factors 256 and 128 and
    // channels 200 and 100, d is 256, n is 38400 and the normal result 150; screen gives 210.
    int32_t d = f1 + f2 - f1 * f2 / 256;
    // The product needs 64 bits: two full channels at full factor give 65280 * 65280, beyond
    // int32_t.
    int32_t n = mode == BITMAPTOOLS_BLENDMODE_SCREEN ? a2 + a1 - (int32_t)((int64_t)a1 * a2 / 65536)
                                                     : a2 + a1 * (256 - f2) / 256;
    // Both factors at 0 leave no weight to divide by; ok tells the caller that there is no result.
    if (d <= 0) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return n / d;
}

void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
    displayio_bitmap_t *source2, displayio_colorspace_t colorspace, float factor1, float factor2,
    bitmaptools_blendmode_t blendmode, bitmaptools_optional_t skip_source1_index,
    bitmaptools_optional_t skip_source2_index, displayio_bitmap_t *mask) {
    // Factors become 8-bit fractions, so 1.0 is 256 and 0.5 is 128.
    int32_t F1 = (int32_t)(factor1 * 256), F2 = (int32_t)(factor2 * 256);
    bool l8 = colorspace == DISPLAYIO_COLORSPACE_L8;
    bool swapped = colorspace_swapped(colorspace);
    mark(dest, 0, 0, dest->width, dest->height);
    for (int32_t y = 0; y < dest->height; y++) {
        for (int32_t x = 0; x < dest->width; x++) {
            uint32_t s1 = common_hal_displayio_bitmap_get_pixel(source1, (int16_t)x, (int16_t)y);
            uint32_t s2 = common_hal_displayio_bitmap_get_pixel(source2, (int16_t)x, (int16_t)y);
            int32_t f2 = F2;
            // Skip values are compared with the pixels as stored, before any byte swap.
            bool use2 = !skip_source2_index.present || s2 != skip_source2_index.value;
            if (mask != nullptr) {
                uint32_t m = common_hal_displayio_bitmap_get_pixel(mask, (int16_t)x, (int16_t)y);
                // The mask scales the second factor with rounding: 255 keeps 256 exactly, and 128
                // gives 129.
                f2 = (F2 * (int32_t)m + 127) / 255;
                use2 = use2 && m != 0;
            }
            bool use1 = !skip_source1_index.present || s1 != skip_source1_index.value;
            if (swapped) {
                s1 = swap16(s1);
                s2 = swap16(s2);
            }
            uint32_t out;
            if (use1 && use2) {
                bool ok;
                if (l8) {
                    int32_t r = blend_channel((int32_t)s1, (int32_t)s2, F1, f2, blendmode, &ok);
                    out = ok ? (uint32_t)clamp32(r, 0, 255) : 0;
                } else {
                    // Each field is moved to the top of an 8-bit channel. Red and blue get the
                    // same treatment, so RGB and BGR orders need no distinction.
                    int32_t h = blend_channel((s1 >> 8) & 0xF8, (s2 >> 8) & 0xF8, F1, f2, blendmode, &ok);
                    // One check serves all three channels, as ok depends on the factors alone.
                    // Skipping leaves the destination pixel unchanged.
                    if (!ok) {
                        continue;
                    }
                    int32_t m = blend_channel((s1 >> 3) & 0xFC, (s2 >> 3) & 0xFC, F1, f2, blendmode, &ok);
                    int32_t l = blend_channel((s1 << 3) & 0xFF, (s2 << 3) & 0xFF, F1, f2, blendmode, &ok);
                    out = ((uint32_t)h << 8 & 0xF800) | ((uint32_t)m << 3 & 0x07E0) | ((uint32_t)l >> 3 & 0x1F);
                }
            } else if (use1) {
                // A source left on its own is still scaled by its factor, so it fades towards
                // black rather than being copied as it is.
                out = l8 ? (uint32_t)clamp32((int32_t)s1 * F1 / 256, 0, 255) : scale565(s1, F1);
            } else if (use2) {
                out = l8 ? (uint32_t)clamp32((int32_t)s2 * f2 / 256, 0, 255) : scale565(s2, f2);
            } else {
                continue;
            }
            if (swapped) {
                out = swap16(out);
            }
            displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, out);
        }
    }
}

// Describes how a pixel's rounding error is shared out, with weights in 256ths. The share for the
// next pixel along the row is next_weight, the others are the first count terms, and mx is the
// furthest a term reaches sideways.
typedef struct {
    uint8_t count, mx, next_weight;
    struct {
        int8_t dx, dy;
        uint8_t weight;
    } terms[4];
} dither_algorithm_info_t;

// The order must match the index chosen in dither: Floyd-Steinberg is entry 1. Its fourth term is
// filler that count leaves out.
static const dither_algorithm_info_t dither_algorithms[] = {
    {4, 2, 32, {{2, 0, 32}, {-1, 1, 32}, {0, 1, 32}, {0, 2, 32}}},
    {3, 1, 112, {{-1, 1, 48}, {0, 1, 80}, {1, 1, 16}, {0, 0, 0}}},
};

static int32_t luminance(displayio_bitmap_t *source, displayio_colorspace_t cs, int32_t x, int32_t y) {
    uint32_t v = common_hal_displayio_bitmap_get_pixel(source, (int16_t)x, (int16_t)y);
    if (cs == DISPLAYIO_COLORSPACE_L8) {
        return (int32_t)(v & 0xFF);
    }
    if (colorspace_swapped(cs)) {
        v = swap16(v);
    }
    int32_t hi = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, lo = (v << 3) & 0xFF;
    bool bgr = cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    int32_t r = bgr ? lo : hi, b = bgr ? hi : lo;
    // The weights add up to 261 rather than 256 because expanded fields stop at 248 and 252; white
    // thus comes to 65344 >> 8 = 255.
    return (g * 154 + r * 78 + b * 29) >> 8;
}

// Turns brightness into black or white and passes the error on to pixels not yet visited. Three
// row buffers suffice because no term reaches more than two rows down.
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
    displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm) {
    const dither_algorithm_info_t *info = &dither_algorithms[algorithm == DITHER_ALGO_FLOYD_STENBERG ? 1 : 0];
    int32_t width = source->width, height = source->height, mx = info->mx;
    // The margin of mx cells on both sides lets terms reach past the edges without a special case;
    // whatever lands there is dropped.
    int32_t stride = width + 2 * mx;
    int32_t *rows = (int32_t *)m_malloc_without_collect(3 * stride * sizeof(int32_t));
    memset(rows, 0, 3 * stride * sizeof(int32_t));
    auto load = [&](int32_t *row, int32_t y) {
        // Clears the margins and any error from the buffer's former row. Rows below the image stay
        // zero and merely absorb error.
        memset(row, 0, stride * sizeof(int32_t));
        if (y < height) {
            for (int32_t x = 0; x < width; x++) {
                row[x + mx] = luminance(source, colorspace, x, y);
            }
        }
    };
    int32_t *r0 = rows, *r1 = rows + stride, *r2 = rows + 2 * stride;
    load(r0, 0);
    load(r1, 1);
    load(r2, 2);
    // White is 1 in a one-bit bitmap and all sixteen bits set in deeper ones.
    uint32_t one = dest->bits_per_value == 1 ? 1 : 0xFFFF;
    for (int32_t y = 0; y < height; y++) {
        // Rows alternate direction, with the sideways offsets mirrored to match, so that errors do
        // not always drift the same way.
        bool forward = (y % 2) == 0;
        int32_t err = 0;
        int32_t *by_dy[3] = {r0, r1, r2};
        for (int32_t k = 0; k < width; k++) {
            int32_t x = forward ? k : width - 1 - k;
            int32_t e = err + r0[x + mx];
            bool bit = e > 127;
            // What the choice of 0 or 255 failed to represent: 100 turns black and leaves 100,
            // while 200 turns white and leaves -55. Of 100, Floyd-Steinberg passes 43 to the next
            // pixel and 18, 31 and 6 to the row below.
            int32_t r = e - 255 * (bit ? 1 : 0);
            for (int t = 0; t < info->count; t++) {
                int32_t dx = forward ? info->terms[t].dx : -info->terms[t].dx;
                int32_t cell = x + dx + mx;
                if (cell >= 0 && cell < stride) {
                    by_dy[info->terms[t].dy][cell] += r * info->terms[t].weight / 256;
                }
            }
            err = r * info->next_weight / 256;
            displayio_bitmap_write_pixel(dest, (int16_t)x, (int16_t)y, bit ? one : 0);
        }
        // Rotates the buffers so the finished row's is reused for row y + 3. No error can have
        // been meant for that row yet, so clearing it loses nothing.
        int32_t *t = r0;
        r0 = r1;
        r1 = r2;
        r2 = t;
        load(r2, y + 3);
    }
    m_free(rows);
    mark(dest, 0, 0, dest->width, dest->height);
}
