// The os module's operations below the binding layer.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "py/obj.h"

// Fills buf with len bytes from the secure random source; false when it fails.
bool common_hal_os_urandom(uint8_t *buf, size_t len);
// The settings value of key as a str, or default_value when there is none
// (no volume, no file, no key, or a malformed value).
ks_obj_t common_hal_os_getenv(const char *key, ks_obj_t default_value);
// The uname 5-tuple (sysname, nodename, release, version, machine).
ks_obj_t common_hal_os_uname(void);
