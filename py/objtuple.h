// Slots of the tuple type, shared by tuple-like types (named and attribute tuples).
#pragma once

#include "py/obj.h"

void ks_obj_tuple_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind);
ks_obj_t ks_obj_tuple_unary_op(ks_unary_op_t op, ks_obj_t self_in);
ks_obj_t ks_obj_tuple_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
ks_obj_t ks_obj_tuple_subscr(ks_obj_t base, ks_obj_t index, ks_obj_t value);
extern ks_obj_dict_t ks_obj_tuple_locals_dict;

// Attribute tuples: a tuple whose items are followed by a pointer to the field names.
extern const ks_obj_type_t ks_type_attrtuple;
ks_obj_t ks_obj_new_attrtuple(const qstr_short_t *fields, size_t n, const ks_obj_t *items);
void ks_obj_attrtuple_print_helper(const ks_print_t *print, const qstr_short_t *fields, ks_obj_tuple_t *o);

// Named tuples (collections.namedtuple).
typedef struct _ks_obj_namedtuple_type_t {
    ks_obj_empty_type_t base;
    ks_type_slot_t slots[8];
    size_t n_fields;
    qstr fields[];
} ks_obj_namedtuple_type_t;
ks_obj_t ks_obj_new_namedtuple_type(qstr name, size_t n_fields, ks_obj_t *fields);
extern const ks_obj_fun_builtin_fixed_t ks_namedtuple_obj;
