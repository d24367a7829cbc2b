// Address words keep the first octet in their low byte, as in memory on the board.
#include "shared-module/ipaddress/__init__.h"

bool ipaddress_parse_ipv4address(const char *text, size_t len, uint32_t *ip_out) {
    uint32_t ip = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (pos >= len || text[pos] != '.') {
                return false;
            }
            pos++;
        }
        size_t start = pos;
        uint32_t value = 0;
        while (pos < len && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + (uint32_t)(text[pos] - '0');
            pos++;
        }
        if (pos == start || value > 255) {
            return false;
        }
        ip |= value << (8 * part);
    }
    if (pos != len) {
        return false;
    }
    *ip_out = ip;
    return true;
}

void common_hal_ipaddress_ipv4address_construct(ipaddress_ipv4address_obj_t *self, const uint8_t *buf, size_t len) {
    self->ip_bytes = ks_obj_new_bytes(buf, len);
}

ks_obj_t common_hal_ipaddress_new_ipv4address(uint32_t value) {
    ipaddress_ipv4address_obj_t *self = ks_obj_malloc(ipaddress_ipv4address_obj_t, &ipaddress_ipv4address_type);
    uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    common_hal_ipaddress_ipv4address_construct(self, bytes, 4);
    return KS_OBJ_FROM_PTR(self);
}
