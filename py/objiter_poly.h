// The polymorphic iterator: a record that starts with its own step function, so
// that one type (ks_type_polymorph_iter) serves every sequence and container
// iterator. Sequences build it in the caller's iteration buffer (four words:
// type, step function and two words of state), so a for loop over a list or
// tuple allocates nothing. The finaliser variant adds a close function that the
// collector runs when the iterator is freed.
#pragma once

#include "py/obj.h"

typedef struct _ks_obj_polymorph_iter_t {
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
} ks_obj_polymorph_iter_t;

typedef struct _ks_obj_polymorph_iter_with_finaliser_t {
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_fun_1_t finaliser;
} ks_obj_polymorph_iter_with_finaliser_t;

// The iterator over anything with a length and a subscript slot: the object and
// the next position.
typedef struct _ks_obj_subscript_iter_t {
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_obj_t obj;
    size_t cur;
} ks_obj_subscript_iter_t;
