// Binding helpers shared by the display modules.
#include "shared-bindings/displayio/native.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"

// Turns loosely typed Python arguments into what the display modules work on: native records and
// (x, y) pairs. Both record lookups go through displayio_native_maybe, which answers null for a
// mismatch, and turn that null into a Python exception. Callers therefore get a usable pointer or
// do not get control back.
void *displayio_native(ks_obj_t o, const ks_obj_type_t *type) {
    void *n = displayio_native_maybe(o, type);
    if (n == nullptr) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Must be a %q subclass."), (qstr)type->name);
    }
    return n;
}

void displayio_parse_xy_index(ks_obj_t index, uint32_t width, uint32_t height, qstr index_name,
    int32_t *x, int32_t *y) {
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    }
    ks_int_t i;
    if (ks_obj_get_int_maybe(index, &i)) {
        uint64_t total = (uint64_t)width * height;
        // The product is taken in 64 bits so that two large sides cannot wrap. A zero width makes
        // total 0, so any int raises here before the divisions by width. With width 4, index 10
        // gives x = 2, y = 2.
        if (i < 0 || (uint64_t)i >= total) {
            ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), index_name, 0, (int)(total - 1));
        }
        *x = (int32_t)(i % width);
        *y = (int32_t)(i / width);
        return;
    }
    ks_obj_t *items;
    // Unlike the int form, a pair is passed on without a range check, so callers must bound x and
    // y themselves.
    ks_obj_get_array_fixed_n(index, 2, &items);
    *x = (int32_t)ks_obj_get_int(items[0]);
    *y = (int32_t)ks_obj_get_int(items[1]);
}

ks_obj_t displayio_validate_palette_or_converter(ks_obj_t shader) {
    void *n = displayio_native_maybe(shader, &displayio_palette_type);
    if (n == nullptr) {
        n = displayio_native_maybe(shader, &displayio_colorconverter_type);
    }
    if (n == nullptr) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), KS_QSTR_pixel_shader);
    }
    // This is the native record, not the object passed in, so callers can cast it directly even
    // when shader was an instance of a Python subclass.
    return KS_OBJ_FROM_PTR(n);
}
