// busio.UART operations (the board UART and the USB serial channels).
#pragma once

#include "common-hal/busio/UART.h"

extern const ks_obj_type_t busio_uart_type;

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *device,
    uint16_t queue_size, uint8_t *queue_buffer);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
// Up to len bytes, each waited for at most the read timeout; the count read.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
// Seconds; negative for "forever".
float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float timeout);
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float timeout);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
