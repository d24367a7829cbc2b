// Group membership, placement and the tree walks of the layer operations.
//
// A group hands its children its absolute placement; a child keeps only a
// borrowed pointer to it. Placements are validated over the whole subtree
// before anything is stored, so a scale or position whose product leaves the
// placement fields is refused instead of wrapping. Children are visited front
// (last) to back (first) for rendering and change reporting.
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/vectorio/draw_protocol.h"
#include "py/runtime.h"

// Sorts each member object into one of three layer kinds and sends every tree operation to the
// matching group, tile grid or shape function. Adding a layer checks it, places it under the
// group's absolute placement and, except for shapes, passes down the hidden state; removing one
// saves the region it last drew in the group's dirty area. A refresh collects the changed areas,
// fills them, and then finishes, which drops the saved region, so finishing has to come last.
typedef enum { LAYER_NONE, LAYER_GROUP, LAYER_TILEGRID, LAYER_SHAPE } layer_kind_t;

// The result of sorting one object, built afresh on each visit. What native points to depends on
// kind, so kind must be tested before the cast; shape is set only for LAYER_SHAPE.
typedef struct {
    layer_kind_t kind;
    void *native;  // the group or tile grid record, or the shape's protocol self
    const vectorio_draw_protocol_impl_t *shape;
} layer_t;

// An instance of a subclass is reduced to its native part first, so both a plain Group and a
// subclass instance yield the record. Anything else yields null, including a value that is not a
// heap object.
displayio_group_t *displayio_group_native(ks_obj_t o) {
    if (!ks_obj_is_obj(o)) {
        return nullptr;
    }
    ks_obj_t n = ks_obj_cast_to_native_base(o, KS_OBJ_FROM_PTR(&displayio_group_type));
    if (n == KS_OBJ_NULL || !ks_obj_is_type(n, &displayio_group_type)) {
        return nullptr;
    }
    return (displayio_group_t *)KS_OBJ_TO_PTR(n);
}

// Tries group, then tile grid, then the draw protocol, and the first match wins. An object that
// matches none comes back as LAYER_NONE, which the walks skip and add_layer refuses.
static layer_t classify(ks_obj_t o) {
    layer_t l = {LAYER_NONE, nullptr, nullptr};
    if (!ks_obj_is_obj(o)) {
        return l;
    }
    displayio_group_t *g = displayio_group_native(o);
    if (g != nullptr) {
        l.kind = LAYER_GROUP;
        l.native = g;
        return l;
    }
    ks_obj_t t = ks_obj_cast_to_native_base(o, KS_OBJ_FROM_PTR(&displayio_tilegrid_type));
    if (t != KS_OBJ_NULL && ks_obj_is_type(t, &displayio_tilegrid_type)) {
        l.kind = LAYER_TILEGRID;
        l.native = KS_OBJ_TO_PTR(t);
        return l;
    }
    ks_obj_t self = KS_OBJ_NULL;
    const vectorio_draw_protocol_t *proto = vectorio_draw_protocol_of(o, &self);
    if (proto != nullptr) {
        l.kind = LAYER_SHAPE;
        l.native = KS_OBJ_TO_PTR(self);
        l.shape = proto->draw_protocol_impl;
    }
    return l;
}

// Looks at the kind alone. Whether the layer already has a parent, or would fit under this one, is
// tested in add_layer.
void displayio_group_check_layer(ks_obj_t layer) {
    if (classify(layer).kind == LAYER_NONE) {
        ks_raise_ValueError(KS_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
    }
}

// Takes the 32-bit result before it is narrowed, since after a cast to int16_t an overflow could
// no longer be seen.
static bool fits16(int32_t v) {
    return v >= -32768 && v <= 32767;
}

static bool try_child_transform(const displayio_buffer_transform_t *p, int32_t x, int32_t y, int32_t scale,
    displayio_buffer_transform_t *out, qstr *bad);

static void check_readonly(displayio_group_t *self) {
    if (self->readonly) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Read-only"));
    }
}

// The group starts empty and outside any tree. The result of try_child_transform is ignored
// because on failure it leaves the unit-step placement stored just before it.
void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, int16_t x, int16_t y) {
    self->members = (ks_obj_list_t *)KS_OBJ_TO_PTR(ks_obj_new_list(0, nullptr));
    self->x = x;
    self->y = y;
    self->scale = (uint16_t)scale;
    // Until the group joins a tree its children are placed as the root of a
    // display would place them (a scale too large for that leaves unit steps,
    // and adding a child is refused).
    self->absolute_transform = {x, y, 1, 1, 1, 0, 0, false, false, false};
    qstr bad;
    try_child_transform(&null_transform, x, y, (int32_t)scale, &self->absolute_transform, &bad);
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->item_removed = false;
    self->in_group = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
}

// The placement a group at (x, y) with the given scale gets from its parent;
// false when it does not fit the placement fields (then out is untouched).
static bool try_child_transform(const displayio_buffer_transform_t *p, int32_t x, int32_t y, int32_t scale,
    displayio_buffer_transform_t *out, qstr *bad) {
    // An offset is scaled by the parent's step, and a transposed parent swaps which offset feeds
    // which axis. With the parent at (10, 20) and steps of 2, a child at (3, 4) lands at (16, 28),
    // or at (18, 26) when transposed. A child scale of 3 then gives steps of 6.
    int32_t ax = p->x + (p->transpose_xy ? y : x) * p->dx;
    int32_t ay = p->y + (p->transpose_xy ? x : y) * p->dy;
    int32_t dx = p->dx * scale, dy = p->dy * scale;
    int32_t s = p->scale * scale;
    // The steps must fit int8_t and the scale uint8_t. Steps can be negative under a mirrored
    // parent, so both ends are tested. Scale is judged before position and is therefore the one
    // reported when both are out of range.
    if (dx < -128 || dx > 127 || dy < -128 || dy > 127 || s > 255) {
        *bad = KS_QSTR_scale;
        return false;
    }
    if (!fits16(ax) || !fits16(ay)) {
        *bad = fits16(ax) ? KS_QSTR_y : KS_QSTR_x;
        return false;
    }
    // Nothing is written until every check has passed, which lets callers aim out at a live
    // placement and keep the old one on failure.
    out->x = (int16_t)ax;
    out->y = (int16_t)ay;
    out->dx = (int8_t)dx;
    out->dy = (int8_t)dy;
    out->scale = (uint8_t)s;
    out->width = p->width;
    out->height = p->height;
    out->mirror_x = p->mirror_x;
    out->mirror_y = p->mirror_y;
    out->transpose_xy = p->transpose_xy;
    return true;
}

// As above, raising ValueError when the placement does not fit.
static void child_transform(const displayio_buffer_transform_t *p, int32_t x, int32_t y, int32_t scale,
    displayio_buffer_transform_t *out) {
    qstr bad;
    if (!try_child_transform(p, x, y, scale, out, &bad)) {
        if (bad == KS_QSTR_scale) {
            // The upper limit shrinks with the parent's scale: under a parent of scale 2 it is 127
            // / 2 = 63, as 2 * 63 = 126 fits and 2 * 64 = 128 does not. A parent scale of 0 is
            // replaced by 1 to avoid dividing by zero.
            ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), KS_QSTR_scale, 1, 127 / (p->scale ? p->scale : 1));
        }
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), bad, -32768, 32767);
    }
}

// Works out each placement in a local variable and passes it down the recursion, so the tree is
// unchanged if a descendant raises. Running this before an update matters because the update
// stores placements as it descends and a raise halfway would leave the subtree partly moved.
// Shapes are not checked here.
void displayio_group_validate_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent,
    int32_t x, int32_t y, int32_t scale) {
    displayio_buffer_transform_t t;
    child_transform(parent, x, y, scale, &t);
    ks_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = classify(m->items[i]);
        if (l.kind == LAYER_GROUP) {
            displayio_group_t *g = (displayio_group_t *)l.native;
            displayio_group_validate_transform(g, &t, g->x, g->y, g->scale);
        } else if (l.kind == LAYER_TILEGRID) {
            displayio_tilegrid_t *tg = (displayio_tilegrid_t *)l.native;
            displayio_tilegrid_validate_area(tg, &t, tg->x, tg->y, tg->transpose_xy);
        }
    }
}

// Children are given the address of this group's own placement, not of a temporary, because they
// may hold on to it after the call.
static void update_child_transform(displayio_group_t *self, const layer_t &l) {
    const displayio_buffer_transform_t *t = &self->absolute_transform;
    if (l.kind == LAYER_GROUP) {
        displayio_group_update_transform((displayio_group_t *)l.native, t);
    } else if (l.kind == LAYER_TILEGRID) {
        displayio_tilegrid_update_transform((displayio_tilegrid_t *)l.native, t);
    } else if (l.kind == LAYER_SHAPE) {
        l.shape->draw_update_transform(KS_OBJ_FROM_PTR(l.native), t);
    }
}

static void update_children(displayio_group_t *self) {
    // A group outside a tree leaves its children alone; they are placed when the group is
    // attached. This also means that detaching a group does not detach its children from it.
    if (!self->in_group) {
        return;
    }
    ks_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        update_child_transform(self, classify(m->items[i]));
    }
}

// A null parent detaches the group: in_group is cleared, the last absolute placement stays, and
// the children are not visited. With a parent, in_group becomes true even for the root of a
// display, so a root cannot also be added to another group.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent_transform) {
    self->in_group = parent_transform != nullptr;
    if (parent_transform != nullptr) {
        child_transform(parent_transform, self->x, self->y, self->scale, &self->absolute_transform);
    }
    update_children(self);
}

bool common_hal_displayio_group_get_hidden(displayio_group_t *self) {
    return self->hidden;
}

// Groups and tile grids keep a flag for being hidden from above. Shapes are given no such flag and
// are only marked dirty, so that their area is reported again; fill_area of the hidden group is
// what keeps them from being drawn.
static void tell_children_hidden(displayio_group_t *self, bool hidden) {
    ks_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = classify(m->items[i]);
        if (l.kind == LAYER_GROUP) {
            displayio_group_set_hidden_by_parent((displayio_group_t *)l.native, hidden);
        } else if (l.kind == LAYER_TILEGRID) {
            displayio_tilegrid_set_hidden_by_parent((displayio_tilegrid_t *)l.native, hidden);
        } else if (l.kind == LAYER_SHAPE) {
            l.shape->draw_set_dirty(KS_OBJ_FROM_PTR(l.native));
        }
    }
}

void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    check_readonly(self);
    if (self->hidden == hidden) {
        return;
    }
    self->hidden = hidden;
    // If an ancestor already hides this group, the children have been told so, and showing this
    // group must not reveal them. Only the flag changes then.
    if (!self->hidden_by_parent) {
        tell_children_hidden(self, hidden);
    }
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    // A group hidden by its own flag keeps its children hidden whatever the parent does. For
    // example, when the parent is shown again, a group with hidden set stores the change but
    // passes nothing on.
    if (!self->hidden) {
        tell_children_hidden(self, hidden);
    }
}

uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self) {
    return self->scale;
}

// The parent's placement, recovered from ours: the parent's step is ours
// divided by our scale, and its origin lies our offset back from ours.
static void parent_transform_of(displayio_group_t *self, displayio_buffer_transform_t *p) {
    const displayio_buffer_transform_t *t = &self->absolute_transform;
    // The divisions need a scale of at least 1. They are exact, because our step was made as the
    // parent's step times this scale: a step of 6 at scale 3 gives back 2.
    int32_t s = self->scale;
    *p = *t;
    p->dx = (int8_t)(t->dx / s);
    p->dy = (int8_t)(t->dy / s);
    p->scale = (uint8_t)(t->scale / s);
    // Continues that example: an absolute x of 16 with our own x of 3 gives 16 - 3 * 2 = 10. This
    // uses the stored x and y, so it must run before they are replaced.
    p->x = (int16_t)(t->x - (t->transpose_xy ? self->y : self->x) * p->dx);
    p->y = (int16_t)(t->y - (t->transpose_xy ? self->x : self->y) * p->dy);
}

// Stores a new position or scale; in a tree the subtree is checked first and
// then placed again.
static void replace_placement(displayio_group_t *self, int32_t x, int32_t y, int32_t scale) {
    if (self->in_group) {
        displayio_buffer_transform_t parent;
        parent_transform_of(self, &parent);
        // Checks the new placement against everything below the group. Once it has passed, the
        // next call repeats a calculation known to fit and does not raise.
        displayio_group_validate_transform(self, &parent, x, y, scale);
        child_transform(&parent, x, y, scale, &self->absolute_transform);
    } else if (self->members->len > 0) {
        // checked as the root of a display would place it
        displayio_group_validate_transform(self, &null_transform, x, y, scale);
        child_transform(&null_transform, x, y, scale, &self->absolute_transform);
    } else {
        // an empty group outside any tree takes any scale, as at construction
        qstr bad;
        self->absolute_transform = {(int16_t)x, (int16_t)y, 1, 1, 1, 0, 0, false, false, false};
        try_child_transform(&null_transform, x, y, scale, &self->absolute_transform, &bad);
    }
    // Stored only after the checks, so a refused move or scale leaves the old values in place. The
    // children are placed last because they read the new absolute placement.
    self->x = (int16_t)x;
    self->y = (int16_t)y;
    self->scale = (uint16_t)scale;
    update_children(self);
}

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    check_readonly(self);
    if (self->scale == scale) {
        return;
    }
    // Keeps the value within int32_t range for the cast below and within the 16-bit scale field.
    // The tighter limit set by the parent is applied in replace_placement.
    if (scale > 32767) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), KS_QSTR_scale, 1, 32767);
    }
    replace_placement(self, self->x, self->y, (int32_t)scale);
}

int16_t common_hal_displayio_group_get_x(displayio_group_t *self) {
    return self->x;
}

void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x) {
    check_readonly(self);
    if (self->x == x) {
        return;
    }
    replace_placement(self, x, self->y, self->scale);
}

int16_t common_hal_displayio_group_get_y(displayio_group_t *self) {
    return self->y;
}

void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y) {
    check_readonly(self);
    if (self->y == y) {
        return;
    }
    replace_placement(self, self->x, y, self->scale);
}

// Whether `inner` is `outer` or lies anywhere below it.
static bool group_contains(displayio_group_t *outer, displayio_group_t *inner) {
    if (outer == inner) {
        return true;
    }
    ks_obj_list_t *m = outer->members;
    for (size_t i = 0; i < m->len; i++) {
        layer_t l = classify(m->items[i]);
        // Only groups can hold further layers, so the search descends into nothing else. It ends
        // because add_layer refuses any group that would close a loop.
        if (l.kind == LAYER_GROUP && group_contains((displayio_group_t *)l.native, inner)) {
            return true;
        }
    }
    return false;
}

// The placement children of this group are checked against: its own in a
// tree, else the one it would get as the root of a display.
static void check_placement(displayio_group_t *self, displayio_buffer_transform_t *t) {
    if (self->in_group) {
        *t = self->absolute_transform;
    } else {
        // The stored placement cannot be used here, since it may be the unit-step fallback for a
        // scale that is too large. Working it out again raises in that case: with a parent step of
        // 1, a scale of 200 exceeds 127 and the child is refused.
        child_transform(&null_transform, self->x, self->y, self->scale, t);
    }
}

// Joins a layer to this group (the list slot is handled by the caller).
static void add_layer(displayio_group_t *self, ks_obj_t layer) {
    check_readonly(self);
    layer_t l = classify(layer);
    if (l.kind == LAYER_NONE) {
        ks_raise_ValueError(KS_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
    }
    bool hidden = self->hidden || self->hidden_by_parent;
    displayio_buffer_transform_t placement;
    // Comes before any change to the layer, so a group that cannot be placed refuses the child
    // while the child is still unclaimed.
    check_placement(self, &placement);
    if (l.kind == LAYER_SHAPE) {
        // One call both claims the shape and reports, by returning true, that it was already
        // claimed. The group and tile grid branches test a flag instead.
        if (l.shape->draw_set_in_group(KS_OBJ_FROM_PTR(l.native), true)) {
            ks_raise_ValueError(KS_ERROR_TEXT("Layer already in a group"));
        }
        l.shape->draw_update_transform(KS_OBJ_FROM_PTR(l.native), &self->absolute_transform);
        return;
    }
    if (l.kind == LAYER_TILEGRID) {
        displayio_tilegrid_t *tg = (displayio_tilegrid_t *)l.native;
        if (tg->in_group) {
            ks_raise_ValueError(KS_ERROR_TEXT("Layer already in a group"));
        }
        // The fit is checked before the tile grid is attached, so on a raise it still belongs to
        // no group.
        displayio_tilegrid_validate_area(tg, &placement, tg->x, tg->y, tg->transpose_xy);
        displayio_tilegrid_update_transform(tg, &self->absolute_transform);
        displayio_tilegrid_set_hidden_by_parent(tg, hidden);
        return;
    }
    displayio_group_t *g = (displayio_group_t *)l.native;
    // a group may not hold itself or one of its own ancestors
    if (g->in_group || group_contains(g, self)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Layer already in a group"));
    }
    displayio_group_validate_transform(g, &placement, g->x, g->y, g->scale);
    displayio_group_update_transform(g, &self->absolute_transform);
    displayio_group_set_hidden_by_parent(g, hidden);
}

// Returns whether the layer has an area to report; the contents of area may be used only when the
// result is true.
static bool layer_previous_area(const layer_t &l, displayio_area_t *area) {
    if (l.kind == LAYER_GROUP) {
        return displayio_group_get_previous_area((displayio_group_t *)l.native, area);
    }
    if (l.kind == LAYER_TILEGRID) {
        return displayio_tilegrid_get_previous_area((displayio_tilegrid_t *)l.native, area);
    }
    if (l.kind == LAYER_SHAPE) {
        return l.shape->draw_get_dirty_area(KS_OBJ_FROM_PTR(l.native), area);
    }
    return false;
}

bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool found = false;
    displayio_area_t acc = {0, 0, 0, 0, nullptr};
    ks_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        displayio_area_t a;
        if (layer_previous_area(classify(m->items[i]), &a)) {
            displayio_area_t u;
            displayio_area_union(&acc, &a, &u);
            displayio_area_copy(&u, &acc);
            found = true;
        }
    }
    // The region left by children removed earlier is included too. If this group is itself
    // removed, the refresh walk no longer reaches it, and that region would otherwise never be
    // redrawn.
    if (self->item_removed) {
        displayio_area_t u;
        displayio_area_union(&acc, &self->dirty_area, &u);
        displayio_area_copy(&u, &acc);
        found = true;
    }
    if (found) {
        displayio_area_copy(&acc, area);
    }
    return found;
}

// Detaches a child layer, remembering what it last drew.
static void remove_layer(displayio_group_t *self, ks_obj_t layer) {
    layer_t l = classify(layer);
    displayio_area_t a;
    // Read before the layer is detached, so the calls below cannot alter what is reported.
    bool has_area = layer_previous_area(l, &a);
    if (l.kind == LAYER_SHAPE) {
        l.shape->draw_set_in_group(KS_OBJ_FROM_PTR(l.native), false);
        l.shape->draw_update_transform(KS_OBJ_FROM_PTR(l.native), nullptr);
    } else if (l.kind == LAYER_TILEGRID) {
        displayio_tilegrid_update_transform((displayio_tilegrid_t *)l.native, nullptr);
    } else if (l.kind == LAYER_GROUP) {
        displayio_group_update_transform((displayio_group_t *)l.native, nullptr);
    }
    if (has_area) {
        // dirty_area is meaningful only while item_removed is set, as finishing a refresh clears
        // the flag but not the coordinates. The first removal therefore overwrites it, and later
        // ones before the next refresh extend it.
        if (self->item_removed) {
            displayio_area_t u;
            displayio_area_union(&self->dirty_area, &a, &u);
            displayio_area_copy(&u, &self->dirty_area);
        } else {
            displayio_area_copy(&a, &self->dirty_area);
        }
        self->item_removed = true;
    }
}

void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ks_obj_t layer) {
    // Joins the layer first, so a refused layer raises before the list has changed.
    add_layer(self, layer);
    ks_obj_list_t *m = self->members;
    // Appending a placeholder grows the list by one, then the tail moves up. Inserting at index 1
    // into 3 members makes len 4 and moves 4 - 1 - 1 = 2 entries. An index equal to the old length
    // moves none; a larger one is not caught here.
    ks_obj_list_append(KS_OBJ_FROM_PTR(m), ks_const_none);
    memmove(&m->items[index + 1], &m->items[index], (m->len - 1 - index) * sizeof(ks_obj_t));
    m->items[index] = layer;
}

ks_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    check_readonly(self);
    ks_obj_list_t *m = self->members;
    ks_obj_t layer = m->items[index];
    remove_layer(self, layer);
    // Closes the gap: popping index 1 of 4 moves 2 entries down. The index must be below the
    // length, which is not checked here.
    memmove(&m->items[index], &m->items[index + 1], (m->len - 1 - index) * sizeof(ks_obj_t));
    m->len--;
    // Clears the vacated slot so that the list storage no longer refers to the popped layer or to
    // a second copy of the last one.
    m->items[m->len] = KS_OBJ_NULL;
    return layer;
}

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ks_obj_t layer) {
    // The new layer is joined before the old one is removed, so a refusal leaves the old layer in
    // its slot. It also means that assigning a group to the slot it already occupies raises, since
    // it is still in a group.
    add_layer(self, layer);
    remove_layer(self, self->members->items[index]);
    self->members->items[index] = layer;
}

// Compares object references, not contents, and gives -1 when the layer is not a direct member.
ks_int_t common_hal_displayio_group_index(displayio_group_t *self, ks_obj_t layer) {
    ks_obj_list_t *m = self->members;
    for (size_t i = 0; i < m->len; i++) {
        if (m->items[i] == layer) {
            return (ks_int_t)i;
        }
    }
    return -1;
}

size_t common_hal_displayio_group_get_len(displayio_group_t *self) {
    return self->members->len;
}

ks_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index) {
    return self->members->items[index];
}

// Passes the call on by kind and hands back the layer's result, where true tells the caller to
// stop. A non-layer returns false, so the walk goes on.
static bool layer_fill(const layer_t &l, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
    uint32_t *mask, uint32_t *buffer) {
    switch (l.kind) {
        case LAYER_GROUP:
            return displayio_group_fill_area((displayio_group_t *)l.native, colorspace, area, mask, buffer);
        case LAYER_TILEGRID:
            return displayio_tilegrid_fill_area((displayio_tilegrid_t *)l.native, colorspace, area, mask, buffer);
        case LAYER_SHAPE:
            return l.shape->draw_fill_area(KS_OBJ_FROM_PTR(l.native), colorspace, area, mask, buffer);
        default:
            return false;
    }
}

bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // Only the group's own flag is tested. When an ancestor is hidden, the walk stops there and
    // never gets this far.
    if (self->hidden) {
        return false;
    }
    ks_obj_list_t *m = self->members;
    // The index is tested before it is lowered, so 3 members are visited as 2, 1, 0 and an empty
    // list is not entered, although size_t cannot go below zero. A true result skips the layers
    // further back.
    for (size_t i = m->len; i-- > 0;) {
        if (layer_fill(classify(m->items[i]), colorspace, area, mask, buffer)) {
            return true;
        }
    }
    return false;
}

// Each layer puts its areas in front of tail and returns the new head, or returns tail itself when
// it has none. A tile grid with rendered_hidden set adds nothing.
static const displayio_area_t *layer_refresh_areas(const layer_t &l, const displayio_area_t *tail) {
    switch (l.kind) {
        case LAYER_GROUP:
            return displayio_group_get_refresh_areas((displayio_group_t *)l.native, tail);
        case LAYER_TILEGRID: {
            displayio_tilegrid_t *tg = (displayio_tilegrid_t *)l.native;
            if (tg->rendered_hidden) {
                return tail;
            }
            return displayio_tilegrid_get_refresh_areas(tg, tail);
        }
        case LAYER_SHAPE:
            return l.shape->draw_get_refresh_areas(KS_OBJ_FROM_PTR(l.native), tail);
        default:
            return tail;
    }
}

const displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, const displayio_area_t *tail) {
    if (self->item_removed) {
        // Links the group's own record into the list instead of a copy, so the group must outlive
        // the use of the list. With members A and B reporting one area each, the result is A, B,
        // the vacated region, then the old tail.
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    ks_obj_list_t *m = self->members;
    for (size_t i = m->len; i-- > 0;) {
        tail = layer_refresh_areas(classify(m->items[i]), tail);
    }
    return tail;
}

static void layer_finish(const layer_t &l) {
    switch (l.kind) {
        case LAYER_GROUP:
            displayio_group_finish_refresh((displayio_group_t *)l.native);
            break;
        case LAYER_TILEGRID:
            displayio_tilegrid_finish_refresh((displayio_tilegrid_t *)l.native);
            break;
        case LAYER_SHAPE:
            l.shape->draw_finish_refresh(KS_OBJ_FROM_PTR(l.native));
            break;
        default:
            break;
    }
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    // Forgets the vacated region. Doing this before its area has been redrawn would leave the
    // removed layer's pixels on the display.
    self->item_removed = false;
    ks_obj_list_t *m = self->members;
    for (size_t i = m->len; i-- > 0;) {
        layer_finish(classify(m->items[i]));
    }
}

// Lets any kind of layer serve as a root, by sorting the object once and using the same dispatch
// as for group members.
bool displayio_layer_fill_area(ks_obj_t layer, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    return layer_fill(classify(layer), colorspace, area, mask, buffer);
}

void displayio_layer_update_transform(ks_obj_t layer, const displayio_buffer_transform_t *transform) {
    layer_t l = classify(layer);
    if (l.kind == LAYER_GROUP) {
        displayio_group_t *g = (displayio_group_t *)l.native;
        // A null transform detaches the root, so there is no placement to check. Otherwise the
        // whole subtree is checked before the update begins to store anything.
        if (transform != nullptr) {
            displayio_group_validate_transform(g, transform, g->x, g->y, g->scale);
        }
        displayio_group_update_transform(g, transform);
    } else if (l.kind == LAYER_TILEGRID) {
        displayio_tilegrid_t *tg = (displayio_tilegrid_t *)l.native;
        displayio_tilegrid_validate_area(tg, transform, tg->x, tg->y, tg->transpose_xy);
        displayio_tilegrid_update_transform(tg, transform);
    } else if (l.kind == LAYER_SHAPE) {
        l.shape->draw_update_transform(KS_OBJ_FROM_PTR(l.native), transform);
    }
}

// An object that is not a layer gives back tail unchanged, so the caller's list stays intact.
const displayio_area_t *displayio_layer_get_refresh_areas(ks_obj_t layer, const displayio_area_t *tail) {
    return layer_refresh_areas(classify(layer), tail);
}

void displayio_layer_finish_refresh(ks_obj_t layer) {
    layer_finish(classify(layer));
}
