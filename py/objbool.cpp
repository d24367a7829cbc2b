// bool: the immediate words False (0x1E) and True (0x3E). Arithmetic and
// comparisons are those of the small ints 0 and 1; only len() is refused.
#include "py/obj.h"
#include "py/runtime.h"

// Operators work by turning the bool into small int 0 or 1 and dispatching again on that, so the
// int code supplies the results and they are ints, not bools: -True is -1.
static ks_obj_t bool_as_small_int(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(self_in == ks_const_true ? 1 : 0);
}

static void bool_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    bool value = self_in == ks_const_true;
    // JSON spells the two literals in lower case.
    if (kind == PRINT_JSON) {
        ks_print_str(print, value ? "true" : "false");
    } else {
        ks_print_str(print, value ? "True" : "False");
    }
}

static ks_obj_t bool_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ks_const_false;
    }
    return ks_obj_new_bool(ks_obj_is_true(args[0]));
}

static ks_obj_t bool_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    // Refused here, before the value is handed on as an int.
    if (op == KS_UNARY_OP_LEN) {
        return KS_OBJ_NULL;
    }
    return ks_unary_op(op, bool_as_small_int(self_in));
}

// Only the left operand is converted; the right one is passed on as it came. True + 2 becomes 1 +
// 2, giving 3.
static ks_obj_t bool_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    return ks_binary_op(op, bool_as_small_int(lhs_in), rhs_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bool, KS_QSTR_bool, KS_TYPE_FLAG_PRINT_JSON | KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, bool_make_new, print, bool_print, unary_op, bool_unary_op, binary_op, bool_binary_op);
