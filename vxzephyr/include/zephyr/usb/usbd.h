// USB device support ("device next" style): a device context with its string
// descriptors and one configuration per speed, class instances registered by name
// in function order, a message callback (VBUS), init and enable. The controller
// under it is the board's virtual device controller (vx/usb_udc.h), which the
// host side reaches over USB/IP.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum usbd_speed {
    USBD_SPEED_FS = 1,
    USBD_SPEED_HS = 2,
};

enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

// A string descriptor (the language list for USBD_DUT_STRING_LANG).
struct usbd_desc_node {
    struct usbd_desc_node *next;
    const char *str;
    uint16_t lang;
    uint8_t utype;
    uint8_t idx;  // given by the stack when added
};

struct usbd_config_node {
    struct usbd_config_node *next;
    uint8_t attributes;
    uint8_t max_power;  // in 2 mA units
    struct usbd_desc_node *desc_nd;
    bool added;
};

enum usbd_msg_type {
    USBD_MSG_VBUS_READY = 0,
    USBD_MSG_VBUS_REMOVED = 1,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_CONFIGURATION,
};

struct usbd_context;

struct usbd_msg {
    enum usbd_msg_type type;
    int status;
};

typedef void (*usbd_msg_cb_t)(struct usbd_context *const ctx, const struct usbd_msg *const msg);

#define USBD_MAX_CLASSES 4

struct usbd_class_node;

struct usbd_context {
    const char *name;
    uint16_t vid, pid, bcd_device;
    uint8_t code_triple[2][3];  // [FS, HS]: class, subclass, protocol
    struct usbd_desc_node *descriptors;
    uint8_t next_string_idx;
    struct usbd_config_node *config[2];
    struct usbd_class_node *classes[2][USBD_MAX_CLASSES];
    uint8_t class_count[2];
    bool self_powered;
    usbd_msg_cb_t msg_cb;
    bool initialized, enabled;
};

#define USBD_DESC_LANG_DEFINE(name) \
    static struct usbd_desc_node name = {NULL, NULL, 0x0409, USBD_DUT_STRING_LANG, 0}
#define USBD_DESC_MANUFACTURER_DEFINE(name, text) \
    static struct usbd_desc_node name = {NULL, text, 0, USBD_DUT_STRING_MANUFACTURER, 0}
#define USBD_DESC_PRODUCT_DEFINE(name, text) \
    static struct usbd_desc_node name = {NULL, text, 0, USBD_DUT_STRING_PRODUCT, 0}
#define USBD_DESC_SERIAL_NUMBER_DEFINE(name, text) \
    static struct usbd_desc_node name = {NULL, text, 0, USBD_DUT_STRING_SERIAL_NUMBER, 0}
#define USBD_DESC_CONFIG_DEFINE(name, text) \
    static struct usbd_desc_node name = {NULL, text, 0, USBD_DUT_STRING_CONFIG, 0}
#define USBD_CONFIGURATION_DEFINE(name, attrib, power, desc) \
    static struct usbd_config_node name = {NULL, (uint8_t)(attrib), (uint8_t)(power), desc, false}
#define USBD_DEVICE_DEFINE(device_name, udc, vendor, product) \
    static struct usbd_context device_name = {#device_name, (vendor), (product), 0x0100}

#define USB_SCD_SELF_POWERED 0x40
#define USB_SCD_REMOTE_WAKEUP 0x20

int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *node);
int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cfg);
// Registers the class instance `name` (cdc_acm_0, cdc_acm_1, msc_0, ...) in
// configuration `cfg` (1) of `speed`; functions appear in registration order.
int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class,
                                uint8_t subclass, uint8_t protocol);
int usbd_device_set_bcd_device(struct usbd_context *ctx, uint16_t bcd);
int usbd_self_powered(struct usbd_context *ctx, bool self_powered);
int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb);
int usbd_init(struct usbd_context *ctx);
int usbd_enable(struct usbd_context *ctx);
int usbd_disable(struct usbd_context *ctx);
enum usbd_speed usbd_caps_speed(struct usbd_context *ctx);
bool usbd_can_detect_vbus(struct usbd_context *ctx);
