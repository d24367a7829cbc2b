// The board module: the board's names for pins and its pre-wired buses.
#pragma once

#include "py/obj.h"

extern ks_obj_dict_t board_module_globals;
extern const ks_obj_fun_builtin_fixed_t board_i2c_obj;
extern const ks_obj_fun_builtin_fixed_t board_spi_obj;
extern const ks_obj_fun_builtin_fixed_t board_uart_obj;

// The board's bus objects, made on first use and kept for the life of the firmware.
ks_obj_t common_hal_board_create_i2c(void);
ks_obj_t common_hal_board_create_spi(void);
ks_obj_t common_hal_board_create_uart(void);
