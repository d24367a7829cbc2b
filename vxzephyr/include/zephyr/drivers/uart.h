// UART driver interface (polled output, interrupt-driven input, line state), as
// offered by the console device model. The receive callback runs in interrupt context.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

// `user_data` is the pointer given when the callback was set.
typedef void (*uart_irq_callback_user_data_t)(const struct device *dev, void *user_data);

// Each value is a bit of its own; the getter takes one as `ctrl` and stores the line's state
// through `val`.
enum uart_line_ctrl {
    UART_LINE_CTRL_BAUD_RATE = 1,
    UART_LINE_CTRL_RTS = 2,
    UART_LINE_CTRL_DTR = 4,
    UART_LINE_CTRL_DCD = 8,
    UART_LINE_CTRL_DSR = 16,
};

// Entries a console device model supplies. Only line_ctrl_get may be null; the wrappers call the
// others unchecked.
struct uart_driver_api {
    void (*poll_out)(const struct device *dev, unsigned char c);
    int (*fifo_fill)(const struct device *dev, const uint8_t *data, int len);
    int (*fifo_read)(const struct device *dev, uint8_t *data, int len);
    void (*irq_rx_enable)(const struct device *dev);
    void (*irq_rx_disable)(const struct device *dev);
    int (*irq_rx_ready)(const struct device *dev);
    int (*irq_update)(const struct device *dev);
    void (*irq_callback_set)(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
    int (*line_ctrl_get)(const struct device *dev, uint32_t ctrl, uint32_t *val);
};

// Unchecked cast of the untyped `api` pointer, so `dev` must be a UART device.
#define UART_API(dev) ((const struct uart_driver_api *)(dev)->api)

static inline void uart_poll_out(const struct device *dev, unsigned char c) { UART_API(dev)->poll_out(dev, c); }
// Takes as many bytes as the transmitter accepts (all of them on the host).
static inline int uart_fifo_fill(const struct device *dev, const uint8_t *data, int len) {
    return UART_API(dev)->fifo_fill(dev, data, len);
}
// `len` is the room in `data`; the result is the number of bytes read, which may be less.
static inline int uart_fifo_read(const struct device *dev, uint8_t *data, int len) {
    return UART_API(dev)->fifo_read(dev, data, len);
}
static inline void uart_irq_rx_enable(const struct device *dev) { UART_API(dev)->irq_rx_enable(dev); }
static inline void uart_irq_rx_disable(const struct device *dev) { UART_API(dev)->irq_rx_disable(dev); }
static inline int uart_irq_rx_ready(const struct device *dev) { return UART_API(dev)->irq_rx_ready(dev); }
// By Zephyr's convention a callback calls this first, before it asks irq_rx_ready and reads the
// FIFO.
static inline int uart_irq_update(const struct device *dev) { return UART_API(dev)->irq_update(dev); }
static inline int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb,
                                                  void *user_data) {
    // The driver entry returns nothing, so this wrapper reports success in every case.
    UART_API(dev)->irq_callback_set(dev, cb, user_data);
    return 0;
}
static inline int uart_line_ctrl_get(const struct device *dev, uint32_t ctrl, uint32_t *val) {
    // Without a driver entry the result is -88 and `*val` is not written, so callers should check
    // the result before they use the value.
    return UART_API(dev)->line_ctrl_get ? UART_API(dev)->line_ctrl_get(dev, ctrl, val) : -88;
}
