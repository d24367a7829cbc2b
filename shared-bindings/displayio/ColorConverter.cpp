// displayio.ColorConverter and the displayio.Colorspace enumeration.
#include "shared-bindings/displayio/native.h"
#include "shared-bindings/displayio/ColorConverter.h"

// Exposes the native colour converter to Python, along with integer constants that name its input
// colour spaces. Construction parses the keyword arguments, checks the colour space and only then
// allocates and sets up the record. The methods and the dither property unwrap the Python object
// through cc_self and hand over to the common_hal_displayio_colorconverter functions, so the
// conversion state lives in that record and none is kept here. The locals dictionaries and type
// objects at the end tie these functions to their Python names.
static const ks_rom_map_elem_t colorspace_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_RGB888), KS_ROM_INT(DISPLAYIO_COLORSPACE_RGB888)},
    {KS_ROM_QSTR(KS_QSTR_RGB565), KS_ROM_INT(DISPLAYIO_COLORSPACE_RGB565)},
    {KS_ROM_QSTR(KS_QSTR_RGB555), KS_ROM_INT(DISPLAYIO_COLORSPACE_RGB555)},
    {KS_ROM_QSTR(KS_QSTR_RGB565_SWAPPED), KS_ROM_INT(DISPLAYIO_COLORSPACE_RGB565_SWAPPED)},
    {KS_ROM_QSTR(KS_QSTR_RGB555_SWAPPED), KS_ROM_INT(DISPLAYIO_COLORSPACE_RGB555_SWAPPED)},
    {KS_ROM_QSTR(KS_QSTR_BGR565), KS_ROM_INT(DISPLAYIO_COLORSPACE_BGR565)},
    {KS_ROM_QSTR(KS_QSTR_BGR555), KS_ROM_INT(DISPLAYIO_COLORSPACE_BGR555)},
    {KS_ROM_QSTR(KS_QSTR_BGR565_SWAPPED), KS_ROM_INT(DISPLAYIO_COLORSPACE_BGR565_SWAPPED)},
    {KS_ROM_QSTR(KS_QSTR_BGR555_SWAPPED), KS_ROM_INT(DISPLAYIO_COLORSPACE_BGR555_SWAPPED)},
    {KS_ROM_QSTR(KS_QSTR_L8), KS_ROM_INT(DISPLAYIO_COLORSPACE_L8)},
};
static KS_DEFINE_CONST_DICT(colorspace_locals_dict, colorspace_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, KS_QSTR_Colorspace, KS_TYPE_FLAG_NONE,
    locals_dict, &colorspace_locals_dict);

// The check accepts 0 up to DISPLAYIO_COLORSPACE_L8, so it relies on L8 having the highest value
// in the enumeration; a member numbered above it would be refused until this bound moves too.
// Colorspace members are plain ints, so a bare int in the range is accepted just like the named
// constant.
displayio_colorspace_t displayio_validate_colorspace(ks_obj_t value, qstr arg_name) {
    return (displayio_colorspace_t)ks_arg_validate_int_range(ks_arg_validate_type_int(value, arg_name), 0,
        DISPLAYIO_COLORSPACE_L8, arg_name);
}

static displayio_colorconverter_t *cc_self(ks_obj_t o) {
    return (displayio_colorconverter_t *)displayio_native(o, &displayio_colorconverter_type);
}

static ks_obj_t colorconverter_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw,
    const ks_obj_t *all_args) {
    enum { ARG_input_colorspace, ARG_dither };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_input_colorspace, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_dither, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The argument is declared as an object rather than an int so that this helper makes both the
    // type check and the range check. It runs before the allocation, so a bad value leaves no
    // half-built converter behind.
    displayio_colorspace_t cs = displayio_validate_colorspace(args[ARG_input_colorspace].u_obj, KS_QSTR_input_colorspace);
    displayio_colorconverter_t *self = ks_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(self, args[ARG_dither].u_bool, cs);
    return KS_OBJ_FROM_PTR(self);
}

// Shared by convert and make_transparent, so both report a non-int under the name color.
static uint32_t color_arg(ks_obj_t color) {
    ks_int_t c = ks_arg_validate_type_int(color, KS_QSTR_color);
    return (uint32_t)c;
}

static ks_obj_t colorconverter_convert(ks_obj_t self_in, ks_obj_t color) {
    // The result becomes a Python int by way of an unsigned conversion, so a value with its top
    // bit set does not turn negative.
    return ks_obj_new_int_from_uint(common_hal_displayio_colorconverter_convert(cc_self(self_in), color_arg(color)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

static ks_obj_t colorconverter_make_transparent(ks_obj_t self_in, ks_obj_t color) {
    // The native call signals refusal by returning false; it has to be turned into an exception
    // here or the caller would never learn of it.
    if (!common_hal_displayio_colorconverter_make_transparent(cc_self(self_in), color_arg(color))) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

static ks_obj_t colorconverter_make_opaque(ks_obj_t self_in, ks_obj_t color) {
    common_hal_displayio_colorconverter_make_opaque(cc_self(self_in), 0);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

static ks_obj_t colorconverter_get_dither(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_displayio_colorconverter_get_dither(cc_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(colorconverter_get_dither_obj, colorconverter_get_dither);

static ks_obj_t colorconverter_set_dither(ks_obj_t self_in, ks_obj_t dither) {
    common_hal_displayio_colorconverter_set_dither(cc_self(self_in), ks_obj_is_true(dither));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(colorconverter_set_dither_obj, colorconverter_set_dither);
static KS_DEFINE_CONST_PROP_GETSET(colorconverter_dither_obj, &colorconverter_get_dither_obj,
    &colorconverter_set_dither_obj);

static const ks_rom_map_elem_t colorconverter_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_convert), KS_ROM_PTR(&colorconverter_convert_obj)},
    {KS_ROM_QSTR(KS_QSTR_dither), KS_ROM_PTR(&colorconverter_dither_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_transparent), KS_ROM_PTR(&colorconverter_make_transparent_obj)},
    {KS_ROM_QSTR(KS_QSTR_make_opaque), KS_ROM_PTR(&colorconverter_make_opaque_obj)},
};
static KS_DEFINE_CONST_DICT(colorconverter_locals_dict, colorconverter_locals_dict_table);

// The special-accessors flag goes with the dither property in the dictionary, whose getter and
// setter must run on attribute access. Colorspace holds only ints and needs no flag.
KS_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, KS_QSTR_ColorConverter, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, colorconverter_make_new,
    locals_dict, &colorconverter_locals_dict);
