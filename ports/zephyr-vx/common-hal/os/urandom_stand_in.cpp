// A weak stand-in for os.urandom's source until the os module provides it: Zephyr's
// cryptographically secure random source.
#include <zephyr/random/random.h>

#include "shared-module/random/__init__.h"

__attribute__((weak)) bool common_hal_os_urandom(uint8_t *buffer, uint32_t length) {
    return sys_csrand_get(buffer, length) == 0;
}
