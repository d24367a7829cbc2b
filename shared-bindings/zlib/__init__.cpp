// The zlib module: decompress(data, wbits=0, bufsize=0), positional only;
// bufsize is accepted and ignored.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/zlib/__init__.h"

// Hands the data and wbits to the shared decompressor and returns its result; a missing wbits
// becomes 0, which is decoded as a zlib-wrapped stream, while negative values mean raw deflate and
// 16 or more gzip.
static ks_obj_t zlib_decompress(size_t n_args, const ks_obj_t *args) {
    ks_int_t wbits = n_args > 1 ? ks_obj_get_int(args[1]) : 0;
    return common_hal_zlib_decompress(args[0], wbits);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zlib_decompress_obj, 1, 3, zlib_decompress);

static const ks_rom_map_elem_t zlib_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_zlib)},
    {KS_ROM_QSTR(KS_QSTR_decompress), KS_ROM_PTR(&zlib_decompress_obj)},
};
static KS_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);

// Gives the const object external linkage, which C++ would otherwise make internal.
extern const ks_obj_module_t zlib_module;
const ks_obj_module_t zlib_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&zlib_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_zlib, zlib_module);
