// Display rectangles and placements. A rectangle spans [x1, x2) x [y1, y2) in
// int16 display coordinates and can be chained into a list through `next`
// (the list only borrows rectangles owned by the objects that embed them).
// A placement says where a group's local origin lands on the display, the
// display step per local unit along each local axis, and whether the axes run
// backwards or are exchanged.
#pragma once

#include <stdint.h>
#include <stdbool.h>

typedef struct _displayio_area_t displayio_area_t;
struct _displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
    const displayio_area_t *next;
};

typedef struct {
    int16_t x;  // display position of the owner's local origin (signed: groups may sit off screen)
    int16_t y;
    int8_t dx;
    int8_t dy;
    uint8_t scale;
    uint16_t width;
    uint16_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
} displayio_buffer_transform_t;

// The placement of a layer that sits in no group: origin 0, unit steps.
extern const displayio_buffer_transform_t null_transform;

bool displayio_area_empty(const displayio_area_t *a);
void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);
void displayio_area_shift(displayio_area_t *a, int16_t dx, int16_t dy);
void displayio_area_canon(displayio_area_t *a);
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u);
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap);
uint16_t displayio_area_width(const displayio_area_t *a);
uint16_t displayio_area_height(const displayio_area_t *a);
uint32_t displayio_area_size(const displayio_area_t *a);
bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b);
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy,
    const displayio_area_t *original, const displayio_area_t *whole, displayio_area_t *transformed);
