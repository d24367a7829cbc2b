// TileGrid placement, change marks and rendering.
//
// A grid's display area follows from its position and its parent's placement;
// its change marks (moved, full change, partial change in grid pixels) are set
// by Python changes and by its sources, read by get_refresh_areas and cleared
// only by finish_refresh, so a refresh that is skipped loses nothing. Rendering
// walks the part of a fill rectangle the grid covers in the grid's own pixel
// space, so flips and transposes of the grid and of its parent reduce to
// strides and shifts into the fill buffer.
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "py/runtime.h"
#include "py/misc.h"

// The image module provides these when it is built in.
extern const ks_obj_type_t displayio_ondiskbitmap_type __attribute__((weak));
// An undefined weak symbol resolves to a null address at link time, so the code below compares
// these addresses with nullptr before it calls through them.
uint32_t displayio_ondiskbitmap_source_get_pixel(ks_obj_t self, int16_t x, int16_t y) __attribute__((weak));
bool displayio_ondiskbitmap_source_get_size(ks_obj_t self, uint16_t *width, uint16_t *height) __attribute__((weak));

// Picks the reader by the source's type. A source of an unrecognised type reads as 0 at every
// position.
uint32_t displayio_source_get_pixel(ks_obj_t source, int16_t x, int16_t y) {
    const ks_obj_type_t *type = ks_obj_get_type(source);
    if (type == &displayio_bitmap_type) {
        return common_hal_displayio_bitmap_get_pixel((displayio_bitmap_t *)KS_OBJ_TO_PTR(source), x, y);
    }
    if (&displayio_ondiskbitmap_type != nullptr && type == &displayio_ondiskbitmap_type &&
        displayio_ondiskbitmap_source_get_pixel != nullptr) {
        return displayio_ondiskbitmap_source_get_pixel(source, x, y);
    }
    return 0;
}

// Returns false for an unrecognised source type and then leaves width and height unwritten, so the
// result must be checked before they are used.
bool displayio_source_get_size(ks_obj_t source, uint16_t *width, uint16_t *height) {
    const ks_obj_type_t *type = ks_obj_get_type(source);
    if (type == &displayio_bitmap_type) {
        displayio_bitmap_t *b = (displayio_bitmap_t *)KS_OBJ_TO_PTR(source);
        *width = b->width;
        *height = b->height;
        return true;
    }
    if (&displayio_ondiskbitmap_type != nullptr && type == &displayio_ondiskbitmap_type &&
        displayio_ondiskbitmap_source_get_size != nullptr) {
        return displayio_ondiskbitmap_source_get_size(source, width, height);
    }
    return false;
}

// Decides between one and two bytes per tile entry. The threshold has to agree with the one the
// constructor uses to size the storage, or entries would be read at the wrong width.
static bool tiles_are_wide(const displayio_tilegrid_t *self) {
    return self->tiles_in_bitmap > 255;
}

// A small grid keeps its entries in the bytes of the tiles pointer field itself, so the field is a
// valid pointer only when inline_tiles is false. Tile access goes through this function for that
// reason.
static uint8_t *tile_bytes(displayio_tilegrid_t *self) {
    return self->inline_tiles ? (uint8_t *)&self->tiles : self->tiles;
}

// The index counts stored cells row by row, before any scrolling, and is not range checked here.
static uint16_t tile_at(displayio_tilegrid_t *self, uint32_t index) {
    uint8_t *t = tile_bytes(self);
    if (tiles_are_wide(self)) {
        return ((uint16_t *)t)[index];
    }
    return t[index];
}

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ks_obj_t bitmap,
    uint16_t bitmap_width_in_tiles, uint32_t tiles_in_bitmap, ks_obj_t pixel_shader, uint16_t width,
    uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y, uint16_t default_tile) {
    // The cast makes the product 32-bit unsigned; two uint16_t values would otherwise be
    // multiplied as signed int, which large grids could overflow.
    uint32_t total = (uint32_t)width * height;
    self->tiles_in_bitmap = tiles_in_bitmap;
    size_t entry = tiles_in_bitmap > 255 ? 2 : 1;
    // With 4-byte pointers, a 2 by 2 grid of one-byte entries takes 4 bytes and stays inline,
    // while the same grid with two-byte entries takes 8 and is allocated.
    if (total * entry <= sizeof(uint8_t *)) {
        self->inline_tiles = true;
        self->tiles = nullptr;
    } else {
        self->inline_tiles = false;
        self->tiles = (uint8_t *)m_malloc_without_collect(total * entry);
    }
    uint8_t *t = tile_bytes(self);
    for (uint32_t i = 0; i < total; i++) {
        if (entry == 2) {
            ((uint16_t *)t)[i] = default_tile;
        } else {
            t[i] = (uint8_t)default_tile;
        }
    }
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->x = x;
    self->y = y;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    self->pixel_width = (uint16_t)(width * tile_width);
    self->pixel_height = (uint16_t)(height * tile_height);
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->absolute_transform = nullptr;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    // Equal x1 and x2 mean that nothing of this grid is on the display yet. get_refresh_areas and
    // finish_refresh both read this as a first draw.
    self->previous_area = {-1, -1, -1, -1, nullptr};
    // Until a parent transform arrives, the area is simply the grid's own size at the origin;
    // displayio_tilegrid_update_transform then works it out from x and y.
    self->current_area = {0, 0, (int16_t)self->pixel_width, (int16_t)self->pixel_height, nullptr};
    self->refresh_area = {0, 0, 0, 0, nullptr};
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
}

static const displayio_buffer_transform_t *transform_of(displayio_tilegrid_t *self) {
    return self->absolute_transform != nullptr ? self->absolute_transform : &null_transform;
}

// The display range covered by [pos, pos + extent) along one parent axis.
static void axis_range(int32_t origin, int32_t step, int32_t pos, int32_t extent, int32_t *lo, int32_t *hi) {
    // A negative step runs the span backwards, so the ends are sorted afterwards. Origin 100, step
    // -2, pos 10 and extent 20 give a = 80 and b = 40, hence the range 40 to 80.
    int32_t a = origin + pos * step;
    int32_t b = origin + (pos + extent) * step;
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
}

static bool fits16(int32_t v) {
    return v >= -32768 && v <= 32767;
}

// The current area's span for the grid's local x (axis 0) or local y (axis 1).
static void compute_axis(const displayio_tilegrid_t *self, const displayio_buffer_transform_t *t, int axis,
    int32_t pos, bool transpose_xy, int32_t *lo, int32_t *hi, bool *along_display_y) {
    int32_t extent;
    if (axis == 0) {
        // A transposed grid swaps its sides: one of 20 by 10 pixels spans 10 along its parent's x
        // and 20 along its y.
        extent = transpose_xy ? self->pixel_height : self->pixel_width;
    } else {
        extent = transpose_xy ? self->pixel_width : self->pixel_height;
    }
    // local x runs along display x unless the parent is transposed; local y the other way
    bool display_y = (axis == 0) == t->transpose_xy;
    *along_display_y = display_y;
    if (display_y) {
        axis_range(t->y, t->dy, pos, extent, lo, hi);
    } else {
        axis_range(t->x, t->dx, pos, extent, lo, hi);
    }
}

// Checks a proposed placement without storing anything. Callers run it before they change the
// grid, so a raised ValueError leaves position, area and change marks as they were.
void displayio_tilegrid_validate_area(displayio_tilegrid_t *self, const displayio_buffer_transform_t *t,
    int32_t x, int32_t y, bool transpose_xy) {
    if (t == nullptr) {
        // A grid outside any group has no transform, and
        // common_hal_displayio_tilegrid_set_transpose_xy passes that null straight in.
        t = &null_transform;
    }
    for (int axis = 0; axis < 2; axis++) {
        int32_t lo, hi;
        bool dy;
        compute_axis(self, t, axis, axis == 0 ? x : y, transpose_xy, &lo, &hi, &dy);
        // The exclusive end must fit too, because it is stored in an int16_t. With origin 0 and
        // step 1, a 16-pixel-wide grid at x = 32760 would end at 32776 and is refused.
        if (!fits16(lo) || !fits16(hi)) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), axis == 0 ? KS_QSTR_x : KS_QSTR_y, -32768,
                32767);
        }
    }
}

// Refreshes one pair of current_area edges from the stored position. The narrowing casts lose
// nothing for a placement that displayio_tilegrid_validate_area has accepted.
static void update_current_axis(displayio_tilegrid_t *self, int axis) {
    int32_t lo, hi;
    bool display_y;
    compute_axis(self, transform_of(self), axis, axis == 0 ? self->x : self->y, self->transpose_xy, &lo, &hi,
        &display_y);
    if (display_y) {
        self->current_area.y1 = (int16_t)lo;
        self->current_area.y2 = (int16_t)hi;
    } else {
        self->current_area.x1 = (int16_t)lo;
        self->current_area.x2 = (int16_t)hi;
    }
}

// Attaches the grid to its parent's placement, or detaches it when transform is null. The pointer
// is kept, not the contents, so the transform must outlive the attachment, and a change to its
// values needs another call here to recompute current_area. Detaching leaves current_area as it
// was.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform) {
    self->in_group = transform != nullptr;
    self->absolute_transform = transform;
    if (transform != nullptr) {
        self->moved = true;
        update_current_axis(self, 0);
        update_current_axis(self, 1);
    }
}

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self) {
    return self->hidden;
}

// Hiding sets no change mark, since get_refresh_areas tests the hidden flags directly. Showing the
// grid again asks for a full redraw, unless the parent still hides it.
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    if (self->hidden == hidden) {
        return;
    }
    self->hidden = hidden;
    self->rendered_hidden = false;
    if (!hidden && !self->hidden_by_parent) {
        self->full_change = true;
    }
}

// Keeps the parent's state apart from the grid's own flag, so showing a group does not reveal a
// grid that was hidden individually.
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden && !self->hidden) {
        self->full_change = true;
    }
}

int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self) {
    return self->x;
}

void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    if (self->absolute_transform != nullptr) {
        // This has to come before the assignments below, so that a rejected x changes nothing.
        displayio_tilegrid_validate_area(self, self->absolute_transform, x, self->y, self->transpose_xy);
    }
    self->moved = true;
    self->x = x;
    if (self->absolute_transform != nullptr) {
        // Local x affects a single display axis, so the other pair of edges is still right.
        // Without a parent the position is just stored until displayio_tilegrid_update_transform
        // uses it.
        update_current_axis(self, 0);
    }
}

int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self) {
    return self->y;
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    if (self->absolute_transform != nullptr) {
        displayio_tilegrid_validate_area(self, self->absolute_transform, self->x, y, self->transpose_xy);
    }
    self->moved = true;
    self->y = y;
    if (self->absolute_transform != nullptr) {
        // Under a transposed parent this rewrites x1 and x2 of the current area, as local y then
        // runs along display x.
        update_current_axis(self, 1);
    }
}

bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self) {
    return self->flip_x;
}

void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x) {
    if (self->flip_x == flip_x) {
        return;
    }
    self->flip_x = flip_x;
    // A flip rearranges pixels inside the same footprint, so a full redraw of the current area is
    // enough and moved stays untouched.
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self) {
    return self->flip_y;
}

void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y) {
    if (self->flip_y == flip_y) {
        return;
    }
    self->flip_y = flip_y;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self) {
    return self->transpose_xy;
}

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy) {
    if (self->transpose_xy == transpose_xy) {
        return;
    }
    // A square grid covers the same area either way, so its contents are redrawn but its edges
    // need no new check or computation.
    if (self->pixel_width == self->pixel_height) {
        self->transpose_xy = transpose_xy;
        self->full_change = true;
        return;
    }
    // The new orientation is passed as an argument while the field still holds the old one, so a
    // failure leaves the grid unchanged.
    displayio_tilegrid_validate_area(self, self->absolute_transform, self->x, self->y, transpose_xy);
    // Must be stored before the two axis updates, which read it to choose the extents.
    self->transpose_xy = transpose_xy;
    update_current_axis(self, 0);
    update_current_axis(self, 1);
    // The footprint changes shape, so the refresh has to cover the previous area as well as the
    // new one.
    self->moved = true;
}

ks_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self) {
    return self->pixel_shader;
}

void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, ks_obj_t pixel_shader) {
    self->pixel_shader = pixel_shader;
    self->full_change = true;
}

ks_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self) {
    return self->bitmap;
}

// Swaps the source alone: tile size, tiles_in_bitmap and the stored tile entries stay as they are,
// so the new source is read with the same layout.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, ks_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

// The offset is in tiles. Rendering takes it modulo the grid size, so a value past the last column
// or row wraps around.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    return tile_at(self, (uint32_t)y * self->width_in_tiles + x);
}

// Turns a stored cell into the place where it is shown and adds that to the dirty area. The
// division needs a grid with at least one column and one row.
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    int32_t tx = ((int32_t)x - self->top_left_x) % self->width_in_tiles;
    // The remainder keeps the sign of a negative dividend. In a grid 4 tiles wide with top_left_x
    // 3, stored column 1 gives -2, corrected to shown column 2; rendering maps that back with (2 +
    // 3) % 4 = 1.
    if (tx < 0) {
        tx += self->width_in_tiles;
    }
    int32_t ty = ((int32_t)y - self->top_left_y) % self->height_in_tiles;
    if (ty < 0) {
        ty += self->height_in_tiles;
    }
    // The cell is in grid pixels before flips, transposes and scale, which dirty_to_display
    // applies later.
    displayio_area_t cell = {(int16_t)(tx * self->tile_width), (int16_t)(ty * self->tile_height),
                             (int16_t)((tx + 1) * self->tile_width), (int16_t)((ty + 1) * self->tile_height), nullptr};
    // dirty_area has meaning only while partial_change is set. Otherwise it may hold leftovers
    // from an earlier refresh, so it is overwritten instead of joined.
    if (self->partial_change) {
        displayio_area_t u;
        displayio_area_union(&self->dirty_area, &cell, &u);
        displayio_area_copy(&u, &self->dirty_area);
    } else {
        displayio_area_copy(&cell, &self->dirty_area);
    }
    self->partial_change = true;
}

// Writes the stored cell, ignoring scrolling, and lets displayio_tilegrid_mark_tile_dirty find
// where it is shown. x and y must lie inside the grid; neither is checked.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index) {
    uint32_t index = (uint32_t)y * self->width_in_tiles + x;
    uint8_t *t = tile_bytes(self);
    if (tiles_are_wide(self)) {
        ((uint16_t *)t)[index] = tile_index;
    } else {
        t[index] = (uint8_t)tile_index;
    }
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int32_t x, int32_t y) {
    int32_t left = self->x, top = self->y;
    int32_t right = left + (int32_t)self->width_in_tiles * self->tile_width;
    int32_t bottom = top + (int32_t)self->height_in_tiles * self->tile_height;
    // The far edges are exclusive: at x = 10 with two tiles of 8 pixels, 10 to 25 are inside and
    // 26 is not.
    return x >= left && x < right && y >= top && y < bottom;
}

// Returns false and leaves area untouched when the grid has nothing on the display.
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area) {
    if (self->previous_area.x1 == self->previous_area.x2) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}

// Whether the pixel shader has changed colours since the last refresh.
static bool shader_needs_refresh(ks_obj_t shader) {
    if (ks_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(shader));
    }
    if (ks_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        return tilepalettemapper_tilepalettemapper_needs_refresh(
            (tilepalettemapper_tilepalettemapper_t *)KS_OBJ_TO_PTR(shader));
    }
    return false;
}

// The changed cells in display coordinates.
static void dirty_to_display(displayio_tilegrid_t *self, displayio_area_t *out) {
    const displayio_buffer_transform_t *t = transform_of(self);
    int32_t gx = self->x, gy = self->y;
    // A transposed parent runs its y along display x, so the grid's position has to swap before it
    // is combined with dx and dy.
    if (t->transpose_xy) {
        int32_t tmp = gx;
        gx = gy;
        gy = tmp;
    }
    int32_t x1 = self->dirty_area.x1, x2 = self->dirty_area.x2;
    int32_t y1 = self->dirty_area.y1, y2 = self->dirty_area.y2;
    // Flipping reverses the ends: in a 32-pixel-wide grid, 8 to 16 becomes 24 to 16. The final
    // displayio_area_canon puts them back in order, as it does for negative steps.
    if (self->flip_x) {
        x1 = self->pixel_width - x1;
        x2 = self->pixel_width - x2;
    }
    if (self->flip_y) {
        y1 = self->pixel_height - y1;
        y2 = self->pixel_height - y2;
    }
    // Two transposes cancel, so the axes swap only when exactly one of grid and parent is
    // transposed.
    if (self->transpose_xy != t->transpose_xy) {
        int32_t a = x1, b = x2;
        x1 = y1;
        x2 = y2;
        y1 = a;
        y2 = b;
    }
    out->x1 = (int16_t)(t->x + t->dx * (gx + x1));
    out->x2 = (int16_t)(t->x + t->dx * (gx + x2));
    out->y1 = (int16_t)(t->y + t->dy * (gy + y1));
    out->y2 = (int16_t)(t->y + t->dy * (gy + y2));
    displayio_area_canon(out);
}

// Prepends this grid's areas to the list in tail and returns the new head, or tail itself when
// nothing changed. The nodes are fields of the grid, so they hold good only until it is queried or
// changed again.
const displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, const displayio_area_t *tail) {
    bool first_draw = self->previous_area.x1 == self->previous_area.x2;
    if (self->hidden || self->hidden_by_parent) {
        // The region must be redrawn without the grid; finish_refresh records
        // that it was, so a skipped refresh reports it again.
        if (!first_draw) {
            self->previous_area.next = tail;
            return &self->previous_area;
        }
        return tail;
    }
    if (self->moved && !first_draw) {
        displayio_area_union(&self->previous_area, &self->current_area, &self->refresh_area);
        // Distant positions are sent separately to avoid redrawing the gap. At scale 1, a 10 by 10
        // grid moved 5 pixels sideways has a union of 150, within the limit of 200; moved 50
        // pixels the union is 600, and two areas are returned.
        if (displayio_area_size(&self->refresh_area) > 2u * self->pixel_width * self->pixel_height) {
            self->previous_area.next = tail;
            self->current_area.next = &self->previous_area;
            return &self->current_area;
        }
        self->refresh_area.next = tail;
        return &self->refresh_area;
    }
    if (ks_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *bitmap = (displayio_bitmap_t *)KS_OBJ_TO_PTR(self->bitmap);
        // With a null tail, a non-null result can only mean that the bitmap itself has changes.
        if (displayio_bitmap_get_refresh_areas(bitmap, nullptr) != nullptr) {
            // A bitmap change maps onto grid pixels only when the grid shows
            // the bitmap once, unscrolled; anything else redraws the grid.
            bool single = self->tiles_in_bitmap == 1 && self->width_in_tiles == 1 && self->height_in_tiles == 1;
            if (single) {
                if (self->partial_change) {
                    displayio_area_t u;
                    displayio_area_union(&self->dirty_area, &bitmap->dirty_area, &u);
                    displayio_area_copy(&u, &self->dirty_area);
                } else {
                    displayio_area_copy(&bitmap->dirty_area, &self->dirty_area);
                }
                self->partial_change = true;
            } else {
                self->full_change = true;
            }
        }
    }
    if (shader_needs_refresh(self->pixel_shader)) {
        // The mark is stored in the grid, so it outlasts this call and the redraw is asked for
        // again if the refresh does not go through.
        self->full_change = true;
    }
    // On a first draw there is no earlier footprint to clear, so the current area alone covers it,
    // even when moved is set.
    if (self->full_change || first_draw) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (self->partial_change) {
        // The result goes to refresh_area so that dirty_area stays in grid pixels and can still
        // grow before the refresh finishes.
        dirty_to_display(self, &self->refresh_area);
        self->refresh_area.next = tail;
        return &self->refresh_area;
    }
    return tail;
}

// Call this after the areas have been drawn. It also clears the marks of the shader and bitmap,
// which several grids may share, so the refresh areas of all those grids must be collected before
// the first of them finishes.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    bool first_draw = self->previous_area.x1 == self->previous_area.x2;
    bool hidden = self->hidden || self->hidden_by_parent;
    if (!first_draw && hidden) {
        // Collapsing the area records that the grid is no longer on the display, so the next
        // refresh does not clear the same region again.
        self->previous_area.x2 = self->previous_area.x1;
    } else if (self->moved || first_draw) {
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->rendered_hidden = hidden;
    self->moved = false;
    self->full_change = false;
    self->partial_change = false;
    if (ks_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)KS_OBJ_TO_PTR(self->pixel_shader));
    } else if (ks_obj_is_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_finish_refresh(
            (tilepalettemapper_tilepalettemapper_t *)KS_OBJ_TO_PTR(self->pixel_shader));
    }
    if (ks_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh((displayio_bitmap_t *)KS_OBJ_TO_PTR(self->bitmap));
    }
}

typedef enum { SHADER_NONE, SHADER_MAPPER, SHADER_PALETTE, SHADER_CONVERTER } shader_kind_t;

// Reduces the shader to a kind once per fill. None, null and unrecognised types become
// SHADER_NONE, for which shade passes the source value through unconverted.
static shader_kind_t shader_kind(ks_obj_t shader) {
    if (shader == ks_const_none || shader == KS_OBJ_NULL || !ks_obj_is_obj(shader)) {
        return SHADER_NONE;
    }
    const ks_obj_type_t *type = ks_obj_get_type(shader);
    if (type == &tilepalettemapper_tilepalettemapper_type) {
        return SHADER_MAPPER;
    }
    if (type == &displayio_palette_type) {
        return SHADER_PALETTE;
    }
    if (type == &displayio_colorconverter_type) {
        return SHADER_CONVERTER;
    }
    return SHADER_NONE;
}

// cx and cy name the stored cell after scrolling and matter to the mapper alone. The default case
// does not write output->opaque, so the caller has to set it beforehand.
static void shade(shader_kind_t kind, ks_obj_t shader, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input, displayio_output_pixel_t *output, uint16_t cx, uint16_t cy) {
    switch (kind) {
        case SHADER_MAPPER:
            tilepalettemapper_tilepalettemapper_get_color(
                (tilepalettemapper_tilepalettemapper_t *)KS_OBJ_TO_PTR(shader), colorspace, input, output, cx, cy);
            break;
        case SHADER_PALETTE:
            displayio_palette_get_color((displayio_palette_t *)KS_OBJ_TO_PTR(shader), colorspace, input, output);
            break;
        case SHADER_CONVERTER:
            displayio_colorconverter_convert((displayio_colorconverter_t *)KS_OBJ_TO_PTR(shader), colorspace, input,
                output);
            break;
        default:
            output->pixel = input->pixel;
            break;
    }
}

// Draws the grid's opaque pixels into those places of area whose mask bit is still clear. Returns
// true only when every pixel of area is masked afterwards, so grids underneath have nothing left
// to add.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // Besides skipping hidden grids, this keeps the modulo operations below from dividing by zero.
    if (self->width_in_tiles == 0 || self->height_in_tiles == 0 || self->hidden || self->hidden_by_parent) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    const displayio_buffer_transform_t *t = transform_of(self);
    bool flip_x = self->flip_x, flip_y = self->flip_y;
    bool transposes_differ = self->transpose_xy != t->transpose_xy;
    // Flips are set along the grid's own axes, but the strides below start out along the
    // display's, so the flips swap when the two are at right angles.
    if (transposes_differ) {
        bool tmp = flip_x;
        flip_x = flip_y;
        flip_y = tmp;
    }
    int32_t area_width = displayio_area_width(area);
    int32_t x_stride = 1, y_stride = area_width, start = 0;
    // A flip of the grid and a mirrored parent cancel each other, so only a difference reverses
    // the walk.
    bool mirror_x = flip_x != t->mirror_x, mirror_y = flip_y != t->mirror_y;
    if (mirror_x) {
        start = area_width - 1;
        x_stride = -1;
    }
    // With both mirrors in an area 4 wide and 3 high, start becomes 3 + 2 * 4 = 11 and the strides
    // -1 and -4, so the walk begins at the last pixel and runs backwards.
    if (mirror_y) {
        start += (displayio_area_height(area) - 1) * y_stride;
        y_stride = -y_stride;
    }
    // If the grid misses part of area, coverage cannot be complete; if it covers all of it, a
    // transparent pixel can still clear this flag.
    bool full_coverage = displayio_area_equal(area, &overlap);
    displayio_area_t q;
    displayio_area_transform_within(mirror_x, mirror_y, transposes_differ, &overlap, &self->current_area, &q);
    int32_t start_x = q.x1 - self->current_area.x1, end_x = q.x2 - self->current_area.x1;
    int32_t start_y = q.y1 - self->current_area.y1, end_y = q.y2 - self->current_area.y1;
    // The gap is measured from the edge where the walk begins. For an area from 0 to 10 and an
    // overlap from 6 to 10, the shift is 6 normally and 0 when mirrored.
    int32_t x_shift = !mirror_x ? overlap.x1 - area->x1 : area->x2 - overlap.x2;
    int32_t y_shift = !mirror_y ? overlap.y1 - area->y1 : area->y2 - overlap.y2;
    // From here on x and y mean the grid's own axes, so a step along a grid row may move down a
    // column of the buffer.
    if (transposes_differ) {
        int32_t s = x_stride;
        x_stride = y_stride;
        y_stride = s;
        s = x_shift;
        x_shift = y_shift;
        y_shift = s;
    }
    // A scale of 0 is treated as 1, as it is used as a divisor below.
    uint32_t scale = t->scale != 0 ? t->scale : 1;
    ks_obj_t shader = self->pixel_shader;
    shader_kind_t kind = shader_kind(shader);
    // the source's kind is decided once, not per pixel
    displayio_bitmap_t *bitmap = ks_obj_is_type(self->bitmap, &displayio_bitmap_type) ?
        (displayio_bitmap_t *)KS_OBJ_TO_PTR(self->bitmap) : nullptr;
    // a palette answers most pixels from its per-entry cache
    displayio_palette_t *palette = kind == SHADER_PALETTE ? (displayio_palette_t *)KS_OBJ_TO_PTR(shader) : nullptr;
    displayio_input_pixel_t input;
    displayio_output_pixel_t output;
    uint32_t tw = self->tile_width, th = self->tile_height, wit = self->width_in_tiles;
    uint32_t bwt = self->bitmap_width_in_tiles;
    for (int32_t py = start_y; py < end_y; py++) {
        int32_t row_start = start + (py - start_y + y_shift) * y_stride;
        uint32_t local_y = (uint32_t)py / scale;
        // With 8-pixel tiles, 4 rows and top_left_y 3, local_y 20 is in shown row 2, which is
        // stored row (2 + 3) % 4 = 1, and in_y is 4.
        uint16_t cy = (uint16_t)((local_y / th + self->top_left_y) % self->height_in_tiles);
        uint32_t in_y = local_y % th;
        uint32_t row_cells = (uint32_t)cy * wit;
        // the column state at start_x, advanced one display pixel at a time
        uint32_t local_x = (uint32_t)start_x / scale;
        // Clipping can start inside an enlarged pixel: at scale 2, start_x 5 gives local_x 2 and
        // sub 1, so a single display pixel is left before the next source pixel.
        uint32_t sub = (uint32_t)start_x % scale;
        uint32_t in_x = local_x % tw;
        uint32_t cx = (local_x / tw + self->top_left_x) % wit;
        // No uint16_t tile can equal this start value, so the first unmasked pixel of each row
        // computes its tile's base.
        uint32_t last_tile = 0xFFFFFFFFu, base_x = 0, base_y = 0;
        for (int32_t px = start_x; px < end_x; px++) {
            int32_t offset = row_start + (px - start_x + x_shift) * x_stride;
            // A set bit means that an opaque pixel is already in place here, and it must not be
            // overwritten.
            if (!(mask[offset / 32] & (1u << (offset % 32)))) {
                uint16_t tile = tile_at(self, row_cells + cx);
                // The divisions run only when the tile changes. Tile 5 in a bitmap 4 tiles wide,
                // with 8 by 8 tiles, starts at base_x 8 and base_y 8.
                if (tile != last_tile) {
                    last_tile = tile;
                    base_x = (tile % bwt) * tw;
                    base_y = (tile / bwt) * th;
                }
                input.x = (uint16_t)px;
                input.y = (uint16_t)py;
                input.tile = tile;
                input.tile_x = (uint16_t)(base_x + in_x);
                input.tile_y = (uint16_t)(base_y + in_y);
                input.pixel = bitmap != nullptr ?
                    common_hal_displayio_bitmap_get_pixel(bitmap, (int16_t)input.tile_x, (int16_t)input.tile_y) :
                    displayio_source_get_pixel(self->bitmap, (int16_t)input.tile_x, (int16_t)input.tile_y);
                // Both fields are preset because the cached path writes only the pixel value and
                // leaves opaque alone.
                output.pixel = 0;
                output.opaque = true;
                // The cached lookup also fails for a null palette and for transparent or
                // out-of-range entries; shade then handles the other shaders and clears opaque for
                // those entries.
                if (!displayio_palette_cached_color(palette, colorspace, input.pixel, &output.pixel)) {
                    shade(kind, shader, colorspace, &input, &output, (uint16_t)cx, cy);
                }
                if (output.opaque) {
                    // A transparent pixel never reaches this line, so its bit stays clear and a
                    // grid underneath can still fill it.
                    mask[offset / 32] |= 1u << (offset % 32);
                    if (colorspace->depth == 16) {
                        ((uint16_t *)buffer)[offset] = (uint16_t)output.pixel;
                    } else {
                        displayio_store_pixel(colorspace, buffer, offset, (uint16_t)area_width, output.pixel);
                    }
                } else {
                    full_coverage = false;
                }
            }
            // This runs for masked pixels as well; skipping it for them would shift the rest of
            // the row against its source columns.
            if (++sub == scale) {
                sub = 0;
                if (++in_x == tw) {
                    in_x = 0;
                    // Wrapping at the grid's width makes a scrolled row continue with its first
                    // stored column, matching the modulo used for the starting cx.
                    if (++cx == wit) {
                        cx = 0;
                    }
                }
            }
        }
    }
    return full_coverage;
}
