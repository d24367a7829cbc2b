// Buffer ranges: negative bounds count from the end, both are limited to the buffer,
// and an end before the start gives an empty range.
#include "shared-bindings/util/buffer_range.h"

#include "py/binary.h"
#include "py/runtime.h"

buffer_range_t buffer_range(const ks_buffer_info_t *info, ks_int_t start, ks_int_t end) {
    size_t item = ks_binary_get_size('@', info->typecode, nullptr);
    if (item == 0) {
        item = 1;
    }
    ks_int_t n = (ks_int_t)(info->len / item);
    if (start < 0) start += n;
    if (end < 0) end += n;
    if (start < 0) start = 0;
    if (start > n) start = n;
    if (end < 0) end = 0;
    if (end > n) end = n;
    if (end < start) end = start;
    buffer_range_t r = {(uint8_t *)info->buf + (size_t)start * item, (size_t)(end - start) * item};
    return r;
}

buffer_range_t buffer_range_of(ks_obj_t buffer, ks_uint_t flags, ks_int_t start, ks_int_t end) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(buffer, &info, flags);
    return buffer_range(&info, start, end);
}
