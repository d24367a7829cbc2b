// Attribute tuples: tuples whose item array is followed by a pointer to a
// table of field names; attributes read items by name (sys.implementation and
// similar records). The type's name is "tuple".
#include "py/runtime.h"
#include "py/objtuple.h"

// Each record carries its own name table: the constructor stores the table pointer in the slot
// just past the last counted item, and printing and attribute loads fetch it back from there.
// Since len leaves that slot out, the loops here never treat the pointer as an item.
static const qstr_short_t *attrtuple_fields(ks_obj_tuple_t *o) {
    return (const qstr_short_t *)o->items[o->len];
}

// Takes the table as an argument, so the tuple need not carry one itself; fields must hold at
// least len names. Names a and b with items 1 and 2 print as (a=1, b=2).
void ks_obj_attrtuple_print_helper(const ks_print_t *print, const qstr_short_t *fields, ks_obj_tuple_t *o) {
    ks_print_str(print, "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ks_print_str(print, ", ");
        }
        ks_printf(print, "%q=", fields[i]);
        ks_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    ks_print_str(print, ")");
}

static void attrtuple_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_tuple_t *o = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(o_in);
    ks_obj_attrtuple_print_helper(print, attrtuple_fields(o), o);
}

static void attrtuple_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    // A non-null dest[0] asks for a store or delete; leaving dest untouched refuses it.
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    ks_obj_tuple_t *self = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(self_in);
    const qstr_short_t *fields = attrtuple_fields(self);
    for (size_t i = 0; i < self->len; i++) {
        if (fields[i] == attr) {
            dest[0] = self->items[i];
            return;
        }
    }
}

// The items are copied but the table is not, so fields must outlive the tuple.
ks_obj_t ks_obj_new_attrtuple(const qstr_short_t *fields, size_t n, const ks_obj_t *items) {
    ks_obj_tuple_t *o = ks_obj_malloc_var(ks_obj_tuple_t, items, ks_obj_t, n + 1, &ks_type_attrtuple);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items[i];
    }
    // Not a real object: only attrtuple_fields may read this slot.
    o->items[n] = (ks_obj_t)fields;
    return KS_OBJ_FROM_PTR(o);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_attrtuple, KS_QSTR_tuple, KS_TYPE_FLAG_NONE,
    print, attrtuple_print,
    unary_op, ks_obj_tuple_unary_op,
    binary_op, ks_obj_tuple_binary_op,
    attr, attrtuple_attr,
    subscr, ks_obj_tuple_subscr,
    iter, (const void *)ks_obj_tuple_getiter);
