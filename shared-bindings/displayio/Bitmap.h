// Binding-side helpers of displayio.Bitmap used by the other display modules.
#pragma once

#include "shared-module/displayio/Bitmap.h"

// The bitmap record of o (raises for other objects and deinitialised bitmaps).
displayio_bitmap_t *displayio_bitmap_self(ks_obj_t o);
// An int 0 to 2^bits - 1 (ValueError "%q must be %d-%d" naming `value`).
uint32_t displayio_bitmap_validate_value(displayio_bitmap_t *self, ks_obj_t value);
