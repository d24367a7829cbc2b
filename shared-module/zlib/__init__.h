// DEFLATE decompression in raw, zlib and gzip framing.
#pragma once

#include "py/obj.h"

// wbits < 0: raw DEFLATE; 0-15: zlib wrapper; 16 and above: gzip wrapper.
// Returns a bytearray; raises ValueError with the decoder's negative status.
ks_obj_t common_hal_zlib_decompress(ks_obj_t data, ks_int_t wbits);
