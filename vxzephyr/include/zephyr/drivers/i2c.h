// I2C controller interface: a transfer is a list of messages to one target address;
// the last message carries the stop condition.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>

// Builds single-message reads and writes on top of the controller's transfer function, whose
// result is returned unchanged. Combined transfers, such as a register write followed by a read,
// go to i2c_transfer as one message list.
#define I2C_MSG_WRITE 0x00u
#define I2C_MSG_READ 0x01u
// Writing is the absence of the read bit, so compare the masked flags instead of testing
// I2C_MSG_WRITE.
#define I2C_MSG_RW_MASK 0x01u
#define I2C_MSG_STOP 0x02u
#define I2C_MSG_RESTART 0x04u

#define I2C_SPEED_STANDARD 1u
#define I2C_SPEED_FAST 2u
// The speed fills bits 1 to 3, just below I2C_MODE_CONTROLLER: fast (2) becomes 4.
#define I2C_SPEED_SET(speed) (((speed) & 7u) << 1)
#define I2C_MODE_CONTROLLER (1u << 4)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

struct i2c_driver_api {
    int (*configure)(const struct device *dev, uint32_t dev_config);
    int (*transfer)(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
};

static inline int i2c_configure(const struct device *dev, uint32_t dev_config) {
    return ((const struct i2c_driver_api *)dev->api)->configure(dev, dev_config);
}
static inline int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    return ((const struct i2c_driver_api *)dev->api)->transfer(dev, msgs, num_msgs, addr);
}
static inline int i2c_write(const struct device *dev, const uint8_t *buf, uint32_t len, uint16_t addr) {
    // The cast drops const because i2c_msg serves both directions; the write flag marks the buffer
    // as input.
    struct i2c_msg m = {(uint8_t *)buf, len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(dev, &m, 1, addr);
}
static inline int i2c_read(const struct device *dev, uint8_t *buf, uint32_t len, uint16_t addr) {
    struct i2c_msg m = {buf, len, I2C_MSG_READ | I2C_MSG_STOP};
    return i2c_transfer(dev, &m, 1, addr);
}
