// The unique id of the virtual board's chip: a fixed 16 bytes, as an RW612 reports.
// A board started with OMBRIX_DEVICE_ID=<32 hex digits> in its environment reports
// that id instead, so tests can run several distinguishable boards.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <zephyr/drivers/hwinfo.h>

namespace {
const uint8_t default_id[16] = {0x52, 0x57, 0x36, 0x31, 0x32, 0x00, 0x4f, 0x4d,
                                0x42, 0x52, 0x49, 0x58, 0x00, 0x00, 0x00, 0x01};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    uint8_t id[16];
    memcpy(id, default_id, sizeof id);
    const char *env = getenv("OMBRIX_DEVICE_ID");
    if (env != nullptr && strlen(env) == 32) {
        uint8_t parsed[16];
        bool ok = true;
        for (int i = 0; i < 16 && ok; i++) {
            int hi = hex_digit(env[2 * i]), lo = hex_digit(env[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            parsed[i] = (uint8_t)(hi << 4 | lo);
        }
        if (ok) memcpy(id, parsed, sizeof id);
    }
    if (length > sizeof id) length = sizeof id;
    memcpy(buffer, id, length);
    return (ssize_t)length;
}
