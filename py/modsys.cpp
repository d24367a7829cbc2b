// The sys module. Its table is read-only; sys.path and sys.maxsize are served
// by the delegation handler from the state record (path can be replaced).
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objtuple.h"
#include "py/weakstub_builtins.h"

// Builds the sys module out of constant strings, tuples and a globals table, plus an exit function
// that raises SystemExit. What changes at run time sits in the state record: the table reaches
// argv and modules there by address. Attributes outside the table are answered by
// ks_module_sys_attr.
static KS_DEFINE_STR_OBJ(sys_version_obj, "3.4.0; Ombrix " KS_FIRMWARE_VERSION " on " KS_FIRMWARE_DATE);
static KS_DEFINE_STR_OBJ(sys_platform_obj, "Zephyr");
static KS_DEFINE_STR_OBJ(sys_machine_obj, "FRDM-RW612 with rw612");

// Must match the runtime's own tuple layout (header, length, items), because the objects name
// ks_type_tuple as their type and will be read as ordinary tuples.
typedef struct _rom_tuple3_t {
    ks_obj_base_t base;
    size_t len;
    ks_rom_obj_t items[3];
} rom_tuple3_t;

static const rom_tuple3_t sys_version_info_obj = {{&ks_type_tuple}, 3, {KS_ROM_INT(3), KS_ROM_INT(4), KS_ROM_INT(0)}};
static const rom_tuple3_t impl_version_obj = {{&ks_type_tuple}, 3, {KS_ROM_INT(10), KS_ROM_INT(3), KS_ROM_INT(0)}};

// These names pair by position with the first four items of sys_implementation_obj, so both lists
// must change together.
static const qstr_short_t impl_fields[] = {KS_QSTR_name, KS_QSTR_version, KS_QSTR__machine, KS_QSTR__ksb};

// An attribute tuple: the items, then the field-name table.
typedef struct _rom_attrtuple4_t {
    ks_obj_base_t base;
    size_t len;
    ks_rom_obj_t items[5];
} rom_attrtuple4_t;

// The length is 4 although five slots are filled: the fifth holds the pointer to impl_fields and
// is not counted as an element.
static const rom_attrtuple4_t sys_implementation_obj = {{&ks_type_attrtuple}, 4, {
    KS_ROM_QSTR(KS_QSTR_ombrix), KS_ROM_PTR(&impl_version_obj), KS_ROM_PTR(&sys_machine_obj), KS_ROM_INT(6),
    KS_ROM_PTR(impl_fields)}};

static ks_obj_t sys_exit(size_t n_args, const ks_obj_t *args) {
    if (n_args == 0) {
        ks_raise_msg(&ks_type_SystemExit, nullptr);
    }
    // Both paths raise, which is why there is no return value. exit(3) raises SystemExit with 3 as
    // its argument.
    ks_raise_type_arg(&ks_type_SystemExit, args[0]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

static const ks_rom_map_elem_t ks_module_sys_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_sys)},
    {KS_ROM_QSTR(KS_QSTR_argv), KS_ROM_PTR(&ks_state_ctx.vm.ks_sys_argv_obj)},
    {KS_ROM_QSTR(KS_QSTR_version), KS_ROM_PTR(&sys_version_obj)},
    {KS_ROM_QSTR(KS_QSTR_version_info), KS_ROM_PTR(&sys_version_info_obj)},
    {KS_ROM_QSTR(KS_QSTR_implementation), KS_ROM_PTR(&sys_implementation_obj)},
    {KS_ROM_QSTR(KS_QSTR_platform), KS_ROM_PTR(&sys_platform_obj)},
    {KS_ROM_QSTR(KS_QSTR_byteorder), KS_ROM_QSTR(KS_QSTR_little)},
    {KS_ROM_QSTR(KS_QSTR_exit), KS_ROM_PTR(&sys_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_stdin), KS_ROM_PTR(&ks_sys_stdin_obj)},
    {KS_ROM_QSTR(KS_QSTR_stdout), KS_ROM_PTR(&ks_sys_stdout_obj)},
    {KS_ROM_QSTR(KS_QSTR_stderr), KS_ROM_PTR(&ks_sys_stderr_obj)},
    {KS_ROM_QSTR(KS_QSTR_modules), KS_ROM_PTR(&ks_state_ctx.vm.ks_loaded_modules_dict)},
};
static KS_DEFINE_CONST_DICT(ks_module_sys_globals, ks_module_sys_globals_table);

const ks_obj_module_t ks_module_sys = {{&ks_type_module}, &ks_module_sys_globals};
KS_REGISTER_MODULE(KS_QSTR_sys, ks_module_sys);

// No count is passed along with this list, so the closing 0 marks its end.
static const uint16_t sys_mutable_keys[] = {KS_QSTR_path, 0};

void ks_module_sys_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    // A null dest[0] marks a read; any other request for maxsize goes on to the generic handler.
    // The value is 2^31 - 1, or 2147483647.
    if (attr == KS_QSTR_maxsize && dest[0] == KS_OBJ_NULL) {
        dest[0] = ks_obj_new_int_from_uint(0x7FFFFFFFu);
        return;
    }
    ks_module_generic_attr(attr, dest, sys_mutable_keys, KS_STATE_VM(sys_mutable));
}
