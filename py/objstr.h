// str and bytes: heap records share ks_obj_str_t (hash, byte length, data that
// may belong to another object); str words may also be interned strings. The
// methods are one table shared with bytearray and array; its function objects
// are exported here so those types can list them in their own tables.
#pragma once

#include "py/obj.h"

ks_obj_t ks_obj_str_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);
