// Palette entries convert lazily: the first lookup for a display format
// converts the RGB888 value and keeps the result with the format it is for, so
// a refresh converts each entry once. Dithered lookups depend on the pixel's
// position and are never cached.
#include "shared-module/displayio/Palette.h"
#include "py/misc.h"

// Leaves the palette with color_count black, opaque entries that have not been converted for any
// display yet.
void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither) {
    self->color_count = color_count;
    self->colors = (_displayio_color_t *)m_malloc_without_collect(sizeof(_displayio_color_t) * color_count);
    // The zero fill gives every entry a null cached_colorspace, which cannot match a real colour
    // space, so the first lookup has to convert.
    memset(self->colors, 0, sizeof(_displayio_color_t) * color_count);
    self->needs_refresh = false;
    self->dither = dither;
}

void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color) {
    _displayio_color_t *c = &self->colors[index];
    // An unchanged value returns before the cache is dropped, so it costs neither a conversion nor
    // a refresh.
    if (c->rgb888 == color) {
        return;
    }
    c->rgb888 = color;
    // Without this, undithered lookups would go on returning cached_color, which was converted
    // from the old rgb888.
    c->cached_colorspace = nullptr;
    self->needs_refresh = true;
}

uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t index) {
    return self->colors[index].rgb888;
}

uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self) {
    return self->color_count;
}

void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index) {
    // The cached conversion stays valid, because lookups test transparent before they look at the
    // cache.
    self->colors[index].transparent = false;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index) {
    self->colors[index].transparent = true;
    self->needs_refresh = true;
}

bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t index) {
    return self->colors[index].transparent;
}

void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither) {
    self->dither = dither;
}

bool common_hal_displayio_palette_get_dither(displayio_palette_t *self) {
    return self->dither;
}

void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t index = input->pixel;
    // The range test comes first so that colors is not read past its end: with 4 entries, index 4
    // is already not opaque. output->pixel is left unwritten.
    if (index >= self->color_count || self->colors[index].transparent) {
        output->opaque = false;
        return;
    }
    _displayio_color_t *c = &self->colors[index];
    // The grayscale settings are compared as well as the pointer, because they can change inside
    // the same colour space object after a conversion.
    if (!self->dither && c->cached_colorspace == colorspace &&
        c->cached_colorspace_grayscale == colorspace->grayscale &&
        c->cached_colorspace_grayscale_bit == colorspace->grayscale_bit) {
        output->pixel = c->cached_color;
        output->opaque = true;
        return;
    }
    // The copy keeps the pixel's position for dithering while its pixel field changes from a
    // palette index to the RGB888 value.
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = c->rgb888;
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    if (!self->dither) {
        c->cached_colorspace = colorspace;
        c->cached_color = output->pixel;
        c->cached_colorspace_grayscale = colorspace->grayscale;
        c->cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
    }
}

bool displayio_palette_needs_refresh(displayio_palette_t *self) {
    return self->needs_refresh;
}

void displayio_palette_finish_refresh(displayio_palette_t *self) {
    self->needs_refresh = false;
}
