// The TilePaletteMapper record: a pixel shader for one TileGrid that remaps
// stored values per tile before its own Palette or ColorConverter shades them.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

typedef struct {
    ks_obj_base_t base;
    ks_obj_t pixel_shader;
    ks_obj_t tilegrid;
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    uint32_t *tile_mappings;  // input_color_count values per tile, tiles in row order
} tilepalettemapper_tilepalettemapper_t;

extern const ks_obj_type_t tilepalettemapper_tilepalettemapper_type;

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
    ks_obj_t pixel_shader, uint16_t input_color_count);
// Raises RuntimeError when already bound.
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, ks_obj_t tilegrid,
    uint16_t width_in_tiles, uint16_t height_in_tiles);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self);
ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self);
ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self);
ks_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(tilepalettemapper_tilepalettemapper_t *self,
    uint16_t x, uint16_t y);
void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self,
    uint16_t x, uint16_t y, size_t len, const ks_obj_t *items);

void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
    const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input,
    displayio_output_pixel_t *output, uint16_t x_tile_index, uint16_t y_tile_index);
bool tilepalettemapper_tilepalettemapper_needs_refresh(tilepalettemapper_tilepalettemapper_t *self);
void tilepalettemapper_tilepalettemapper_finish_refresh(tilepalettemapper_tilepalettemapper_t *self);
