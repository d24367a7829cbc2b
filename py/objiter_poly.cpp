// The polymorphic iterator type: each iterator record carries its own step
// function right after the header, and the type's iternext just calls it. The
// finaliser variant runs the record's close function when collected.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/objiter_poly.h"

static ks_obj_t polymorph_it_iternext(ks_obj_t self_in) {
    ks_obj_polymorph_iter_t *self = (ks_obj_polymorph_iter_t *)KS_OBJ_TO_PTR(self_in);
    return self->iternext(self_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_polymorph_iter, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    iter, (const void *)polymorph_it_iternext);

static ks_obj_t polymorph_it_del(ks_obj_t self_in) {
    ks_obj_polymorph_iter_with_finaliser_t *self = (ks_obj_polymorph_iter_with_finaliser_t *)KS_OBJ_TO_PTR(self_in);
    return self->finaliser(self_in);
}
static KS_DEFINE_CONST_FUN_OBJ_1(polymorph_it_del_obj, polymorph_it_del);

static const ks_rom_map_elem_t polymorph_it_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&polymorph_it_del_obj)},
};
static KS_DEFINE_CONST_DICT(polymorph_it_locals_dict, polymorph_it_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_polymorph_iter_with_finaliser, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    iter, (const void *)polymorph_it_iternext, locals_dict, &polymorph_it_locals_dict);
