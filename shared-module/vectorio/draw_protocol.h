// How shapes join a display tree: a protocol record found under the name
// `protocol_draw` on a shape's type, whose table gives the layer operations a
// Group calls on its children (fill, dirty area, transform, finish, refresh
// areas, mark dirty, group membership).
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef bool (*draw_fill_area_fun)(ks_obj_t self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
typedef bool (*draw_get_dirty_area_fun)(ks_obj_t self, displayio_area_t *current_dirty_area);
typedef void (*draw_update_transform_fun)(ks_obj_t self, const displayio_buffer_transform_t *group_transform);
typedef void (*draw_finish_refresh_fun)(ks_obj_t self);
typedef const displayio_area_t *(*draw_get_refresh_areas_fun)(ks_obj_t self, const displayio_area_t *tail);
typedef void (*draw_set_dirty_fun)(ks_obj_t self);
typedef bool (*draw_set_in_group_fun)(ks_obj_t self, bool in_group);

typedef struct {
    draw_fill_area_fun draw_fill_area;
    draw_get_dirty_area_fun draw_get_dirty_area;
    draw_update_transform_fun draw_update_transform;
    draw_finish_refresh_fun draw_finish_refresh;
    draw_get_refresh_areas_fun draw_get_refresh_areas;
    draw_set_dirty_fun draw_set_dirty;
    draw_set_in_group_fun draw_set_in_group;
} vectorio_draw_protocol_impl_t;

typedef ks_obj_t (*draw_get_protocol_self_fun)(ks_obj_t protocol_container);

typedef struct {
    uint16_t name;  // KS_QSTR_protocol_draw
    draw_get_protocol_self_fun draw_get_protocol_self;
    const vectorio_draw_protocol_impl_t *draw_protocol_impl;
} vectorio_draw_protocol_t;

// The protocol of o (or of the native part of a Python subclass instance), or null.
const vectorio_draw_protocol_t *vectorio_draw_protocol_of(ks_obj_t o, ks_obj_t *native);
