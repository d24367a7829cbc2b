// The rainbowio module: colorwheel(n) maps a position on a 256-step colour
// wheel to 0xRRGGBB, red at 0, green at 85 and blue at 170.
#include <math.h>

#include "py/runtime.h"
#include "py/builtin.h"

static int32_t colorwheel(ks_float_t pos) {
    // Negative positions are reduced like the others (the result repeats with period 256).
    pos = pos - 256.0f * floorf(pos / 256.0f);
    int red, green, blue;
    if (pos < 85.0f) {
        int v = (int)fminf(truncf(3.0f * pos), 255.0f);
        red = 255 - v;
        green = v;
        blue = 0;
    } else if (pos < 170.0f) {
        int v = (int)fminf(truncf(3.0f * (pos - 85.0f)), 255.0f);
        red = 0;
        green = 255 - v;
        blue = v;
    } else {
        int v = (int)fminf(truncf(3.0f * (pos - 170.0f)), 255.0f);
        red = v;
        green = 0;
        blue = 255 - v;
    }
    return (red << 16) | (green << 8) | blue;
}

static ks_obj_t rainbowio_colorwheel(ks_obj_t n) {
    return KS_OBJ_NEW_SMALL_INT(colorwheel(ks_obj_get_float(n)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

static const ks_rom_map_elem_t rainbowio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_rainbowio)},
    {KS_ROM_QSTR(KS_QSTR_colorwheel), KS_ROM_PTR(&rainbowio_colorwheel_obj)},
};
static KS_DEFINE_CONST_DICT(rainbowio_module_globals, rainbowio_module_globals_table);

extern const ks_obj_module_t rainbowio_module;
const ks_obj_module_t rainbowio_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&rainbowio_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_rainbowio, rainbowio_module);
