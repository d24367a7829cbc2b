// CDC ACM class instances cdc_acm_0 (console channel) and cdc_acm_1 (data
// channel), each a UART device of the same name for the firmware: bulk OUT data is
// the UART's receive side (delivered through the receive callback in interrupt
// context), bulk IN carries what the firmware writes. Line coding and the control
// line state (DTR) are kept as the host sets them.
//
// A channel is in use over USB while the host has the device configured and a
// terminal holds the port open (DTR). Otherwise cdc_acm_0 falls back to the
// board's console UART (the terminal or pseudo-terminal), so the console stays
// reachable with nothing attached, and a host that only uses the drive does not
// take the console away; the data channel's output is then dropped.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <zephyr/drivers/uart.h>
#include <zephyr/irq.h>
#include <zephyr/kernel.h>

#include "vx/host.h"
#include "vx/usb_udc.h"

namespace {

constexpr size_t RX_SIZE = 512;
constexpr size_t TX_SIZE = 4096;
constexpr int TX_FULL_WAIT_MS = 50;
constexpr uint8_t CDC_SET_LINE_CODING = 0x20, CDC_GET_LINE_CODING = 0x21, CDC_SET_CONTROL_LINE_STATE = 0x22,
                  CDC_SEND_BREAK = 0x23;

struct cdc_acm {
    usbd_class_node node;
    device uart;
    usbd_desc_node iface_string;
    bool console_fallback;
    // Guarded by the interrupt lock.
    uint8_t rx[RX_SIZE];
    size_t rx_head, rx_count;
    uint8_t tx[TX_SIZE];
    size_t tx_head, tx_count;
    bool rx_enabled;
    bool configured;
    uint32_t dtr_rts;
    uint8_t line_coding[7];
    uart_irq_callback_user_data_t callback;
    void *user_data;
    const device *fallback;  // the console UART, when this channel falls back to it
};

extern const usbd_class_api cdc_api;
extern const uart_driver_api cdc_uart_api;

cdc_acm instances[2];

bool on_usb(cdc_acm *c) { return c->configured && (c->dtr_rts & 1); }

void raise_rx_interrupt(cdc_acm *c) {
    vx_isr_enter();
    if (c->callback && c->rx_enabled) c->callback(&c->uart, c->user_data);
    vx_isr_exit();
}

// ---- class side

void cdc_init(usbd_class_node *node, usbd_context *ctx) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    usbd_add_interface_string(ctx, &c->iface_string);
}

uint8_t cdc_interfaces(usbd_class_node *) { return 2; }
uint8_t cdc_endpoints(usbd_class_node *) { return 2; }

size_t cdc_descriptors(usbd_class_node *node, usbd_speed speed, uint8_t *buf, size_t cap, uint8_t first_iface,
                       uint8_t first_ep) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    uint16_t bulk = speed == USBD_SPEED_HS ? 512 : 64;
    uint8_t comm = first_iface, data = uint8_t(first_iface + 1);
    uint8_t notify_ep = uint8_t(0x80 | first_ep), out_ep = uint8_t(first_ep + 1), in_ep = uint8_t(0x80 | (first_ep + 1));
    uint8_t istr = c->iface_string.idx;
    const uint8_t d[] = {
        8, 0x0B, comm, 2, 0x02, 0x02, 0x00, istr,                 // interface association
        9, 0x04, comm, 0, 1, 0x02, 0x02, 0x00, istr,              // communication interface
        5, 0x24, 0x00, 0x10, 0x01,                                // header, CDC 1.10
        5, 0x24, 0x01, 0x00, data,                                // call management
        4, 0x24, 0x02, 0x02,                                      // abstract control management
        5, 0x24, 0x06, comm, data,                                // union
        7, 0x05, notify_ep, 0x03, 16, 0, uint8_t(speed == USBD_SPEED_HS ? 9 : 10),  // notification
        9, 0x04, data, 0, 2, 0x0A, 0x00, 0x00, 0,                 // data interface
        7, 0x05, out_ep, 0x02, uint8_t(bulk), uint8_t(bulk >> 8), 0,
        7, 0x05, in_ep, 0x02, uint8_t(bulk), uint8_t(bulk >> 8), 0,
    };
    if (sizeof d > cap) return 0;
    memcpy(buf, d, sizeof d);
    return sizeof d;
}

int cdc_control(usbd_class_node *node, const usb_setup_packet *s, uint8_t *data, size_t len) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    if (((s->bmRequestType >> 5) & 3) != 1) return -EPIPE;
    switch (s->bRequest) {
        case CDC_SET_LINE_CODING:
            if (len < 7) return -EPIPE;
            memcpy(c->line_coding, data, 7);
            return 0;
        case CDC_GET_LINE_CODING: {
            size_t n = len < 7 ? len : 7;
            memcpy(data, c->line_coding, n);
            return int(n);
        }
        case CDC_SET_CONTROL_LINE_STATE: {
            unsigned key = irq_lock();
            c->dtr_rts = s->wValue & 3;
            irq_unlock(key);
            raise_rx_interrupt(c);
            return 0;
        }
        case CDC_SEND_BREAK: return 0;
        default: return -EPIPE;
    }
}

int cdc_ep_out(usbd_class_node *node, uint8_t ep, const uint8_t *data, size_t len) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    if (ep != node->first_ep + 1) return -EPIPE;
    unsigned key = irq_lock();
    // Whole transfers only: the host retries a transfer that does not fit yet.
    if (RX_SIZE - c->rx_count < len) {
        irq_unlock(key);
        raise_rx_interrupt(c);
        return -EAGAIN;
    }
    for (size_t i = 0; i < len; i++) c->rx[(c->rx_head + c->rx_count++) % RX_SIZE] = data[i];
    irq_unlock(key);
    raise_rx_interrupt(c);
    return int(len);
}

int cdc_ep_in(usbd_class_node *node, uint8_t ep, uint8_t *buf, size_t len) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    if (ep == (0x80 | node->first_ep)) return -EAGAIN;  // no notifications are sent
    if (ep != (0x80 | (node->first_ep + 1))) return -EPIPE;
    unsigned key = irq_lock();
    size_t n = 0;
    while (n < len && c->tx_count) {
        buf[n++] = c->tx[c->tx_head];
        c->tx_head = (c->tx_head + 1) % TX_SIZE;
        c->tx_count--;
    }
    irq_unlock(key);
    return n ? int(n) : -EAGAIN;
}

void cdc_configured(usbd_class_node *node, bool on) {
    cdc_acm *c = static_cast<cdc_acm *>(node->data);
    unsigned key = irq_lock();
    c->configured = on;
    c->tx_count = 0;
    if (!on) c->dtr_rts = 0;
    irq_unlock(key);
    raise_rx_interrupt(c);
}

const usbd_class_api cdc_api = {cdc_init,    cdc_interfaces, cdc_endpoints,  cdc_descriptors,
                                cdc_control, cdc_ep_out,     cdc_ep_in,      cdc_configured,
                                nullptr};

// ---- UART side (firmware)

cdc_acm *of(const device *dev) { return static_cast<cdc_acm *>(dev->data); }

void write_bytes(cdc_acm *c, const uint8_t *data, size_t len) {
    if (!on_usb(c)) {
        if (c->fallback) uart_fifo_fill(c->fallback, data, int(len));
        return;
    }
    int waited = 0;
    while (len) {
        unsigned key = irq_lock();
        if (!on_usb(c)) {
            irq_unlock(key);
            return;
        }
        size_t n = 0;
        while (n < len && c->tx_count < TX_SIZE) {
            c->tx[(c->tx_head + c->tx_count++) % TX_SIZE] = data[n++];
        }
        irq_unlock(key);
        data += n;
        len -= n;
        if (n) {
            vx_udc_ep_ready();
            waited = 0;
        }
        if (len) {
            // The host is not reading: wait a little, then drop the rest.
            if (waited >= TX_FULL_WAIT_MS) return;
            usleep(1000);
            waited++;
        }
    }
}

void cdc_poll_out(const device *dev, unsigned char ch) { write_bytes(of(dev), &ch, 1); }

int cdc_fifo_fill(const device *dev, const uint8_t *data, int len) {
    write_bytes(of(dev), data, size_t(len));
    return len;
}

int cdc_fifo_read(const device *dev, uint8_t *data, int len) {
    cdc_acm *c = of(dev);
    unsigned key = irq_lock();
    int n = 0;
    while (n < len && c->rx_count) {
        data[n++] = c->rx[c->rx_head];
        c->rx_head = (c->rx_head + 1) % RX_SIZE;
        c->rx_count--;
    }
    irq_unlock(key);
    if (n && on_usb(c)) vx_udc_ep_ready();
    if (n < len && !on_usb(c) && c->fallback) n += uart_fifo_read(c->fallback, data + n, len - n);
    return n;
}

void cdc_rx_enable(const device *dev) {
    cdc_acm *c = of(dev);
    c->rx_enabled = true;
    if (c->fallback) uart_irq_rx_enable(c->fallback);
}

void cdc_rx_disable(const device *dev) { of(dev)->rx_enabled = false; }

int cdc_rx_ready(const device *dev) {
    cdc_acm *c = of(dev);
    if (!c->rx_enabled) return 0;
    if (c->rx_count) return 1;
    return !on_usb(c) && c->fallback && uart_irq_rx_ready(c->fallback);
}

int cdc_update(const device *) { return 1; }

// The console UART's receive interrupt, passed on while this channel falls back to it.
void fallback_interrupt(const device *, void *user_data) {
    cdc_acm *c = static_cast<cdc_acm *>(user_data);
    if (c->callback && c->rx_enabled) c->callback(&c->uart, c->user_data);
}

void cdc_callback_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    cdc_acm *c = of(dev);
    unsigned key = irq_lock();
    c->callback = cb;
    c->user_data = user_data;
    irq_unlock(key);
    if (c->console_fallback && !c->fallback) {
        const device *console = device_get_binding("console");
        if (device_is_ready(console) && console != dev) {
            c->fallback = console;
            uart_irq_callback_user_data_set(console, fallback_interrupt, c);
        }
    }
}

int cdc_line_ctrl_get(const device *dev, uint32_t ctrl, uint32_t *val) {
    cdc_acm *c = of(dev);
    if (!on_usb(c)) {
        if (c->fallback) return uart_line_ctrl_get(c->fallback, ctrl, val);
        *val = 0;
        return 0;
    }
    if (ctrl == UART_LINE_CTRL_DTR) *val = c->dtr_rts & 1;
    else if (ctrl == UART_LINE_CTRL_RTS) *val = (c->dtr_rts >> 1) & 1;
    else if (ctrl == UART_LINE_CTRL_BAUD_RATE)
        *val = uint32_t(c->line_coding[0] | c->line_coding[1] << 8 | c->line_coding[2] << 16 | c->line_coding[3] << 24);
    else return -ENOTSUP;
    return 0;
}

const uart_driver_api cdc_uart_api = {cdc_poll_out,  cdc_fifo_fill,  cdc_fifo_read,    cdc_rx_enable,
                                      cdc_rx_disable, cdc_rx_ready,  cdc_update,       cdc_callback_set,
                                      cdc_line_ctrl_get};

// The board's devicetree: the two CDC ACM function instances and their labels.
struct dt_cdc_acm {
    const char *name;
    const char *label;
    bool console;
};
constexpr dt_cdc_acm board_cdc_acm[2] = {{"cdc_acm_0", "Ombrix Console", true}, {"cdc_acm_1", "Ombrix Data", false}};

}  // namespace

void usbd_cdc_acm_instances_init(void) {
    static bool done;
    if (done) return;
    done = true;
    for (int i = 0; i < 2; i++) {
        cdc_acm &c = instances[i];
        c.node = {board_cdc_acm[i].name, &cdc_api, &c, 0, 0};
        c.uart = {board_cdc_acm[i].name, &cdc_uart_api, &c, true, nullptr};
        c.iface_string = {nullptr, board_cdc_acm[i].label, 0, USBD_DUT_STRING_INTERFACE, 0};
        c.console_fallback = board_cdc_acm[i].console;
        const uint8_t coding[7] = {0x00, 0xC2, 0x01, 0x00, 0, 0, 8};  // 115200 8N1
        memcpy(c.line_coding, coding, 7);
        usbd_class_node_register(&c.node);
        vx_device_register(&c.uart);
    }
}

namespace {
// Like devicetree instances, the two channels' UART devices exist from start-up,
// before the firmware brings the USB device up.
struct instances_at_start {
    instances_at_start() { usbd_cdc_acm_instances_init(); }
} instances_at_start_registrar;
}  // namespace
