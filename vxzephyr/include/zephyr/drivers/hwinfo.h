// Hardware information: the chip's unique id.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Copies up to length bytes of the device id into buffer; the count copied, or a
// negative errno.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
