// The three shapes: their bounding areas and inside tests in their own
// coordinates. A shape tells its vector-shape record about every change
// through its on_dirty event.
#include "shared-module/vectorio/VectorShape.h"
#include "py/runtime.h"
#include "py/misc.h"

// Passes a change on to whoever attached through on_dirty. The constructors leave the event null,
// so a shape that has no parent yet changes silently.
static void notify(const vectorio_event_t &e) {
    if (e.event != nullptr) {
        e.event(e.obj);
    }
}

static void attach(vectorio_event_t *slot, vectorio_event_t on_dirty) {
    // A slot that already holds a parent accepts only an event with the same obj, whose function
    // may differ. Any other obj raises, a null one included, and the old event stays in place.
    if (slot->obj != KS_OBJ_NULL && slot->obj != on_dirty.obj) {
        ks_raise_TypeError(KS_ERROR_TEXT("can only have one parent"));
    }
    *slot = on_dirty;
}

// ---- Circle

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index) {
    self->radius = radius;
    // Stored one higher than given because get_pixel returns 0 for a pixel outside the shape:
    // palette index 0 is kept as 1 and stays distinct from a miss. The setters and the other
    // shapes use the same offset.
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    self->draw_protocol_instance = KS_OBJ_NULL;
}

void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t on_dirty) {
    attach(&self->on_dirty, on_dirty);
}

void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, uint16_t radius) {
    self->radius = radius;
    // The new value is stored before the event fires, so a handler that reads the shape sees it.
    // Setting an equal value fires the event too.
    notify(self->on_dirty);
}

void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

void common_hal_vectorio_circle_get_area(ks_obj_t self_in, displayio_area_t *out) {
    vectorio_circle_t *self = (vectorio_circle_t *)KS_OBJ_TO_PTR(self_in);
    int32_t r = self->radius;
    // The box is centred on the origin and one wider than the radius on each side: radius 3 gives
    // -4 to 4, while get_pixel can hit only -3 to 3.
    out->x1 = (int16_t)(-r - 1);
    out->y1 = (int16_t)(-r - 1);
    out->x2 = (int16_t)(r + 1);
    out->y2 = (int16_t)(r + 1);
}

uint32_t common_hal_vectorio_circle_get_pixel(ks_obj_t self_in, int16_t x, int16_t y) {
    vectorio_circle_t *self = (vectorio_circle_t *)KS_OBJ_TO_PTR(self_in);
    int32_t r = self->radius;
    int32_t a = x < 0 ? -x : x, b = y < 0 ? -y : y;
    // A cheap accept without multiplying: if a + b is at most r, the squares cannot sum to more
    // than r * r.
    if (a + b <= r) {
        return self->color_index;
    }
    // Decides the pixels between that diamond and the circle. With r = 5, (3, 4) fails the sum
    // test with 7 but passes here with 25 <= 25; (4, 4) gives 32 and is outside.
    if (a <= r && b <= r && a * a + b * b <= r * r) {
        return self->color_index;
    }
    return 0;
}

// ---- Rectangle

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
    uint16_t color_index) {
    self->width = width;
    self->height = height;
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    self->draw_protocol_instance = KS_OBJ_NULL;
}

void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t on_dirty) {
    attach(&self->on_dirty, on_dirty);
}

void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, uint16_t width) {
    self->width = width;
    notify(self->on_dirty);
}

void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, uint16_t height) {
    self->height = height;
    notify(self->on_dirty);
}

void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

void common_hal_vectorio_rectangle_get_area(ks_obj_t self_in, displayio_area_t *out) {
    vectorio_rectangle_t *self = (vectorio_rectangle_t *)KS_OBJ_TO_PTR(self_in);
    out->x1 = 0;
    out->y1 = 0;
    // Width is unsigned 16-bit but area coordinates are signed, so a width of 40000 is capped at
    // 32767 instead of turning negative.
    out->x2 = (int16_t)(self->width > 32767 ? 32767 : self->width);
    out->y2 = (int16_t)(self->height > 32767 ? 32767 : self->height);
}

uint32_t common_hal_vectorio_rectangle_get_pixel(ks_obj_t self_in, int16_t x, int16_t y) {
    vectorio_rectangle_t *self = (vectorio_rectangle_t *)KS_OBJ_TO_PTR(self_in);
    // The far edges are exclusive: width 4 covers x from 0 to 3, and a zero width or height covers
    // nothing.
    if (x >= 0 && y >= 0 && x < self->width && y < self->height) {
        return self->color_index;
    }
    return 0;
}

// ---- Polygon

static void store_points(vectorio_polygon_t *self, ks_obj_t points) {
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(points, &n, &items);
    // Fills a new block and assigns the fields only after the loop, so an item that is not a pair
    // of integers raises while the old points are still in place.
    int16_t *list = (int16_t *)m_malloc_without_collect(2 * n * sizeof(int16_t));
    for (size_t i = 0; i < n; i++) {
        ks_obj_t *xy;
        ks_obj_get_array_fixed_n(items[i], 2, &xy);
        list[2 * i] = (int16_t)ks_obj_get_int(xy[0]);
        list[2 * i + 1] = (int16_t)ks_obj_get_int(xy[1]);
    }
    self->points_list = list;
    // Counts coordinates, not points: (0,0), (4,0), (0,4) are stored flat as six numbers with len
    // 6. Readers halve it to get the number of points.
    self->len = (uint16_t)(2 * n);
}

void common_hal_vectorio_polygon_construct(vectorio_polygon_t *self, ks_obj_t points, uint16_t color_index) {
    self->points_list = nullptr;
    self->len = 0;
    store_points(self, points);
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {KS_OBJ_NULL, nullptr};
    self->draw_protocol_instance = KS_OBJ_NULL;
}

void common_hal_vectorio_polygon_set_on_dirty(vectorio_polygon_t *self, vectorio_event_t on_dirty) {
    attach(&self->on_dirty, on_dirty);
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ks_obj_t points) {
    store_points(self, points);
    notify(self->on_dirty);
}

ks_obj_t common_hal_vectorio_polygon_get_points(vectorio_polygon_t *self) {
    size_t n = self->len / 2;
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; i++) {
        ks_obj_t xy[2] = {KS_OBJ_NEW_SMALL_INT(self->points_list[2 * i]),
                          KS_OBJ_NEW_SMALL_INT(self->points_list[2 * i + 1])};
        ks_obj_list_append(list, ks_obj_new_tuple(2, xy));
    }
    return list;
}

void common_hal_vectorio_polygon_set_color_index(vectorio_polygon_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

void common_hal_vectorio_polygon_get_area(ks_obj_t self_in, displayio_area_t *out) {
    vectorio_polygon_t *self = (vectorio_polygon_t *)KS_OBJ_TO_PTR(self_in);
    // The limits start inverted so that the first point replaces all four. Without points they
    // stay inverted, with x1 above x2.
    int16_t x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (uint16_t i = 0; i + 1 < self->len; i += 2) {
        int16_t x = self->points_list[i], y = self->points_list[i + 1];
        x1 = x < x1 ? x : x1;
        y1 = y < y1 ? y : y1;
        x2 = x > x2 ? x : x2;
        y2 = y > y2 ? y : y2;
    }
    // The largest coordinates work as exclusive ends, since get_pixel never hits a pixel at the
    // largest x or y.
    out->x1 = x1;
    out->y1 = y1;
    out->x2 = x2;
    out->y2 = y2;
}

uint32_t common_hal_vectorio_polygon_get_pixel(ks_obj_t self_in, int16_t x, int16_t y) {
    vectorio_polygon_t *self = (vectorio_polygon_t *)KS_OBJ_TO_PTR(self_in);
    uint16_t n = self->len / 2;
    if (n < 3) {
        return 0;
    }
    // Counts the edges that pass to the right of the pixel, +1 where y increases along the edge
    // and -1 where it decreases; a nonzero sum means inside. For the triangle (0,0), (4,0), (0,4)
    // and pixel (1, 1), only the second edge counts, with s = 8, so winding ends at 1.
    int32_t winding = 0;
    const int16_t *p = self->points_list;
    for (uint16_t i = 0; i < n; i++) {
        int64_t x1 = p[2 * i], y1 = p[2 * i + 1];
        // Wraps the last point back to the first, so the outline is closed without repeating a
        // point.
        uint16_t j = (uint16_t)((i + 1) % n);
        int64_t x2 = p[2 * j], y2 = p[2 * j + 1];
        // The sign tells on which side of the edge the pixel lies. Coordinate differences can
        // reach 65535, whose products need the 64-bit operands.
        int64_t s = (x2 - x1) * (y - y1) - (x - x1) * (y2 - y1);
        // An edge includes its lower y and excludes its higher one, so a vertex shared by two
        // rising edges counts once and a horizontal edge not at all.
        if (y1 <= y) {
            if (y2 > y && s > 0) {
                winding++;
            }
        } else if (y2 <= y && s < 0) {
            winding--;
        }
    }
    return winding != 0 ? self->color_index : 0;
}
