// busio.I2C over the Zephyr I2C driver. Every transfer's last message carries the
// stop; driver results map to errno 95 (not supported), 16 (busy) or 5.
#include <errno.h>
#include <zephyr/drivers/i2c.h>

#include "shared-bindings/busio/I2C.h"

static uint8_t errno_of(int rc) {
    if (rc == 0) return 0;
    if (rc == -ENOTSUP || rc == -EOPNOTSUPP) return 95;
    if (rc == -EBUSY) return EBUSY;
    return EIO;
}

void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *device) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
}

bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self) { return self->i2c_device == nullptr; }
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self) {}

// The bus lock is not recursive: while anyone holds it, every other try_lock
// fails (the mutex alone would let the thread that holds it take it again).
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    if (self->has_lock) {
        return false;
    }
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    if (self->has_lock) {
        self->has_lock = false;
        k_mutex_unlock(&self->mutex);
    }
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    struct i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

uint8_t common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    struct i2c_msg msg = {(uint8_t *)data, (uint32_t)len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return errno_of(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

uint8_t common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    struct i2c_msg msg = {data, (uint32_t)len, I2C_MSG_READ | I2C_MSG_STOP};
    return errno_of(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

uint8_t common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *out_data, size_t out_len,
    uint8_t *in_data, size_t in_len) {
    struct i2c_msg msgs[2] = {
        {out_data, (uint32_t)out_len, I2C_MSG_WRITE},
        {in_data, (uint32_t)in_len, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP},
    };
    return errno_of(i2c_transfer(self->i2c_device, msgs, 2, addr));
}
