// The FRDM-RW612 board description: the names printed on the board for its pins,
// and its buses (FLEXCOMM2 I2C, FLEXCOMM1 SPI, FLEXCOMM3 UART).
#include "py/builtin.h"
#include "py/obj.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"

// Builds the `board` module as constant data: a name-to-object table, a dictionary over it, and a
// module object holding that dictionary, registered under the name `board`. No code here runs to
// set up a pin; the entries store the addresses of pin records and bus objects defined elsewhere.
// Several names may share one address, so aliases give the identical object: `D10` and `SCK` are
// both `pin_P0_07`. Adding an alias means adding a row, and a chip line without a row, such as
// `pin_P0_04`, has no name in this module.
static const ks_rom_map_elem_t board_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_board)},
    {KS_ROM_QSTR(KS_QSTR_board_id), KS_ROM_QSTR(KS_QSTR_nxp_frdm_rw612)},
    {KS_ROM_QSTR(KS_QSTR_D3), KS_ROM_PTR(&pin_P0_00)},
    {KS_ROM_QSTR(KS_QSTR_PWM), KS_ROM_PTR(&pin_P0_01)},
    {KS_ROM_QSTR(KS_QSTR_RX), KS_ROM_PTR(&pin_P0_02)},
    {KS_ROM_QSTR(KS_QSTR_TX), KS_ROM_PTR(&pin_P0_03)},
    {KS_ROM_QSTR(KS_QSTR_D7), KS_ROM_PTR(&pin_P0_06)},
    {KS_ROM_QSTR(KS_QSTR_D10), KS_ROM_PTR(&pin_P0_07)},
    {KS_ROM_QSTR(KS_QSTR_SCK), KS_ROM_PTR(&pin_P0_07)},
    {KS_ROM_QSTR(KS_QSTR_A4), KS_ROM_PTR(&pin_P0_08)},
    {KS_ROM_QSTR(KS_QSTR_D9), KS_ROM_PTR(&pin_P0_08)},
    {KS_ROM_QSTR(KS_QSTR_MISO), KS_ROM_PTR(&pin_P0_08)},
    {KS_ROM_QSTR(KS_QSTR_A3), KS_ROM_PTR(&pin_P0_09)},
    {KS_ROM_QSTR(KS_QSTR_D8), KS_ROM_PTR(&pin_P0_09)},
    {KS_ROM_QSTR(KS_QSTR_MOSI), KS_ROM_PTR(&pin_P0_09)},
    {KS_ROM_QSTR(KS_QSTR_CS), KS_ROM_PTR(&pin_P0_10)},
    {KS_ROM_QSTR(KS_QSTR_A5), KS_ROM_PTR(&pin_P0_11)},
    {KS_ROM_QSTR(KS_QSTR_USER_SW2), KS_ROM_PTR(&pin_P0_11)},
    {KS_ROM_QSTR(KS_QSTR_LED), KS_ROM_PTR(&pin_P0_12)},
    {KS_ROM_QSTR(KS_QSTR_LED0), KS_ROM_PTR(&pin_P0_12)},
    {KS_ROM_QSTR(KS_QSTR_D0), KS_ROM_PTR(&pin_P0_15)},
    {KS_ROM_QSTR(KS_QSTR_D11), KS_ROM_PTR(&pin_P0_16)},
    {KS_ROM_QSTR(KS_QSTR_SDA), KS_ROM_PTR(&pin_P0_16)},
    {KS_ROM_QSTR(KS_QSTR_D12), KS_ROM_PTR(&pin_P0_17)},
    {KS_ROM_QSTR(KS_QSTR_SCL), KS_ROM_PTR(&pin_P0_17)},
    {KS_ROM_QSTR(KS_QSTR_TOUCH_SCL), KS_ROM_PTR(&pin_P0_18)},
    {KS_ROM_QSTR(KS_QSTR_D1), KS_ROM_PTR(&pin_P0_18)},
    {KS_ROM_QSTR(KS_QSTR_RST), KS_ROM_PTR(&pin_P0_19)},
    {KS_ROM_QSTR(KS_QSTR_D4), KS_ROM_PTR(&pin_P0_20)},
    {KS_ROM_QSTR(KS_QSTR_D2), KS_ROM_PTR(&pin_P0_27)},
    {KS_ROM_QSTR(KS_QSTR_A0), KS_ROM_PTR(&pin_P1_10)},
    {KS_ROM_QSTR(KS_QSTR_A1), KS_ROM_PTR(&pin_P1_11)},
    {KS_ROM_QSTR(KS_QSTR_LCD_WR), KS_ROM_PTR(&pin_P1_12)},
    {KS_ROM_QSTR(KS_QSTR_A2), KS_ROM_PTR(&pin_P1_13)},
    {KS_ROM_QSTR(KS_QSTR_D5), KS_ROM_PTR(&pin_P1_18)},
    {KS_ROM_QSTR(KS_QSTR_D6), KS_ROM_PTR(&pin_P1_20)},
    {KS_ROM_QSTR(KS_QSTR_INT), KS_ROM_PTR(&pin_P1_22)},
    {KS_ROM_QSTR(KS_QSTR_AN), KS_ROM_PTR(&pin_P1_29)},
    {KS_ROM_QSTR(KS_QSTR_I2C), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_FLEXCOMM2), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_ARDUINO_I2C), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_MIKROBUS_I2C), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_NXP_PMOD_TOUCH_PANEL_I2C), KS_ROM_PTR(&board_i2c_obj)},
    {KS_ROM_QSTR(KS_QSTR_SPI), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_FLEXCOMM1), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_ARDUINO_SPI), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_MIKROBUS_SPI), KS_ROM_PTR(&board_spi_obj)},
    {KS_ROM_QSTR(KS_QSTR_UART), KS_ROM_PTR(&board_uart_obj)},
    {KS_ROM_QSTR(KS_QSTR_FLEXCOMM3), KS_ROM_PTR(&board_uart_obj)},
};
// Wraps the table as the dictionary `board_module_globals`, so it has to come after the table and
// before the module object that takes its address.
KS_DEFINE_CONST_DICT(board_module_globals, board_module_globals_table);

// A namespace-scope const object has internal linkage in C++; this earlier extern declaration
// gives the definition below external linkage, so other units can refer to it by name.
extern const ks_obj_module_t board_module;
// The cast yields a pointer to a non-const dictionary although the macro above defines a constant
// one, so nothing may write through it.
const ks_obj_module_t board_module = {{&ks_type_module}, (ks_obj_dict_t *)&board_module_globals};
// The name given here matches the `__name__` entry of the table; change the two together.
KS_REGISTER_MODULE(KS_QSTR_board, board_module);
