// Colour arithmetic shared by palettes, colour converters and shapes. All in
// integer arithmetic with division truncating toward zero; the dither noise is
// a fixed hash of the pixel's position in its source image.
#include "shared-module/displayio/colorspace.h"

uint8_t displayio_colorconverter_compute_luma(uint32_t c) {
    uint32_t r8 = c >> 16, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
    return (uint8_t)((r8 * 19 + g8 * 182 + b8 * 54) / 255);
}

uint8_t displayio_colorconverter_compute_chroma(uint32_t c) {
    uint32_t r8 = c >> 16, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
    uint32_t mx = r8 > g8 ? r8 : g8;
    mx = mx > b8 ? mx : b8;
    uint32_t mn = r8 < g8 ? r8 : g8;
    mn = mn < b8 ? mn : b8;
    return (uint8_t)(mx - mn);
}

uint8_t displayio_colorconverter_compute_hue(uint32_t c) {
    int32_t r8 = c >> 16, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
    int32_t mx = r8 > g8 ? r8 : g8;
    mx = mx > b8 ? mx : b8;
    int32_t mn = r8 < g8 ? r8 : g8;
    mn = mn < b8 ? mn : b8;
    int32_t chroma = mx - mn;
    if (chroma == 0) {
        return 0;
    }
    int32_t hue;
    if (mx == r8) {
        hue = ((g8 - b8) * 40 / chroma) % 240;
    } else if (mx == g8) {
        hue = (b8 + 2 * chroma - r8) * 40 / chroma;
    } else {
        hue = (r8 + 4 * chroma - g8) * 40 / chroma;
    }
    if (hue < 0) {
        hue += 240;
    }
    return (uint8_t)hue;
}

uint8_t displayio_colorconverter_compute_sixcolor(uint32_t c) {
    uint8_t chroma = displayio_colorconverter_compute_chroma(c);
    if (chroma < 64) {
        return displayio_colorconverter_compute_luma(c) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(c);
    if (h < 10) {
        return 3;
    } else if (h < 63) {
        return 2;
    } else if (h < 127) {
        return 6;
    } else if (h < 212) {
        return 5;
    }
    return 3;
}

uint8_t displayio_colorconverter_compute_sevencolor(uint32_t c) {
    uint8_t chroma = displayio_colorconverter_compute_chroma(c);
    if (chroma < 64) {
        return displayio_colorconverter_compute_luma(c) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(c);
    if (h < 10) {
        return 4;
    } else if (h <= 30) {
        return 6;
    } else if (h < 63) {
        return 5;
    } else if (h < 127) {
        return 2;
    } else if (h < 212) {
        return 3;
    }
    return 4;
}

uint32_t displayio_colorconverter_noise1(uint32_t n) {
    n ^= n >> 13;
    uint32_t m = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7FFFFFFFu;
    float f = (float)m * (1.0f / 2147483648.0f) * 255.0f;
    return (uint32_t)f;
}

uint32_t displayio_colorconverter_noise2(uint32_t x, uint32_t y) {
    return displayio_colorconverter_noise1(x + y * 0xFFFFu);
}

uint16_t displayio_colorconverter_compute_rgb565(uint32_t c) {
    uint32_t r8 = c >> 16, g8 = (c >> 8) & 0xFF, b8 = c & 0xFF;
    return (uint16_t)((r8 >> 3) << 11 | (g8 >> 2) << 5 | (b8 >> 3));
}

static uint32_t expand5(uint32_t v) {
    return v << 3 | v >> 2;
}

uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t colorspace, uint32_t value) {
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED:
            value = ((value & 0xFF) << 8) | ((value >> 8) & 0xFF);
            // each swapped form sits two places after its plain form
            colorspace = (displayio_colorspace_t)(colorspace - 2);
            break;
        default:
            break;
    }
    uint32_t r, g, b;
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565:
            r = ((value >> 11) & 0x1F) << 3;
            g = ((value >> 5) & 0x3F) << 2;
            b = (value & 0x1F) << 3;
            break;
        case DISPLAYIO_COLORSPACE_RGB555:
            r = expand5((value >> 10) & 0x1F);
            g = expand5((value >> 5) & 0x1F);
            b = expand5(value & 0x1F);
            break;
        case DISPLAYIO_COLORSPACE_BGR565:
            b = ((value >> 11) & 0x1F) << 3;
            g = ((value >> 5) & 0x3F) << 2;
            r = (value & 0x1F) << 3;
            break;
        case DISPLAYIO_COLORSPACE_BGR555:
            b = expand5((value >> 10) & 0x1F);
            g = expand5((value >> 5) & 0x1F);
            r = expand5(value & 0x1F);
            break;
        case DISPLAYIO_COLORSPACE_L8:
            r = g = b = value & 0xFF;
            break;
        default:
            return value;
    }
    return r << 16 | g << 8 | b;
}

static bool hue_close(uint8_t reference, uint8_t h) {
    int16_t d = (int16_t)(reference - h);
    return (d >= -10 && d <= 10) || d <= -220 || d >= 220;
}

void displayio_convert_color(const _displayio_colorspace_t *cs, bool dither,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t pixel = input->pixel;
    if (dither) {
        uint32_t r8 = pixel >> 16, g8 = (pixel >> 8) & 0xFF, b8 = pixel & 0xFF;
        uint32_t nr = displayio_colorconverter_noise2(input->tile_x, input->tile_y);
        uint32_t ng = displayio_colorconverter_noise2(input->tile_x + 33, input->tile_y);
        uint32_t nb = displayio_colorconverter_noise2(input->tile_x, input->tile_y + 33);
        if (cs->depth == 16) {
            r8 += nr & 7;
            g8 += ng & 3;
            b8 += nb & 7;
        } else {
            uint32_t m = cs->depth >= 8 ? 0 : (0xFFu >> cs->depth);
            r8 += nr & m;
            g8 += ng & m;
            b8 += nb & m;
        }
        r8 = r8 > 255 ? 255 : r8;
        g8 = g8 > 255 ? 255 : g8;
        b8 = b8 > 255 ? 255 : b8;
        pixel = r8 << 16 | g8 << 8 | b8;
    }
    output->opaque = true;
    if (cs->depth == 16) {
        uint16_t v = displayio_colorconverter_compute_rgb565(pixel);
        if (cs->reverse_bytes_in_word) {
            v = (uint16_t)((v >> 8) | (v << 8));
        }
        output->pixel = v;
        return;
    }
    if (cs->tricolor || cs->fourcolor) {
        uint8_t luma = displayio_colorconverter_compute_luma(pixel);
        uint32_t v = luma >> (8 - cs->depth);
        uint8_t chroma = displayio_colorconverter_compute_chroma(pixel);
        uint8_t hue = displayio_colorconverter_compute_hue(pixel);
        if (cs->tricolor) {
            if (chroma <= 16) {
                if (!cs->grayscale) {
                    v = 0;
                }
            } else if (hue_close(cs->tricolor_hue, hue)) {
                v = cs->grayscale ? 0 : 1;
            } else if (!cs->grayscale) {
                v = 0;
            }
        } else {
            v >>= 1;
            if (chroma > 16) {
                if (hue_close(cs->tricolor_hue, hue)) {
                    v = 2;
                }
                if (hue_close(cs->fourcolor_hue, hue)) {
                    v = 3;
                }
            }
        }
        output->pixel = v;
        return;
    }
    if (cs->grayscale && cs->depth <= 8) {
        uint8_t luma = displayio_colorconverter_compute_luma(pixel);
        output->pixel = (luma >> cs->grayscale_bit) & ((1u << cs->depth) - 1);
        return;
    }
    uint32_t r8 = pixel >> 16, g8 = (pixel >> 8) & 0xFF, b8 = pixel & 0xFF;
    if (cs->depth == 24 || cs->depth == 32) {
        output->pixel = pixel;
    } else if (cs->depth == 8) {
        output->pixel = (r8 >> 5) << 5 | (g8 >> 5) << 2 | (b8 >> 6);
    } else if (cs->depth == 4) {
        if (cs->sixcolor) {
            output->pixel = displayio_colorconverter_compute_sixcolor(pixel);
        } else if (cs->sevencolor) {
            output->pixel = displayio_colorconverter_compute_sevencolor(pixel);
        } else {
            output->pixel = (r8 >> 7) << 3 | (g8 >> 7) << 2 | (b8 >> 7) << 1;
        }
    } else {
        output->opaque = false;
    }
}

void displayio_store_pixel(const _displayio_colorspace_t *cs, uint32_t *buffer, int32_t offset,
    uint16_t area_width, uint32_t pixel) {
    switch (cs->depth) {
        case 16:
            ((uint16_t *)buffer)[offset] = (uint16_t)pixel;
            return;
        case 32:
            buffer[offset] = pixel;
            return;
        case 24: {
            uint8_t *p = (uint8_t *)buffer + 3 * offset;
            p[0] = (uint8_t)pixel;
            p[1] = (uint8_t)(pixel >> 8);
            p[2] = (uint8_t)(pixel >> 16);
            return;
        }
        case 8:
            ((uint8_t *)buffer)[offset] = (uint8_t)pixel;
            return;
        default:
            break;
    }
    uint32_t depth = cs->depth;
    if (depth == 0 || depth > 8) {
        return;
    }
    uint32_t ppb = 8 / depth;
    if (!cs->pixels_in_byte_share_row) {
        uint32_t row = offset / area_width;
        uint32_t col = offset % area_width;
        offset = col * ppb + (row / ppb) * ppb * area_width + row % ppb;
    }
    uint32_t shift = (offset % ppb) * depth;
    if (cs->reverse_pixels_in_byte) {
        shift = (ppb - 1) * depth - shift;
    }
    ((uint8_t *)buffer)[offset / ppb] |= (uint8_t)(pixel << shift);
}
