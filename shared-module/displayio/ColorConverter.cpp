// ColorConverter lookups. The cache holds the last (format, input) pair and its
// output; dithered conversions depend on the position and bypass it.
#include "shared-module/displayio/ColorConverter.h"

// Turns a stored pixel value into a display pixel by testing for the transparent value, then
// trying the cached result, and only then widening and converting. The single-colour call takes
// the same path with the converter's own output colour space, 16 bits deep from construction, so
// both share the cache and the transparent setting.
void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
    displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = (uint8_t)input_colorspace;
    memset(&self->output_colorspace, 0, sizeof(self->output_colorspace));
    self->output_colorspace.depth = 16;
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
    // A null colour space marks the cache as empty, so the zero pixel and colour below cannot be
    // taken for a stored result.
    self->cached_colorspace = nullptr;
    self->cached_input_pixel = 0;
    self->cached_output_color = 0;
}

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t value = input->pixel;
    // Tested before the cache, so a cached value that is later made transparent needs no cache
    // flush. The output pixel is left as it was.
    if (value == self->transparent_color) {
        output->opaque = false;
        return;
    }
    if (!self->dither && self->cached_colorspace == colorspace && self->cached_input_pixel == value) {
        output->pixel = self->cached_output_color;
        output->opaque = true;
        return;
    }
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = displayio_colorspace_to_rgb888((displayio_colorspace_t)self->input_colorspace, value);
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    // A dithered result belongs to one position, so storing it would repeat it at others.
    if (!self->dither) {
        self->cached_colorspace = colorspace;
        self->cached_input_pixel = value;
        self->cached_output_color = output->pixel;
    }
}

uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color) {
    displayio_input_pixel_t input = {color, 0, 0, 0, 0, 0};
    displayio_output_pixel_t output = {0, true};
    displayio_colorconverter_convert(self, &self->output_colorspace, &input, &output);
    // A transparent colour gives 0, which a caller cannot tell from a converted pixel of 0.
    return output.opaque ? output.pixel : 0;
}

void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither) {
    self->dither = dither;
}

bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self) {
    return self->dither;
}

bool common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color) {
    // Setting the same colour twice also returns false; the old one must be cleared first.
    if (self->transparent_color != DISPLAYIO_NO_TRANSPARENT_COLOR) {
        return false;
    }
    self->transparent_color = color;
    return true;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color) {
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
}
