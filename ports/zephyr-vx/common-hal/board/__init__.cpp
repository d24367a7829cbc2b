// The board's bus objects: static records bound to the devicetree's controllers on
// first use, kept (with their lock state) for the life of the firmware.
#include <zephyr/devicetree_board.h>

#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

namespace {
busio_i2c_obj_t i2c_obj;
busio_spi_obj_t spi_obj;
busio_uart_obj_t uart_obj;
uint8_t uart_queue[128];
}  // namespace

ks_obj_t common_hal_board_create_i2c(void) {
    if (i2c_obj.base.type == nullptr) {
        common_hal_busio_i2c_construct_from_device(&i2c_obj, device_get_binding(DT_I2C_FLEXCOMM2));
    }
    return KS_OBJ_FROM_PTR(&i2c_obj);
}

ks_obj_t common_hal_board_create_spi(void) {
    if (spi_obj.base.type == nullptr) {
        common_hal_busio_spi_construct_from_device(&spi_obj, device_get_binding(DT_SPI_FLEXCOMM1));
    }
    return KS_OBJ_FROM_PTR(&spi_obj);
}

ks_obj_t common_hal_board_create_uart(void) {
    if (uart_obj.base.type == nullptr) {
        common_hal_busio_uart_construct_from_device(&uart_obj, device_get_binding(DT_UART_FLEXCOMM3),
            sizeof uart_queue, uart_queue);
    }
    return KS_OBJ_FROM_PTR(&uart_obj);
}
