// The board's devicetree as firmware names it at build time: the GPIO controllers
// (DEVICE_DT_GET of gpio0 and gpio1). Bus controllers are looked up by name.
#pragma once

#include <zephyr/device.h>

extern struct device vx_dt_gpio0;
extern struct device vx_dt_gpio1;
#define DEVICE_DT_GET_GPIO0 (&vx_dt_gpio0)
#define DEVICE_DT_GET_GPIO1 (&vx_dt_gpio1)
#define DT_I2C_FLEXCOMM2 "flexcomm2"
#define DT_SPI_FLEXCOMM1 "flexcomm1"
#define DT_UART_FLEXCOMM3 "flexcomm3"
