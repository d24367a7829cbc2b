// usb_cdc.Serial over the UART device of one CDC ACM channel: an interrupt-driven
// receive queue of 128 bytes (storage from the supervisor heap), polled output.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    const struct device *uart;
    struct k_msgq rx_queue;
    char *rx_storage;
    // Only the console channel turns the interrupt character into Ctrl-C: bytes of
    // the data channel are always data.
    bool check_interrupt;
    ks_float_t timeout;        // seconds; negative: wait for ever
    ks_float_t write_timeout;  // seconds; negative: none
} usb_cdc_serial_obj_t;

extern const ks_obj_type_t usb_cdc_serial_type;

#define USB_CDC_RX_QUEUE_SIZE 128

// False when the receive queue's storage could not be had (the channel is absent).
bool common_hal_usb_cdc_serial_construct(usb_cdc_serial_obj_t *self, const struct device *uart, bool console);
// Stops the channel's receive path and gives its queue storage back.
void common_hal_usb_cdc_serial_deinit(usb_cdc_serial_obj_t *self);
// Reads up to len bytes, waiting as the timeout says; *errcode EAGAIN when none came.
size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode);
size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self);
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *self);
void common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t *self);
bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self);
// The host's line state (DTR): whether a terminal has the port open.
bool common_hal_usb_cdc_serial_get_host_dtr(usb_cdc_serial_obj_t *self);
// One queued byte without waiting; -1 when none.
int common_hal_usb_cdc_serial_read_byte(usb_cdc_serial_obj_t *self);
