// Whole-frame rendering for tests and previews (see frame.h). The caller owns
// the scratch blocks (coverage mask and raw pixel buffer), so nothing here
// allocates; the placement lives in static memory while the tree points at it.
#include "shared-module/displayio/frame.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/colorspace.h"

static displayio_buffer_transform_t frame_transform;
static _displayio_colorspace_t frame_colorspace;

size_t displayio_render_frame_mask_bytes(uint16_t width, uint16_t height) {
    return (((size_t)width * height + 31) / 32) * 4;
}

size_t displayio_render_frame_pixel_bytes(uint16_t width, uint16_t height, uint8_t depth) {
    size_t bytes_per_pixel = depth == 16 ? 2 : depth == 24 ? 3 : 4;
    return ((size_t)width * height * bytes_per_pixel + 3) & ~(size_t)3;
}

static uint8_t expand5(uint32_t v) {
    return (uint8_t)(v << 3 | v >> 2);
}

static uint8_t expand6(uint32_t v) {
    return (uint8_t)(v << 2 | v >> 4);
}

bool displayio_render_frame(ks_obj_t root, uint16_t width, uint16_t height, uint8_t depth, uint8_t *rgb,
    uint32_t *scratch_mask, uint8_t *scratch_pixels) {
    if (depth != 16 && depth != 24 && depth != 32) {
        return false;
    }
    memset(&frame_colorspace, 0, sizeof(frame_colorspace));
    frame_colorspace.depth = depth;
    frame_colorspace.bytes_per_cell = 1;
    frame_colorspace.pixels_in_byte_share_row = true;
    frame_transform = {0, 0, 1, 1, 1, width, height, false, false, false};
    displayio_layer_update_transform(root, &frame_transform);
    memset(scratch_mask, 0, displayio_render_frame_mask_bytes(width, height));
    memset(scratch_pixels, 0, displayio_render_frame_pixel_bytes(width, height, depth));
    displayio_area_t area = {0, 0, (int16_t)width, (int16_t)height, nullptr};
    if (width > 0 && height > 0) {
        displayio_layer_fill_area(root, &frame_colorspace, &area, scratch_mask, (uint32_t *)scratch_pixels);
    }
    size_t n = (size_t)width * height;
    for (size_t i = 0; i < n; i++) {
        uint8_t *out = rgb + 3 * i;
        if (depth == 16) {
            uint16_t v = ((uint16_t *)scratch_pixels)[i];
            out[0] = expand5(v >> 11);
            out[1] = expand6((v >> 5) & 0x3F);
            out[2] = expand5(v & 0x1F);
        } else {
            const uint8_t *p = scratch_pixels + (depth == 24 ? 3 : 4) * i;
            // stored low byte first: blue, green, red
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
    return true;
}
