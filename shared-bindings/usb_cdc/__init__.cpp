// The usb_cdc module: enable(*, console=True, data=False) and disable() record which
// channels USB presents at its next start (once per hardware reset, so they belong
// in boot.py); console and data are the channels' Serial objects or None.
#include "shared-bindings/usb_cdc/__init__.h"

#include "py/builtin.h"
#include "py/runtime.h"
#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"
#include "shared-module/usb_cdc/__init__.h"

namespace {
// Keeps the two channel objects and exposes them with enable and disable as a Python module. Both
// functions go through record, and a refusal there becomes a RuntimeError. The objects arrive at
// run time through the setters at the end, while the globals table is constant, so console and
// data are answered by the module's __getattr__ hook on each lookup.
ks_obj_t console_obj = KS_OBJ_NULL;
ks_obj_t data_obj = KS_OBJ_NULL;

bool record(bool console, bool data) { return common_hal_usb_cdc_set_channels(console, data); }

// Each call sets both channels, since an omitted argument takes its default rather than the
// earlier choice: enable(data=True) records console on and data on, and a later enable() turns
// data off again.
ks_obj_t usb_cdc_enable(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    // The order must match the enum above, which indexes the parsed values.
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_console, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = true}},
        {KS_QSTR_data, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[2];
    ks_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    if (!record(args[ARG_console].u_bool, args[ARG_data].u_bool))
        ks_raise_RuntimeError(KS_ERROR_TEXT("Cannot change USB devices now"));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

ks_obj_t usb_cdc_disable(void) {
    if (!record(false, false)) ks_raise_RuntimeError(KS_ERROR_TEXT("Cannot change USB devices now"));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

ks_obj_t usb_cdc_getattr(ks_obj_t name) {
    qstr q = KS_OBJ_QSTR_VALUE(name);
    if (q == KS_QSTR_console) return console_obj != KS_OBJ_NULL ? console_obj : ks_const_none;
    if (q == KS_QSTR_data) return data_obj != KS_OBJ_NULL ? data_obj : ks_const_none;
    ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("'%s' object has no attribute '%q'"), "module", q);
}
KS_DEFINE_CONST_FUN_OBJ_1(usb_cdc_getattr_obj, usb_cdc_getattr);

// console and data are left out on purpose of lookup: a name found here would not reach
// __getattr__.
const ks_rom_map_elem_t usb_cdc_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_usb_cdc)},
    {KS_ROM_QSTR(KS_QSTR___getattr__), KS_ROM_PTR(&usb_cdc_getattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_Serial), KS_ROM_PTR(&usb_cdc_serial_type)},
    {KS_ROM_QSTR(KS_QSTR_enable), KS_ROM_PTR(&usb_cdc_enable_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable), KS_ROM_PTR(&usb_cdc_disable_obj)},
};
KS_DEFINE_CONST_DICT(usb_cdc_module_globals, usb_cdc_module_globals_table);
}  // namespace

void usb_cdc_set_console_obj(ks_obj_t console) { console_obj = console; }
void usb_cdc_set_data_obj(ks_obj_t data) { data_obj = data; }
// Hands out the raw value, so C callers must test for KS_OBJ_NULL; the None substitution happens
// just in usb_cdc_getattr.
ks_obj_t usb_cdc_serial_get_console_obj(void) { return console_obj; }

// A const object at namespace scope has internal linkage in C++; this declaration gives it
// external linkage.
extern const ks_obj_module_t usb_cdc_module;
const ks_obj_module_t usb_cdc_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&usb_cdc_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_usb_cdc, usb_cdc_module);
