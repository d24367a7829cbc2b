// NoneType: the immediate word 0x0E needs no record, only a type that prints it.
#include "py/obj.h"

static void none_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_NoneType, KS_QSTR_NoneType, KS_TYPE_FLAG_PRINT_JSON, print, none_print);
