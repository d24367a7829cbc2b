// Element codes of typed arrays and packed layouts: sizes and alignment in the
// native ('@'), little-endian ('<') and big-endian ('>') layouts, and reading
// and writing one element as an object.
#pragma once

#include "py/obj.h"

#define BYTEARRAY_TYPECODE (1)

size_t ks_binary_get_size(char struct_type, char val_type, size_t *palign);
ks_obj_t ks_binary_get_val_array(char typecode, void *p, size_t index);
void ks_binary_set_val_array(char typecode, void *p, size_t index, ks_obj_t val_in);
void ks_binary_set_val_array_from_int(char typecode, void *p, size_t index, ks_int_t val);
// Packed layouts: *ptr advances past the element (aligned from p_base in '@').
ks_obj_t ks_binary_get_val(char struct_type, char val_type, uint8_t *p_base, uint8_t **ptr);
void ks_binary_set_val(char struct_type, char val_type, ks_obj_t val_in, uint8_t *p_base, uint8_t **ptr);
long long ks_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src);
void ks_binary_set_int(size_t val_sz, bool big_endian, uint8_t *dest, unsigned long long val);
float ks_decode_half(uint16_t hf);
uint16_t ks_encode_half(float x);
