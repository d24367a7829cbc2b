// displayio.Group: an ordered, scalable collection of layers.
#include "shared-bindings/displayio/native.h"
#include "shared-module/displayio/Group.h"

// Gives Python a list-like view of a native group of layers, with visibility, scale and position
// properties on top. A call first resolves the Python object to its displayio_group_t, then turns
// Python indices and numbers into native values, and lets the common_hal_displayio_group functions
// insert, replace or remove layers. Sorting and iteration differ: they work directly on the
// group's members list. Indices are resolved against the length at the time of the call, so a
// resolved index must not be reused after the group has changed.
static displayio_group_t *group_self(ks_obj_t o) {
    return (displayio_group_t *)displayio_native(o, &displayio_group_type);
}

static ks_obj_t group_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_scale, ARG_x, ARG_y };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_scale, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_int_t scale = ks_arg_validate_int_range(args[ARG_scale].u_int, 1, 32767, KS_QSTR_scale);
    // These limits are those of int16_t, to which x and y are narrowed below. Without them 40000
    // would silently become -25536.
    ks_int_t x = ks_arg_validate_int_range(args[ARG_x].u_int, -32768, 32767, KS_QSTR_x);
    ks_int_t y = ks_arg_validate_int_range(args[ARG_y].u_int, -32768, 32767, KS_QSTR_y);
    // Allocation comes after the checks that can raise, so a rejected argument never leaves an
    // unconstructed group behind.
    displayio_group_t *self = ks_obj_malloc(displayio_group_t, &displayio_group_type);
    common_hal_displayio_group_construct(self, (uint32_t)scale, (int16_t)x, (int16_t)y);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t group_get_hidden(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_displayio_group_get_hidden(group_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_hidden_obj, group_get_hidden);
static ks_obj_t group_set_hidden(ks_obj_t self_in, ks_obj_t v) {
    common_hal_displayio_group_set_hidden(group_self(self_in), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_hidden_obj, group_set_hidden);
static KS_DEFINE_CONST_PROP_GETSET(group_hidden_obj, &group_get_hidden_obj, &group_set_hidden_obj);

static ks_obj_t group_get_scale(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_scale(group_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_scale_obj, group_get_scale);
static ks_obj_t group_set_scale(ks_obj_t self_in, ks_obj_t v) {
    displayio_group_t *self = group_self(self_in);
    ks_int_t scale = ks_arg_validate_int_min(ks_obj_get_int(v), 1, KS_QSTR_scale);
    common_hal_displayio_group_set_scale(self, (uint32_t)scale);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_scale_obj, group_set_scale);
static KS_DEFINE_CONST_PROP_GETSET(group_scale_obj, &group_get_scale_obj, &group_set_scale_obj);

static ks_obj_t group_get_x(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_x(group_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_x_obj, group_get_x);
static ks_obj_t group_set_x(ks_obj_t self_in, ks_obj_t v) {
    displayio_group_t *self = group_self(self_in);
    // The limits repeat those of the constructor because the value is again narrowed to int16_t in
    // the next statement. A rejected value leaves the old position in place.
    ks_int_t x = ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_x);
    common_hal_displayio_group_set_x(self, (int16_t)x);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_x_obj, group_set_x);
static KS_DEFINE_CONST_PROP_GETSET(group_x_obj, &group_get_x_obj, &group_set_x_obj);

static ks_obj_t group_get_y(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_y(group_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_y_obj, group_get_y);
static ks_obj_t group_set_y(ks_obj_t self_in, ks_obj_t v) {
    displayio_group_t *self = group_self(self_in);
    ks_int_t y = ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_y);
    common_hal_displayio_group_set_y(self, (int16_t)y);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_y_obj, group_set_y);
static KS_DEFINE_CONST_PROP_GETSET(group_y_obj, &group_get_y_obj, &group_set_y_obj);

static ks_obj_t group_append(ks_obj_t self_in, ks_obj_t layer) {
    displayio_group_t *self = group_self(self_in);
    // Appending is an insert at the current length, so append and insert share one native path and
    // treat the layer alike.
    common_hal_displayio_group_insert(self, common_hal_displayio_group_get_len(self), layer);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

// A list-style index: negatives count from the end; IndexError outside.
static size_t group_index_arg(displayio_group_t *self, ks_obj_t index) {
    return ks_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self), index, false);
}

// Unlike Python's list.insert, which clamps, an index outside the group raises. With three layers,
// 3 appends, -1 resolves to 2 and so inserts before the last layer, and 4 raises IndexError. In an
// empty group only 0 is accepted.
static ks_obj_t group_insert(ks_obj_t self_in, ks_obj_t index_in, ks_obj_t layer) {
    displayio_group_t *self = group_self(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    // an index equal to the length appends; others are list indices
    size_t index = ks_obj_is_small_int(index_in) && KS_OBJ_SMALL_INT_VALUE(index_in) == (ks_int_t)len ?
        len : group_index_arg(self, index_in);
    common_hal_displayio_group_insert(self, index, layer);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

static ks_obj_t group_index(ks_obj_t self_in, ks_obj_t layer) {
    ks_int_t i = common_hal_displayio_group_index(group_self(self_in), layer);
    // A negative result means the layer is not in the group. It must be caught before the
    // conversion below, because group_remove takes the returned int as a position without testing
    // it again.
    if (i < 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("object not in sequence"));
    }
    return KS_OBJ_NEW_SMALL_INT(i);
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

static ks_obj_t group_pop(size_t n_args, const ks_obj_t *args) {
    displayio_group_t *self = group_self(args[0]);
    // With no index given, -1 selects the last layer. On an empty group it resolves to nothing, so
    // group_index_arg raises IndexError and the native pop is not reached.
    ks_obj_t index = n_args > 1 ? args[1] : KS_OBJ_NEW_SMALL_INT(-1);
    return common_hal_displayio_group_pop(self, group_index_arg(self, index));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(group_pop_obj, 1, 2, group_pop);

// The lookup goes through group_index, so a missing layer raises ValueError before anything is
// removed. The value that comes back is a small int of zero or more, which is why it can be
// unpacked and cast directly. The popped layer is dropped, as remove returns None in Python.
static ks_obj_t group_remove(ks_obj_t self_in, ks_obj_t layer) {
    ks_obj_t index = group_index(self_in, layer);
    displayio_group_t *self = group_self(self_in);
    common_hal_displayio_group_pop(self, (size_t)KS_OBJ_SMALL_INT_VALUE(index));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

static ks_obj_t group_sort(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    displayio_group_t *self = group_self(pos_args[0]);
    // The list sort expects a list as its first argument, so the members list takes the place of
    // the group. Keyword arguments are passed on unchanged, which leaves their checking to the
    // list sort. The layers are reordered in place.
    ks_obj_t args[1] = {KS_OBJ_FROM_PTR(self->members)};
    ks_obj_list_sort(1, args, kw_args);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

static ks_obj_t group_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    displayio_group_t *self = group_self(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(len);
        default:
            // A null object tells the runtime that the operator is not supported, which it reports
            // to the caller itself.
            return KS_OBJ_NULL;
    }
}

// One function serves reading, storing and deleting, told apart by value: the sentinel means
// group[i], a null object means del group[i], and anything else is the layer to store. Slices are
// refused first, for all three, because group_index_arg resolves a single position only.
static ks_obj_t group_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_group_t *self = group_self(self_in);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    }
    // The index is resolved once, ahead of the three cases, so each of them accepts negatives and
    // raises IndexError in the same way. With four layers, -1 becomes 3.
    size_t i = group_index_arg(self, index);
    if (value == KS_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, i);
    }
    if (value == KS_OBJ_NULL) {
        common_hal_displayio_group_pop(self, i);
        return ks_const_none;
    }
    common_hal_displayio_group_set(self, i, value);
    return ks_const_none;
}

// The iterator is that of the members list itself, not of a copy, so adding or removing layers
// inside a loop affects the rest of that loop, as with a Python list.
static ks_obj_t group_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    displayio_group_t *self = group_self(self_in);
    return ks_getiter(KS_OBJ_FROM_PTR(self->members), iter_buf);
}

static const ks_rom_map_elem_t group_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&group_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_scale), KS_ROM_PTR(&group_scale_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&group_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&group_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&group_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_insert), KS_ROM_PTR(&group_insert_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&group_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&group_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&group_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_sort), KS_ROM_PTR(&group_sort_obj)},
};
static KS_DEFINE_CONST_DICT(group_locals_dict, group_locals_dict_table);

// The slots beyond make_new supply len() and truth testing, indexing, and iteration. The flag is
// needed for hidden, scale, x and y, which are property objects in the dictionary.
KS_DEFINE_CONST_OBJ_TYPE(displayio_group_type, KS_QSTR_Group, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, group_make_new,
    unary_op, group_unary_op,
    subscr, group_subscr,
    iter, (const void *)group_getiter,
    locals_dict, &group_locals_dict);
