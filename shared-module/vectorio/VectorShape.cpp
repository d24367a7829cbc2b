// The vector-shape record: placement of a shape in its parent group, the
// display area it covers now and the one it must still clear (ephemeral), and
// rendering by asking the shape for each display pixel it may cover. A group's
// scale moves a shape but does not enlarge it.
#include "shared-module/vectorio/VectorShape.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "py/runtime.h"

static vectorio_vector_shape_t *vs(ks_obj_t o) {
    return (vectorio_vector_shape_t *)KS_OBJ_TO_PTR(o);
}

// The shape's area on the display under its current placement.
static void display_area(vectorio_vector_shape_t *self, displayio_area_t *out) {
    displayio_area_t a;
    self->ishape.get_area(self->ishape.shape, &a);
    const displayio_buffer_transform_t *t = self->absolute_transform;
    int32_t x1 = a.x1, x2 = a.x2, y1 = a.y1, y2 = a.y2;
    int32_t ox, oy;
    if (!t->transpose_xy) {
        ox = t->x + self->x * t->dx;
        if (t->dx < 1) {
            x1 = 1 - x1;
            x2 = 1 - x2;
            ox -= 1;
        }
        oy = t->y + self->y * t->dy;
        if (t->dy < 1) {
            y1 = 1 - y1;
            y2 = 1 - y2;
            oy -= 1;
        }
    } else {
        ox = t->x + self->y * t->dx;
        if (t->dx < 1) {
            y1 = 1 - y1;
            y2 = 1 - y2;
            ox -= 1;
        }
        oy = t->y + self->x * t->dy;
        if (t->dy < 1) {
            x1 = 1 - x1;
            x2 = 1 - x2;
            oy -= 1;
        }
        int32_t a1 = x1, a2 = x2;
        x1 = y1;
        x2 = y2;
        y1 = a1;
        y2 = a2;
    }
    if (x2 < x1) {
        int32_t tmp = x1;
        x1 = x2;
        x2 = tmp;
    }
    if (y2 < y1) {
        int32_t tmp = y1;
        y1 = y2;
        y2 = tmp;
    }
    // clamp to the coordinate range rather than wrap
    auto c16 = [](int32_t v) -> int16_t { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    out->x1 = c16(x1 + ox);
    out->x2 = c16(x2 + ox);
    out->y1 = c16(y1 + oy);
    out->y2 = c16(y2 + oy);
}

// A display pixel in the shape's own coordinates.
static void screen_to_shape(vectorio_vector_shape_t *self, int32_t x, int32_t y, int32_t *sx, int32_t *sy) {
    const displayio_buffer_transform_t *t = self->absolute_transform;
    int32_t from_x, from_y;  // the coordinates derived from display x and display y
    if (!t->transpose_xy) {
        from_x = x - t->x - t->dx * self->x;
        from_y = y - t->y - t->dy * self->y;
        if (t->dx <= 0) {
            from_x = ~from_x;
        }
        if (t->dy <= 0) {
            from_y = ~from_y;
        }
        *sx = from_x;
        *sy = from_y;
    } else {
        from_y = y - t->y - t->dy * self->x;
        from_x = x - t->x - t->dx * self->y;
        if (t->dx <= 0) {
            from_x = ~from_x;
        }
        if (t->dy <= 0) {
            from_y = ~from_y;
        }
        *sx = from_y;
        *sy = from_x;
    }
}

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
    ks_obj_t pixel_shader, int16_t x, int16_t y) {
    self->ishape = ishape;
    self->pixel_shader = pixel_shader;
    self->x = x;
    self->y = y;
    self->absolute_transform = &null_transform;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->hidden = false;
    self->in_group = false;
    display_area(self, &self->current_area);
    self->current_area.next = nullptr;
    self->current_area_dirty = true;
}

void common_hal_vectorio_vector_shape_set_dirty(ks_obj_t self_in) {
    vectorio_vector_shape_t *self = vs(self_in);
    displayio_area_t now;
    display_area(self, &now);
    if (!displayio_area_equal(&now, &self->current_area)) {
        displayio_area_t u;
        displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, &u);
        displayio_area_copy(&u, &self->ephemeral_dirty_area);
        displayio_area_copy(&now, &self->current_area);
    }
    self->current_area_dirty = true;
}

bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    int32_t sx, sy;
    screen_to_shape(self, x, y, &sx, &sy);
    if (sx < -32768 || sx > 32767 || sy < -32768 || sy > 32767) {
        return false;
    }
    return self->ishape.get_pixel(self->ishape.shape, (int16_t)sx, (int16_t)sy) != 0;
}

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    self->x = x;
    common_hal_vectorio_vector_shape_set_dirty(KS_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->y = y;
    common_hal_vectorio_vector_shape_set_dirty(KS_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    if (self->x == x && self->y == y) {
        return;
    }
    self->x = x;
    self->y = y;
    common_hal_vectorio_vector_shape_set_dirty(KS_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden) {
    self->hidden = hidden;
    common_hal_vectorio_vector_shape_set_dirty(KS_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ks_obj_t pixel_shader) {
    self->pixel_shader = pixel_shader;
    common_hal_vectorio_vector_shape_set_dirty(KS_OBJ_FROM_PTR(self));
}

static bool shader_needs_refresh(ks_obj_t shader) {
    return ks_obj_is_type(shader, &displayio_palette_type) &&
           displayio_palette_needs_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(shader));
}

const displayio_area_t *vectorio_vector_shape_get_refresh_areas(ks_obj_t self_in, const displayio_area_t *tail) {
    vectorio_vector_shape_t *self = vs(self_in);
    displayio_area_t *e = &self->ephemeral_dirty_area;
    displayio_area_t *c = &self->current_area;
    if (!self->current_area_dirty && !shader_needs_refresh(self->pixel_shader)) {
        if (!displayio_area_empty(e)) {
            e->next = tail;
            return e;
        }
        return tail;
    }
    if (displayio_area_empty(e)) {
        c->next = tail;
        return c;
    }
    displayio_area_t o = {0, 0, 0, 0, nullptr}, u;
    if (!displayio_area_compute_overlap(e, c, &o)) {
        o = {0, 0, 0, 0, nullptr};
    }
    displayio_area_union(e, c, &u);
    int64_t waste = (int64_t)displayio_area_size(&u) + displayio_area_size(&o) - displayio_area_size(e) -
                    displayio_area_size(c);
    uint32_t smaller = displayio_area_size(c) < displayio_area_size(e) ? displayio_area_size(c) : displayio_area_size(e);
    if ((int64_t)smaller < waste) {
        e->next = c;
        c->next = tail;
        return e;
    }
    displayio_area_copy(&u, e);
    e->next = tail;
    return e;
}

bool vectorio_vector_shape_fill_area(ks_obj_t self_in, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    vectorio_vector_shape_t *self = vs(self_in);
    if (self->hidden) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    bool full_coverage = displayio_area_equal(area, &overlap);
    uint16_t width = displayio_area_width(area);
    ks_obj_t shader = self->pixel_shader;
    displayio_palette_t *palette =
        ks_obj_is_type(shader, &displayio_palette_type) ? (displayio_palette_t *)KS_OBJ_TO_PTR(shader) : nullptr;
    for (int32_t y = overlap.y1; y < overlap.y2; y++) {
        for (int32_t x = overlap.x1; x < overlap.x2; x++) {
            int32_t index = (y - area->y1) * width + (x - area->x1);
            if (mask[index / 32] & (1u << (index % 32))) {
                continue;
            }
            int32_t sx, sy;
            screen_to_shape(self, x, y, &sx, &sy);
            uint32_t v = 0;
            if (sx >= -32768 && sx <= 32767 && sy >= -32768 && sy <= 32767) {
                v = self->ishape.get_pixel(self->ishape.shape, (int16_t)sx, (int16_t)sy);
            }
            if (v == 0) {
                full_coverage = false;
                continue;
            }
            displayio_input_pixel_t input = {v - 1, (uint16_t)sx, (uint16_t)sy, 0, (uint16_t)sx, (uint16_t)sy};
            displayio_output_pixel_t output = {0, true};
            if (displayio_palette_cached_color(palette, colorspace, input.pixel, &output.pixel)) {
                // the entry's cached conversion
            } else if (ks_obj_is_type(shader, &displayio_palette_type)) {
                displayio_palette_get_color((displayio_palette_t *)KS_OBJ_TO_PTR(shader), colorspace, &input, &output);
            } else if (ks_obj_is_type(shader, &displayio_colorconverter_type)) {
                displayio_colorconverter_convert((displayio_colorconverter_t *)KS_OBJ_TO_PTR(shader), colorspace,
                    &input, &output);
            } else {
                output.pixel = input.pixel;
            }
            if (!output.opaque) {
                full_coverage = false;
                continue;
            }
            mask[index / 32] |= 1u << (index % 32);
            displayio_store_pixel(colorspace, buffer, index, width, output.pixel);
        }
    }
    return full_coverage;
}

bool vectorio_vector_shape_get_dirty_area(ks_obj_t self_in, displayio_area_t *out) {
    vectorio_vector_shape_t *self = vs(self_in);
    displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, out);
    return true;
}

void vectorio_vector_shape_update_transform(ks_obj_t self_in, const displayio_buffer_transform_t *transform) {
    vectorio_vector_shape_t *self = vs(self_in);
    self->absolute_transform = transform != nullptr ? transform : &null_transform;
    common_hal_vectorio_vector_shape_set_dirty(self_in);
}

void vectorio_vector_shape_finish_refresh(ks_obj_t self_in) {
    vectorio_vector_shape_t *self = vs(self_in);
    if (!displayio_area_empty(&self->ephemeral_dirty_area) || self->current_area_dirty) {
        self->ephemeral_dirty_area.x1 = self->ephemeral_dirty_area.x2 = 0;
        self->ephemeral_dirty_area.y1 = self->ephemeral_dirty_area.y2 = 0;
        self->current_area_dirty = false;
        self->ephemeral_dirty_area.next = nullptr;
        self->current_area.next = nullptr;
    }
    // The shader is finished even when only its colours changed, or it would
    // be reported again at every refresh.
    if (ks_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(self->pixel_shader));
    }
}

bool vectorio_vector_shape_set_in_group(ks_obj_t self_in, bool in_group) {
    vectorio_vector_shape_t *self = vs(self_in);
    bool was = self->in_group;
    self->in_group = in_group;
    return was;
}

static void vector_shape_set_dirty(ks_obj_t self) {
    common_hal_vectorio_vector_shape_set_dirty(self);
}

const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vectorio_vector_shape_fill_area,
    vectorio_vector_shape_get_dirty_area,
    vectorio_vector_shape_update_transform,
    vectorio_vector_shape_finish_refresh,
    vectorio_vector_shape_get_refresh_areas,
    vector_shape_set_dirty,
    vectorio_vector_shape_set_in_group,
};

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(vectorio_vector_shape_type, KS_QSTR_VectorShape, KS_TYPE_FLAG_NONE);
