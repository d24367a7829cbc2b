// corvane_bus_device.I2CDevice and SPIDevice: a bus (any object with the busio
// methods) plus one peripheral's address or chip select, used as a context manager.
#pragma once

#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// Records for two kinds of bus peripheral, each holding the bus as a plain object whose methods
// are looked up by name when used. Settings are stored at construction and applied later. Neither
// record notes whether the bus is locked, so callers must pair lock with unlock and enter with
// exit.
typedef struct {
    ks_obj_base_t base;
    ks_obj_t i2c;
    uint8_t device_address;
} corvane_bus_device_i2cdevice_obj_t;

typedef struct {
    ks_obj_base_t base;
    ks_obj_t spi;
    digitalio_digitalinout_obj_t *chip_select;  // or null
    ks_int_t baudrate;
    // Level that selects the chip; exit drives the opposite one.
    bool cs_active_value;
    uint8_t polarity;
    uint8_t phase;
    // Counted in clock cycles, sent as whole bytes; 0 sends none.
    uint8_t extra_clocks;
} corvane_bus_device_spidevice_obj_t;

extern const ks_obj_type_t corvane_bus_device_i2cdevice_type;
extern const ks_obj_type_t corvane_bus_device_spidevice_type;

void common_hal_corvane_bus_device_i2cdevice_construct(corvane_bus_device_i2cdevice_obj_t *self, ks_obj_t i2c,
    uint8_t device_address);
void common_hal_corvane_bus_device_i2cdevice_lock(corvane_bus_device_i2cdevice_obj_t *self);
void common_hal_corvane_bus_device_i2cdevice_unlock(corvane_bus_device_i2cdevice_obj_t *self);
void common_hal_corvane_bus_device_i2cdevice_probe_for_device(corvane_bus_device_i2cdevice_obj_t *self);

void common_hal_corvane_bus_device_spidevice_construct(corvane_bus_device_spidevice_obj_t *self, ks_obj_t spi,
    digitalio_digitalinout_obj_t *cs, bool cs_active_value, ks_int_t baudrate, uint8_t polarity, uint8_t phase,
    uint8_t extra_clocks);
// Returns the bus object, not this record.
ks_obj_t common_hal_corvane_bus_device_spidevice_enter(corvane_bus_device_spidevice_obj_t *self);
void common_hal_corvane_bus_device_spidevice_exit(corvane_bus_device_spidevice_obj_t *self);
