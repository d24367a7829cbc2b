// supervisor.status_bar: whether the status bar goes to the console and to the
// display terminal.
#include "py/runtime.h"
#include "shared-bindings/supervisor/__init__.h"
#include "supervisor/shared/status_bar.h"

namespace {

// Exposes two on/off switches as properties of one constant object. Getters read the shared
// supervisor_status_bar_state directly, while setters go through the status bar's own functions
// instead of writing its fields. Both setters reduce the value to a bool by truthiness, so a later
// read gives True or False and not the object assigned.
ks_obj_t get_console(ks_obj_t) { return ks_obj_new_bool(supervisor_status_bar_state.console); }
KS_DEFINE_CONST_FUN_OBJ_1(get_console_obj, get_console);
ks_obj_t set_console(ks_obj_t, ks_obj_t value) {
    supervisor_status_bar_set_console(ks_obj_is_true(value));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_console_obj, set_console);
KS_DEFINE_CONST_PROP_GETSET(console_obj, &get_console_obj, &set_console_obj);

ks_obj_t get_display(ks_obj_t) { return ks_obj_new_bool(supervisor_status_bar_state.display); }
KS_DEFINE_CONST_FUN_OBJ_1(get_display_obj, get_display);
ks_obj_t set_display(ks_obj_t, ks_obj_t value) {
    supervisor_status_bar_set_display(ks_obj_is_true(value));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_display_obj, set_display);
KS_DEFINE_CONST_PROP_GETSET(display_obj, &get_display_obj, &set_display_obj);

const ks_rom_map_elem_t status_bar_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_console), KS_ROM_PTR(&console_obj)},
    {KS_ROM_QSTR(KS_QSTR_display), KS_ROM_PTR(&display_obj)},
};
KS_DEFINE_CONST_DICT(status_bar_locals, status_bar_locals_table);

}  // namespace

// The properties sit in the locals dictionary and are shared by the type's instances; the state
// behind them is global.
KS_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, KS_QSTR_StatusBar, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    locals_dict, &status_bar_locals);

const ks_obj_base_t supervisor_status_bar_obj = {&supervisor_status_bar_type};
