// Rendering a whole layer tree into one RGB888 frame, through the same
// fill-area path a display refresh takes: the tree is placed at the display's
// origin and one rectangle covering the frame is filled, front layer first.
#pragma once

#include "py/obj.h"

// Places `root` (a Group, TileGrid or shape) at the origin of a width x height
// display of the given depth (16: RGB565, expanded to 888 by bit replication;
// 24 or 32: RGB888) and writes width x height RGB triples to rgb (row by row).
// Pixels no layer covers are black. May raise (a tree that does not fit the
// display's coordinates); returns false for an unsupported depth.
bool displayio_render_frame(ks_obj_t root, uint16_t width, uint16_t height, uint8_t depth, uint8_t *rgb,
    uint32_t *scratch_mask, uint8_t *scratch_pixels);

// Sizes of the scratch blocks displayio_render_frame needs.
size_t displayio_render_frame_mask_bytes(uint16_t width, uint16_t height);
size_t displayio_render_frame_pixel_bytes(uint16_t width, uint16_t height, uint8_t depth);
