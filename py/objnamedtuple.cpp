// Named tuples: collections.namedtuple(name, fields) builds a class record at
// run time (flags EQ_OTHER_TYPES, parent tuple) that reuses the tuple's
// operators, subscript and iterator with its own constructor, printer and
// attribute handler. Instances are plain tuples of that type.
#include "py/runtime.h"
#include "py/objtuple.h"

// Builds tuple types with named fields and serves their instances. The type record ends in an
// array of field names, and name i belongs to item i of an instance; printing, attribute loads and
// keyword arguments all rely on that link. Making a type interns its names and fills in its slots,
// and calling that type then reaches the constructor here. Field search is linear and returns an
// all-ones index on a miss, which callers must test before indexing.
static const ks_obj_namedtuple_type_t *namedtuple_type(ks_obj_t o) {
    return (const ks_obj_namedtuple_type_t *)ks_obj_get_type(o);
}

static size_t namedtuple_find_field(const ks_obj_namedtuple_type_t *type, qstr name) {
    for (size_t i = 0; i < type->n_fields; i++) {
        // Names are interned when the type is made, so comparing integers is enough.
        if (type->fields[i] == name) {
            return i;
        }
    }
    return (size_t)-1;
}

static void namedtuple_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_tuple_t *o = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(o_in);
    const ks_obj_namedtuple_type_t *type = namedtuple_type(o_in);
    ks_printf(print, "%q", o->base.type->name);
    ks_print_str(print, "(");
    // The constructor makes tuples of exactly n_fields items, so one index serves both the items
    // and the names.
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ks_print_str(print, ", ");
        }
        ks_printf(print, "%q=", type->fields[i]);
        ks_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    ks_print_str(print, ")");
}

static void namedtuple_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        size_t id = namedtuple_find_field(namedtuple_type(self_in), attr);
        if (id == (size_t)-1) {
            return;
        }
        dest[0] = ((ks_obj_tuple_t *)KS_OBJ_TO_PTR(self_in))->items[id];
    } else {
        // Any store or delete ends here, even for a name that is not a field.
        ks_raise_AttributeError(KS_ERROR_TEXT("can't set attribute"));
    }
}

static ks_obj_t namedtuple_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_namedtuple_type_t *type = (const ks_obj_namedtuple_type_t *)type_in;
    size_t num_fields = type->n_fields;
    // Together with the checks below, this count ensures that no slot stays null: each keyword has
    // to hit a different empty slot. With fields x and y, a call with 1 and x=2 passes here and
    // then fails as a duplicate.
    if (n_args + n_kw != num_fields) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
            (int)num_fields, (int)(n_args + n_kw));
    }
    // No items are supplied, and the slots have to start out null because the duplicate test below
    // reads null as not yet filled.
    ks_obj_tuple_t *tuple = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(num_fields, nullptr));
    tuple->base.type = type_in;
    for (size_t i = 0; i < n_args; i++) {
        tuple->items[i] = args[i];
    }
    // Keywords follow the positional arguments as name and value pairs. With n_args 1 and n_kw 2,
    // i takes 1 and 3, and the values sit at 2 and 4.
    for (size_t i = n_args; i < n_args + 2 * n_kw; i += 2) {
        qstr kw = ks_obj_str_get_qstr(args[i]);
        size_t id = namedtuple_find_field(type, kw);
        if (id == (size_t)-1) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"), kw);
        }
        if (tuple->items[id] != KS_OBJ_NULL) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function got multiple values for argument '%q'"), kw);
        }
        tuple->items[id] = args[i + 1];
    }
    return KS_OBJ_FROM_PTR(tuple);
}

ks_obj_t ks_obj_new_namedtuple_type(qstr name, size_t n_fields, ks_obj_t *fields) {
    ks_obj_namedtuple_type_t *o = (ks_obj_namedtuple_type_t *)m_malloc0(
        offsetof(ks_obj_namedtuple_type_t, fields) + sizeof(qstr) * n_fields);
    o->n_fields = n_fields;
    for (size_t i = 0; i < n_fields; i++) {
        o->fields[i] = ks_obj_str_get_qstr(fields[i]);
    }
    ks_obj_empty_type_t *type = &o->base;
    type->base.type = &ks_type_type;
    type->flags = KS_TYPE_FLAG_EQ_OTHER_TYPES;
    type->name = name;
    ks_obj_type_t *t = (ks_obj_type_t *)type;
    // The last argument is the slot's position. Positions must be distinct, and the record must
    // have room for them, so a further slot needs a new number and space.
    KS_OBJ_TYPE_SET_SLOT(t, make_new, namedtuple_make_new, 0);
    KS_OBJ_TYPE_SET_SLOT(t, print, namedtuple_print, 1);
    KS_OBJ_TYPE_SET_SLOT(t, unary_op, ks_obj_tuple_unary_op, 2);
    KS_OBJ_TYPE_SET_SLOT(t, binary_op, ks_obj_tuple_binary_op, 3);
    KS_OBJ_TYPE_SET_SLOT(t, attr, namedtuple_attr, 4);
    KS_OBJ_TYPE_SET_SLOT(t, subscr, ks_obj_tuple_subscr, 5);
    KS_OBJ_TYPE_SET_SLOT(t, iter, (const void *)ks_obj_tuple_getiter, 6);
    KS_OBJ_TYPE_SET_SLOT(t, parent, &ks_type_tuple, 7);
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t new_namedtuple_type(ks_obj_t name_in, ks_obj_t fields_in) {
    qstr name = ks_obj_str_get_qstr(name_in);
    size_t n_fields;
    ks_obj_t *fields;
    if (ks_obj_is_str(fields_in)) {
        // a str is split on whitespace
        ks_obj_t split = ks_call_function_0(ks_load_attr(fields_in, KS_QSTR_split));
        ks_obj_get_array(split, &n_fields, &fields);
    } else {
        ks_obj_get_array(fields_in, &n_fields, &fields);
    }
    return ks_obj_new_namedtuple_type(name, n_fields, fields);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_namedtuple_obj, new_namedtuple_type);
