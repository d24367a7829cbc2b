// The struct module: calcsize, pack, pack_into, unpack and unpack_from over
// fixed binary layouts.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/struct/__init__.h"

// Exposes fixed-layout packing and unpacking to scripts. The wrappers turn buffer and offset
// arguments into a start and an end pointer and leave the layout work to the shared-module
// functions. struct_pack gets the size of its new buffer from struct_calcsize, while
// struct_pack_into writes into the caller's buffer. Offsets may be negative and are resolved
// against the buffer length before a pointer is formed. The function objects are gathered in a
// constant globals table that the registered module points to.
static ks_obj_t struct_calcsize(ks_obj_t fmt_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_struct_calcsize(fmt_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

static ks_obj_t struct_pack(size_t n_args, const ks_obj_t *args) {
    ks_int_t size = KS_OBJ_SMALL_INT_VALUE(struct_calcsize(args[0]));
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    uint8_t *p = (uint8_t *)vstr.buf;
    // Alignment gaps between fields count in the size but hold no value, so zeroing first gives
    // them a defined content.
    memset(p, 0, size);
    common_hal_struct_pack_into(args[0], p, p + size, n_args - 1, &args[1]);
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

static ks_obj_t struct_pack_into(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(args[1], &bufinfo, KS_BUFFER_WRITE);
    ks_int_t offset = ks_obj_get_int(args[2]);
    if (offset < 0) {
        // a negative offset counts from the end of the buffer
        offset += bufinfo.len;
        // In a 10-byte buffer -4 becomes 6, but -12 becomes -2, which lies before the start and is
        // refused.
        if (offset < 0) {
            ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
        }
    }
    // An offset equal to the length passes and leaves an empty range, which only a format of size
    // zero fits. The cast is valid because the offset can no longer be negative.
    if ((size_t)offset > bufinfo.len) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
    }
    uint8_t *p = (uint8_t *)bufinfo.buf;
    common_hal_struct_pack_into(args[0], p + offset, p + bufinfo.len, n_args - 3, &args[3]);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

static ks_obj_t struct_unpack(size_t n_args, const ks_obj_t *args) {
    // a third positional argument is accepted and ignored
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(args[1], &bufinfo, KS_BUFFER_READ);
    uint8_t *p = (uint8_t *)bufinfo.buf;
    // The last argument demands that the buffer length equals the format size, unlike unpack_from.
    return common_hal_struct_unpack_from(args[0], p, p + bufinfo.len, true);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(struct_unpack_obj, 2, 3, struct_unpack);

static ks_obj_t struct_unpack_from(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // These indexes must keep the order of allowed_args, since parsed values land in args at the
    // same positions.
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_format, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_offset, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, KS_BUFFER_READ);
    ks_int_t offset = args[ARG_offset].u_int;
    if (offset < 0) {
        offset += bufinfo.len;
        if (offset < 0) {
            ks_raise_RuntimeError(KS_ERROR_TEXT("Buffer too small"));
        }
    }
    if ((size_t)offset > bufinfo.len) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("buffer too small"));
    }
    uint8_t *p = (uint8_t *)bufinfo.buf;
    return common_hal_struct_unpack_from(args[ARG_format].u_obj, p + offset, p + bufinfo.len, false);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 0, struct_unpack_from);

static const ks_rom_map_elem_t struct_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_struct)},
    {KS_ROM_QSTR(KS_QSTR_calcsize), KS_ROM_PTR(&struct_calcsize_obj)},
    {KS_ROM_QSTR(KS_QSTR_pack), KS_ROM_PTR(&struct_pack_obj)},
    {KS_ROM_QSTR(KS_QSTR_pack_into), KS_ROM_PTR(&struct_pack_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack), KS_ROM_PTR(&struct_unpack_obj)},
    {KS_ROM_QSTR(KS_QSTR_unpack_from), KS_ROM_PTR(&struct_unpack_from_obj)},
};
static KS_DEFINE_CONST_DICT(struct_module_globals, struct_module_globals_table);

// A const object at namespace scope has internal linkage in C++; this declaration makes it
// external.
extern const ks_obj_module_t struct_module;
const ks_obj_module_t struct_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&struct_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_struct, struct_module);
