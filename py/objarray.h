// Typed arrays: array, bytearray and memoryview share one record. For array
// and bytearray the 24-bit field counts unused element slots after len; for a
// memoryview it is the view's start offset in elements and bit 7 of the
// typecode byte means writable.
#pragma once

#include "py/obj.h"

#define KS_OBJ_ARRAY_TYPECODE_FLAG_RW (0x80)

typedef struct _ks_obj_array_t {
    ks_obj_base_t base;
    size_t typecode : 8;
    size_t free : (8 * sizeof(size_t) - 8);  // memoryview: offset in elements
    size_t len;  // in elements
    void *items;
} ks_obj_array_t;

ks_obj_t ks_obj_new_bytearray_of_zeros(size_t n);
ks_obj_t ks_obj_new_memoryview(uint8_t typecode, size_t nitems, void *items);
ks_obj_t ks_obj_array_append(ks_obj_t self_in, ks_obj_t arg);
ks_obj_t ks_obj_array_extend(ks_obj_t self_in, ks_obj_t arg_in);
