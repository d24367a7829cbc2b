// The sdcardio module: SD cards on an SPI bus as block devices.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/sdcardio/SDCard.h"

static const ks_rom_map_elem_t sdcardio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_sdcardio)},
    {KS_ROM_QSTR(KS_QSTR_SDCard), KS_ROM_PTR(&sdcardio_SDCard_type)},
};
static KS_DEFINE_CONST_DICT(sdcardio_module_globals, sdcardio_module_globals_table);

extern const ks_obj_module_t sdcardio_module;
const ks_obj_module_t sdcardio_module = {{&ks_type_module}, (ks_obj_dict_t *)&sdcardio_module_globals};
KS_REGISTER_MODULE(KS_QSTR_sdcardio, sdcardio_module);
