// Device support over the virtual controller: string descriptors numbered in the
// order they are added, one configuration per speed made of the registered class
// instances in function order, standard requests on endpoint 0, and dispatch of
// class requests and endpoint transfers to the function that owns the interface or
// endpoint. State shared with the host side's thread is guarded by one mutex.
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <zephyr/kernel.h>
#include <zephyr/usb/usbd.h>

#include "vx/usb_udc.h"

namespace {

constexpr uint8_t DESC_DEVICE = 1, DESC_CONFIGURATION = 2, DESC_STRING = 3, DESC_QUALIFIER = 6,
                  DESC_OTHER_SPEED = 7;
constexpr uint8_t REQ_GET_STATUS = 0, REQ_CLEAR_FEATURE = 1, REQ_SET_FEATURE = 3, REQ_SET_ADDRESS = 5,
                  REQ_GET_DESCRIPTOR = 6, REQ_SET_DESCRIPTOR = 7, REQ_GET_CONFIGURATION = 8,
                  REQ_SET_CONFIGURATION = 9, REQ_GET_INTERFACE = 10, REQ_SET_INTERFACE = 11;
// Size of the stack buffers for descriptors. Classes are handed what is left of it as their
// capacity.
constexpr size_t MAX_CONFIG_DESC = 512;
constexpr int MAX_REGISTERED_NODES = 8;

// Holds pointers to nodes owned by the classes. Entries are not removed, so a node must live as
// long as the program.
usbd_class_node *known_nodes[MAX_REGISTERED_NODES];
int known_count;

// Recursive because holders come back for it: usbd_add_configuration calls usbd_add_descriptor,
// and a class called from vx_udc_transfer may call vx_udc_ep_set_halt.
pthread_mutex_t udc_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Readiness signals have their own lock, taken last: classes signal from inside the
// interrupt lock and from the controller's own calls.
pthread_mutex_t ready_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t ready_cond = PTHREAD_COND_INITIALIZER;
// A counter rather than a flag: a waiter compares it with the value it saw on entry, so several
// waiters can notice the same signal and nobody has to reset it.
unsigned ready_seq;

// Null while no device is enabled. The host-side calls test it under udc_lock before using the
// context.
usbd_context *active;  // the enabled device
bool host_attached;
// Value chosen by SET_CONFIGURATION. While it is 0 no interface or endpoint has an owner, so
// transfers end in -ENODEV.
uint8_t configuration;
uint16_t halted;  // endpoint halt bits: IN endpoints in the high byte

struct guard {
    guard() { pthread_mutex_lock(&udc_lock); }
    ~guard() { pthread_mutex_unlock(&udc_lock); }
};

// Index into the per-speed arrays of the context: 0 for full speed, 1 for high speed.
int speed_index(usbd_speed speed) { return speed == USBD_SPEED_HS ? 1 : 0; }

// Brings up the built-in instances before searching. Their init functions register nodes, and
// registering calls find_known again, so an instance has to mark itself done before it registers,
// as usbd_msc_instance_init does. Otherwise the two would call each other without end.
usbd_class_node *find_known(const char *name) {
    usbd_cdc_acm_instances_init();
    usbd_msc_instance_init();
    for (int i = 0; i < known_count; i++)
        if (strcmp(known_nodes[i]->name, name) == 0) return known_nodes[i];
    return nullptr;
}

// The virtual link runs at high speed, so the class list at index 1 is the one that
// set_configuration and the owner lookups use.
usbd_speed current_speed() { return USBD_SPEED_HS; }

// Configuration descriptor of `speed` with descriptor type `type`; 0 when none.
size_t build_config(usbd_context *ctx, usbd_speed speed, uint8_t type, uint8_t *buf, size_t cap) {
    // Besides writing the descriptor, this numbers the functions: first_iface and first_ep are
    // stored in the nodes, and requests are later routed by them. With mass storage first in the
    // list, it gets interface 0 and endpoint 1, and the next class starts at interface 1 and
    // endpoint 2.
    int si = speed_index(speed);
    usbd_config_node *cfg = ctx->config[si];
    if (!cfg || cap < 9) return 0;
    size_t len = 9;
    uint8_t iface = 0, ep = 1;
    for (int i = 0; i < ctx->class_count[si]; i++) {
        usbd_class_node *node = ctx->classes[si][i];
        node->first_iface = iface;
        node->first_ep = ep;
        // The class appends its block and returns the length. Mass storage returns 0 when the room
        // is too small, which leaves len unchanged.
        len += node->api->descriptors(node, speed, buf + len, cap - len, iface, ep);
        iface = uint8_t(iface + node->api->interface_count(node));
        ep = uint8_t(ep + node->api->endpoint_count(node));
    }
    // The header is written last because its total length and interface count are known only after
    // the loop. A lone mass-storage function adds 9 + 7 + 7 = 23 bytes, so the total is 32, stored
    // low byte first.
    buf[0] = 9;
    buf[1] = type;
    buf[2] = uint8_t(len);
    buf[3] = uint8_t(len >> 8);
    buf[4] = iface;
    buf[5] = 1;  // configuration value
    // Index 0 tells the host that there is no string.
    buf[6] = cfg->desc_nd ? cfg->desc_nd->idx : 0;
    // USB requires bit 7 of the attributes to be set, whatever the configuration asked for.
    buf[7] = uint8_t(cfg->attributes | 0x80);
    buf[8] = cfg->max_power;
    return len;
}

size_t build_device(usbd_context *ctx, uint8_t *buf, size_t cap, bool qualifier) {
    if (cap < 18) return 0;
    int si = speed_index(current_speed());
    // The qualifier describes the device at the speed it is not running at, so it takes the other
    // triple: with si = 1 that is index 0.
    const uint8_t *triple = ctx->code_triple[qualifier ? 1 - si : si];
    uint8_t idx_manufacturer = 0, idx_product = 0, idx_serial = 0;
    // Strings are found by their type, not by a fixed number. One that was not added stays at
    // index 0, meaning none; of two with the same type, the later one counts.
    for (usbd_desc_node *d = ctx->descriptors; d; d = d->next) {
        if (d->utype == USBD_DUT_STRING_MANUFACTURER) idx_manufacturer = d->idx;
        if (d->utype == USBD_DUT_STRING_PRODUCT) idx_product = d->idx;
        if (d->utype == USBD_DUT_STRING_SERIAL_NUMBER) idx_serial = d->idx;
    }
    if (qualifier) {
        // Both forms carry USB version 2.00 as BCD, low byte first, a 64-byte packet size for
        // endpoint 0, and one configuration.
        const uint8_t q[10] = {10, DESC_QUALIFIER, 0x00, 0x02, triple[0], triple[1], triple[2], 64, 1, 0};
        memcpy(buf, q, 10);
        return 10;
    }
    const uint8_t d[18] = {18,
                           DESC_DEVICE,
                           0x00,
                           0x02,
                           triple[0],
                           triple[1],
                           triple[2],
                           64,
                           uint8_t(ctx->vid),
                           uint8_t(ctx->vid >> 8),
                           uint8_t(ctx->pid),
                           uint8_t(ctx->pid >> 8),
                           uint8_t(ctx->bcd_device),
                           uint8_t(ctx->bcd_device >> 8),
                           idx_manufacturer,
                           idx_product,
                           idx_serial,
                           1};
    memcpy(buf, d, 18);
    return 18;
}

// UTF-16LE string descriptor (the texts are ASCII).
size_t build_string(usbd_context *ctx, uint8_t index, uint8_t *buf, size_t cap) {
    for (usbd_desc_node *d = ctx->descriptors; d; d = d->next) {
        if (d->idx != index) continue;
        // The language entry has index 0, so a request for string 0 ends here and returns a list
        // of one language ID.
        if (d->utype == USBD_DUT_STRING_LANG) {
            if (cap < 4) return 0;
            buf[0] = 4;
            buf[1] = DESC_STRING;
            buf[2] = uint8_t(d->lang);
            buf[3] = uint8_t(d->lang >> 8);
            return 4;
        }
        size_t n = strlen(d->str);
        // The length field is a single byte. 126 characters take 2 + 2 * 126 = 254 bytes; one more
        // would need 256.
        if (n > 126) n = 126;
        size_t len = 2 + 2 * n;
        if (cap < len) return 0;
        buf[0] = uint8_t(len);
        buf[1] = DESC_STRING;
        for (size_t i = 0; i < n; i++) {
            buf[2 + 2 * i] = uint8_t(d->str[i]);
            buf[3 + 2 * i] = 0;
        }
        return len;
    }
    return 0;
}

// Returns the full length of the descriptor, or 0 if there is none, which standard_request turns
// into a stall.
size_t get_descriptor(usbd_context *ctx, uint8_t type, uint8_t index, uint8_t *buf, size_t cap) {
    usbd_speed speed = current_speed();
    usbd_speed other = speed == USBD_SPEED_HS ? USBD_SPEED_FS : USBD_SPEED_HS;
    switch (type) {
        case DESC_DEVICE: return build_device(ctx, buf, cap, false);
        case DESC_CONFIGURATION: return index == 0 ? build_config(ctx, speed, DESC_CONFIGURATION, buf, cap) : 0;
        case DESC_STRING: return build_string(ctx, index, buf, cap);
        // The qualifier and the other-speed configuration make sense for a device with two speeds,
        // so both depend on a high-speed configuration being present.
        case DESC_QUALIFIER: return ctx->config[1] ? build_device(ctx, buf, cap, true) : 0;
        case DESC_OTHER_SPEED:
            return index == 0 && ctx->config[1] ? build_config(ctx, other, DESC_OTHER_SPEED, buf, cap) : 0;
        default: return 0;
    }
}

// Relies on the numbers stored by build_config. The range is half-open: first_iface 2 with a count
// of 2 owns interfaces 2 and 3.
usbd_class_node *interface_owner(uint8_t iface) {
    if (!active || configuration == 0) return nullptr;
    int si = speed_index(current_speed());
    for (int i = 0; i < active->class_count[si]; i++) {
        usbd_class_node *node = active->classes[si][i];
        if (iface >= node->first_iface && iface < node->first_iface + node->api->interface_count(node)) return node;
    }
    return nullptr;
}

// Takes the number without the direction bit, so 0x81 and 0x01 have the same owner. Endpoint 0 is
// served by the core and has none.
usbd_class_node *endpoint_owner(uint8_t ep_num) {
    if (!active || configuration == 0 || ep_num == 0) return nullptr;
    int si = speed_index(current_speed());
    for (int i = 0; i < active->class_count[si]; i++) {
        usbd_class_node *node = active->classes[si][i];
        if (ep_num >= node->first_ep && ep_num < node->first_ep + node->api->endpoint_count(node)) return node;
    }
    return nullptr;
}

// Endpoint 0x01 maps to bit 1 and 0x81 to bit 9. With eight bits per direction, numbers 0 to 7
// have a bit of their own.
uint16_t halt_bit(uint8_t ep_addr) { return uint16_t(1u << ((ep_addr & 0x7) + ((ep_addr & 0x80) ? 8 : 0))); }

// Classes are told of the end of the old configuration before the state changes, so mass storage
// can still sync what was written. Choosing the current value again also runs through off and on,
// which puts the classes back to their starting state.
void set_configuration(uint8_t value) {
    if (!active) return;
    int si = speed_index(current_speed());
    if (configuration != 0)
        for (int i = 0; i < active->class_count[si]; i++)
            if (active->classes[si][i]->api->configured) active->classes[si][i]->api->configured(active->classes[si][i], false);
    configuration = value;
    // Cleared before the classes are switched on, so a halt from the old configuration does not
    // block the first transfer and one set by a class during the callback is kept.
    halted = 0;
    if (value != 0) {
        uint8_t scratch[MAX_CONFIG_DESC];
        // The bytes are thrown away. The call is repeated here because the nodes may hold numbers
        // from a descriptor built for the other speed.
        build_config(active, current_speed(), DESC_CONFIGURATION, scratch, sizeof scratch);  // numbers the functions
        for (int i = 0; i < active->class_count[si]; i++)
            if (active->classes[si][i]->api->configured) active->classes[si][i]->api->configured(active->classes[si][i], true);
    }
    vx_udc_ep_ready();
}

// Returns the number of data bytes, 0 for a request without data, or -EPIPE for a stall. The
// caller holds udc_lock and has checked that active is set.
int standard_request(const usb_setup_packet *s, uint8_t *data, size_t len) {
    uint8_t recipient = s->bmRequestType & 0x1F;
    bool in = (s->bmRequestType & 0x80) != 0;
    switch (s->bRequest) {
        case REQ_GET_DESCRIPTOR: {
            if (!in) return -EPIPE;
            uint8_t tmp[MAX_CONFIG_DESC];
            // Built in full and then cut to the host's length. Hosts commonly read the first 9
            // bytes of a configuration to learn its total length, then ask again for the whole.
            size_t n = get_descriptor(active, uint8_t(s->wValue >> 8), uint8_t(s->wValue), tmp, sizeof tmp);
            if (n == 0) return -EPIPE;
            if (n > len) n = len;
            memcpy(data, tmp, n);
            return int(n);
        }
        // Accepted but not stored: transfers reach the device by direct calls, not by address.
        case REQ_SET_ADDRESS: return 0;
        case REQ_GET_CONFIGURATION:
            if (!in || len < 1) return -EPIPE;
            data[0] = configuration;
            return 1;
        case REQ_SET_CONFIGURATION:
            // Value 1 is the one build_config announces, and 0 takes the device back to
            // unconfigured.
            if (s->wValue > 1) return -EPIPE;
            set_configuration(uint8_t(s->wValue));
            return 0;
        case REQ_GET_STATUS: {
            if (!in || len < 2) return -EPIPE;
            uint16_t status = 0;
            // Bit 0 means self-powered for a device and halted for an endpoint. An interface
            // reports 0.
            if (recipient == 0) status = active->self_powered ? 1 : 0;
            else if (recipient == 2) status = (halted & halt_bit(uint8_t(s->wIndex))) ? 1 : 0;
            data[0] = uint8_t(status);
            data[1] = uint8_t(status >> 8);
            return 2;
        }
        case REQ_CLEAR_FEATURE:
        case REQ_SET_FEATURE:
            // Recipient 2 with feature 0 is the endpoint halt.
            if (recipient == 2 && s->wValue == 0) {
                uint8_t ep = uint8_t(s->wIndex);
                usbd_class_node *node = endpoint_owner(ep & 0x0F);
                // Endpoint 0 has no owner but is let through; other numbers must belong to a
                // class.
                if ((ep & 0x0F) != 0 && !node) return -EPIPE;
                if (s->bRequest == REQ_SET_FEATURE) {
                    halted |= halt_bit(ep);
                } else {
                    halted &= uint16_t(~halt_bit(ep));
                    // Comes after the bit is cleared because the class may halt the endpoint
                    // again, as mass storage does until its reset arrives. In the reverse order
                    // that new halt would be lost.
                    if (node && node->api->clear_halt) node->api->clear_halt(node, ep);
                    vx_udc_ep_ready();
                }
                return 0;
            }
            if (recipient == 0) return 0;  // remote wake-up and test modes: accepted, no effect
            return -EPIPE;
        case REQ_GET_INTERFACE:
            if (!in || len < 1 || !interface_owner(uint8_t(s->wIndex))) return -EPIPE;
            // Alternate setting 0 is the one offered, and SET_INTERFACE below refuses others.
            data[0] = 0;
            return 1;
        case REQ_SET_INTERFACE:
            if (!interface_owner(uint8_t(s->wIndex)) || s->wValue != 0) return -EPIPE;
            return 0;
        case REQ_SET_DESCRIPTOR:
        default: return -EPIPE;
    }
}

}  // namespace

// ---- firmware side

void usbd_class_node_register(usbd_class_node *node) {
    guard g;
    // A node whose name is already known, or one that no longer fits in the table, is left out
    // without a report to the caller.
    if (find_known(node->name) || known_count == MAX_REGISTERED_NODES) return;
    known_nodes[known_count++] = node;
}

// Links the caller's node into the list without copying it, so the node and its text must outlive
// the context's use of them. The list is closed once usbd_init has run.
int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *node) {
    guard g;
    find_known("");  // the class instances and their UART devices come up with the device
    if (!ctx || !node || ctx->initialized) return -EINVAL;
    for (usbd_desc_node *d = ctx->descriptors; d; d = d->next)
        if (d == node) return -EALREADY;
    if (node->utype != USBD_DUT_STRING_LANG && !node->str) return -EINVAL;
    // Hosts read the language list from index 0, so this entry gets it whenever it is added. The
    // counter for the others is raised before use, which makes 1 the first number when it starts
    // at 0.
    if (node->utype == USBD_DUT_STRING_LANG) node->idx = 0;
    else node->idx = ++ctx->next_string_idx;
    node->next = nullptr;
    usbd_desc_node **tail = &ctx->descriptors;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return 0;
}

// Unlike usbd_add_descriptor, this also works after usbd_init. Asking again with the same node
// returns its existing index, so repeated calls do not use up numbers.
uint8_t usbd_add_interface_string(usbd_context *ctx, usbd_desc_node *node) {
    guard g;
    for (usbd_desc_node *d = ctx->descriptors; d; d = d->next)
        if (d == node) return d->idx;
    node->utype = USBD_DUT_STRING_INTERFACE;
    node->idx = ++ctx->next_string_idx;
    node->next = nullptr;
    usbd_desc_node **tail = &ctx->descriptors;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return node->idx;
}

int usbd_add_configuration(usbd_context *ctx, usbd_speed speed, usbd_config_node *cfg) {
    guard g;
    if (!ctx || !cfg || ctx->initialized) return -EINVAL;
    if (speed == USBD_SPEED_HS && usbd_caps_speed(ctx) != USBD_SPEED_HS) return -ENOTSUP;
    int si = speed_index(speed);
    if (ctx->config[si]) return -EALREADY;
    if (cfg->desc_nd) {
        int rc = usbd_add_descriptor(ctx, cfg->desc_nd);
        // One string node may serve the configurations of both speeds. It is in the list already
        // the second time, which is no error here.
        if (rc && rc != -EALREADY) return rc;
    }
    ctx->config[si] = cfg;
    return 0;
}

// The configuration for this speed must have been added before. The order of these calls decides
// the function order, and with it the interface and endpoint numbers.
int usbd_register_class(usbd_context *ctx, const char *name, usbd_speed speed, uint8_t cfg) {
    guard g;
    if (!ctx || !name || ctx->initialized || cfg != 1) return -EINVAL;
    int si = speed_index(speed);
    if (!ctx->config[si]) return -ENODEV;
    usbd_class_node *node = find_known(name);
    if (!node) return -ENODEV;
    // A class may be listed under both speeds, but once in each list.
    for (int i = 0; i < ctx->class_count[si]; i++)
        if (ctx->classes[si][i] == node) return -EALREADY;
    if (ctx->class_count[si] == USBD_MAX_CLASSES) return -ENOMEM;
    ctx->classes[si][ctx->class_count[si]++] = node;
    return 0;
}

int usbd_device_set_code_triple(usbd_context *ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    if (!ctx) return -EINVAL;
    uint8_t *t = ctx->code_triple[speed_index(speed)];
    t[0] = base_class;
    t[1] = subclass;
    t[2] = protocol;
    return 0;
}

int usbd_device_set_bcd_device(usbd_context *ctx, uint16_t bcd) {
    if (!ctx) return -EINVAL;
    ctx->bcd_device = bcd;
    return 0;
}

int usbd_self_powered(usbd_context *ctx, bool self_powered) {
    if (!ctx) return -EINVAL;
    ctx->self_powered = self_powered;
    return 0;
}

int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb) {
    if (!ctx) return -EINVAL;
    ctx->msg_cb = cb;
    return 0;
}

// Closes the set-up phase: from here on adding descriptors, configurations or classes returns
// -EINVAL.
int usbd_init(usbd_context *ctx) {
    guard g;
    if (!ctx) return -EINVAL;
    if (ctx->initialized) return -EALREADY;
    // The full-speed configuration is mandatory, the high-speed one is optional.
    if (!ctx->config[0]) return -EINVAL;
    for (int si = 0; si < 2; si++)
        for (int i = 0; i < ctx->class_count[si]; i++) {
            usbd_class_node *node = ctx->classes[si][i];
            bool seen = false;
            // A class listed for both speeds is initialised once. For msc_0 in both lists, the
            // pass with si = 0 calls init, and the pass with si = 1 finds it in classes[0] and
            // skips it.
            for (int j = 0; j < i && !seen; j++) seen = ctx->classes[si][j] == node;
            for (int j = 0; si == 1 && j < ctx->class_count[0] && !seen; j++) seen = ctx->classes[0][j] == node;
            if (!seen && node->api->init) node->api->init(node, ctx);
        }
    ctx->initialized = true;
    return 0;
}

int usbd_enable(usbd_context *ctx) {
    guard g;
    if (!ctx || !ctx->initialized) return -EPERM;
    if (ctx->enabled) return -EALREADY;
    ctx->enabled = true;
    active = ctx;
    // The device starts unconfigured, so class endpoints stay out of reach until the host selects
    // a configuration.
    configuration = 0;
    return 0;
}

int usbd_disable(usbd_context *ctx) {
    guard g;
    if (!ctx || !ctx->enabled) return -EALREADY;
    // Has to run while active is still set: set_configuration returns at once without it, and the
    // classes would not hear that the configuration ended.
    if (configuration) set_configuration(0);
    ctx->enabled = false;
    if (active == ctx) active = nullptr;
    // Wakes a waiting host thread, whose next transfer then gets -ENODEV.
    vx_udc_ep_ready();
    return 0;
}

usbd_speed usbd_caps_speed(usbd_context *) { return USBD_SPEED_HS; }
bool usbd_can_detect_vbus(usbd_context *) { return false; }

// ---- host side

bool vx_udc_enabled(void) {
    guard g;
    return active != nullptr;
}

usbd_speed vx_udc_speed(void) { return current_speed(); }

void vx_udc_host_attach(bool attached) {
    guard g;
    // Both attaching and detaching drop the configuration, so a new host has to configure the
    // device again.
    if (configuration) set_configuration(0);
    host_attached = attached;
    vx_udc_ep_ready();
}

bool vx_udc_host_attached(void) { return host_attached; }

uint8_t vx_udc_configuration(void) {
    guard g;
    return configuration;
}

size_t vx_udc_get_descriptor(uint8_t type, uint8_t index, uint16_t, uint8_t *buf, size_t cap) {
    guard g;
    if (!active) return 0;
    return get_descriptor(active, type, index, buf, cap);
}

int vx_udc_control(const usb_setup_packet *s, uint8_t *data, size_t len) {
    guard g;
    if (!active) return -ENODEV;
    // Keeps a class or standard handler from returning more than the setup packet asked for, even
    // if the caller's buffer is larger.
    if (len > s->wLength) len = s->wLength;
    uint8_t type = (s->bmRequestType >> 5) & 3;
    if (type == 0) return standard_request(s, data, len);
    uint8_t recipient = s->bmRequestType & 0x1F;
    usbd_class_node *node = nullptr;
    // The low byte of wIndex names the interface or endpoint. A class request addressed to the
    // device itself finds no node and is stalled.
    if (recipient == 1) node = interface_owner(uint8_t(s->wIndex));
    else if (recipient == 2) node = endpoint_owner(uint8_t(s->wIndex) & 0x0F);
    if (!node || !node->api->control) return -EPIPE;
    return node->api->control(node, s, data, len);
}

int vx_udc_transfer(uint8_t ep_addr, uint8_t *buf, size_t len) {
    guard g;
    if (!active) return -ENODEV;
    usbd_class_node *node = endpoint_owner(ep_addr & 0x0F);
    if (!node) return -ENODEV;
    // Tested before the class is called, so a halted endpoint answers with a stall and the class
    // does not see the transfer.
    if (halted & halt_bit(ep_addr)) return -EPIPE;
    // Runs with udc_lock held. The class's own result is passed on, such as -EAGAIN when it has
    // nothing to move yet; the host side can then wait with vx_udc_wait_ready and try again.
    int rc = (ep_addr & 0x80) ? node->api->ep_in(node, ep_addr, buf, len) : node->api->ep_out(node, ep_addr, buf, len);
    return rc;
}

// Classes may set a halt themselves (mass storage's error handling).
void vx_udc_ep_set_halt(uint8_t ep_addr) {
    // Nests inside the lock of a running transfer. The halt applies from the next transfer on that
    // endpoint, so the current call can still return its data.
    guard g;
    halted |= halt_bit(ep_addr);
}

void (*volatile ready_hook)(void);

void vx_udc_set_ready_hook(void (*hook)(void)) { ready_hook = hook; }

void vx_udc_ep_ready(void) {
    pthread_mutex_lock(&ready_lock);
    ready_seq++;
    pthread_cond_broadcast(&ready_cond);
    pthread_mutex_unlock(&ready_lock);
    // Called after ready_lock is released, so the hook may use that lock itself. The local copy
    // keeps the pointer from changing between the test and the call.
    if (void (*hook)(void) = ready_hook) hook();
}

// Waits for a signal sent after this call has read the counter, or for the timeout. It does not
// say which one ended the wait, so the caller has to try its transfer again.
void vx_udc_wait_ready(int timeout_ms) {
    pthread_mutex_lock(&ready_lock);
    unsigned seq = ready_seq;
    timespec deadline;
    // The condition variable uses the default attributes, whose clock is CLOCK_REALTIME, so the
    // deadline must come from the same clock.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += long(timeout_ms) * 1000000L;
    // Carries whole seconds out of the nanoseconds, since timed waits reject values of a second or
    // more. With 700000000 ns and a timeout of 1500 ms the sum is 2200000000: 2 seconds are added
    // and 200000000 ns remain.
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    // The loop absorbs wake-ups without a new signal. The deadline is absolute, so they do not
    // lengthen the wait.
    while (seq == ready_seq)
        if (pthread_cond_timedwait(&ready_cond, &ready_lock, &deadline) != 0) break;
    pthread_mutex_unlock(&ready_lock);
}
