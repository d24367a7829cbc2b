// Vector shapes as display layers. Each Python shape (Circle, Rectangle,
// Polygon) owns a vector-shape record that places it in its parent group,
// tracks the display area it covers and asks the shape, pixel by pixel, for a
// colour index in the shape's own coordinates.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/vectorio/draw_protocol.h"

typedef void (*vectorio_get_area_fun)(ks_obj_t shape, displayio_area_t *out_area);
typedef uint32_t (*vectorio_get_pixel_fun)(ks_obj_t shape, int16_t x, int16_t y);

typedef struct {
    ks_obj_t shape;
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;  // 0 outside, else colour index + 1
} vectorio_ishape_t;

// Who to tell when a shape changes.
typedef struct {
    ks_obj_t obj;
    void (*event)(ks_obj_t obj);
} vectorio_event_t;

typedef struct {
    ks_obj_base_t base;
    vectorio_ishape_t ishape;
    ks_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    const displayio_buffer_transform_t *absolute_transform;
    displayio_area_t ephemeral_dirty_area;
    displayio_area_t current_area;
    bool current_area_dirty;
    bool hidden;
    bool in_group;
} vectorio_vector_shape_t;

typedef struct {
    ks_obj_base_t base;
    uint16_t radius;
    uint16_t color_index;  // stored plus 1
    vectorio_event_t on_dirty;
    ks_obj_t draw_protocol_instance;
} vectorio_circle_t;

typedef struct {
    ks_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    ks_obj_t draw_protocol_instance;
} vectorio_rectangle_t;

typedef struct {
    ks_obj_base_t base;
    int16_t *points_list;  // x0, y0, x1, y1, ...
    uint16_t len;          // int16 values, two per point
    uint16_t color_index;
    vectorio_event_t on_dirty;
    ks_obj_t draw_protocol_instance;
} vectorio_polygon_t;

extern const ks_obj_type_t vectorio_vector_shape_type;
extern const ks_obj_type_t vectorio_circle_type;
extern const ks_obj_type_t vectorio_rectangle_type;
extern const ks_obj_type_t vectorio_polygon_type;
extern const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
    ks_obj_t pixel_shader, int16_t x, int16_t y);
void common_hal_vectorio_vector_shape_set_dirty(ks_obj_t self);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y);
void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, int16_t x, int16_t y);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ks_obj_t pixel_shader);

// The layer operations.
bool vectorio_vector_shape_fill_area(ks_obj_t self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
bool vectorio_vector_shape_get_dirty_area(ks_obj_t self, displayio_area_t *out);
void vectorio_vector_shape_update_transform(ks_obj_t self, const displayio_buffer_transform_t *transform);
void vectorio_vector_shape_finish_refresh(ks_obj_t self);
const displayio_area_t *vectorio_vector_shape_get_refresh_areas(ks_obj_t self, const displayio_area_t *tail);
bool vectorio_vector_shape_set_in_group(ks_obj_t self, bool in_group);

// The shapes.
void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index);
void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t on_dirty);
void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, uint16_t radius);
void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index);
void common_hal_vectorio_circle_get_area(ks_obj_t self, displayio_area_t *out_area);
uint32_t common_hal_vectorio_circle_get_pixel(ks_obj_t self, int16_t x, int16_t y);

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
    uint16_t color_index);
void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t on_dirty);
void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, uint16_t width);
void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, uint16_t height);
void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index);
void common_hal_vectorio_rectangle_get_area(ks_obj_t self, displayio_area_t *out_area);
uint32_t common_hal_vectorio_rectangle_get_pixel(ks_obj_t self, int16_t x, int16_t y);

// points is a list of (x, y) tuples already checked by the binding.
void common_hal_vectorio_polygon_construct(vectorio_polygon_t *self, ks_obj_t points, uint16_t color_index);
void common_hal_vectorio_polygon_set_on_dirty(vectorio_polygon_t *self, vectorio_event_t on_dirty);
void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ks_obj_t points);
ks_obj_t common_hal_vectorio_polygon_get_points(vectorio_polygon_t *self);
void common_hal_vectorio_polygon_set_color_index(vectorio_polygon_t *self, uint16_t color_index);
void common_hal_vectorio_polygon_get_area(ks_obj_t self, displayio_area_t *out_area);
uint32_t common_hal_vectorio_polygon_get_pixel(ks_obj_t self, int16_t x, int16_t y);
