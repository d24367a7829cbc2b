// The storage module: mounting FAT volumes into the virtual file system,
// changing who may write a mounted volume (Python or the USB host), and
// erasing the flash volume. The VfsFat type lives here too.
#include "py/runtime.h"
#include "py/builtin.h"
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "shared-bindings/storage/__init__.h"

// Offers mounting, remounting, lookup and erasing of file systems to Python. Each working function
// checks its arguments, turns path objects into C strings and calls the common_hal function that
// does the job, so a wrong type raises before a mount is changed. Mounting accepts just the FAT
// type that the module also publishes as VfsFat, and readonly must be given by keyword there. The
// USB drive functions are the exception: they do nothing but raise.
static ks_obj_t storage_mount(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_filesystem, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mount_path, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_readonly, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t args[3];
    ks_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ks_obj_t vfs = ks_arg_validate_type(args[ARG_filesystem].u_obj, &ks_fat_vfs_type, KS_QSTR_filesystem);
    ks_obj_t path = ks_arg_validate_type_string(args[ARG_mount_path].u_obj, KS_QSTR_mount_path);
    common_hal_storage_mount(vfs, ks_obj_str_get_str(path), args[ARG_readonly].u_bool);
    return ks_const_none;
}
// The minimum of 0 leaves the check for required arguments to the parser, so the file system and
// path may also be given by keyword.
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 0, storage_mount);

// A str is taken as the mount path; another object is passed on as the mounted file system itself,
// with no type check here.
static ks_obj_t storage_umount(ks_obj_t mnt_in) {
    if (ks_obj_is_str(mnt_in)) {
        common_hal_storage_umount_path(ks_obj_str_get_str(mnt_in));
    } else {
        common_hal_storage_umount_object(mnt_in);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

// readonly may be positional here, unlike in mount, and defaults to false. Thus remount("/") asks
// for a mount that is not read-only, with the concurrent write protection left on.
static ks_obj_t storage_remount(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_mount_path, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_readonly, KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_disable_concurrent_write_protection, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    // The size 3 is written out here and in the parse call, so both must change along with the
    // table of allowed arguments.
    ks_arg_val_t args[3];
    ks_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ks_obj_t path = ks_arg_validate_type_string(args[ARG_mount_path].u_obj, KS_QSTR_mount_path);
    common_hal_storage_remount(ks_obj_str_get_str(path), args[ARG_readonly].u_bool,
        args[ARG_disable_concurrent_write_protection].u_bool);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 0, storage_remount);

// A path that is not a str raises an error that calls the argument mount_path. The mounted object
// found by the lookup is returned as it is.
static ks_obj_t storage_getmount(ks_obj_t path_in) {
    ks_obj_t path = ks_arg_validate_type_string(path_in, KS_QSTR_mount_path);
    return common_hal_storage_getmount(ks_obj_str_get_str(path));
}
static KS_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

// extended is parsed as an object rather than a bool, so that None can be its default and be
// accepted when given.
static ks_obj_t storage_erase_filesystem(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_extended };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_extended, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[1];
    ks_arg_parse_all(n_args, pos_args, kw_args, 1, allowed_args, args);
    // None and false values go on to the erase; a true value raises NotImplementedError with the
    // text "extended=True", before anything is erased.
    if (args[ARG_extended].u_obj != ks_const_none && ks_obj_is_true(args[ARG_extended].u_obj)) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q=%q"), KS_QSTR_extended, KS_QSTR_True);
    }
    // No return statement follows although the function has a result type, so this call must not
    // come back.
    common_hal_storage_erase_filesystem();
}
static KS_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// Stands behind both disable_usb_drive and enable_usb_drive. The names can be looked up, but
// calling either raises RuntimeError.
static ks_obj_t storage_usb_drive(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("Cannot change USB devices now"));
}
static KS_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive);
static KS_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive);

// VfsFat is the same type object that mount checks against, so a file system made through
// storage.VfsFat passes that check.
static const ks_rom_map_elem_t storage_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_storage)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&storage_mount_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&storage_umount_obj)},
    {KS_ROM_QSTR(KS_QSTR_remount), KS_ROM_PTR(&storage_remount_obj)},
    {KS_ROM_QSTR(KS_QSTR_getmount), KS_ROM_PTR(&storage_getmount_obj)},
    {KS_ROM_QSTR(KS_QSTR_erase_filesystem), KS_ROM_PTR(&storage_erase_filesystem_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable_usb_drive), KS_ROM_PTR(&storage_disable_usb_drive_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable_usb_drive), KS_ROM_PTR(&storage_enable_usb_drive_obj)},
    {KS_ROM_QSTR(KS_QSTR_VfsFat), KS_ROM_PTR(&ks_fat_vfs_type)},
};
static KS_DEFINE_CONST_DICT(storage_module_globals, storage_module_globals_table);

// Needed because a const object at namespace scope is otherwise private to its translation unit in
// C++.
extern const ks_obj_module_t storage_module;
const ks_obj_module_t storage_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&storage_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_storage, storage_module);
