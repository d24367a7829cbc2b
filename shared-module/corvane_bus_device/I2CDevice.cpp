// Bus devices over any bus object: every bus operation is a Python method call, so
// a bus written in Python works as well as busio's. Locking retries try_lock() with
// background work between attempts.
#include "shared-module/corvane_bus_device/I2CDevice.h"

#include "py/runtime.h"
#include "supervisor/shared/run_cycle_hooks.h"

// Brackets every use of a bus with its try_lock and unlock methods, so that several devices can
// share one bus object. On the I2C side, the lock is taken and dropped by separate calls, while
// the probe does both itself and is therefore called with the lock free. On the SPI side, enter
// locks, configures the bus and then selects the chip; exit undoes this in reverse and follows a
// completed enter.
static bool exception_pending(void) { return KS_STATE_THREAD(ks_pending_exception) != KS_OBJ_NULL; }

// Two slots are enough without arguments: they hold the looked-up method and its self. Arguments
// would start at dest[2], as in the probe.
static ks_obj_t call0(ks_obj_t obj, qstr method) {
    ks_obj_t dest[2];
    ks_load_method(obj, method, dest);
    return ks_call_method_n_kw(0, 0, dest);
}

// Takes the bus lock; false when an exception became pending first.
static bool lock_bus(ks_obj_t bus) {
    while (!ks_obj_is_true(call0(bus, KS_QSTR_try_lock))) {
        background_callback_run_all();
        // Checked only after a failed attempt, so a lock that is obtained is reported as true even
        // if an exception is pending.
        if (exception_pending()) return false;
    }
    return true;
}

void common_hal_corvane_bus_device_i2cdevice_construct(corvane_bus_device_i2cdevice_obj_t *self, ks_obj_t i2c,
    uint8_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
}

void common_hal_corvane_bus_device_i2cdevice_lock(corvane_bus_device_i2cdevice_obj_t *self) { lock_bus(self->i2c); }

void common_hal_corvane_bus_device_i2cdevice_unlock(corvane_bus_device_i2cdevice_obj_t *self) {
    call0(self->i2c, KS_QSTR_unlock);
}

void common_hal_corvane_bus_device_i2cdevice_probe_for_device(corvane_bus_device_i2cdevice_obj_t *self) {
    if (!lock_bus(self->i2c)) {
        ks_handle_pending(true);
    }
    ks_obj_t dest[3];
    ks_load_method(self->i2c, KS_QSTR_probe, dest);
    dest[2] = KS_OBJ_NEW_SMALL_INT(self->device_address);
    bool found;
    nlr_buf_t nlr;
    // An exception from the probe call is caught here only so that the bus can be unlocked before
    // it is raised again.
    if (nlr_push(&nlr) == 0) {
        found = ks_obj_is_true(ks_call_method_n_kw(1, 0, dest));
        nlr_pop();
    } else {
        common_hal_corvane_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    // Unlocking comes before the result is tested, so the ValueError for an absent device leaves
    // the bus free.
    common_hal_corvane_bus_device_i2cdevice_unlock(self);
    if (!found) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("No I2C device at address: 0x%x"), self->device_address);
    }
}

void common_hal_corvane_bus_device_spidevice_construct(corvane_bus_device_spidevice_obj_t *self, ks_obj_t spi,
    digitalio_digitalinout_obj_t *cs, bool cs_active_value, ks_int_t baudrate, uint8_t polarity, uint8_t phase,
    uint8_t extra_clocks) {
    self->spi = spi;
    self->chip_select = cs;
    self->cs_active_value = cs_active_value;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
    if (cs != nullptr) {
        common_hal_digitalio_digitalinout_switch_to_output(cs, true, DRIVE_MODE_PUSH_PULL);
    }
}

ks_obj_t common_hal_corvane_bus_device_spidevice_enter(corvane_bus_device_spidevice_obj_t *self) {
    while (!ks_obj_is_true(call0(self->spi, KS_QSTR_try_lock))) {
        background_callback_run_all();
        // Unlike lock_bus, this loop raises a pending exception directly, before the lock is held.
        ks_handle_pending(true);
    }
    // Two slots for method and self plus four keyword-value pairs make ten.
    ks_obj_t dest[10];
    ks_load_method(self->spi, KS_QSTR_configure, dest);
    dest[2] = KS_OBJ_NEW_QSTR(KS_QSTR_baudrate);
    dest[3] = ks_obj_new_int(self->baudrate);
    dest[4] = KS_OBJ_NEW_QSTR(KS_QSTR_polarity);
    dest[5] = KS_OBJ_NEW_SMALL_INT(self->polarity);
    dest[6] = KS_OBJ_NEW_QSTR(KS_QSTR_phase);
    dest[7] = KS_OBJ_NEW_SMALL_INT(self->phase);
    dest[8] = KS_OBJ_NEW_QSTR(KS_QSTR_bits);
    dest[9] = KS_OBJ_NEW_SMALL_INT(8);
    // Configured on every entry, because another device on the same bus may have left different
    // settings.
    ks_call_method_n_kw(0, 4, dest);
    // The chip is selected after configuring, so it does not see the clock polarity change while
    // selected.
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, self->cs_active_value);
    }
    return self->spi;
}

void common_hal_corvane_bus_device_spidevice_exit(corvane_bus_device_spidevice_obj_t *self) {
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, !self->cs_active_value);
    }
    // These clocks go out with the chip already deselected but the bus still locked.
    if (self->extra_clocks > 0) {
        static const uint8_t ones[1] = {0xFF};
        ks_obj_t byte = ks_obj_new_bytes(ones, 1);
        // Rounds up to whole bytes: 1 to 8 extra clocks send one byte, 9 send two.
        for (int i = 0; i < (self->extra_clocks + 7) / 8; i++) {
            ks_obj_t dest[3];
            ks_load_method(self->spi, KS_QSTR_write, dest);
            dest[2] = byte;
            ks_call_method_n_kw(1, 0, dest);
        }
    }
    call0(self->spi, KS_QSTR_unlock);
}
