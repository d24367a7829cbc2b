// displayio.Palette: a list of RGB888 colours, each possibly transparent,
// indexed by the stored values of a bitmap.
#include "shared-bindings/displayio/native.h"
#include "shared-module/displayio/Palette.h"
#include "py/binary.h"

// Lets Python build and edit a native colour table through indexing, plus methods that mark single
// entries transparent or opaque. Subscripts and method arguments are checked against color_count
// before they reach the common_hal_displayio_palette functions. Colours being stored pass through
// displayio_palette_color_from_obj, which reduces the accepted Python forms to one 0xRRGGBB
// number. Indexing and the transparency methods treat negative indices differently, so their two
// index checks are not interchangeable.
static displayio_palette_t *palette_self(ks_obj_t o) {
    return (displayio_palette_t *)displayio_native(o, &displayio_palette_type);
}

static ks_obj_t palette_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_color_count, ARG_dither };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_color_count, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_dither, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // At least one entry is required, so a constructed palette is never empty; the upper bound of
    // the index check, color_count - 1, relies on that.
    ks_int_t count = ks_arg_validate_int_range(args[ARG_color_count].u_int, 1, 32767, KS_QSTR_color_count);
    displayio_palette_t *self = ks_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(self, (uint32_t)count, args[ARG_dither].u_bool);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t palette_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    displayio_palette_t *self = palette_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_const_true;
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_len(self));
        default:
            return KS_OBJ_NULL;
    }
}

// The colour a Python value names: an int, a tuple or list of bytes, or a
// 3- or 4-byte buffer (R, G, B and an ignored pad byte).
uint32_t displayio_palette_color_from_obj(ks_obj_t value) {
    ks_int_t color;
    // Ints are tried first; whatever does not convert falls through to the sequence and buffer
    // forms. An int outside the range raises TypeError, not ValueError.
    if (ks_obj_get_int_maybe(value, &color)) {
        if (color < 0 || color > 0xFFFFFF) {
            ks_raise_TypeError(KS_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
        }
        return (uint32_t)color;
    }
    if (ks_obj_is_type(value, &ks_type_tuple) || ks_obj_is_type(value, &ks_type_list)) {
        // Going through the bytes constructor lets tuples and lists share the buffer path below,
        // and makes Python reject elements outside 0 to 255. So (255, 128, 0) ends up as 0xFF8000.
        value = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_bytes), value);
    }
    ks_buffer_info_t info;
    if (!ks_get_buffer(value, &info, KS_BUFFER_READ)) {
        ks_raise_TypeError(KS_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
    }
    // The element type has to be checked as well as the length, since info.len counts bytes: an
    // array of two 16-bit items is also 4 bytes long and would pass the length test.
    if (info.typecode != 'b' && info.typecode != 'B' && info.typecode != BYTEARRAY_TYPECODE) {
        ks_raise_ValueError(KS_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
    }
    if (info.len != 3 && info.len != 4) {
        ks_raise_ValueError(KS_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
    }
    // The bytes are read as unsigned, so -1 in an array of type 'b' counts as 0xFF. Red goes into
    // the highest place: 0x12, 0x34, 0x56 gives 0x123456. A fourth byte is not read.
    const uint8_t *b = (const uint8_t *)info.buf;
    return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2];
}

static ks_obj_t palette_subscr(ks_obj_t self_in, ks_obj_t index_in, ks_obj_t value) {
    displayio_palette_t *self = palette_self(self_in);
    if (value == KS_OBJ_NULL || ks_obj_is_type(index_in, &ks_type_slice)) {
        return KS_OBJ_NULL;  // deletion and slices: the runtime's TypeError
    }
    // Negative indices count from the end here, so in a palette of four entries -1 means entry 3.
    // An index outside the palette raises before the colour is looked at.
    size_t index = ks_get_index(&displayio_palette_type, self->color_count, index_in, false);
    if (value == KS_OBJ_SENTINEL) {
        return ks_obj_new_int_from_uint(common_hal_displayio_palette_get_color(self, index));
    }
    common_hal_displayio_palette_set_color(self, index, displayio_palette_color_from_obj(value));
    return ks_const_none;
}

// Used by the transparency methods, and stricter than subscripting: the index must be an int from
// 0 to color_count - 1. With four entries 3 is accepted, while -1 and 4 raise an error that names
// palette_index.
static uint32_t palette_index_arg(displayio_palette_t *self, ks_obj_t index) {
    return (uint32_t)ks_arg_validate_int_range(ks_arg_validate_type_int(index, KS_QSTR_palette_index), 0,
        (ks_int_t)self->color_count - 1, KS_QSTR_palette_index);
}

static ks_obj_t palette_make_transparent(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = palette_self(self_in);
    common_hal_displayio_palette_make_transparent(self, palette_index_arg(self, index));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

static ks_obj_t palette_make_opaque(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = palette_self(self_in);
    common_hal_displayio_palette_make_opaque(self, palette_index_arg(self, index));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

static ks_obj_t palette_is_transparent(ks_obj_t self_in, ks_obj_t index) {
    displayio_palette_t *self = palette_self(self_in);
    return ks_obj_new_bool(common_hal_displayio_palette_is_transparent(self, palette_index_arg(self, index)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

static ks_obj_t palette_get_dither(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_displayio_palette_get_dither(palette_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(palette_get_dither_obj, palette_get_dither);

static ks_obj_t palette_set_dither(ks_obj_t self_in, ks_obj_t dither) {
    common_hal_displayio_palette_set_dither(palette_self(self_in), ks_obj_is_true(dither));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(palette_set_dither_obj, palette_set_dither);
static KS_DEFINE_CONST_PROP_GETSET(palette_dither_obj, &palette_get_dither_obj, &palette_set_dither_obj);

static const ks_rom_map_elem_t palette_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&palette_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_transparent), KS_ROM_PTR(&palette_make_transparent_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_opaque), KS_ROM_PTR(&palette_make_opaque_obj)},
    {KS_ROM_QSTR(KS_QSTR_is_transparent), KS_ROM_PTR(&palette_is_transparent_obj)},
};
static KS_DEFINE_CONST_DICT(palette_locals_dict, palette_locals_dict_table);

// There is no iter slot, unlike in Group; len(), truth testing and subscripts come from the two
// operator functions. The flag lets the dither property run its getter and setter.
KS_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, KS_QSTR_Palette, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, palette_make_new,
    unary_op, palette_unary_op,
    subscr, palette_subscr,
    locals_dict, &palette_locals_dict);
