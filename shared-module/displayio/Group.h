// The Group record: an ordered list of child layers (groups, tile grids,
// shapes) with a position and scale, the placement it hands its children, and
// the region its removed children vacated.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef struct {
    ks_obj_base_t base;
    ks_obj_list_t *members;
    displayio_buffer_transform_t absolute_transform;
    displayio_area_t dirty_area;
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
} displayio_group_t;

extern const ks_obj_type_t displayio_group_type;

void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, int16_t x, int16_t y);
bool common_hal_displayio_group_get_hidden(displayio_group_t *self);
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self);
void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale);
int16_t common_hal_displayio_group_get_x(displayio_group_t *self);
void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x);
int16_t common_hal_displayio_group_get_y(displayio_group_t *self);
void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y);
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ks_obj_t layer);
ks_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index);
void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ks_obj_t layer);
ks_int_t common_hal_displayio_group_index(displayio_group_t *self, ks_obj_t layer);
size_t common_hal_displayio_group_get_len(displayio_group_t *self);
ks_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index);

// Raises ValueError when the object cannot be a layer.
void displayio_group_check_layer(ks_obj_t layer);
// The group record of o or of its native part, or null.
displayio_group_t *displayio_group_native(ks_obj_t o);

// Checks that the group under parent placement `parent` (its own x, y, scale
// replaced by the given ones) and everything below it fit the placement fields;
// raises ValueError otherwise.
void displayio_group_validate_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent,
    int32_t x, int32_t y, int32_t scale);

// The layer operations called by the refresh engine on the root group.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform);
const displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, const displayio_area_t *tail);
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_group_finish_refresh(displayio_group_t *self);
// The union of what the group's children last drew and its pending dirty area.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);

// Any layer (group, tile grid or shape) as the root of a tree.
bool displayio_layer_fill_area(ks_obj_t layer, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_layer_update_transform(ks_obj_t layer, const displayio_buffer_transform_t *transform);
const displayio_area_t *displayio_layer_get_refresh_areas(ks_obj_t layer, const displayio_area_t *tail);
void displayio_layer_finish_refresh(ks_obj_t layer);
