// Packing and unpacking of fixed binary layouts described by a format string.
#pragma once

#include "py/obj.h"

size_t common_hal_struct_calcsize(ks_obj_t fmt_in);
// Writes values into [p, end_p); returns the number of values the format consumed.
void common_hal_struct_pack_into(ks_obj_t fmt_in, uint8_t *p, uint8_t *end_p, size_t n_args, const ks_obj_t *args);
ks_obj_t common_hal_struct_unpack_from(ks_obj_t fmt_in, uint8_t *p, uint8_t *end_p, bool exact_size);
