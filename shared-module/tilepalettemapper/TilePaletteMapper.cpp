// Per-tile remapping of stored values. The mapping arrays are allocated when
// the mapper is bound to its grid (it learns the grid's size then); before
// that, and outside the grid, values pass straight to the inner shader.
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/TileGrid.h"
#include "py/runtime.h"
#include "py/misc.h"

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
    ks_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->tilegrid = ks_const_none;
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->input_color_count = input_color_count;
    self->tile_mappings = nullptr;
}

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, ks_obj_t tilegrid,
    uint16_t width_in_tiles, uint16_t height_in_tiles) {
    if (self->tilegrid != ks_const_none) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    size_t count = (size_t)width_in_tiles * height_in_tiles * self->input_color_count;
    uint32_t *m = (uint32_t *)m_malloc_without_collect(count * sizeof(uint32_t) + 4);
    bool identity = ks_obj_is_type(self->pixel_shader, &displayio_palette_type);
    for (size_t i = 0; i < count; i++) {
        m[i] = identity ? (uint32_t)(i % self->input_color_count) : 0;
    }
    self->tile_mappings = m;
    self->tilegrid = tilegrid;
    self->width_in_tiles = width_in_tiles;
    self->height_in_tiles = height_in_tiles;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self) {
    return self->width_in_tiles;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self) {
    return self->height_in_tiles;
}

ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self) {
    return self->pixel_shader;
}

ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self) {
    return self->tilegrid;
}

static uint32_t *mapping_of(tilepalettemapper_tilepalettemapper_t *self, uint16_t x, uint16_t y) {
    return self->tile_mappings + ((size_t)y * self->width_in_tiles + x) * self->input_color_count;
}

ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(tilepalettemapper_tilepalettemapper_t *self,
    uint16_t x, uint16_t y) {
    uint32_t *m = mapping_of(self, x, y);
    ks_obj_t tuple = ks_obj_new_tuple(self->input_color_count, nullptr);
    ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(tuple);
    for (size_t i = 0; i < self->input_color_count; i++) {
        t->items[i] = ks_obj_new_int_from_uint(m[i]);
    }
    return tuple;
}

void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self,
    uint16_t x, uint16_t y, size_t len, const ks_obj_t *items) {
    uint32_t *m = mapping_of(self, x, y);
    for (size_t i = 0; i < len; i++) {
        m[i] = (uint32_t)ks_obj_get_int(items[i]);
    }
    if (ks_obj_is_type(self->tilegrid, &displayio_tilegrid_type)) {
        displayio_tilegrid_t *grid = (displayio_tilegrid_t *)KS_OBJ_TO_PTR(self->tilegrid);
        // Mark the cell shown at (x, y): the grid marks by cell before scrolling.
        displayio_tilegrid_mark_tile_dirty(grid, x, y);
    }
}

static void inner_color(ks_obj_t shader, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    if (ks_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color((displayio_palette_t *)KS_OBJ_TO_PTR(shader), colorspace, input, output);
    } else if (ks_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert((displayio_colorconverter_t *)KS_OBJ_TO_PTR(shader), colorspace, input,
            output);
    }
}

void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
    const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input,
    displayio_output_pixel_t *output, uint16_t x_tile_index, uint16_t y_tile_index) {
    if (self->tile_mappings == nullptr || x_tile_index >= self->width_in_tiles ||
        y_tile_index >= self->height_in_tiles) {
        inner_color(self->pixel_shader, colorspace, input, output);
        return;
    }
    if (input->pixel >= self->input_color_count) {
        // past the tile's mapping: shown as transparent
        output->opaque = false;
        return;
    }
    displayio_input_pixel_t mapped = *input;
    mapped.pixel = mapping_of(self, x_tile_index, y_tile_index)[input->pixel];
    inner_color(self->pixel_shader, colorspace, &mapped, output);
}

bool tilepalettemapper_tilepalettemapper_needs_refresh(tilepalettemapper_tilepalettemapper_t *self) {
    return ks_obj_is_type(self->pixel_shader, &displayio_palette_type) &&
           displayio_palette_needs_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(self->pixel_shader));
}

void tilepalettemapper_tilepalettemapper_finish_refresh(tilepalettemapper_tilepalettemapper_t *self) {
    if (ks_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(self->pixel_shader));
    }
}
