// The supervisor module: the runtime and status-bar singletons, run reasons,
// reload and the next program to run, the previous traceback, settings lookups and
// the wrapping millisecond clock.
#include "shared-bindings/supervisor/__init__.h"

#include <string.h>

#include "py/builtin.h"
#include "py/runtime.h"
#include "supervisor/shared/autoreload.h"
#include "supervisor/shared/tick.h"

#include "supervisor/shared/settings.h"

namespace {

// Implements the module's functions and gathers them, with the singletons defined elsewhere, in
// one globals table. Script arguments are checked and converted here, then passed to the reload,
// settings, display and run-cycle code. Functions those subsystems may supply have weak fallbacks
// near the end, so the module links without them and then does nothing, returns None or raises
// NotImplementedError. The clock reduces the 64-bit tick count to a range that wraps.
constexpr uint32_t TICKS_PERIOD = 1u << 29;
// This is 2**29 - 65536, or 536805376. The clock therefore reads 536805376 at tick 0, 536870911 at
// tick 65535 and 0 at tick 65536, which makes scripts meet the wrap soon after start.
constexpr uint32_t TICKS_OFFSET = 0x1FFF0000;

// Since the value wraps, two readings can only be compared by their difference modulo 2**29: from
// 536870910 to 5 is 7 ms.
ks_obj_t supervisor_ticks_ms(void) { return KS_OBJ_NEW_SMALL_INT(supervisor_ticks_ms_wrapped()); }
KS_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

ks_obj_t supervisor_reload(void) {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// Looks up a string key and tells a missing setting from a bad one. If the settings cannot be
// opened or the key is absent, the caller's default is returned; any other error raises
// ValueError, so a malformed value is not hidden behind the default.
ks_obj_t supervisor_get_setting(size_t n_args, const ks_obj_t *args) {
    ks_obj_t key = ks_arg_validate_type_string(args[0], KS_QSTR_key);
    // args[1] may only be read when the caller passed it, so the count is tested first.
    ks_obj_t dflt = n_args > 1 ? args[1] : ks_const_none;
    ks_obj_t value = ks_const_none;
    settings_err_t err = settings_get_obj(ks_obj_str_get_str(key), &value);
    if (err == SETTINGS_OK) return value;
    if (err == SETTINGS_ERR_OPEN || err == SETTINGS_ERR_NOT_FOUND) return dflt;
    ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), KS_QSTR_value);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(supervisor_get_setting_obj, 1, 2, supervisor_get_setting);

ks_obj_t supervisor_reset_terminal(ks_obj_t x_pixels, ks_obj_t y_pixels) {
    common_hal_supervisor_reset_terminal(ks_obj_get_int(x_pixels), ks_obj_get_int(y_pixels));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

ks_obj_t supervisor_set_usb_identification(size_t, const ks_obj_t *, ks_map_t *) {
    ks_raise_NotImplementedError(nullptr);
}
KS_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// Returns null for None, which callers must handle as "not given". Any type other than str or None
// raises a TypeError that uses name to say which argument was wrong.
const char *str_or_none(ks_obj_t value, qstr name) {
    if (value == ks_const_none) return nullptr;
    if (!ks_obj_is_str(value))
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), name, KS_QSTR_str,
                                KS_QSTR_None, (qstr)ks_obj_get_type(value)->name);
    return ks_obj_str_get_str(value);
}

// os.stat(path) succeeds.
bool path_exists(const char *path) {
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass. An exception raised by the import or by the stat call
    // jumps back here with a non-zero result, so any exception counts as "does not exist" and goes
    // no further.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t os = ks_import_name(KS_QSTR_os, ks_const_none, KS_OBJ_NEW_SMALL_INT(0));
        ks_call_function_1(ks_load_attr(os, KS_QSTR_stat), ks_obj_new_str(path, strlen(path)));
        // The handler must be popped before leaving on success, or the exception chain would keep
        // pointing into this dead stack frame. On the failure path the jump has already removed
        // it.
        nlr_pop();
        return true;
    }
    return false;
}

// Parses the arguments, checks that both paths exist, packs the flags into one byte and hands over
// the record. The checks come first, so a bad path raises before the existing configuration is
// replaced.
ks_obj_t set_next_code_file(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // The order must match allowed_args, because the parsed values are picked out by these
    // indices. A new argument also means raising the count of 7 in the array and in the parse
    // call.
    enum { ARG_filename, ARG_working_directory, ARG_reload_on_success, ARG_reload_on_error, ARG_sticky_on_success,
           ARG_sticky_on_error, ARG_sticky_on_reload };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_filename, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_working_directory, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_reload_on_success, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_reload_on_error, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_sticky_on_success, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_sticky_on_error, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_sticky_on_reload, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[7];
    ks_arg_parse_all(n_args, pos_args, kw_args, 7, allowed_args, args);
    const char *filename = str_or_none(args[ARG_filename].u_obj, KS_QSTR_filename);
    const char *working_directory = str_or_none(args[ARG_working_directory].u_obj, KS_QSTR_working_directory);
    // path_exists calls strlen, so a null pointer must not reach it.
    if (!filename) filename = "";
    if (!path_exists(filename)) ks_raise_ValueError(KS_ERROR_TEXT("File not found"));
    if (working_directory && !path_exists(working_directory))
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), KS_QSTR_working_directory);
    // Each bool is 0 or 1 and each option is a separate bit, so the sum equals a bitwise OR. For
    // example, reload_on_success with sticky_on_error gives 0x01 + 0x08 = 0x09. The NEWLY_SET bit
    // is not set here.
    uint8_t options = uint8_t(args[ARG_reload_on_success].u_bool * SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS +
                              args[ARG_reload_on_error].u_bool * SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR +
                              args[ARG_sticky_on_success].u_bool * SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS +
                              args[ARG_sticky_on_error].u_bool * SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR +
                              args[ARG_sticky_on_reload].u_bool * SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD);
    size_t needed = 0;
    if (!supervisor_set_next_code_file(filename, working_directory, options, &needed)) m_malloc_fail(needed);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 0, set_next_code_file);

ks_obj_t get_previous_traceback(void) { return supervisor_get_previous_traceback(); }
KS_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, get_previous_traceback);

const ks_rom_map_elem_t supervisor_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_supervisor)},
    {KS_ROM_QSTR(KS_QSTR_runtime), KS_ROM_PTR(&supervisor_runtime_obj)},
    {KS_ROM_QSTR(KS_QSTR_status_bar), KS_ROM_PTR(&supervisor_status_bar_obj)},
    {KS_ROM_QSTR(KS_QSTR_RunReason), KS_ROM_PTR(&supervisor_run_reason_type)},
    {KS_ROM_QSTR(KS_QSTR_SafeModeReason), KS_ROM_NONE},
    {KS_ROM_QSTR(KS_QSTR_ticks_ms), KS_ROM_PTR(&supervisor_ticks_ms_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_setting), KS_ROM_PTR(&supervisor_get_setting_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_terminal), KS_ROM_PTR(&supervisor_reset_terminal_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_usb_identification), KS_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {KS_ROM_QSTR(KS_QSTR_reload), KS_ROM_PTR(&supervisor_reload_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_next_code_file), KS_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {KS_ROM_QSTR(KS_QSTR_get_previous_traceback), KS_ROM_PTR(&supervisor_get_previous_traceback_obj)},
};
KS_DEFINE_CONST_DICT(supervisor_module_globals, supervisor_module_globals_table);

}  // namespace

uint32_t supervisor_ticks_ms_wrapped(void) {
    // The sum is taken in 64 bits before the modulo, and the remainder is below 2**29, so the cast
    // to 32 bits loses nothing.
    return uint32_t((supervisor_ticks_ms64() + TICKS_OFFSET) % TICKS_PERIOD);
}

// Without the run cycle's record (a build without it): nothing can be set, and
// no traceback is kept.
__attribute__((weak)) bool supervisor_set_next_code_file(const char *, const char *, uint8_t, size_t *) {
    ks_raise_NotImplementedError(nullptr);
}
__attribute__((weak)) const char *supervisor_get_previous_traceback_text(void) { return nullptr; }
__attribute__((weak)) ks_obj_t supervisor_get_previous_traceback(void) {
    const char *text = supervisor_get_previous_traceback_text();
    // Empty text is treated like no text, so scripts only need to test for None. A build that
    // supplies just the text function still gets its str made here.
    if (!text || !*text) return ks_const_none;
    return ks_obj_new_str(text, strlen(text));
}
__attribute__((weak)) void common_hal_supervisor_reset_terminal(ks_int_t, ks_int_t) {}

// Without this declaration the const definition below would have internal linkage in C++ and could
// not be referenced from other source files.
extern const ks_obj_module_t supervisor_module;
const ks_obj_module_t supervisor_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&supervisor_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_supervisor, supervisor_module);
