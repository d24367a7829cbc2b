// The bitmaptools module: argument checking for the drawing, copying,
// blending, dithering and raw-file functions over displayio Bitmaps.
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/binary.h"
#include "shared-bindings/displayio/native.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-module/bitmaptools/__init__.h"

// Turns script arguments into checked C values for the bitmap operations and publishes those
// operations as a module. Each wrapper follows one path: parse the arguments into an array,
// resolve the destination through dest_arg, check the rest, then hand plain integers, floats and
// pointers to a common_hal_bitmaptools_ function that does the pixel work. The wrappers return
// None and report bad input by raising before that call, so a refused call never reaches the
// drawing code. The small helpers hold the rules that several wrappers share. The file keeps no
// mutable state of its own; its static data is constant tables.
static const ks_rom_map_elem_t blendmode_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_Normal), KS_ROM_INT(BITMAPTOOLS_BLENDMODE_NORMAL)},
    {KS_ROM_QSTR(KS_QSTR_Screen), KS_ROM_INT(BITMAPTOOLS_BLENDMODE_SCREEN)},
};
static KS_DEFINE_CONST_DICT(blendmode_locals_dict, blendmode_locals_dict_table);
// The type has no slots besides its locals dictionary, so it serves as a namespace:
// BlendMode.Normal evaluates to a plain integer. That is why alphablend reads the mode with
// ks_obj_get_int and checks a numeric range instead of an object type.
KS_DEFINE_CONST_OBJ_TYPE(bitmaptools_blendmode_type, KS_QSTR_BlendMode, KS_TYPE_FLAG_NONE,
    locals_dict, &blendmode_locals_dict);

static const ks_rom_map_elem_t dither_algorithm_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_Atkinson), KS_ROM_INT(DITHER_ALGO_ATKINSON)},
    {KS_ROM_QSTR(KS_QSTR_FloydStenberg), KS_ROM_INT(DITHER_ALGO_FLOYD_STENBERG)},
};
static KS_DEFINE_CONST_DICT(dither_algorithm_locals_dict, dither_algorithm_locals_dict_table);
// Built like the blend mode type, as a holder of integer constants that dither reads back as a
// number.
KS_DEFINE_CONST_OBJ_TYPE(bitmaptools_dither_algorithm_type, KS_QSTR_DitherAlgorithm, KS_TYPE_FLAG_NONE,
    locals_dict, &dither_algorithm_locals_dict);

// A writable bitmap argument.
static displayio_bitmap_t *dest_arg(ks_obj_t o) {
    displayio_bitmap_t *b = displayio_bitmap_self(o);
    // The call's result is not used, so a refusal has to leave by raising. Source bitmaps and
    // masks are only read, which is why the wrappers resolve them with displayio_bitmap_self
    // alone.
    displayio_bitmap_check_writable(b);
    return b;
}

// Gives the largest pixel value a bitmap accepts: 1 bit gives 1, 8 bits give 255, 16 bits give
// 65535. Depths of 31 and up are capped at 0x3FFFFFFF, which also keeps the shift away from 32,
// where shifting a 32-bit unsigned value is undefined.
static ks_int_t max_value(displayio_bitmap_t *b) {
    return b->bits_per_value >= 31 ? 0x3FFFFFFF : (ks_int_t)((1u << b->bits_per_value) - 1);
}

// The value rule: below 2^bits of the target.
static uint32_t value_arg(displayio_bitmap_t *b, ks_obj_t v, ks_rom_error_text_t msg) {
    ks_int_t value = ks_obj_get_int(v);
    // The test runs on the signed number, before the cast, so -1 is refused instead of turning
    // into 4294967295. For an 8-bit bitmap 255 passes and 256 raises. The caller supplies the
    // message because the wrappers word this error differently.
    if (value < 0 || value > max_value(b)) {
        ks_raise_ValueError(msg);
    }
    return (uint32_t)value;
}

// Converts None or an integer into a flag and a value. The separate flag is needed because 0 is an
// ordinary pixel value: None gives {false, 0}, while 0 gives {true, 0}.
static bitmaptools_optional_t optional_arg(ks_obj_t v) {
    bitmaptools_optional_t o = {false, 0};
    if (v != ks_const_none) {
        o.present = true;
        o.value = (uint32_t)ks_obj_get_int(v);
    }
    return o;
}

static int16_t int16_arg(ks_obj_t v, qstr name) {
    // The range check comes before the narrowing cast, so 32768 raises an error that carries the
    // argument's name instead of wrapping round to -32768.
    return (int16_t)ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, name);
}

// The coordinate-range rule: the first coordinate 0 to limit, the second None
// (the limit) or from the first to the limit.
static void coordinate_range(ks_obj_t first, ks_obj_t second, int32_t limit, qstr first_name, qstr second_name,
    int16_t *lo, int16_t *hi) {
    *lo = (int16_t)ks_arg_validate_int_range(ks_obj_get_int(first), 0, limit, first_name);
    // The first coordinate must already be stored, because it is the lower bound for the second.
    // With a limit of 100 and a first of 20, None gives 20 to 100, 20 gives an empty range, and 10
    // raises. Both results are int16_t, so the limit must not exceed 32767.
    if (second == ks_const_none) {
        *hi = (int16_t)limit;
    } else {
        *hi = (int16_t)ks_arg_validate_int_range(ks_obj_get_int(second), *lo, limit, second_name);
    }
}

// dest_bitmap, x1, y1, x2, y2, value: fill_region and draw_line.
static const ks_arg_t two_point_args[] = {
    {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_x1, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_y1, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_x2, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_y2, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_value, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
};

static ks_obj_t bitmaptools_fill_region(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // The parser fills args in table order, so these enumerators must stay in step with
    // two_point_args. Adding or moving an entry in the table means changing this enum and the one
    // in bitmaptools_draw_line too.
    enum { ARG_dest_bitmap, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    ks_arg_val_t args[KS_ARRAY_SIZE(two_point_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(two_point_args), two_point_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    int16_t x1, x2, y1, y2;
    // The limits are the bitmap's width and height themselves, not one less, since x2 and y2 may
    // equal the size. Passing None for x2 or y2 extends the region to that edge; the argument
    // still has to be given, because the table marks it as required.
    coordinate_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, dest->width, KS_QSTR_x1, KS_QSTR_x2, &x1, &x2);
    coordinate_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, dest->height, KS_QSTR_y1, KS_QSTR_y2, &y1, &y2);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, KS_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_fill_region(dest, x1, y1, x2, y2, value);
    return ks_const_none;
}
// The 0 is the minimum number of positional arguments. It stays at zero even though some arguments
// are required, so that a script can pass those by keyword; the KS_ARG_REQUIRED flags in the table
// make the parser insist on them.
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_fill_region_obj, 0, bitmaptools_fill_region);

static ks_obj_t bitmaptools_boundary_fill(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_fill_color_value, ARG_replaced_color_value };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_y, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_fill_color_value, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_replaced_color_value, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    uint32_t fill = value_arg(dest, args[ARG_fill_color_value].u_obj, KS_ERROR_TEXT("value out of range of target"));
    // Built by hand instead of through optional_arg because the replaced value must also pass the
    // depth rule in value_arg, with a message of its own. Left at {false, 0}, it tells the fill
    // that no particular colour was named.
    bitmaptools_optional_t replaced = {false, 0};
    if (args[ARG_replaced_color_value].u_obj != ks_const_none) {
        replaced.present = true;
        replaced.value = value_arg(dest, args[ARG_replaced_color_value].u_obj,
            KS_ERROR_TEXT("background value out of range of target"));
    }
    ks_int_t x = ks_obj_get_int(args[ARG_x].u_obj), y = ks_obj_get_int(args[ARG_y].u_obj);
    // The start point has to be an existing pixel, so the upper bounds are exclusive here, unlike
    // in coordinate_range: on a bitmap 10 wide, x = 9 passes and x = 10 raises. Checking the wide
    // integers first also means the int16_t casts below cannot hide an out-of-range number.
    if (x < 0 || y < 0 || x >= dest->width || y >= dest->height) {
        ks_raise_ValueError(KS_ERROR_TEXT("out of range of target"));
    }
    common_hal_bitmaptools_boundary_fill(dest, (int16_t)x, (int16_t)y, fill, replaced);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_boundary_fill_obj, 0, bitmaptools_boundary_fill);

static ks_obj_t bitmaptools_draw_line(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    ks_arg_val_t args[KS_ARRAY_SIZE(two_point_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(two_point_args), two_point_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, KS_ERROR_TEXT("out of range of target"));
    // Endpoints are held to the int16_t range and not to the bitmap, so a line may start or end
    // outside it, for example at x = -5. C++ does not fix the order in which arguments are
    // evaluated, so when several coordinates are bad, which one is reported first is not settled.
    common_hal_bitmaptools_draw_line(dest, int16_arg(args[ARG_x1].u_obj, KS_QSTR_x1),
        int16_arg(args[ARG_y1].u_obj, KS_QSTR_y1), int16_arg(args[ARG_x2].u_obj, KS_QSTR_x2),
        int16_arg(args[ARG_y2].u_obj, KS_QSTR_y2), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_line_obj, 0, bitmaptools_draw_line);

// Bytes per element of a buffer's typecode.
static size_t element_size(const ks_buffer_info_t *info) {
    // Receives the alignment that the size lookup also reports; nothing here uses it. Bytearrays
    // are answered directly as 1, and other typecodes are looked up in '@' mode, the native
    // layout, so the result matches how the elements lie in memory.
    size_t align;
    return info->typecode == BYTEARRAY_TYPECODE ? 1 : ks_binary_get_size('@', (char)info->typecode, &align);
}

static ks_obj_t bitmaptools_draw_polygon(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_xs, ARG_ys, ARG_value, ARG_close };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_xs, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_ys, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_value, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_close, KS_ARG_BOOL, {.u_bool = true}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    ks_buffer_info_t xs, ys;
    ks_get_buffer_raise(args[ARG_xs].u_obj, &xs, KS_BUFFER_READ);
    ks_get_buffer_raise(args[ARG_ys].u_obj, &ys, KS_BUFFER_READ);
    size_t xsize = element_size(&xs), ysize = element_size(&ys);
    // A single element size is passed on for both arrays, so they have to agree. The typecodes
    // themselves are not compared: a signed and an unsigned 16-bit array both have size 2 and pass
    // together.
    if (xsize != ysize) {
        ks_raise_ValueError(KS_ERROR_TEXT("Coordinate arrays types have different sizes"));
    }
    // Limits the elements to widths of 1, 2 or 4 bytes. It must come before the length comparison,
    // which divides by these sizes and would fail on a zero.
    if (xsize != 1 && xsize != 2 && xsize != 4) {
        ks_raise_ValueError(KS_ERROR_TEXT("Coordinate arrays types have different sizes"));
    }
    // Lengths are compared in elements, since len counts bytes. Two 8-byte arrays of 2-byte
    // elements give 4 points each, and that count is what the drawing function receives. Bytes
    // left over after the last full element are dropped by the division.
    if (xs.len / xsize != ys.len / ysize) {
        ks_raise_ValueError(KS_ERROR_TEXT("Coordinate arrays have different lengths"));
    }
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, KS_ERROR_TEXT("out of range of target"));
    common_hal_bitmaptools_draw_polygon(dest, xs.buf, ys.buf, xsize, xs.len / xsize, value, args[ARG_close].u_bool);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_polygon_obj, 0, bitmaptools_draw_polygon);

static ks_obj_t bitmaptools_draw_circle(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_radius, ARG_value };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_y, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_radius, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_value, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, KS_ERROR_TEXT("out of range of target"));
    // The centre may lie on the far edge, as x = width is accepted. The radius is not tied to the
    // bitmap's size, so a circle may reach past its borders. The 32767 ceiling keeps the int16_t
    // cast of the radius lossless.
    ks_int_t x = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_x].u_obj), 0, dest->width, KS_QSTR_x);
    ks_int_t y = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_y].u_obj), 0, dest->height, KS_QSTR_y);
    ks_int_t r = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_radius].u_obj), 0, 32767, KS_QSTR_radius);
    common_hal_bitmaptools_draw_circle(dest, (int16_t)x, (int16_t)y, (int16_t)r, value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_circle_obj, 0, bitmaptools_draw_circle);

// Refuses a copy whose source has more bits per pixel than the destination, since a source value
// might then not fit. A 4-bit source into an 8-bit destination passes; 8-bit into 4-bit raises.
// Only the depths are compared, so the refusal holds even if the pixels present are all small.
// Used by blit and rotozoom.
static void check_palette_size(displayio_bitmap_t *dest, displayio_bitmap_t *source) {
    if (dest->bits_per_value < source->bits_per_value) {
        ks_raise_ValueError(KS_ERROR_TEXT("source palette too large"));
    }
}

static ks_obj_t bitmaptools_blit(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source_index,
           ARG_skip_dest_index };
    // Arguments whose default is None are declared as objects instead of integers, because an
    // integer entry could not tell "not given" from a number. The two skip indexes are
    // keyword-only, so they cannot be mistaken for further coordinates.
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_y, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_x2, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_y2, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_skip_source_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_skip_dest_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    displayio_bitmap_t *source = displayio_bitmap_self(args[ARG_source_bitmap].u_obj);
    ks_int_t x = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_x].u_obj), 0, dest->width, KS_QSTR_x);
    ks_int_t y = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_y].u_obj), 0, dest->height, KS_QSTR_y);
    int16_t x1, x2, y1, y2;
    // x1 to y2 choose a rectangle in the source, so they are measured against the source's size,
    // while x and y above are a position in the destination. With the defaults 0 and None the
    // rectangle covers the full source.
    coordinate_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, source->width, KS_QSTR_x1, KS_QSTR_x2, &x1, &x2);
    coordinate_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, source->height, KS_QSTR_y1, KS_QSTR_y2, &y1, &y2);
    check_palette_size(dest, source);
    common_hal_bitmaptools_blit(dest, source, (int16_t)x, (int16_t)y, x1, y1, x2, y2,
        optional_arg(args[ARG_skip_source_index].u_obj), optional_arg(args[ARG_skip_dest_index].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_blit_obj, 0, bitmaptools_blit);

static ks_obj_t bitmaptools_arrayblit(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_data, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_index };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_data, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_x1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_y1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_x2, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_y2, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_skip_index, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = dest_arg(args[ARG_bitmap].u_obj);
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[ARG_data].u_obj, &info, KS_BUFFER_READ);
    int16_t x1, x2, y1, y2;
    coordinate_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, bitmap->width, KS_QSTR_x1, KS_QSTR_x2, &x1, &x2);
    coordinate_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, bitmap->height, KS_QSTR_y1, KS_QSTR_y2, &y1, &y2);
    size_t size = element_size(&info);
    // After this step size is 1, 2 or 4, so the division in the length check cannot be by zero.
    if (size != 1 && size != 2 && size != 4) {
        size = 1;
    }
    // Neither difference can be negative, because coordinate_range keeps each second coordinate at
    // or above the first; otherwise the size_t casts would produce huge numbers. For x 2 to 10 and
    // y 0 to 3 this gives 8 * 3 = 24 elements, or 48 bytes of 2-byte data.
    size_t needed = (size_t)(x2 - x1) * (size_t)(y2 - y1);
    // The buffer may hold more than the region needs, but not less. An empty region needs 0
    // elements, so an empty buffer passes for it.
    if (info.len / size < needed) {
        ks_raise_IndexError(KS_ERROR_TEXT("index out of range"));
    }
    common_hal_bitmaptools_arrayblit(bitmap, info.buf, size, x1, y1, x2, y2, optional_arg(args[ARG_skip_index].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_arrayblit_obj, 0, bitmaptools_arrayblit);

static ks_obj_t bitmaptools_replace_color(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_old_color, ARG_new_color };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_old_color, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_new_color, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = dest_arg(args[ARG_bitmap].u_obj);
    ks_int_t max = max_value(bitmap);
    ks_int_t old_color = args[ARG_old_color].u_int, new_color = args[ARG_new_color].u_int;
    // The colours arrive as integers from the parser, so value_arg, which takes an object, does
    // not fit here. The same limit from max_value applies to both colours, and they share one
    // message. Signed comparison catches negatives before the casts to uint32_t.
    if (old_color < 0 || old_color > max || new_color < 0 || new_color > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q out of range"), KS_QSTR_color);
    }
    common_hal_bitmaptools_replace_color(bitmap, (uint32_t)old_color, (uint32_t)new_color);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_replace_color_obj, 0, bitmaptools_replace_color);

static ks_obj_t bitmaptools_readinto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_file, ARG_bits_per_pixel, ARG_element_size, ARG_reverse_pixels_in_element,
           ARG_swap_bytes_in_element, ARG_reverse_rows };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_file, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_bits_per_pixel, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_element_size, KS_ARG_INT, {.u_int = 1}},
        {KS_QSTR_reverse_pixels_in_element, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_swap_bytes_in_element, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_reverse_rows, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = dest_arg(args[ARG_bitmap].u_obj);
    ks_int_t element_size = args[ARG_element_size].u_int;
    // An element is the unit in which the file's bytes are grouped, which the reverse and swap
    // options refer to. Checked first, because the 24-bit case below relies on knowing the element
    // size.
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid element_size %d, must be, 1, 2, or 4"), (int)element_size);
    }
    ks_int_t bpp = args[ARG_bits_per_pixel].u_int;
    // The accepted depths share one exit, and only 24 has an extra condition.
    switch (bpp) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            break;
        case 24:
            // A 24-bit pixel takes 3 bytes, which is not a multiple of 2 or 4, so pixels would
            // straddle larger elements. With 24 bits, element_size 1 passes and 2 raises; with 16
            // bits, both pass.
            if (element_size != 1) {
                ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid element size %d for bits_per_pixel %d\r\n"),
                    (int)element_size, (int)bpp);
            }
            break;
        default:
            ks_raise_ValueError_varg(KS_ERROR_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"),
                (int)bpp);
    }
    // The file object is handed on as it came, without a check in this wrapper. The bitmap is
    // passed with the layout options, and the function returns nothing, so failures while reading
    // have to surface as exceptions.
    common_hal_bitmaptools_readinto(bitmap, args[ARG_file].u_obj, (int)element_size, (int)bpp,
        args[ARG_reverse_pixels_in_element].u_bool, args[ARG_swap_bytes_in_element].u_bool,
        args[ARG_reverse_rows].u_bool);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_readinto_obj, 0, bitmaptools_readinto);

// A clip point: None or an (x, y) tuple.
static void clip_point(ks_obj_t v, int16_t def_x, int16_t def_y, int16_t *x, int16_t *y) {
    // None selects both defaults together; a script cannot leave out just one half of a point.
    if (v == ks_const_none) {
        *x = def_x;
        *y = def_y;
        return;
    }
    // The type test comes before the items are fetched, and it demands a tuple, so a list such as
    // [0, 0] is refused. The coordinates then go through int16_arg only: they need not lie inside
    // the bitmap, but (0, 40000) raises.
    if (!ks_obj_is_type(v, &ks_type_tuple)) {
        ks_raise_ValueError(KS_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(v, &len, &items);
    if (len != 2) {
        ks_raise_ValueError(KS_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    *x = int16_arg(items[0], KS_QSTR_x);
    *y = int16_arg(items[1], KS_QSTR_y);
}

// Resolves an optional coordinate. The default is returned as it is, without the range check, so
// the caller must pass one that already fits in int16_t.
static int16_t int16_or_default(ks_obj_t v, int16_t def, qstr name) {
    return v == ks_const_none ? def : int16_arg(v, name);
}

static ks_obj_t bitmaptools_rotozoom(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_ox, ARG_oy, ARG_dest_clip0, ARG_dest_clip1, ARG_px, ARG_py,
           ARG_source_clip0, ARG_source_clip1, ARG_angle, ARG_scale, ARG_skip_index };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_ox, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_oy, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_dest_clip0, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_dest_clip1, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_px, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_py, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_clip0, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_clip1, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_angle, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_scale, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_skip_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    displayio_bitmap_t *source = displayio_bitmap_self(args[ARG_source_bitmap].u_obj);
    check_palette_size(dest, source);
    // The origin in the destination and the pivot in the source each default to the middle of
    // their bitmap. The division is on integers, so a width of 5 gives 2.
    int16_t ox = int16_or_default(args[ARG_ox].u_obj, (int16_t)(dest->width / 2), KS_QSTR_ox);
    int16_t oy = int16_or_default(args[ARG_oy].u_obj, (int16_t)(dest->height / 2), KS_QSTR_oy);
    int16_t px = int16_or_default(args[ARG_px].u_obj, (int16_t)(source->width / 2), KS_QSTR_px);
    int16_t py = int16_or_default(args[ARG_py].u_obj, (int16_t)(source->height / 2), KS_QSTR_py);
    int16_t d0x, d0y, d1x, d1y, s0x, s0y, s1x, s1y;
    clip_point(args[ARG_dest_clip0].u_obj, 0, 0, &d0x, &d0y);
    // The second clip corner defaults to the full width and height, the same far-edge convention
    // that coordinate_range uses, so leaving out both corners selects the full bitmap.
    clip_point(args[ARG_dest_clip1].u_obj, (int16_t)dest->width, (int16_t)dest->height, &d1x, &d1y);
    clip_point(args[ARG_source_clip0].u_obj, 0, 0, &s0x, &s0y);
    clip_point(args[ARG_source_clip1].u_obj, (int16_t)source->width, (int16_t)source->height, &s1x, &s1y);
    float angle = args[ARG_angle].u_obj == ks_const_none ? 0.0f : ks_obj_get_float(args[ARG_angle].u_obj);
    float scale = args[ARG_scale].u_obj == ks_const_none ? 1.0f : ks_obj_get_float(args[ARG_scale].u_obj);
    // A negative scale is replaced by the default of 1.0 and does not raise, so -2 draws at normal
    // size.
    if (scale < 0) {
        scale = 1.0f;
    }
    common_hal_bitmaptools_rotozoom(dest, ox, oy, d0x, d0y, d1x, d1y, source, px, py, s0x, s0y, s1x, s1y, angle, scale,
        optional_arg(args[ARG_skip_index].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_rotozoom_obj, 0, bitmaptools_rotozoom);

// Groups the four 16-bit 565 layouts, which differ in colour and byte order but share one depth
// rule. alphablend and dither both use it, so a layout added here is accepted by both.
static bool colorspace_is_565(displayio_colorspace_t cs) {
    return cs == DISPLAYIO_COLORSPACE_RGB565 || cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED ||
           cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
}

static ks_obj_t bitmaptools_alphablend(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest, ARG_src1, ARG_src2, ARG_colorspace, ARG_factor1, ARG_factor2, ARG_blendmode, ARG_skip1,
           ARG_skip2, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_bitmap_1, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_bitmap_2, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_colorspace, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_factor_1, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_factor_2, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_blendmode, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_skip_source1_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_skip_source2_index, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest].u_obj);
    displayio_bitmap_t *s1 = displayio_bitmap_self(args[ARG_src1].u_obj);
    displayio_bitmap_t *s2 = displayio_bitmap_self(args[ARG_src2].u_obj);
    displayio_colorspace_t cs = displayio_validate_colorspace(args[ARG_colorspace].u_obj, KS_QSTR_colorspace);
    float f1 = args[ARG_factor1].u_obj == ks_const_none ? 0.5f : ks_obj_get_float(args[ARG_factor1].u_obj);
    // Without a second factor the two add up to 1: a first factor of 0.3 gives 0.7. This is
    // computed before the first factor is checked, but a bad first factor is still the one
    // reported, because its range check runs first.
    float f2 = args[ARG_factor2].u_obj == ks_const_none ? 1.0f - f1 : ks_obj_get_float(args[ARG_factor2].u_obj);
    // factors beyond 0-1 would overflow the 16.16 arithmetic
    f1 = ks_arg_validate_float_range(f1, 0, 1, KS_QSTR_factor_1);
    f2 = ks_arg_validate_float_range(f2, 0, 1, KS_QSTR_factor_2);
    // The upper bound is a literal, so adding a blend mode means raising it here as well as
    // extending the BlendMode table.
    ks_int_t mode = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_blendmode].u_obj), 0, 1, KS_QSTR_blendmode);
    // The three bitmaps must agree in width, height and depth. The depth checks further down rely
    // on this: they look at dest alone, and the result then holds for both sources.
    if (dest->width != s1->width || dest->width != s2->width || dest->height != s1->height ||
        dest->height != s2->height || dest->bits_per_value != s1->bits_per_value ||
        dest->bits_per_value != s2->bits_per_value) {
        ks_raise_ValueError(KS_ERROR_TEXT("Bitmap size and bits per value must match"));
    }
    // Ties the colourspace to the pixel depth: 16 bits for the 565 layouts, 8 for L8. Other
    // colourspaces that displayio_validate_colorspace lets through end in the last branch and
    // raise.
    if (colorspace_is_565(cs)) {
        if (dest->bits_per_value != 16) {
            ks_raise_ValueError(KS_ERROR_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
        }
    } else if (cs == DISPLAYIO_COLORSPACE_L8) {
        if (dest->bits_per_value != 8) {
            ks_raise_ValueError(KS_ERROR_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
        }
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported colorspace"));
    }
    // A null pointer tells the blend function that there is no mask, so it must stay null when the
    // argument is None.
    displayio_bitmap_t *mask = nullptr;
    if (args[ARG_mask].u_obj != ks_const_none) {
        mask = displayio_bitmap_self(args[ARG_mask].u_obj);
        if (mask->width != dest->width || mask->height != dest->height) {
            ks_raise_ValueError(KS_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
        }
        // The mask's depth is fixed at 8 bits whatever the other bitmaps use, so a 16-bit blend
        // still takes an 8-bit mask. This is why the mask is left out of the matching test above.
        if (mask->bits_per_value != 8) {
            ks_raise_ValueError(KS_ERROR_TEXT("Mask bitmap must have 8 bits per pixel"));
        }
    }
    common_hal_bitmaptools_alphablend(dest, s1, s2, cs, f1, f2, (bitmaptools_blendmode_t)mode,
        optional_arg(args[ARG_skip1].u_obj), optional_arg(args[ARG_skip2].u_obj), mask);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_alphablend_obj, 0, bitmaptools_alphablend);

static ks_obj_t bitmaptools_dither(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_source_colorspace, ARG_algorithm };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_source_colorspace, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_algorithm, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = dest_arg(args[ARG_dest_bitmap].u_obj);
    displayio_bitmap_t *source = displayio_bitmap_self(args[ARG_source_bitmap].u_obj);
    displayio_colorspace_t cs = displayio_validate_colorspace(args[ARG_source_colorspace].u_obj, KS_QSTR_source_colorspace);
    // As with the blend mode, the bound is a literal and has to grow with the DitherAlgorithm
    // table.
    ks_int_t algorithm = ks_arg_validate_int_range(ks_obj_get_int(args[ARG_algorithm].u_obj), 0, 1, KS_QSTR_algorithm);
    // Only the sizes have to match here. Unlike alphablend, the depths may differ, because
    // dithering can reduce colours: a 16-bit source may go to a 1-bit destination. Mismatches
    // raise TypeError in this wrapper, where alphablend raises ValueError.
    if (dest->width != source->width || dest->height != source->height) {
        ks_raise_TypeError(KS_ERROR_TEXT("bitmap sizes must match"));
    }
    if (dest->bits_per_value != 1 && dest->bits_per_value != 16) {
        ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 2 or 65536"));
    }
    // The source depth follows from its colourspace, 16 bits for 565 and 8 for L8, independently
    // of the destination's 1 or 16 bits.
    if (colorspace_is_565(cs)) {
        if (source->bits_per_value != 16) {
            ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 65536"));
        }
    } else if (cs == DISPLAYIO_COLORSPACE_L8) {
        if (source->bits_per_value != 8) {
            ks_raise_TypeError(KS_ERROR_TEXT("source_bitmap must have value_count of 8"));
        }
    } else {
        ks_raise_TypeError(KS_ERROR_TEXT("unsupported colorspace for dither"));
    }
    common_hal_bitmaptools_dither(dest, source, cs, (bitmaptools_dither_algorithm_t)algorithm);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_dither_obj, 0, bitmaptools_dither);

// The keys are the names scripts see, and the values are the function objects and types defined
// above. A new wrapper stays out of reach from scripts until it has an entry here.
static const ks_rom_map_elem_t bitmaptools_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_bitmaptools)},
    {KS_ROM_QSTR(KS_QSTR_BlendMode), KS_ROM_PTR(&bitmaptools_blendmode_type)},
    {KS_ROM_QSTR(KS_QSTR_DitherAlgorithm), KS_ROM_PTR(&bitmaptools_dither_algorithm_type)},
    {KS_ROM_QSTR(KS_QSTR_alphablend), KS_ROM_PTR(&bitmaptools_alphablend_obj)},
    {KS_ROM_QSTR(KS_QSTR_arrayblit), KS_ROM_PTR(&bitmaptools_arrayblit_obj)},
    {KS_ROM_QSTR(KS_QSTR_blit), KS_ROM_PTR(&bitmaptools_blit_obj)},
    {KS_ROM_QSTR(KS_QSTR_boundary_fill), KS_ROM_PTR(&bitmaptools_boundary_fill_obj)},
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&bitmaptools_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_circle), KS_ROM_PTR(&bitmaptools_draw_circle_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_line), KS_ROM_PTR(&bitmaptools_draw_line_obj)},
    {KS_ROM_QSTR(KS_QSTR_draw_polygon), KS_ROM_PTR(&bitmaptools_draw_polygon_obj)},
    {KS_ROM_QSTR(KS_QSTR_fill_region), KS_ROM_PTR(&bitmaptools_fill_region_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&bitmaptools_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_replace_color), KS_ROM_PTR(&bitmaptools_replace_color_obj)},
    {KS_ROM_QSTR(KS_QSTR_rotozoom), KS_ROM_PTR(&bitmaptools_rotozoom_obj)},
};
static KS_DEFINE_CONST_DICT(bitmaptools_module_globals, bitmaptools_module_globals_table);

// In C++ a const object at namespace scope has internal linkage unless it was declared extern
// first. Without this line other translation units could not link to the module object.
extern const ks_obj_module_t bitmaptools_module;
const ks_obj_module_t bitmaptools_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&bitmaptools_module_globals,
};

// Ties the import name to the module object, whose globals are the constant dictionary above.
KS_REGISTER_MODULE(KS_QSTR_bitmaptools, bitmaptools_module);
