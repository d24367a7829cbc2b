// The os module: the file-system functions (over the virtual file system, which
// makes every path absolute and calls the volume holding it), getenv over the
// settings file, and the system information uname, urandom and sep.
#include "py/runtime.h"
#include "py/builtin.h"
#include "extmod/vfs.h"
#include "shared-bindings/os/__init__.h"

// Makes file-system, settings and system calls available to Python as the os module. The path
// functions hand their arguments unchanged to the virtual file system, which does the path
// handling, and return its result or None. They inspect no status, so a failure has to surface as
// an exception raised from below. Only getenv and urandom check or convert arguments here, before
// going to the common_hal layer. Nothing is stored in this layer; the current directory belongs to
// the virtual file system.
static ks_obj_t os_chdir(ks_obj_t path) {
    ks_vfs_chdir(path);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, os_chdir);

static ks_obj_t os_getcwd(void) {
    return ks_vfs_getcwd();
}
static KS_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

static ks_obj_t os_listdir(size_t n_args, const ks_obj_t *args) {
    // KS_OBJ_NULL says that no path was given, which is distinct from a None passed by the script.
    // The choice of directory is then left to the virtual file system.
    return ks_vfs_listdir(n_args > 0 ? args[0] : KS_OBJ_NULL);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

static ks_obj_t os_mkdir(ks_obj_t path) {
    ks_vfs_mkdir(path);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, os_mkdir);

static ks_obj_t os_remove(ks_obj_t path) {
    ks_vfs_remove(path);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_remove);

static ks_obj_t os_rename(ks_obj_t old_path, ks_obj_t new_path) {
    ks_vfs_rename(old_path, new_path);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, os_rename);

static ks_obj_t os_rmdir(ks_obj_t path) {
    ks_vfs_rmdir(path);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, os_rmdir);

static ks_obj_t os_stat(ks_obj_t path) {
    return ks_vfs_stat(path);
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

static ks_obj_t os_statvfs(ks_obj_t path) {
    return ks_vfs_statvfs(path);
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

static ks_obj_t os_utime(ks_obj_t path, ks_obj_t times) {
    ks_vfs_utime(path, times);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, os_utime);

static ks_obj_t os_sync(void) {
    ks_vfs_sync();
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

static ks_obj_t os_getenv(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // These indexes must stay in the order of allowed_args, because the parser fills args by
    // position in that table. The 2 in the array size and in the call has to follow the table's
    // length too.
    enum { ARG_key, ARG_default };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_default, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[2];
    ks_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    // A key that is not a string is refused here, before its characters are read. The default is
    // passed on as any object, and is None when the script gives none.
    ks_obj_t key = ks_arg_validate_type_string(args[ARG_key].u_obj, KS_QSTR_key);
    return common_hal_os_getenv(ks_obj_str_get_str(key), args[ARG_default].u_obj);
}
// The minimum of 0 positional arguments allows getenv(key="X"). That key must be present is
// enforced by its REQUIRED flag during parsing instead.
static KS_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 0, os_getenv);

static ks_obj_t os_uname(void) {
    return common_hal_os_uname();
}
static KS_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

static ks_obj_t os_urandom(ks_obj_t size_in) {
    // The lower bound matters because the size becomes an unsigned length below, where a negative
    // number would turn into a huge one. Zero is accepted.
    ks_int_t size = ks_arg_validate_int_min(ks_obj_get_int(size_in), 0, KS_QSTR_size);
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    // The new buffer has its length set but no meaningful contents until this call fills it. If
    // the port has no random source the function raises, so the unfilled bytes never reach the
    // script.
    if (!common_hal_os_urandom((uint8_t *)vstr.buf, size)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("No hardware random available"));
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

// remove and unlink share one function object, so a change to os_remove affects both names. sep is
// a plain string and not a function, so scripts read it without calling it.
static const ks_rom_map_elem_t os_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_os)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&os_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&os_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_getenv), KS_ROM_PTR(&os_getenv_obj)},
    {KS_ROM_QSTR(KS_QSTR_listdir), KS_ROM_PTR(&os_listdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&os_mkdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&os_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&os_rename_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&os_rmdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_sep), KS_ROM_QSTR(KS_QSTR__slash_)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&os_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&os_statvfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_sync), KS_ROM_PTR(&os_sync_obj)},
    {KS_ROM_QSTR(KS_QSTR_uname), KS_ROM_PTR(&os_uname_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlink), KS_ROM_PTR(&os_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_urandom), KS_ROM_PTR(&os_urandom_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&os_utime_obj)},
};
static KS_DEFINE_CONST_DICT(os_module_globals, os_module_globals_table);

// As a namespace-scope const, the module object would otherwise be private to this translation
// unit.
extern const ks_obj_module_t os_module;
const ks_obj_module_t os_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&os_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_os, os_module);
