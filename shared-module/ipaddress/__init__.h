// IPv4 addresses: dotted-text parsing and the IPv4Address record.
#pragma once

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    ks_obj_t ip_bytes;  // bytes of length 4, first octet first
} ipaddress_ipv4address_obj_t;

extern const ks_obj_type_t ipaddress_ipv4address_type;

// Parses "a.b.c.d" into a word whose low byte is the first octet; false when the
// text is not an address (every part must be a decimal number 0-255).
bool ipaddress_parse_ipv4address(const char *text, size_t len, uint32_t *ip_out);
ks_obj_t common_hal_ipaddress_new_ipv4address(uint32_t value);
void common_hal_ipaddress_ipv4address_construct(ipaddress_ipv4address_obj_t *self, const uint8_t *buf, size_t len);
