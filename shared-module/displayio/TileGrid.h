// The TileGrid record: a grid of cells cut from a source image, shaded by a
// pixel shader, placed in its parent group's coordinates, with the change
// marks the refresh engine reads.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef struct {
    ks_obj_base_t base;
    ks_obj_t bitmap;
    ks_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    uint16_t pixel_width;
    uint16_t pixel_height;
    uint16_t bitmap_width_in_tiles;
    uint32_t tiles_in_bitmap;  // may exceed 65535 for small tiles on large images
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;
    uint16_t top_left_y;
    uint8_t *tiles;  // or the entries themselves, when inline_tiles
    const displayio_buffer_transform_t *absolute_transform;
    displayio_area_t dirty_area;     // changed cells, in grid pixels
    displayio_area_t previous_area;  // display area at the last refresh; x1 == x2 when none
    displayio_area_t current_area;   // display area now
    displayio_area_t refresh_area;   // scratch: what get_refresh_areas reports in display coordinates
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
} displayio_tilegrid_t;

extern const ks_obj_type_t displayio_tilegrid_type;

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ks_obj_t bitmap,
    uint16_t bitmap_width_in_tiles, uint32_t tiles_in_bitmap, ks_obj_t pixel_shader, uint16_t width,
    uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y, uint16_t default_tile);

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x);
int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y);
bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x);
bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y);
bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy);
ks_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, ks_obj_t pixel_shader);
ks_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, ks_obj_t bitmap);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index);
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int32_t x, int32_t y);
// Marks the cell at (x, y) (grid coordinates before scrolling) for redraw.
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);

// Raises ValueError when the grid's display area under transform t (null: no
// group) leaves the int16 coordinate range.
void displayio_tilegrid_validate_area(displayio_tilegrid_t *self, const displayio_buffer_transform_t *t,
    int32_t x, int32_t y, bool transpose_xy);

// The layer operations.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform);
const displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, const displayio_area_t *tail);
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
// The display area drawn at the last refresh, when there is one.
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area);

// The stored value of a source image at (x, y): a Bitmap, or an OnDiskBitmap
// when the image module is built in; 0 for anything else.
uint32_t displayio_source_get_pixel(ks_obj_t source, int16_t x, int16_t y);
// The size of a source image; false when it is not one.
bool displayio_source_get_size(ks_obj_t source, uint16_t *width, uint16_t *height);
