// The busio module: the board's I2C, SPI and UART buses.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

// Publishes the three bus types as attributes of a constant module object, which the last line
// registers under the name busio.
static const ks_rom_map_elem_t busio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_busio)},
    {KS_ROM_QSTR(KS_QSTR_I2C), KS_ROM_PTR(&busio_i2c_type)},
    {KS_ROM_QSTR(KS_QSTR_SPI), KS_ROM_PTR(&busio_spi_type)},
    {KS_ROM_QSTR(KS_QSTR_UART), KS_ROM_PTR(&busio_uart_type)},
};
static KS_DEFINE_CONST_DICT(busio_module_globals, busio_module_globals_table);

// A namespace-scope const has internal linkage in C++; this declaration makes the definition below
// visible to other units.
extern const ks_obj_module_t busio_module;
const ks_obj_module_t busio_module = {{&ks_type_module}, (ks_obj_dict_t *)&busio_module_globals};
KS_REGISTER_MODULE(KS_QSTR_busio, busio_module);
