// The iterators whose steps the interpreter loop's FOR_ITER takes inline: the
// range iterator (its record and type) and the list iterator (the polymorphic
// sequence iterator with the list's step function). Both live in the four
// iteration slots of a for loop; every other iterator steps through its type.
#pragma once

#include "py/obj.h"
#include "py/sequence.h"

// The range iterator counts the values still to come (the range's length,
// which always fits a machine word), so a step needs no comparison with stop.
typedef struct _ks_obj_range_it_t {
    ks_obj_base_t base;
    ks_int_t cur;
    ks_uint_t left;
    ks_int_t step;
} ks_obj_range_it_t;

extern const ks_obj_type_t ks_type_range_it;

// One step of a range iterator: the next value, or the stop marker.
static inline ks_obj_t ks_range_it_step(ks_obj_range_it_t *o) {
    if (o->left == 0) {
        return KS_OBJ_STOP_ITERATION;
    }
    o->left -= 1;
    ks_int_t cur = o->cur;
    // wraps only past the last value, which is never read
    o->cur = (ks_int_t)((ks_uint_t)cur + (ks_uint_t)o->step);
    return ks_small_int_fits(cur) ? KS_OBJ_NEW_SMALL_INT(cur) : ks_obj_new_int(cur);
}

// The step function a list's iterator carries.
ks_obj_t ks_list_it_iternext(ks_obj_t self_in);
