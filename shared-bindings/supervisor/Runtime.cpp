// supervisor.runtime: the running firmware's state as properties.
#include "py/runtime.h"
#include "shared-bindings/supervisor/__init__.h"
#include "supervisor/shared/autoreload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"

namespace {

// Builds the property table of a single constant object, so a script's attribute access ends in
// one of the small getters or setters here. Each ignores its self argument, because the state
// lives in the serial, autoreload, status LED and display code rather than in the object. Setters
// convert and check the script's value before passing it on. Features without support answer with
// a constant or raise NotImplementedError.
ks_obj_t get_usb_connected(ks_obj_t) { return ks_const_false; }
KS_DEFINE_CONST_FUN_OBJ_1(get_usb_connected_obj, get_usb_connected);
KS_DEFINE_CONST_PROP_GET(usb_connected_obj, &get_usb_connected_obj);

ks_obj_t get_serial_connected(ks_obj_t) { return ks_obj_new_bool(serial_connected()); }
KS_DEFINE_CONST_FUN_OBJ_1(get_serial_connected_obj, get_serial_connected);
KS_DEFINE_CONST_PROP_GET(serial_connected_obj, &get_serial_connected_obj);

ks_obj_t get_serial_bytes_available(ks_obj_t) { return ks_obj_new_int_from_uint(serial_bytes_available()); }
KS_DEFINE_CONST_FUN_OBJ_1(get_serial_bytes_available_obj, get_serial_bytes_available);
KS_DEFINE_CONST_PROP_GET(serial_bytes_available_obj, &get_serial_bytes_available_obj);

ks_obj_t get_run_reason(ks_obj_t) { return supervisor_run_reason_obj(supervisor_get_run_reason()); }
KS_DEFINE_CONST_FUN_OBJ_1(get_run_reason_obj, get_run_reason);
KS_DEFINE_CONST_PROP_GET(run_reason_obj, &get_run_reason_obj);

// Reading the property raises, so a script that probes for it has to catch NotImplementedError
// rather than compare against None.
ks_obj_t get_safe_mode_reason(ks_obj_t) { ks_raise_NotImplementedError(nullptr); }
KS_DEFINE_CONST_FUN_OBJ_1(get_safe_mode_reason_obj, get_safe_mode_reason);
KS_DEFINE_CONST_PROP_GET(safe_mode_reason_obj, &get_safe_mode_reason_obj);

ks_obj_t get_autoreload(ks_obj_t) { return ks_obj_new_bool(autoreload_is_enabled()); }
KS_DEFINE_CONST_FUN_OBJ_1(get_autoreload_obj, get_autoreload);
// Goes by truthiness, not by type: 0, None and an empty list disable autoreload, and a non-empty
// string enables it.
ks_obj_t set_autoreload(ks_obj_t, ks_obj_t value) {
    if (ks_obj_is_true(value)) autoreload_enable();
    else autoreload_disable();
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_autoreload_obj, set_autoreload);
KS_DEFINE_CONST_PROP_GETSET(autoreload_obj, &get_autoreload_obj, &set_autoreload_obj);

ks_obj_t get_ble_workflow(ks_obj_t) { return ks_const_false; }
KS_DEFINE_CONST_FUN_OBJ_1(get_ble_workflow_obj, get_ble_workflow);
// Raises whatever the value is, so even assigning False fails although the getter reports False.
ks_obj_t set_ble_workflow(ks_obj_t, ks_obj_t) { ks_raise_NotImplementedError(nullptr); }
KS_DEFINE_CONST_FUN_OBJ_2(set_ble_workflow_obj, set_ble_workflow);
KS_DEFINE_CONST_PROP_GETSET(ble_workflow_obj, &get_ble_workflow_obj, &set_ble_workflow_obj);

ks_obj_t get_brightness(ks_obj_t) { return KS_OBJ_NEW_SMALL_INT(get_status_brightness()); }
KS_DEFINE_CONST_FUN_OBJ_1(get_brightness_obj, get_brightness);
ks_obj_t set_brightness(ks_obj_t, ks_obj_t value) {
    // The range check has to come before the narrowing below: 256 cast to uint8_t would become 0
    // and turn the brightness to its lowest level instead of raising an error.
    ks_int_t level = ks_arg_validate_int_range(ks_obj_get_int(value), 0, 255, KS_QSTR_brightness);
    set_status_brightness(uint8_t(level));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_brightness_obj, set_brightness);
KS_DEFINE_CONST_PROP_GETSET(brightness_obj, &get_brightness_obj, &set_brightness_obj);

ks_obj_t get_display(ks_obj_t) { return common_hal_supervisor_runtime_get_display(); }
KS_DEFINE_CONST_FUN_OBJ_1(get_display_obj, get_display);
ks_obj_t set_display(ks_obj_t, ks_obj_t value) {
    common_hal_supervisor_runtime_set_display(value);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_display_obj, set_display);
KS_DEFINE_CONST_PROP_GETSET(display_obj, &get_display_obj, &set_display_obj);

const ks_rom_map_elem_t runtime_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_usb_connected), KS_ROM_PTR(&usb_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_serial_connected), KS_ROM_PTR(&serial_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_serial_bytes_available), KS_ROM_PTR(&serial_bytes_available_obj)},
    {KS_ROM_QSTR(KS_QSTR_run_reason), KS_ROM_PTR(&run_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_safe_mode_reason), KS_ROM_PTR(&safe_mode_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_autoreload), KS_ROM_PTR(&autoreload_obj)},
    {KS_ROM_QSTR(KS_QSTR_ble_workflow), KS_ROM_PTR(&ble_workflow_obj)},
    {KS_ROM_QSTR(KS_QSTR_rgb_status_brightness), KS_ROM_PTR(&brightness_obj)},
    {KS_ROM_QSTR(KS_QSTR_display), KS_ROM_PTR(&display_obj)},
};
KS_DEFINE_CONST_DICT(runtime_locals, runtime_locals_table);

}  // namespace

// A board without a display layer has no primary display.
__attribute__((weak)) ks_obj_t common_hal_supervisor_runtime_get_display(void) { return ks_const_none; }
// Accepts and drops the value, so an assignment succeeds but the weak getter still gives None.
// Being weak, both are replaced at link time by a display layer's own definitions.
__attribute__((weak)) void common_hal_supervisor_runtime_set_display(ks_obj_t) {}

KS_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, KS_QSTR_Runtime, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    locals_dict, &runtime_locals);

// The object holds nothing but its type pointer. A const at namespace scope has internal linkage
// in C++, so the extern declaration in the header is what lets the module table in another source
// file refer to it.
const ks_obj_base_t supervisor_runtime_obj = {&supervisor_runtime_type};
