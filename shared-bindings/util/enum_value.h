// Enumeration members of the hardware modules (digitalio.Direction.INPUT, ...): a
// constant object of the enumeration's type carrying its number and names; it prints
// as module.Enumeration.NAME. The enumeration type's member table holds the members.
#pragma once

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    int16_t value;
    uint16_t module;
    uint16_t name;
} enum_value_obj_t;

#define ENUM_VALUE(sym, type, module_q, name_q, v) \
    const enum_value_obj_t sym = {{&(type)}, (int16_t)(v), (uint16_t)(module_q), (uint16_t)(name_q)}

void enum_value_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind);
// The member of `type` with number `value` (None when there is none).
ks_obj_t enum_value_find(const ks_obj_type_t *type, int value);
// The number of a member of `type`; anything else raises the invalid-argument error.
int enum_value_get(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name);
