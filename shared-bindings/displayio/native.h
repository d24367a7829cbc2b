// Binding helpers shared by the display modules: the native record behind a
// Python object (looking through Python subclasses), and (x, y) index parsing.
#pragma once

#include "py/runtime.h"

// The native record of o when o is (or derives from) type, else null.
static inline void *displayio_native_maybe(ks_obj_t o, const ks_obj_type_t *type) {
    if (!ks_obj_is_obj(o)) {
        return nullptr;
    }
    ks_obj_t n = ks_obj_cast_to_native_base(o, KS_OBJ_FROM_PTR(type));
    if (n == KS_OBJ_NULL || !ks_obj_is_type(n, type)) {
        return nullptr;
    }
    return KS_OBJ_TO_PTR(n);
}

// As above, raising ValueError "Must be a %q subclass." when o is not one.
void *displayio_native(ks_obj_t o, const ks_obj_type_t *type);

// The native Palette or ColorConverter behind shader, else TypeError
// "unsupported pixel_shader type".
ks_obj_t displayio_validate_palette_or_converter(ks_obj_t shader);

// Splits a subscript into (x, y): an int i is (i mod width, i div width) and
// must be below width x height (IndexError naming `index_name`); anything
// else must be a two-element sequence. Slices raise NotImplementedError.
// Returns false for an int index out of range when quiet_range is set.
void displayio_parse_xy_index(ks_obj_t index, uint32_t width, uint32_t height, qstr index_name,
    int32_t *x, int32_t *y);
