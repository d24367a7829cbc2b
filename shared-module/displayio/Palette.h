// The Palette record: RGB888 entries, each with a transparency flag and the
// value it was last converted to, for the display format it was converted for.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

typedef struct {
    uint32_t rgb888;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_color;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
} _displayio_color_t;

typedef struct {
    ks_obj_base_t base;
    _displayio_color_t *colors;
    uint32_t color_count;
    bool needs_refresh;
    bool dither;
} displayio_palette_t;

extern const ks_obj_type_t displayio_palette_type;

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither);
void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color);
uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t index);
uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self);
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index);
bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither);
bool common_hal_displayio_palette_get_dither(displayio_palette_t *self);

// The display value of the entry named by input->pixel; not opaque for an
// index past the end or a transparent entry.
void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
bool displayio_palette_needs_refresh(displayio_palette_t *self);

// The fast path of displayio_palette_get_color for renderers: true, with the
// entry's cached value in *out, when index names an opaque entry already
// converted for this colour space (palette may be null: false).
static inline bool displayio_palette_cached_color(const displayio_palette_t *palette,
    const _displayio_colorspace_t *colorspace, uint32_t index, uint32_t *out) {
    if (palette == nullptr || palette->dither || index >= palette->color_count) {
        return false;
    }
    const _displayio_color_t *c = &palette->colors[index];
    if (c->transparent || c->cached_colorspace != colorspace || c->cached_colorspace_grayscale != colorspace->grayscale ||
        c->cached_colorspace_grayscale_bit != colorspace->grayscale_bit) {
        return false;
    }
    *out = c->cached_color;
    return true;
}
void displayio_palette_finish_refresh(displayio_palette_t *self);
