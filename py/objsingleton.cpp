// Named singletons (Ellipsis, NotImplemented): a record holding only the name
// that printing shows. The type itself has the empty name.
#include "py/obj.h"

static void singleton_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_singleton_t *self = (const ks_obj_singleton_t *)KS_OBJ_TO_PTR(self_in);
    ks_printf(print, "%q", self->name);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_singleton, KS_QSTR_, KS_TYPE_FLAG_NONE, print, singleton_print);

const ks_obj_singleton_t ks_const_ellipsis_obj = {{&ks_type_singleton}, KS_QSTR_Ellipsis};
const ks_obj_singleton_t ks_const_notimplemented_obj = {{&ks_type_singleton}, KS_QSTR_NotImplemented};
