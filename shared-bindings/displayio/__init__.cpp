// The displayio module: the display object graph (bitmaps, palettes, colour
// converters, tile grids, groups). Displays and their refresh live elsewhere.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/Group.h"
#include "shared-bindings/displayio/ColorConverter.h"

// Publishes six display types to Python as attributes of the displayio module. The ROM table is
// wrapped in a constant dict, the module object takes that dict as its globals, and the
// registration binds the object to its import name. A new type needs just a row here, with its
// header included above.
static const ks_rom_map_elem_t displayio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_displayio)},
    {KS_ROM_QSTR(KS_QSTR_Bitmap), KS_ROM_PTR(&displayio_bitmap_type)},
    {KS_ROM_QSTR(KS_QSTR_ColorConverter), KS_ROM_PTR(&displayio_colorconverter_type)},
    {KS_ROM_QSTR(KS_QSTR_Colorspace), KS_ROM_PTR(&displayio_colorspace_type)},
    {KS_ROM_QSTR(KS_QSTR_Group), KS_ROM_PTR(&displayio_group_type)},
    {KS_ROM_QSTR(KS_QSTR_Palette), KS_ROM_PTR(&displayio_palette_type)},
    {KS_ROM_QSTR(KS_QSTR_TileGrid), KS_ROM_PTR(&displayio_tilegrid_type)},
};
static KS_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);

// A const object at namespace scope has internal linkage in C++, so this extern declaration is
// what lets other translation units link to the module object.
extern const ks_obj_module_t displayio_module;
const ks_obj_module_t displayio_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&displayio_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_displayio, displayio_module);
