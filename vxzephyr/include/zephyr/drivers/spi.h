// SPI controller interface: a configuration record (frequency and operation word) and
// scatter lists for transmit and receive. A controller applies a configuration when
// it is given a record other than the last one it applied. The asynchronous form
// raises a poll signal with the result when the transfer ends.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>
#include <zephyr/kernel.h>

#define SPI_OP_MODE_MASTER 0u
#define SPI_MODE_CPOL 0x02u
#define SPI_MODE_CPHA 0x04u
#define SPI_MODE_LOOP 0x08u
#define SPI_TRANSFER_LSB 0x10u
#define SPI_WORD_SIZE_SHIFT 5
#define SPI_WORD_SET(n) ((uint32_t)(n) << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SIZE_GET(op) (((op) >> SPI_WORD_SIZE_SHIFT) & 0x3Fu)

struct spi_cs_control;

struct spi_config {
    uint32_t frequency;
    uint16_t operation;
    uint16_t slave;
    const struct spi_cs_control *cs;
};

struct spi_buf {
    void *buf;
    size_t len;
};

struct spi_buf_set {
    const struct spi_buf *buffers;
    size_t count;
};

struct spi_driver_api {
    int (*transceive)(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
                      const struct spi_buf_set *rx);
    int (*transceive_async)(const struct device *dev, const struct spi_config *config,
                            const struct spi_buf_set *tx, const struct spi_buf_set *rx, struct k_poll_signal *sig);
    int (*release)(const struct device *dev, const struct spi_config *config);
};

#define SPI_API(dev) ((const struct spi_driver_api *)(dev)->api)

static inline int spi_transceive(const struct device *dev, const struct spi_config *config,
                                 const struct spi_buf_set *tx, const struct spi_buf_set *rx) {
    return SPI_API(dev)->transceive(dev, config, tx, rx);
}
static inline int spi_write(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx) {
    return spi_transceive(dev, config, tx, NULL);
}
static inline int spi_read(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *rx) {
    return spi_transceive(dev, config, NULL, rx);
}
// Starts the transfer and returns at once (0 or -errno); `sig` is raised with the
// transfer's result when it is done.
static inline int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                                        const struct spi_buf_set *tx, const struct spi_buf_set *rx,
                                        struct k_poll_signal *sig) {
    return SPI_API(dev)->transceive_async(dev, config, tx, rx, sig);
}
static inline int spi_release(const struct device *dev, const struct spi_config *config) {
    return SPI_API(dev)->release(dev, config);
}
