// Exception classes and records. Every native exception class is a read-only
// type record sharing one constructor, printer and attribute handler; other
// modules define their own classes (Bluetooth errors, address-lookup errors)
// with KS_DEFINE_EXCEPTION_TYPE so that they behave the same.
#pragma once

#include "py/obj.h"

#define KS_DEFINE_EXCEPTION_TYPE(sym, name_qstr, base_type) \
    KS_DEFINE_CONST_OBJ_TYPE(sym, name_qstr, KS_TYPE_FLAG_NONE, \
        make_new, ks_obj_exception_make_new, print, ks_obj_exception_print, \
        attr, ks_obj_exception_attr, parent, (const void *)(base_type))

// A class-of-an-exception test that also accepts user subclasses.
bool ks_obj_exception_is_subclass_of(const ks_obj_type_t *type, const ks_obj_type_t *base);
