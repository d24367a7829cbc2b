// os.urandom over Zephyr's cryptographically secure random source.
#include <zephyr/random/random.h>

#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *buf, size_t len) {
    return sys_csrand_get(buf, len) == 0;
}
