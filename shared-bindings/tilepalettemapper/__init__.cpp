// The tilepalettemapper module: TilePaletteMapper(pixel_shader,
// input_color_count), a per-tile remapping shader for one TileGrid.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-bindings/displayio/native.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"

// Binds a shader object that scripts index by tile, either by a flat number or by an (x, y) pair.
// Construction validates the source shader and colour count before allocating. Each property and
// index operation first resolves its object through this helper, then calls the shared
// implementation. Index writes are checked completely here, against the grid size, the colour
// count and the kind of source shader, before the mapping is changed.
static tilepalettemapper_tilepalettemapper_t *mapper_self(ks_obj_t o) {
    return (tilepalettemapper_tilepalettemapper_t *)displayio_native(o, &tilepalettemapper_tilepalettemapper_type);
}

static ks_obj_t mapper_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_input_color_count };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_input_color_count, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t shader = displayio_validate_palette_or_converter(args[ARG_pixel_shader].u_obj);
    // The limits keep the count within uint16_t, so the cast in the construct call cannot truncate
    // it, and they rule out a mapper with zero input colours.
    ks_int_t count = ks_arg_validate_int_range(args[ARG_input_color_count].u_int, 1, 65535, KS_QSTR_input_color_count);
    tilepalettemapper_tilepalettemapper_t *self =
        ks_obj_malloc(tilepalettemapper_tilepalettemapper_t, &tilepalettemapper_tilepalettemapper_type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader, (uint16_t)count);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t mapper_get_width(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_width(mapper_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_width_obj, mapper_get_width);
static KS_DEFINE_CONST_PROP_GET(mapper_width_obj, &mapper_get_width_obj);

static ks_obj_t mapper_get_height(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_height(mapper_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_height_obj, mapper_get_height);
static KS_DEFINE_CONST_PROP_GET(mapper_height_obj, &mapper_get_height_obj);

static ks_obj_t mapper_get_pixel_shader(ks_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(mapper_self(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_pixel_shader_obj, mapper_get_pixel_shader);
static KS_DEFINE_CONST_PROP_GET(mapper_pixel_shader_obj, &mapper_get_pixel_shader_obj);

static ks_obj_t mapper_get_tilegrid(ks_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(mapper_self(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(mapper_get_tilegrid_obj, mapper_get_tilegrid);
static KS_DEFINE_CONST_PROP_GET(mapper_tilegrid_obj, &mapper_get_tilegrid_obj);

// One handler serves three operations, told apart by value: null means delete, the sentinel means
// read, and anything else is the mapping to store. The tile is resolved the same way for reads and
// writes.
static ks_obj_t mapper_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = mapper_self(self_in);
    if (value == KS_OBJ_NULL) {
        // Returning null tells the runtime that the operation is unsupported, so deleting a tile's
        // mapping raises an error there.
        return KS_OBJ_NULL;
    }
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    }
    int32_t x, y;
    ks_int_t i;
    uint16_t w = self->width_in_tiles, h = self->height_in_tiles;
    // An index that converts to an integer is a flat tile number; anything else must be a sequence
    // of exactly two items.
    if (ks_obj_get_int_maybe(index, &i)) {
        // Rejecting a zero width also protects the modulo and division below. While either
        // dimension is 0, no index is valid in either form.
        if (w == 0 || i < 0 || i >= (ks_int_t)w * h) {
            ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
        }
        // Tiles are numbered row by row. With a width of 10, index 23 becomes x = 3 and y = 2.
        x = (int32_t)(i % w);
        y = (int32_t)(i / w);
    } else {
        ks_obj_t *items;
        ks_obj_get_array_fixed_n(index, 2, &items);
        x = (int32_t)ks_obj_get_int(items[0]);
        y = (int32_t)ks_obj_get_int(items[1]);
        // The check runs on signed values, before the casts to uint16_t further down; a negative
        // coordinate would otherwise turn into a large positive one.
        if (x < 0 || y < 0 || x >= w || y >= h) {
            ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
        }
    }
    if (value == KS_OBJ_SENTINEL) {
        return common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, (uint16_t)x, (uint16_t)y);
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(value, &len, &items);
    // A mapping may be shorter than input_color_count but not longer.
    ks_arg_validate_length_max(len, self->input_color_count, KS_QSTR_mapping_length);
    // The limit depends on the source shader. A palette takes colour indices, so one with 16
    // colours allows 0 to 15; a converter takes colour values, up to the largest 24-bit number.
    ks_int_t max = 0xFFFFFF;
    if (ks_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        max = (ks_int_t)((displayio_palette_t *)KS_OBJ_TO_PTR(self->pixel_shader))->color_count - 1;
    }
    // Every entry is checked before the first is stored, so a bad value at the end of the list
    // raises with the tile's old mapping still whole.
    for (size_t k = 0; k < len; k++) {
        ks_arg_validate_int_range(ks_arg_validate_type_int(items[k], KS_QSTR_mapping_value), 0, max,
            KS_QSTR_mapping_value);
    }
    common_hal_tilepalettemapper_tilepalettemapper_set_mapping(self, (uint16_t)x, (uint16_t)y, len, items);
    return ks_const_none;
}

static const ks_rom_map_elem_t mapper_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&mapper_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&mapper_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&mapper_pixel_shader_obj)},
    {KS_ROM_QSTR(KS_QSTR_tilegrid), KS_ROM_PTR(&mapper_tilegrid_obj)},
};
static KS_DEFINE_CONST_DICT(mapper_locals_dict, mapper_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, KS_QSTR_TilePaletteMapper,
    KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, mapper_make_new,
    subscr, mapper_subscr,
    locals_dict, &mapper_locals_dict);

static const ks_rom_map_elem_t tilepalettemapper_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_tilepalettemapper)},
    {KS_ROM_QSTR(KS_QSTR_TilePaletteMapper), KS_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
static KS_DEFINE_CONST_DICT(tilepalettemapper_module_globals, tilepalettemapper_module_globals_table);

// Gives the const module object external linkage, which C++ would otherwise deny it.
extern const ks_obj_module_t tilepalettemapper_module;
const ks_obj_module_t tilepalettemapper_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&tilepalettemapper_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_tilepalettemapper, tilepalettemapper_module);
