// The board's virtual USB device controller. Device support (zephyr/usb/usbd.h)
// builds the descriptors and dispatches requests; class instances implement the
// functions; the host side (the USB/IP server) drives transfers through the
// vx_udc_* calls from its own thread, which plays the USB stack's thread.
//
// Transfer results: >= 0 bytes moved, -EAGAIN the endpoint is not ready (NAK: the
// host keeps the request pending and retries after vx_udc_wait_ready says so),
// -EPIPE the endpoint is halted (STALL), -ENODEV no such endpoint/device.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/usb/usbd.h>

struct usb_setup_packet {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};

struct usbd_class_api {
    // Called by usbd_init (e.g. to add interface strings).
    void (*init)(struct usbd_class_node *node, struct usbd_context *ctx);
    uint8_t (*interface_count)(struct usbd_class_node *node);
    // Endpoint numbers the function takes (each number serves IN and OUT).
    uint8_t (*endpoint_count)(struct usbd_class_node *node);
    // Appends the function's descriptors (interfaces from first_iface, endpoints
    // numbered from first_ep); returns the length written (at most cap).
    size_t (*descriptors)(struct usbd_class_node *node, enum usbd_speed speed, uint8_t *buf, size_t cap,
                          uint8_t first_iface, uint8_t first_ep);
    // Class or vendor request to one of its interfaces: IN requests fill data and
    // return the length, OUT requests get the data stage; -EPIPE stalls.
    int (*control)(struct usbd_class_node *node, const struct usb_setup_packet *setup, uint8_t *data, size_t len);
    int (*ep_out)(struct usbd_class_node *node, uint8_t ep, const uint8_t *data, size_t len);
    int (*ep_in)(struct usbd_class_node *node, uint8_t ep, uint8_t *buf, size_t len);
    // The configuration was set (true) or reset / the host went away (false).
    void (*configured)(struct usbd_class_node *node, bool on);
    // CLEAR_FEATURE(ENDPOINT_HALT) on one of its endpoints (address with direction).
    void (*clear_halt)(struct usbd_class_node *node, uint8_t ep_addr);
};

struct usbd_class_node {
    const char *name;
    const struct usbd_class_api *api;
    void *data;
    // Set while a configuration is built.
    uint8_t first_iface, first_ep;
};

// Class instances make themselves known by name.
void usbd_class_node_register(struct usbd_class_node *node);
// Interface string index for a class's text (adds the descriptor once).
uint8_t usbd_add_interface_string(struct usbd_context *ctx, struct usbd_desc_node *node);

// ---- host side
// True while device support is enabled (the device is on the bus).
bool vx_udc_enabled(void);
enum usbd_speed vx_udc_speed(void);
// A host imported the device (true) or released it (false): resets the address and
// configuration.
void vx_udc_host_attach(bool attached);
bool vx_udc_host_attached(void);
uint8_t vx_udc_configuration(void);
// Descriptor copies for the host side's device list (length, or 0 when disabled).
size_t vx_udc_get_descriptor(uint8_t type, uint8_t index, uint16_t lang, uint8_t *buf, size_t cap);
// A control transfer on endpoint 0; data is the data stage (IN: filled).
int vx_udc_control(const struct usb_setup_packet *setup, uint8_t *data, size_t len);
// A bulk or interrupt transfer on ep_addr (bit 7 set: IN).
int vx_udc_transfer(uint8_t ep_addr, uint8_t *buf, size_t len);

// Classes: an endpoint that NAKed may now make progress.
void vx_udc_ep_ready(void);
// Host side: waits (at most timeout_ms) until an endpoint may have become ready.
void vx_udc_wait_ready(int timeout_ms);
// Classes: halt one of their endpoints (cleared by the host's CLEAR_FEATURE).
void vx_udc_ep_set_halt(uint8_t ep_addr);

// The class instances of the board (registered on first use).
void usbd_cdc_acm_instances_init(void);
void usbd_msc_instance_init(void);
// Host side: called (from any thread) whenever vx_udc_ep_ready is, so a server
// waiting on sockets can wake up.
void vx_udc_set_ready_hook(void (*hook)(void));
