// MessagePack encoding and decoding over streams, and the ExtType record.
#pragma once

#include "py/obj.h"

typedef struct _mod_msgpack_extype_obj_t {
    ks_obj_base_t base;
    int32_t code;
    ks_obj_t data;
} mod_msgpack_extype_obj_t;

extern const ks_obj_type_t mod_msgpack_exttype_type;

// Nesting deeper than this stops packing and unpacking with RuntimeError.
#define MSGPACK_MAX_DEPTH (64)

void common_hal_msgpack_pack(ks_obj_t obj, ks_obj_t stream_obj, ks_obj_t default_handler);
ks_obj_t common_hal_msgpack_unpack(ks_obj_t stream_obj, ks_obj_t ext_hook, bool use_list);
