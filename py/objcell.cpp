// Cells: the one-slot boxes that hold a local captured by an inner function.
// A null content means the variable is not bound (yet or any more).
#include "py/obj.h"

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ks_type_cell, KS_QSTR_cell, KS_TYPE_FLAG_NONE);

ks_obj_t ks_obj_new_cell(ks_obj_t obj) {
    ks_obj_cell_t *o = ks_obj_malloc(ks_obj_cell_t, &ks_type_cell);
    o->obj = obj;
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_cell_get(ks_obj_t self_in) {
    return ((ks_obj_cell_t *)KS_OBJ_TO_PTR(self_in))->obj;
}

void ks_obj_cell_set(ks_obj_t self_in, ks_obj_t obj) {
    ((ks_obj_cell_t *)KS_OBJ_TO_PTR(self_in))->obj = obj;
}
