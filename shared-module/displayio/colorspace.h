// The output format of a display (filled in by the refresh engine) and the
// per-pixel records handed to pixel shaders, with the conversion of an RGB888
// colour into any display format: 565 colour, 332 colour, grey levels,
// tricolor and fourcolor highlights, six- and seven-colour e-paper indices.
#pragma once

#include <stdint.h>
#include <stdbool.h>

typedef struct {
    uint8_t depth;
    uint8_t bytes_per_cell;
    uint8_t tricolor_hue;
    uint8_t fourcolor_hue;
    uint8_t grayscale_bit;
    bool grayscale;
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;
    bool dither;
} _displayio_colorspace_t;

typedef struct {
    uint32_t pixel;
    uint16_t x;
    uint16_t y;
    uint16_t tile;
    uint16_t tile_x;
    uint16_t tile_y;
} displayio_input_pixel_t;

typedef struct {
    uint32_t pixel;
    bool opaque;
} displayio_output_pixel_t;

// Input colour spaces of a ColorConverter (the Python Colorspace values).
typedef enum {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
} displayio_colorspace_t;

uint8_t displayio_colorconverter_compute_luma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_sixcolor(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t color_rgb888);
uint32_t displayio_colorconverter_noise1(uint32_t n);
uint32_t displayio_colorconverter_noise2(uint32_t x, uint32_t y);
uint16_t displayio_colorconverter_compute_rgb565(uint32_t color_rgb888);

// Widens a stored value of the given input colour space to RGB888.
uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t colorspace, uint32_t value);

// RGB888 (input->pixel) into the display's format.
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output);

// Stores one opaque pixel into a fill buffer of width(area) pixels per row,
// at element `offset` in the layout of the format.
void displayio_store_pixel(const _displayio_colorspace_t *colorspace, uint32_t *buffer, int32_t offset,
    uint16_t area_width, uint32_t pixel);
