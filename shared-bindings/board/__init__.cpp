// The board's bus functions: each returns the one object of its bus.
#include "shared-bindings/board/__init__.h"

#include "py/runtime.h"

static ks_obj_t board_i2c(void) { return common_hal_board_create_i2c(); }
KS_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);

static ks_obj_t board_spi(void) { return common_hal_board_create_spi(); }
KS_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);

static ks_obj_t board_uart(void) { return common_hal_board_create_uart(); }
KS_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);
