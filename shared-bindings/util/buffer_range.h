// The start/end arguments of bus transfers: counted in elements of the buffer's item
// size and normalised like slice bounds; the result is a byte range.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef struct {
    uint8_t *data;
    size_t len;  // bytes
} buffer_range_t;

// start and end in elements (end may be KS_INT_MAX-like "maxsize").
buffer_range_t buffer_range(const ks_buffer_info_t *info, ks_int_t start, ks_int_t end);
// The range of a buffer argument taken through the buffer protocol.
buffer_range_t buffer_range_of(ks_obj_t buffer, ks_uint_t flags, ks_int_t start, ks_int_t end);
