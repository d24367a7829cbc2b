// Binding-side helpers of displayio.ColorConverter and Colorspace.
#pragma once

#include "shared-module/displayio/ColorConverter.h"

extern const ks_obj_type_t displayio_colorspace_type;
// An int naming a Colorspace value (ValueError "%q must be %d-%d" otherwise).
displayio_colorspace_t displayio_validate_colorspace(ks_obj_t value, qstr arg_name);
