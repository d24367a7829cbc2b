// displayio.Bitmap: a two-dimensional array of stored values with the buffer
// protocol over its raw rows.
#include "shared-bindings/displayio/native.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "py/binary.h"

// Gives scripts a grid of small integers, reached by subscript, by whole-bitmap operations or as
// raw memory. Most entry points come through this function, which finds the native bitmap behind
// the object and raises once it has been released. Values to be stored are then checked against
// the bits per pixel before the shared code writes them. deinit and the buffer protocol do their
// own check, because they must not raise for a released bitmap.
displayio_bitmap_t *displayio_bitmap_self(ks_obj_t o) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)displayio_native(o, &displayio_bitmap_type);
    if (common_hal_displayio_bitmap_deinited(self)) {
        ks_raise_ValueError(
            KS_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
    }
    return self;
}

static ks_obj_t bitmap_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 3, 3, false);
    // The limit of 32767 keeps each valid coordinate within the int16_t that the pixel functions
    // take.
    uint32_t width = ks_arg_validate_int_range(ks_obj_get_int(args[0]), 0, 32767, KS_QSTR_width);
    uint32_t height = ks_arg_validate_int_range(ks_obj_get_int(args[1]), 0, 32767, KS_QSTR_height);
    uint32_t value_count = ks_arg_validate_int_range(ks_obj_get_int(args[2]), 1, 65536, KS_QSTR_value_count);
    displayio_bitmap_t *self = ks_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(self, width, height, displayio_bitmap_bits_for_value_count(value_count));
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t bitmap_get_width(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_width(displayio_bitmap_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_width_obj, bitmap_get_width);
static KS_DEFINE_CONST_PROP_GET(bitmap_width_obj, &bitmap_get_width_obj);

static ks_obj_t bitmap_get_height(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_height(displayio_bitmap_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_height_obj, bitmap_get_height);
static KS_DEFINE_CONST_PROP_GET(bitmap_height_obj, &bitmap_get_height_obj);

static ks_obj_t bitmap_get_bits_per_value(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_get_bits_per_value_obj, bitmap_get_bits_per_value);
static KS_DEFINE_CONST_PROP_GET(bitmap_bits_per_value_obj, &bitmap_get_bits_per_value_obj);

uint32_t displayio_bitmap_validate_value(displayio_bitmap_t *self, ks_obj_t value_in) {
    ks_int_t value = ks_obj_get_int(value_in);
    uint32_t bits = self->bits_per_value;
    // Shifting a 32-bit 1 by 32 is undefined, so wide bitmaps get a fixed limit instead. With 4
    // bits the limit is (1 << 4) - 1 = 15, and with 16 bits it is 65535.
    ks_int_t max = bits >= 31 ? 0x3FFFFFFF : (ks_int_t)((1u << bits) - 1);
    return (uint32_t)ks_arg_validate_int_range(value, 0, max, KS_QSTR_value);
}

static ks_obj_t bitmap_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_bitmap_t *self = displayio_bitmap_self(self_in);
    // One function serves the three subscript operations: KS_OBJ_NULL means delete,
    // KS_OBJ_SENTINEL means read and anything else is the value to store. Assigning None is
    // refused like a deletion.
    if (value == KS_OBJ_NULL || value == ks_const_none) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Cannot delete values"));
    }
    int32_t x, y;
    displayio_parse_xy_index(index, self->width, self->height, KS_QSTR_index, &x, &y);
    // This check precedes both reading and writing, and it is what allows the casts to int16_t
    // below.
    if (x < 0 || x >= self->width) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), KS_QSTR_x, 0, (int)self->width - 1);
    }
    if (y < 0 || y >= self->height) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q must be %d-%d"), KS_QSTR_y, 0, (int)self->height - 1);
    }
    if (value == KS_OBJ_SENTINEL) {
        return ks_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, (int16_t)x, (int16_t)y));
    }
    // Validation comes before the write, so a value too large for the bitmap raises and leaves the
    // pixel unchanged.
    uint32_t v = displayio_bitmap_validate_value(self, value);
    common_hal_displayio_bitmap_set_pixel(self, (int16_t)x, (int16_t)y, v);
    return ks_const_none;
}

static ks_obj_t bitmap_fill(ks_obj_t self_in, ks_obj_t value_in) {
    displayio_bitmap_t *self = displayio_bitmap_self(self_in);
    uint32_t v = displayio_bitmap_validate_value(self, value_in);
    common_hal_displayio_bitmap_fill(self, v);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

static ks_obj_t bitmap_dirty(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_x1, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_y1, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_x2, KS_ARG_INT, {.u_int = -1}},
        {KS_QSTR_y2, KS_ARG_INT, {.u_int = -1}},
    };
    displayio_bitmap_t *self = displayio_bitmap_self(pos_args[0]);
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_check_writable(self);
    ks_int_t x1 = args[ARG_x1].u_int, y1 = args[ARG_y1].u_int;
    // -1 stands for the far edge, so dirty() without arguments covers the whole bitmap. Passing -1
    // explicitly means the same.
    ks_int_t x2 = args[ARG_x2].u_int == -1 ? self->width : args[ARG_x2].u_int;
    ks_int_t y2 = args[ARG_y2].u_int == -1 ? self->height : args[ARG_y2].u_int;
    // clip to the int16 range first; the bitmap clips the rest
    auto clip = [](ks_int_t v) -> int16_t { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    // Clipping avoids wraparound in the narrowing cast: 40000 becomes 32767, where a bare cast
    // would give -25536.
    common_hal_displayio_bitmap_dirty(self, clip(x1), clip(y1), clip(x2), clip(y2));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

static ks_obj_t bitmap_deinit(ks_obj_t self_in) {
    // Uses displayio_native directly, since displayio_bitmap_self would raise on a released
    // bitmap. This way a second deinit does nothing.
    displayio_bitmap_t *self = (displayio_bitmap_t *)displayio_native(self_in, &displayio_bitmap_type);
    if (!common_hal_displayio_bitmap_deinited(self)) {
        common_hal_displayio_bitmap_deinit(self);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

// Refuses by returning 1 instead of raising: for a released bitmap, and for a write request on a
// read-only one. The buffer points straight at the pixel storage, with no copy.
static int bitmap_get_buffer(ks_obj_t self_in, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        return 1;
    }
    if ((flags & KS_BUFFER_WRITE) && self->read_only) {
        return 1;
    }
    bufinfo->buf = self->data;
    // The stride counts 32-bit words, hence the factor 4: a stride of 3 and a height of 10 give
    // 120 bytes, including any padding at the row ends.
    bufinfo->len = (size_t)self->stride * self->height * 4;
    // Only 16-bit and 32-bit bitmaps expose one element per pixel. Other depths appear as raw
    // bytes, so with fewer than 8 bits one element holds several pixels.
    bufinfo->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}

static const ks_rom_map_elem_t bitmap_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&bitmap_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&bitmap_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_bits_per_value), KS_ROM_PTR(&bitmap_bits_per_value_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill), KS_ROM_PTR(&bitmap_fill_obj)},
    {KS_ROM_QSTR(KS_QSTR_dirty), KS_ROM_PTR(&bitmap_dirty_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&bitmap_deinit_obj)},
};
static KS_DEFINE_CONST_DICT(bitmap_locals_dict, bitmap_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, KS_QSTR_Bitmap, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, bitmap_make_new,
    subscr, bitmap_subscr,
    buffer, bitmap_get_buffer,
    locals_dict, &bitmap_locals_dict);
