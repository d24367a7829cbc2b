// Functions of the class machinery that the generic object helpers, the object
// type and the exception code call. They are defined with the classes; until
// then the build links them to stand-ins. The instance layout view names the
// fields these helpers read: the class pointer, the member map, and the native
// part that follows when a class has a native base.
#pragma once

#include "py/obj.h"

typedef struct _ks_instance_layout_t {
    ks_obj_base_t base;
    ks_map_t members;
    ks_obj_t subobj[];
} ks_instance_layout_t;

ks_obj_t ks_obj_new_instance(const ks_obj_type_t *cls, const ks_obj_type_t **native_base);
bool ks_obj_instance_is_callable(ks_obj_t self_in);
ks_obj_t ks_obj_instance_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args);
bool ks_obj_is_subclass_fast(ks_const_obj_t object, ks_const_obj_t classinfo);
