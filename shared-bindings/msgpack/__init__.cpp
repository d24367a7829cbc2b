// The msgpack module: pack(obj, stream, *, default=None), unpack(stream, *,
// ext_hook=None, use_list=True) and the ExtType record with read/write
// properties code and data.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/msgpack/__init__.h"

// default and ext_hook must be Python functions or bound methods.
static void check_callable_kind(ks_obj_t f, ks_rom_error_text_t msg) {
    // None stands for an omitted hook, which is also the default in both argument tables.
    if (f == ks_const_none) {
        return;
    }
    // The test reads the name of the type and does not ask whether the object can be called, so an
    // instance of an ordinary class with __call__ gets ValueError too.
    qstr name = ks_obj_get_type_qstr(f);
    if (name != KS_QSTR_function && name != KS_QSTR_bound_method) {
        ks_raise_ValueError(msg);
    }
}

static ks_obj_t exttype_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // The enumerators index args, which the parser fills in table order, so both lists must keep
    // the same order.
    enum { ARG_code, ARG_data };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_code, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_data, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    mod_msgpack_extype_obj_t *self = ks_obj_malloc(mod_msgpack_extype_obj_t, &mod_msgpack_exttype_type);
    // Both 0 and 127 are accepted. A code outside the range raises before self is returned, so the
    // caller never gets a half-filled object.
    self->code = ks_arg_validate_int_range(args[ARG_code].u_int, 0, 127, KS_QSTR_code);
    self->data = args[ARG_data].u_obj;
    return KS_OBJ_FROM_PTR(self);
}

// Casts without checking the type, so it relies on the accessors being called with an ExtType
// object.
static mod_msgpack_extype_obj_t *exttype_self(ks_obj_t o) {
    return (mod_msgpack_extype_obj_t *)KS_OBJ_TO_PTR(o);
}

static ks_obj_t exttype_get_code(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(exttype_self(self_in)->code);
}
static KS_DEFINE_CONST_FUN_OBJ_1(exttype_get_code_obj, exttype_get_code);

static ks_obj_t exttype_set_code(ks_obj_t self_in, ks_obj_t code_in) {
    // The value is converted and checked before the store, so a rejected one such as 128 leaves
    // the old code in place. The error here is AttributeError.
    ks_int_t code = ks_obj_get_int(code_in);
    if (code < 0 || code > 127) {
        ks_raise_AttributeError(KS_ERROR_TEXT("code outside range 0~127"));
    }
    exttype_self(self_in)->code = code;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(exttype_set_code_obj, exttype_set_code);
static KS_DEFINE_CONST_PROP_GETSET(exttype_code_obj, &exttype_get_code_obj, &exttype_set_code_obj);

static ks_obj_t exttype_get_data(ks_obj_t self_in) {
    return exttype_self(self_in)->data;
}
static KS_DEFINE_CONST_FUN_OBJ_1(exttype_get_data_obj, exttype_get_data);

// Takes any object as it is and keeps a reference to it; the constructor does not check the type
// of data either.
static ks_obj_t exttype_set_data(ks_obj_t self_in, ks_obj_t data_in) {
    exttype_self(self_in)->data = data_in;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(exttype_set_data_obj, exttype_set_data);
static KS_DEFINE_CONST_PROP_GETSET(exttype_data_obj, &exttype_get_data_obj, &exttype_set_data_obj);

static const ks_rom_map_elem_t exttype_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_code), KS_ROM_PTR(&exttype_code_obj)},
    {KS_ROM_QSTR(KS_QSTR_data), KS_ROM_PTR(&exttype_data_obj)},
};
static KS_DEFINE_CONST_DICT(exttype_locals_dict, exttype_locals_dict_table);

// code and data sit in the locals dict as property objects, so access to them on an instance has
// to run the getter or setter rather than hand out the dict entry.
KS_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, KS_QSTR_ExtType, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, exttype_make_new,
    locals_dict, &exttype_locals_dict);

static ks_obj_t msgpack_pack(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // ARG_buffer is the slot of the argument that Python callers name stream.
    enum { ARG_obj, ARG_buffer, ARG_default };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_obj, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_stream, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_default, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Checked before packing starts, so an unsuitable default raises with nothing yet written to
    // the stream.
    check_callable_kind(args[ARG_default].u_obj, KS_ERROR_TEXT("default is not a function"));
    common_hal_msgpack_pack(args[ARG_obj].u_obj, args[ARG_buffer].u_obj, args[ARG_default].u_obj);
    return ks_const_none;
}
// The minimum of 0 positional arguments leaves the check for missing ones to the KS_ARG_REQUIRED
// flags, so pack(obj=x, stream=s) works as well as pack(x, s).
static KS_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

// Returns the object that the shared module reads from the stream. ext_hook and use_list are
// accepted by keyword only, so unpack(s, f) is refused by the argument parser.
static ks_obj_t msgpack_unpack(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_buffer, ARG_ext_hook, ARG_use_list };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_stream, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_ext_hook, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_use_list, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = true}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Raises before the stream is handed on, so a bad hook consumes no input.
    check_callable_kind(args[ARG_ext_hook].u_obj, KS_ERROR_TEXT("ext_hook is not a function"));
    return common_hal_msgpack_unpack(args[ARG_buffer].u_obj, args[ARG_ext_hook].u_obj, args[ARG_use_list].u_bool);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

// The names a Python program sees in the module; a new function needs its entry here to be
// reachable.
static const ks_rom_map_elem_t msgpack_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_msgpack)},
    {KS_ROM_QSTR(KS_QSTR_ExtType), KS_ROM_PTR(&mod_msgpack_exttype_type)},
    {KS_ROM_QSTR(KS_QSTR_pack), KS_ROM_PTR(&msgpack_pack_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack), KS_ROM_PTR(&msgpack_unpack_obj)},
};
static KS_DEFINE_CONST_DICT(msgpack_module_globals, msgpack_module_globals_table);

// A const object at namespace scope has internal linkage in C++, so this declaration is what makes
// msgpack_module visible to other source files.
extern const ks_obj_module_t msgpack_module;
// The cast removes const only to match the type of the field; the table behind it is constant data
// and must not be written through this pointer.
const ks_obj_module_t msgpack_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&msgpack_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_msgpack, msgpack_module);
