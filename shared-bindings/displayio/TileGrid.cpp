// displayio.TileGrid: a grid of tiles cut from a source image, shaded by a
// Palette, ColorConverter or TilePaletteMapper.
#include "shared-bindings/displayio/native.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// Builds and edits native tile grids, where each cell holds the number of a tile cut from a source
// image. The constructor does most of the work: it unwraps the image and shader, derives the tile
// layout from the image size, checks the numbers against it and then constructs the grid. Later
// changes rely on that layout, so a replacement bitmap must have the old size and tile numbers are
// checked against tiles_in_bitmap. A TilePaletteMapper used as shader must also be bound to its
// grid, which both the constructor and the pixel_shader setter do.
static displayio_tilegrid_t *tilegrid_self(ks_obj_t o) {
    return (displayio_tilegrid_t *)displayio_native(o, &displayio_tilegrid_type);
}

// The native source image, or raises TypeError "unsupported %q type".
static ks_obj_t validate_bitmap(ks_obj_t bitmap, uint16_t *width, uint16_t *height) {
    // An instance of a Python subclass of Bitmap is reduced to its native bitmap. The tag test
    // comes first because only heap or static objects, not small ints, can be cast.
    ks_obj_t native = ks_obj_is_obj(bitmap) ? ks_obj_cast_to_native_base(bitmap, KS_OBJ_FROM_PTR(&displayio_bitmap_type))
                                            : KS_OBJ_NULL;
    // Not being a Bitmap is no error yet: the object itself is kept, so that other kinds of image
    // known to displayio_source_get_size can pass the test below.
    if (native == KS_OBJ_NULL) {
        native = bitmap;
    }
    // This call both decides whether the object is a usable source and fills in width and height,
    // so the outputs may be used only after it has succeeded.
    if (!ks_obj_is_obj(native) || !displayio_source_get_size(native, width, height)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), KS_QSTR_bitmap);
    }
    return native;
}

// Returns the native object rather than the one passed in. The exact type tests in bind_mapper and
// the constructor depend on this, since an instance of a Python subclass would not match them.
// Anything that is none of the three types raises TypeError.
static ks_obj_t validate_shader(ks_obj_t shader) {
    static const ks_obj_type_t *const types[] = {&tilepalettemapper_tilepalettemapper_type,
                                                 &displayio_colorconverter_type, &displayio_palette_type};
    for (const ks_obj_type_t *t : types) {
        void *n = displayio_native_maybe(shader, t);
        if (n != nullptr) {
            return KS_OBJ_FROM_PTR(n);
        }
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported %q type"), KS_QSTR_pixel_shader);
}

// Does nothing for palettes and colour converters. The grid must already be constructed, because
// its size in tiles is read here and passed on to the mapper.
static void bind_mapper(ks_obj_t shader, displayio_tilegrid_t *grid) {
    if (ks_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind((tilepalettemapper_tilepalettemapper_t *)KS_OBJ_TO_PTR(shader),
            KS_OBJ_FROM_PTR(grid), grid->width_in_tiles, grid->height_in_tiles);
    }
}

static ks_obj_t tilegrid_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_bitmap, ARG_pixel_shader, ARG_width, ARG_height, ARG_tile_width, ARG_tile_height, ARG_default_tile,
           ARG_x, ARG_y };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_pixel_shader, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_width, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_height, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_tile_width, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_tile_height, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_default_tile, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    uint16_t bw, bh;
    ks_obj_t bitmap = validate_bitmap(args[ARG_bitmap].u_obj, &bw, &bh);
    ks_obj_t shader = validate_shader(args[ARG_pixel_shader].u_obj);
    ks_int_t tile_width = ks_arg_validate_int_range(args[ARG_tile_width].u_int, 0, 32767, KS_QSTR_tile_width);
    ks_int_t tile_height = ks_arg_validate_int_range(args[ARG_tile_height].u_int, 0, 32767, KS_QSTR_tile_height);
    // Zero, the default, stands for the whole image in that direction, so leaving out both tile
    // sizes gives an image with a single tile.
    if (tile_width == 0) {
        tile_width = bw;
    }
    if (tile_height == 0) {
        tile_height = bh;
    }
    // An empty image has no tile size that divides it.
    if (tile_width == 0 || bw % tile_width != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    }
    if (tile_height == 0 || bh % tile_height != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    }
    // The grid's pixel extent must fit the display's coordinates.
    ks_int_t width = ks_arg_validate_int_range(args[ARG_width].u_int, 1, 32767 / tile_width, KS_QSTR_width);
    // With 16-pixel tiles the limit is 32767 / 16 = 2047 tiles, or 32752 pixels. If the tile is
    // itself larger than 32767, which a default size taken from a big image can be, the limit is 0
    // and no count passes.
    ks_int_t height = ks_arg_validate_int_range(args[ARG_height].u_int, 1, 32767 / tile_height, KS_QSTR_height);
    // Columns times rows: a 64 by 32 image with 16 by 16 tiles has 4 * 2 = 8 tiles, so
    // default_tile may be 0 to 7. The divisions are exact because of the checks above.
    uint32_t tiles_in_bitmap = (uint32_t)(bw / tile_width) * (uint32_t)(bh / tile_height);
    // Tile numbers are passed on as uint16_t, so the highest usable one is 65535 even when the
    // image holds more tiles. The grid still receives the full tile count.
    ks_int_t max_tile = (ks_int_t)(tiles_in_bitmap > 65536 ? 65536 : tiles_in_bitmap) - 1;
    ks_int_t default_tile = ks_arg_validate_int_range(args[ARG_default_tile].u_int, 0, max_tile, KS_QSTR_default_tile);
    ks_int_t x = ks_arg_validate_int_range(args[ARG_x].u_int, -32768, 32767, KS_QSTR_x);
    ks_int_t y = ks_arg_validate_int_range(args[ARG_y].u_int, -32768, 32767, KS_QSTR_y);
    // A mapper serves one grid only, and its tilegrid field is None until it is bound. Testing it
    // before the allocation means a mapper already in use is refused without a new grid having
    // been created.
    if (ks_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type) &&
        ((tilepalettemapper_tilepalettemapper_t *)KS_OBJ_TO_PTR(shader))->tilegrid != ks_const_none) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    displayio_tilegrid_t *self = ks_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    common_hal_displayio_tilegrid_construct(self, bitmap, (uint16_t)(bw / tile_width), tiles_in_bitmap, shader,
        (uint16_t)width, (uint16_t)height, (uint16_t)tile_width, (uint16_t)tile_height, (int16_t)x, (int16_t)y,
        (uint16_t)default_tile);
    // Binding must follow construction, which is what gives the grid the tile dimensions that
    // bind_mapper reads.
    bind_mapper(shader, self);
    return KS_OBJ_FROM_PTR(self);
}

// Generates getter, setter and property object for one on/off attribute. The name is pasted into
// the common_hal_displayio_tilegrid_get_ and _set_ calls, so it has to match a native pair
// exactly. The setter takes the truth value of whatever is assigned, so 0, None and an empty list
// all mean False.
#define TILEGRID_BOOL_PROP(name) \
    static ks_obj_t tilegrid_get_##name(ks_obj_t self_in) { \
        return ks_obj_new_bool(common_hal_displayio_tilegrid_get_##name(tilegrid_self(self_in))); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name); \
    static ks_obj_t tilegrid_set_##name(ks_obj_t self_in, ks_obj_t v) { \
        common_hal_displayio_tilegrid_set_##name(tilegrid_self(self_in), ks_obj_is_true(v)); \
        return ks_const_none; \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name); \
    static KS_DEFINE_CONST_PROP_GETSET(tilegrid_##name##_obj, &tilegrid_get_##name##_obj, &tilegrid_set_##name##_obj);

// Each line defines a tilegrid_<name>_obj, which the locals dictionary below refers to by that
// name; adding a property takes an entry in both places.
TILEGRID_BOOL_PROP(hidden)
TILEGRID_BOOL_PROP(flip_x)
TILEGRID_BOOL_PROP(flip_y)
TILEGRID_BOOL_PROP(transpose_xy)

#define TILEGRID_POS_PROP(name) \
    static ks_obj_t tilegrid_get_##name(ks_obj_t self_in) { \
        return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_##name(tilegrid_self(self_in))); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name); \
    static ks_obj_t tilegrid_set_##name(ks_obj_t self_in, ks_obj_t v) { \
        ks_int_t value = ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_##name); \
        common_hal_displayio_tilegrid_set_##name(tilegrid_self(self_in), (int16_t)value); \
        return ks_const_none; \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name); \
    static KS_DEFINE_CONST_PROP_GETSET(tilegrid_##name##_obj, &tilegrid_get_##name##_obj, &tilegrid_set_##name##_obj);

TILEGRID_POS_PROP(x)
TILEGRID_POS_PROP(y)

#define TILEGRID_RO_PROP(name, field) \
    static ks_obj_t tilegrid_get_##name(ks_obj_t self_in) { \
        return KS_OBJ_NEW_SMALL_INT(tilegrid_self(self_in)->field); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name); \
    static KS_DEFINE_CONST_PROP_GET(tilegrid_##name##_obj, &tilegrid_get_##name##_obj);

TILEGRID_RO_PROP(width, width_in_tiles)
TILEGRID_RO_PROP(height, height_in_tiles)
TILEGRID_RO_PROP(tile_width, tile_width)
TILEGRID_RO_PROP(tile_height, tile_height)

static ks_obj_t tilegrid_get_pixel_shader(ks_obj_t self_in) {
    return common_hal_displayio_tilegrid_get_pixel_shader(tilegrid_self(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_pixel_shader_obj, tilegrid_get_pixel_shader);

static ks_obj_t tilegrid_set_pixel_shader(ks_obj_t self_in, ks_obj_t shader_in) {
    displayio_tilegrid_t *self = tilegrid_self(self_in);
    ks_obj_t shader = validate_shader(shader_in);
    // Assigning the shader already in use is a no-op. For a mapper this matters, since going on
    // would bind it to the same grid a second time.
    if (shader == self->pixel_shader) {
        return ks_const_none;
    }
    // The grid exists by now, so its dimensions are valid for binding. Palettes and colour
    // converters pass straight through to the store below.
    bind_mapper(shader, self);
    common_hal_displayio_tilegrid_set_pixel_shader(self, shader);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_pixel_shader_obj, tilegrid_set_pixel_shader);
static KS_DEFINE_CONST_PROP_GETSET(tilegrid_pixel_shader_obj, &tilegrid_get_pixel_shader_obj,
    &tilegrid_set_pixel_shader_obj);

static ks_obj_t tilegrid_get_bitmap(ks_obj_t self_in) {
    return common_hal_displayio_tilegrid_get_bitmap(tilegrid_self(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_bitmap_obj, tilegrid_get_bitmap);

static ks_obj_t tilegrid_set_bitmap(ks_obj_t self_in, ks_obj_t bitmap_in) {
    displayio_tilegrid_t *self = tilegrid_self(self_in);
    // The old size starts at zero because the result of the second size query is not tested:
    // should that query fail, the sizes would not match for any non-empty new bitmap.
    uint16_t w, h, ow = 0, oh = 0;
    ks_obj_t bitmap = validate_bitmap(bitmap_in, &w, &h);
    displayio_source_get_size(self->bitmap, &ow, &oh);
    // The number of tiles per row and in total was worked out from the image size at construction
    // and is not recomputed here. Equal dimensions keep both correct, along with the tile numbers
    // already stored in the grid.
    if (w != ow || h != oh) {
        ks_raise_ValueError(KS_ERROR_TEXT("New bitmap must be same size as old bitmap"));
    }
    common_hal_displayio_tilegrid_set_bitmap(self, bitmap);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_bitmap_obj, tilegrid_set_bitmap);
static KS_DEFINE_CONST_PROP_GETSET(tilegrid_bitmap_obj, &tilegrid_get_bitmap_obj, &tilegrid_set_bitmap_obj);

static ks_obj_t tilegrid_contains(ks_obj_t self_in, ks_obj_t point) {
    displayio_tilegrid_t *self = tilegrid_self(self_in);
    ks_obj_t *items;
    ks_obj_get_array_fixed_n(point, 3, &items);
    return ks_obj_new_bool(common_hal_displayio_tilegrid_contains(self, ks_obj_get_int(items[0]),
        ks_obj_get_int(items[1])));
}
static KS_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

static ks_obj_t tilegrid_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_tilegrid_t *self = tilegrid_self(self_in);
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // deletion is not supported
    }
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    }
    int32_t x, y;
    ks_int_t i;
    // An int index counts cells row by row from the top left. Negative values are not counted from
    // the end as in Group but raise IndexError.
    if (ks_obj_get_int_maybe(index, &i)) {
        if (i < 0 || i >= (ks_int_t)self->width_in_tiles * self->height_in_tiles) {
            ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
        }
        // In a grid 4 tiles wide, index 6 gives x = 6 % 4 = 2 and y = 6 / 4 = 1, the same cell as
        // grid[2, 1].
        x = (int32_t)(i % self->width_in_tiles);
        y = (int32_t)(i / self->width_in_tiles);
    } else {
        displayio_parse_xy_index(index, self->width_in_tiles, self->height_in_tiles, KS_QSTR_index, &x, &y);
        // Both bounds are tested before x and y are cast to uint16_t below, where a negative value
        // would wrap round to a large one.
        if (x < 0 || y < 0 || x >= self->width_in_tiles || y >= self->height_in_tiles) {
            ks_raise_IndexError(KS_ERROR_TEXT("Tile index out of bounds"));
        }
    }
    // Reading ends here, so the tests that follow apply to assignment only.
    if (value == KS_OBJ_SENTINEL) {
        return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, (uint16_t)x, (uint16_t)y));
    }
    // Assigning None is handed back to the runtime as an unsupported operation instead of reaching
    // the integer conversion.
    if (value == ks_const_none) {
        return KS_OBJ_NULL;
    }
    // The same limit as for default_tile in the constructor, computed from the stored count. With
    // 8 tiles in the image 7 is accepted and 8 raises; the cap at 65536 keeps the cast to uint16_t
    // from losing bits.
    ks_int_t max_tile = (ks_int_t)(self->tiles_in_bitmap > 65536 ? 65536 : self->tiles_in_bitmap) - 1;
    ks_int_t tile = ks_arg_validate_int_range(ks_obj_get_int(value), 0, max_tile, KS_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, (uint16_t)x, (uint16_t)y, (uint16_t)tile);
    return ks_const_none;
}

// The width, height, tile_width and tile_height entries have getters only, so the layout fixed at
// construction cannot be changed from Python.
static const ks_rom_map_elem_t tilegrid_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&tilegrid_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&tilegrid_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&tilegrid_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_width), KS_ROM_PTR(&tilegrid_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_height), KS_ROM_PTR(&tilegrid_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_tile_width), KS_ROM_PTR(&tilegrid_tile_width_obj)},
    {KS_ROM_QSTR(KS_QSTR_tile_height), KS_ROM_PTR(&tilegrid_tile_height_obj)},
    {KS_ROM_QSTR(KS_QSTR_flip_x), KS_ROM_PTR(&tilegrid_flip_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_flip_y), KS_ROM_PTR(&tilegrid_flip_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_transpose_xy), KS_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {KS_ROM_QSTR(KS_QSTR_pixel_shader), KS_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {KS_ROM_QSTR(KS_QSTR_bitmap), KS_ROM_PTR(&tilegrid_bitmap_obj)},
    {KS_ROM_QSTR(KS_QSTR_contains), KS_ROM_PTR(&tilegrid_contains_obj)},
};
static KS_DEFINE_CONST_DICT(tilegrid_locals_dict, tilegrid_locals_dict_table);

// Only construction and subscripts have slots here; there is none for len() or iteration, unlike
// in Group. The flag serves the many property objects in the dictionary.
KS_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, KS_QSTR_TileGrid, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, tilegrid_make_new,
    subscr, tilegrid_subscr,
    locals_dict, &tilegrid_locals_dict);
