// The bitmapfilter module: argument checking for the colour filters and the
// weight records ChannelScale, ChannelScaleOffset, ChannelMixer and
// ChannelMixerOffset (tuples of floats with named fields).
#include <math.h>
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objtuple.h"
#include "shared-bindings/displayio/native.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/bitmapfilter/__init__.h"

// ---- weight records: each type builds an attribute tuple over its own field
// table, so a filter tells the kinds apart by the field table.

static const qstr_short_t channel_scale_fields[] = {KS_QSTR_r, KS_QSTR_g, KS_QSTR_b};
// The order of names matters: bitmapfilter_mix reads the items by index, with the three scales at
// 0 to 2 and the three offsets at 3 to 5.
static const qstr_short_t channel_scale_offset_fields[] = {KS_QSTR_r, KS_QSTR_g, KS_QSTR_b, KS_QSTR_r_add,
                                                           KS_QSTR_g_add, KS_QSTR_b_add};
static const qstr_short_t channel_mixer_fields[] = {KS_QSTR_rr, KS_QSTR_rg, KS_QSTR_rb, KS_QSTR_gr, KS_QSTR_gg,
                                                    KS_QSTR_gb, KS_QSTR_br, KS_QSTR_bg, KS_QSTR_bb};
// Listed row by row, each output channel's three weights followed by its offset, which is the
// layout of the 12-element matrix in bitmapfilter_mix, so that function can copy the items
// straight across.
static const qstr_short_t channel_mixer_offset_fields[] = {KS_QSTR_rr, KS_QSTR_rg, KS_QSTR_rb, KS_QSTR_r_add,
                                                           KS_QSTR_gr, KS_QSTR_gg, KS_QSTR_gb, KS_QSTR_g_add,
                                                           KS_QSTR_br, KS_QSTR_bg, KS_QSTR_bb, KS_QSTR_b_add};

// Builds the record: positional or keyword floats, every field required.
static ks_obj_t new_weights(const qstr_short_t *fields, size_t n_fields, size_t n_args, size_t n_kw,
    const ks_obj_t *args) {
    // Twelve is the size of the largest field table, channel_mixer_offset_fields. A longer record
    // type would need all three local arrays enlarged.
    ks_arg_t allowed[12];
    for (size_t i = 0; i < n_fields; i++) {
        allowed[i] = {fields[i], KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}};
    }
    ks_arg_val_t vals[12];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, n_fields, allowed, vals);
    ks_obj_t items[12];
    for (size_t i = 0; i < n_fields; i++) {
        // Each value goes through a float conversion, so integers are accepted and stored as
        // floats, and a value that is not a number is refused when the record is built rather than
        // when a filter uses it.
        items[i] = ks_obj_new_float(ks_obj_get_float(vals[i].u_obj));
    }
    // The field table is passed on by address, and that address is what bitmapfilter_mix later
    // compares to recognise the record type.
    return ks_obj_new_attrtuple(fields, n_fields, items);
}

// Generates a constructor and a type object from one name: ChannelScale gives
// ChannelScale_make_new and bitmapfilter_ChannelScale_type. It has to be a macro partly because
// KS_ARRAY_SIZE needs the array itself; inside new_weights the table is only a pointer, so the
// count is passed along.
#define WEIGHT_TYPE(name, fields) \
    static ks_obj_t name##_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) { \
        return new_weights(fields, KS_ARRAY_SIZE(fields), n_args, n_kw, args); \
    } \
    KS_DEFINE_CONST_OBJ_TYPE(bitmapfilter_##name##_type, KS_QSTR_##name, KS_TYPE_FLAG_NONE, make_new, name##_make_new);

WEIGHT_TYPE(ChannelScale, channel_scale_fields)
WEIGHT_TYPE(ChannelScaleOffset, channel_scale_offset_fields)
WEIGHT_TYPE(ChannelMixer, channel_mixer_fields)
WEIGHT_TYPE(ChannelMixerOffset, channel_mixer_offset_fields)

// The field table of an attribute tuple (stored after its items), or null.
static const qstr_short_t *fields_of(ks_obj_t o) {
    // Other objects have no field table after their items, so the type is tested before that slot
    // is read.
    if (!ks_obj_is_type(o, &ks_type_attrtuple)) {
        return nullptr;
    }
    ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(o);
    return (const qstr_short_t *)t->items[t->len];
}

// ---- shared checks

static displayio_bitmap_t *bitmap16(ks_obj_t o, bool writable) {
    displayio_bitmap_t *b = displayio_bitmap_self(o);
    // The filters work on 16-bit pixels only; bitmapfilter_false_color shows the layout, 5 bits of
    // red, 6 of green and 5 of blue.
    if (b->bits_per_value != 16) {
        ks_raise_ValueError(KS_ERROR_TEXT("unsupported bitmap depth"));
    }
    if (writable) {
        displayio_bitmap_check_writable(b);
    }
    return b;
}

// None becomes a null pointer, meaning no mask was given. The 16-bit depth rule of bitmap16 is not
// applied to masks.
static displayio_bitmap_t *mask_arg(ks_obj_t o) {
    return o == ks_const_none ? nullptr : displayio_bitmap_self(o);
}

static ks_obj_t bitmapfilter_morph(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // The order must match allowed_args, as the parsed values are looked up by these indices.
    enum { ARG_bitmap, ARG_weights, ARG_mul, ARG_add, ARG_threshold, ARG_offset, ARG_invert, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_weights, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mul, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_add, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_INT(0)}},
        {KS_QSTR_threshold, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_offset, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_invert, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16(args[ARG_bitmap].u_obj, true);
    ks_obj_t weights = args[ARG_weights].u_obj;
    if (!ks_obj_is_type(weights, &ks_type_tuple) && !ks_obj_is_type(weights, &ks_type_list)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), KS_QSTR_weights, KS_QSTR_tuple,
            (qstr)ks_obj_get_type(weights)->name);
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(weights, &n, &items);
    // The square root is taken in floating point, so the result may be off after truncation. The
    // two loops correct it in integers until side is the largest number whose square does not
    // exceed n: 25 gives 5, and 10 gives 3, which the next test rejects because 9 is not 10.
    size_t side = (size_t)sqrtf((float)n);
    while (side * side > n) {
        side--;
    }
    while ((side + 1) * (side + 1) <= n) {
        side++;
    }
    // The side must be odd so that the kernel has a centre pixel. An empty sequence gives side 0
    // and fails as even, 4 elements give side 2 and fail too, and 961 elements (31 x 31) is the
    // largest kernel accepted.
    if (side * side != n || side % 2 == 0 || side > 31) {
        ks_raise_ValueError(
            KS_ERROR_TEXT("weights must be a sequence with an odd square number of elements (usually 9 or 25)"));
    }
    // Sized for the largest side let through above; raising the limit of 31 means enlarging this
    // array as well.
    int32_t w[31 * 31];
    int32_t sum = 0;
    for (size_t i = 0; i < n; i++) {
        // The range limit also keeps the sum within 32 bits: 961 weights of -32768 add up to
        // -31490048.
        w[i] = (int32_t)ks_arg_validate_int_range(ks_obj_get_int(items[i]), -32768, 32767, KS_QSTR_weights);
        sum += w[i];
    }
    // Without an explicit mul the result is normalised by the sum of the weights, so nine ones
    // give 1/9 and a blur keeps its brightness. Kernels that sum to zero, such as edge detectors,
    // use 1 instead, which avoids dividing by zero.
    float mul = args[ARG_mul].u_obj == ks_const_none ? (sum == 0 ? 1.0f : 1.0f / (float)sum)
                                                       : ks_obj_get_float(args[ARG_mul].u_obj);
    float add = ks_obj_get_float(args[ARG_add].u_obj);
    // The kernel size is passed as the distance from the centre to the edge: side 3 gives 1, side
    // 5 gives 2 and side 31 gives 15.
    shared_module_bitmapfilter_morph(bitmap, mask_arg(args[ARG_mask].u_obj), (int)(side - 1) / 2, w, mul, add,
        args[ARG_threshold].u_bool, (int32_t)args[ARG_offset].u_int, args[ARG_invert].u_bool);
    return args[ARG_bitmap].u_obj;
}
// The minimum of 0 positional arguments lets bitmap and weights be given by keyword; the
// KS_ARG_REQUIRED flags in the table are what make them mandatory.
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_morph_obj, 0, bitmapfilter_morph);

// Reads an item without a bounds check, so the caller must first have identified the record by its
// field table and stay within that table's length.
static float field(ks_obj_t t, size_t i) {
    return ks_obj_get_float(((ks_obj_tuple_t *)KS_OBJ_TO_PTR(t))->items[i]);
}

static ks_obj_t bitmapfilter_mix(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_weights, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_weights, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16(args[ARG_bitmap].u_obj, true);
    ks_obj_t wt = args[ARG_weights].u_obj;
    const qstr_short_t *fields = fields_of(wt);
    // A matrix of three rows and four columns stored row by row: one row per output channel,
    // holding the weights of red, green and blue and then an offset. It starts at zero, so entries
    // a record type does not supply add nothing.
    float m[12] = {0};
    // The record type is recognised by the address of its field table, not by its length or names.
    // An object that is no attribute tuple yields null from fields_of, matches none of the
    // branches and ends in the error below.
    if (fields == channel_scale_fields) {
        // Scales go on the diagonal, so each channel depends only on itself: ChannelScale(0.5, 1,
        // 1) sets m[0] to 0.5 and m[5] and m[10] to 1.
        m[0] = field(wt, 0);
        m[5] = field(wt, 1);
        m[10] = field(wt, 2);
    } else if (fields == channel_scale_offset_fields) {
        m[0] = field(wt, 0);
        m[5] = field(wt, 1);
        m[10] = field(wt, 2);
        // Indices 3, 7 and 11 form the last column, the offsets of red, green and blue.
        m[3] = field(wt, 3);
        m[7] = field(wt, 4);
        m[11] = field(wt, 5);
    } else if (fields == channel_mixer_fields) {
        // Maps nine packed weights into the four-column rows, skipping the offset column: item 3,
        // gr, lands in m[4], the first entry of the green row.
        static const int at[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        for (int i = 0; i < 9; i++) {
            m[at[i]] = field(wt, i);
        }
    } else if (fields == channel_mixer_offset_fields) {
        for (int i = 0; i < 12; i++) {
            m[i] = field(wt, i);
        }
    } else {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("weights must be an object of type %q, %q, %q, or %q, not %q "),
            KS_QSTR_ChannelScale, KS_QSTR_ChannelScaleOffset, KS_QSTR_ChannelMixer, KS_QSTR_ChannelMixerOffset,
            (qstr)ks_obj_get_type(wt)->name);
    }
    shared_module_bitmapfilter_mix(bitmap, mask_arg(args[ARG_mask].u_obj), m);
    return args[ARG_bitmap].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_mix_obj, 0, bitmapfilter_mix);

static ks_obj_t bitmapfilter_solarize(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_threshold, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_threshold, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16(args[ARG_bitmap].u_obj, true);
    float threshold = args[ARG_threshold].u_obj == ks_const_none ? 0.5f : ks_obj_get_float(args[ARG_threshold].u_obj);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected along with values outside the limits.
    if (!(threshold > -1000.0f && threshold < 1000.0f)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q out of range"), KS_QSTR_threshold);
    }
    shared_module_bitmapfilter_solarize(bitmap, mask_arg(args[ARG_mask].u_obj), threshold);
    return args[ARG_bitmap].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_solarize_obj, 0, bitmapfilter_solarize);

static ks_obj_t bitmapfilter_false_color(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_palette, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_palette, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16(args[ARG_bitmap].u_obj, true);
    displayio_palette_t *palette = (displayio_palette_t *)displayio_native(args[ARG_palette].u_obj,
        &displayio_palette_type);
    // The loop below reads entries 0 to 255, so a palette of any other size is refused first.
    ks_arg_validate_length(palette->color_count, 256, KS_QSTR_palette);
    uint16_t colors[256];
    for (int i = 0; i < 256; i++) {
        uint32_t c = palette->colors[i].rgb888;
        // Packs 8-bit channels into 5-6-5 by dropping the low bits. For 0xFF8040 red becomes 31,
        // green 32 and blue 8, which together give 0xFC08.
        colors[i] = (uint16_t)(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
    }
    shared_module_bitmapfilter_false_color(bitmap, mask_arg(args[ARG_mask].u_obj), colors);
    return args[ARG_bitmap].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_false_color_obj, 0, bitmapfilter_false_color);

// round(scale x f(i / scale)) for i in 0..scale, clamped to the channel.
static void fill_table(uint8_t *out, int scale, ks_obj_t f) {
    // The upper bound is inclusive, so out needs scale + 1 entries: 32 for a scale of 31 and 64
    // for 63. The callback sees inputs from 0.0 to exactly 1.0.
    for (int i = 0; i <= scale; i++) {
        float v = ks_obj_get_float(ks_call_function_1(f, ks_obj_new_float((float)i / (float)scale)));
        // The value is limited to just outside the valid range before rounding, so infinities and
        // huge results cannot overflow the conversion to an integer; NaN becomes 0. With scale 31,
        // a result of 2.0 goes from 62 to 32 here and to 31 on the next line, while 0.5 gives 15.5
        // and rounds to 16.
        int r = isnan(v) ? 0 : (int)lroundf(fminf(fmaxf(v * (float)scale, -1.0f), (float)scale + 1.0f));
        out[i] = (uint8_t)(r < 0 ? 0 : r > scale ? scale : r);
    }
}

static ks_obj_t bitmapfilter_lookup(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_bitmap, ARG_lookup, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_bitmap, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_lookup, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16(args[ARG_bitmap].u_obj, true);
    ks_obj_t lookup = args[ARG_lookup].u_obj;
    // A single callable serves all three channels. Anything else must be a sequence of exactly
    // three, taken in the order red, green, blue.
    ks_obj_t fr = lookup, fg = lookup, fb = lookup;
    if (!ks_obj_is_callable(lookup)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(lookup, &len, &items);
        ks_arg_validate_length(len, 3, KS_QSTR_lookup);
        fr = items[0];
        fg = items[1];
        fb = items[2];
    }
    bitmapfilter_lookup_table_t table;
    // Green has 6 bits in a 16-bit pixel and so uses 63 where red and blue use 31. The callbacks
    // run while the tables are being filled, before the filter call, so an exception in one of
    // them ends the function with no filtering done.
    fill_table(table.r, 31, fr);
    fill_table(table.g, 63, fg);
    fill_table(table.b, 31, fb);
    shared_module_bitmapfilter_lookup(bitmap, mask_arg(args[ARG_mask].u_obj), &table);
    return args[ARG_bitmap].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_lookup_obj, 0, bitmapfilter_lookup);

static void precompute(ks_obj_t f, uint8_t *table) {
    for (int i = 0; i < 64; i++) {
        for (int j = 0; j < 64; j++) {
            float v = ks_obj_get_float(
                ks_call_function_2(f, ks_obj_new_float((float)i / 63.0f), ks_obj_new_float((float)j / 63.0f)));
            // NaN and negative results become 0 and results above 1 become 1, so the scaled value
            // fits in 6 bits.
            v = isnan(v) || v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            table[i * 64 + j] = (uint8_t)lroundf(63.0f * v);
        }
    }
}

static ks_obj_t bitmapfilter_blend_precompute(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_lookup, ARG_table };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_lookup, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_table, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t table = args[ARG_table].u_obj;
    // 4096 is 64 x 64, one byte for each pair of inputs that precompute samples.
    if (table == ks_const_none) {
        table = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_bytearray), KS_OBJ_NEW_SMALL_INT(4096));
    }
    ks_buffer_info_t info;
    // Accepts a writable buffer of exactly 4096 bytes, whatever its type; a buffer of another
    // length gets the same TypeError as an object with no buffer.
    if (!ks_get_buffer(table, &info, KS_BUFFER_WRITE) || info.len != 4096) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), KS_QSTR_table, KS_QSTR_bytearray,
            KS_QSTR_NoneType, (qstr)ks_obj_get_type(table)->name);
    }
    // Fills the table in place and returns the same object, so a caller can reuse one table for
    // several functions. If the callback raises partway, the entries already computed stay
    // written.
    precompute(args[ARG_lookup].u_obj, (uint8_t *)info.buf);
    return table;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_precompute_obj, 0, bitmapfilter_blend_precompute);

static ks_obj_t bitmapfilter_blend(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_dest, ARG_src1, ARG_src2, ARG_lookup, ARG_mask };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_dest, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_src1, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_src2, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_lookup, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mask, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *dest = displayio_bitmap_self(args[ARG_dest].u_obj);
    displayio_bitmap_t *src1 = displayio_bitmap_self(args[ARG_src1].u_obj);
    displayio_bitmap_t *src2 = displayio_bitmap_self(args[ARG_src2].u_obj);
    // All three bitmaps must agree in width, height and depth, which lets the blend walk them with
    // the same coordinates.
    if (dest->width != src1->width || dest->width != src2->width || dest->height != src1->height ||
        dest->height != src2->height || dest->bits_per_value != src1->bits_per_value ||
        dest->bits_per_value != src2->bits_per_value) {
        ks_raise_ValueError(KS_ERROR_TEXT("bitmap size and depth must match"));
    }
    // Called for its checks alone. As the depths were just found equal, requiring 16 bits of dest
    // covers both sources too, while only dest has to be writable.
    bitmap16(args[ARG_dest].u_obj, true);
    ks_obj_t lookup = args[ARG_lookup].u_obj;
    ks_buffer_info_t info;
    const uint8_t *table;
    // A callable is sampled anew on each blend, at the cost of 4096 calls. Passing the result of
    // blend_precompute takes the next branch instead and uses that table directly, which pays off
    // when the same blend is repeated.
    if (ks_obj_is_callable(lookup)) {
        uint8_t *t = m_new(uint8_t, 4096);
        precompute(lookup, t);
        table = t;
    } else if (ks_get_buffer(lookup, &info, KS_BUFFER_READ) && info.len == 4096) {
        table = (const uint8_t *)info.buf;
    } else {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), KS_QSTR_lookup,
            KS_QSTR_function, KS_QSTR_bytearray, (qstr)ks_obj_get_type(lookup)->name);
    }
    shared_module_bitmapfilter_blend(dest, src1, src2, mask_arg(args[ARG_mask].u_obj), table);
    return args[ARG_dest].u_obj;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_obj, 0, bitmapfilter_blend);

// The names visible from Python. The four weight types are those generated by WEIGHT_TYPE, and
// every filter except blend_precompute returns the bitmap it wrote to.
static const ks_rom_map_elem_t bitmapfilter_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_bitmapfilter)},
    {KS_ROM_QSTR(KS_QSTR_ChannelScale), KS_ROM_PTR(&bitmapfilter_ChannelScale_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelScaleOffset), KS_ROM_PTR(&bitmapfilter_ChannelScaleOffset_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelMixer), KS_ROM_PTR(&bitmapfilter_ChannelMixer_type)},
    {KS_ROM_QSTR(KS_QSTR_ChannelMixerOffset), KS_ROM_PTR(&bitmapfilter_ChannelMixerOffset_type)},
    {KS_ROM_QSTR(KS_QSTR_blend), KS_ROM_PTR(&bitmapfilter_blend_obj)},
    {KS_ROM_QSTR(KS_QSTR_blend_precompute), KS_ROM_PTR(&bitmapfilter_blend_precompute_obj)},
    {KS_ROM_QSTR(KS_QSTR_false_color), KS_ROM_PTR(&bitmapfilter_false_color_obj)},
    {KS_ROM_QSTR(KS_QSTR_lookup), KS_ROM_PTR(&bitmapfilter_lookup_obj)},
    {KS_ROM_QSTR(KS_QSTR_mix), KS_ROM_PTR(&bitmapfilter_mix_obj)},
    {KS_ROM_QSTR(KS_QSTR_morph), KS_ROM_PTR(&bitmapfilter_morph_obj)},
    {KS_ROM_QSTR(KS_QSTR_solarize), KS_ROM_PTR(&bitmapfilter_solarize_obj)},
};
static KS_DEFINE_CONST_DICT(bitmapfilter_module_globals, bitmapfilter_module_globals_table);

// Declared extern first because the const definition that follows would otherwise have internal
// linkage in C++.
extern const ks_obj_module_t bitmapfilter_module;
const ks_obj_module_t bitmapfilter_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&bitmapfilter_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_bitmapfilter, bitmapfilter_module);
