// The microcontroller module: the processor, the chip's pins, reset and run modes,
// and the interrupt lock.
#include "shared-bindings/microcontroller/__init__.h"

#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/util/enum_value.h"

// Assembles the microcontroller module from two enum types, a few thin wrappers over the port, the
// pin namespace and the processor object. Enum values are constant objects that tie a C number to
// a Python name: Processor turns a reported number into such an object, and on_next_reset turns
// one back into a number. Both enum types follow the same steps of value objects, name table, dict
// and type. The wrappers hold no state, so the interrupt lock and the chosen run mode are kept
// below them.
#define REASON(sym, name, v) ENUM_VALUE(sym, mcu_reset_reason_type, KS_QSTR_microcontroller, KS_QSTR_##name, v)
REASON(reason_power_on_obj, POWER_ON, RESET_REASON_POWER_ON);
REASON(reason_brownout_obj, BROWNOUT, RESET_REASON_BROWNOUT);
REASON(reason_software_obj, SOFTWARE, RESET_REASON_SOFTWARE);
REASON(reason_deep_sleep_alarm_obj, DEEP_SLEEP_ALARM, RESET_REASON_DEEP_SLEEP_ALARM);
REASON(reason_reset_pin_obj, RESET_PIN, RESET_REASON_RESET_PIN);
REASON(reason_watchdog_obj, WATCHDOG, RESET_REASON_WATCHDOG);
REASON(reason_unknown_obj, UNKNOWN, RESET_REASON_UNKNOWN);
REASON(reason_rescue_debug_obj, RESCUE_DEBUG, RESET_REASON_RESCUE_DEBUG);
// A new reason needs its number in mcu_reset_reason_t, a REASON object above and a row here.
// Without the row, scripts cannot reach it by name through the type.
static const ks_rom_map_elem_t reset_reason_table[] = {
    {KS_ROM_QSTR(KS_QSTR_POWER_ON), KS_ROM_PTR(&reason_power_on_obj)},
    {KS_ROM_QSTR(KS_QSTR_BROWNOUT), KS_ROM_PTR(&reason_brownout_obj)},
    {KS_ROM_QSTR(KS_QSTR_SOFTWARE), KS_ROM_PTR(&reason_software_obj)},
    {KS_ROM_QSTR(KS_QSTR_DEEP_SLEEP_ALARM), KS_ROM_PTR(&reason_deep_sleep_alarm_obj)},
    {KS_ROM_QSTR(KS_QSTR_RESET_PIN), KS_ROM_PTR(&reason_reset_pin_obj)},
    {KS_ROM_QSTR(KS_QSTR_WATCHDOG), KS_ROM_PTR(&reason_watchdog_obj)},
    {KS_ROM_QSTR(KS_QSTR_UNKNOWN), KS_ROM_PTR(&reason_unknown_obj)},
    {KS_ROM_QSTR(KS_QSTR_RESCUE_DEBUG), KS_ROM_PTR(&reason_rescue_debug_obj)},
};
static KS_DEFINE_CONST_DICT(reset_reason_dict, reset_reason_table);
// The definitions form a circle: the values name this type, and the type leads through its dict
// back to the values. The extern declaration in the header lets the values take the type's address
// before it is defined here.
KS_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, KS_QSTR_ResetReason, KS_TYPE_FLAG_NONE, print, enum_value_print,
    locals_dict, &reset_reason_dict);

// The ## joins the short name to the KS_QSTR_ prefix, so UF2 becomes KS_QSTR_UF2 and each use
// states the name once. The number comes from mcu_runmode_t, which the port functions take.
#define RUNMODE(sym, name, v) ENUM_VALUE(sym, mcu_runmode_type, KS_QSTR_microcontroller, KS_QSTR_##name, v)
RUNMODE(runmode_uf2_obj, UF2, RUNMODE_UF2);
RUNMODE(runmode_normal_obj, NORMAL, RUNMODE_NORMAL);
RUNMODE(runmode_safe_mode_obj, SAFE_MODE, RUNMODE_SAFE_MODE);
RUNMODE(runmode_bootloader_obj, BOOTLOADER, RUNMODE_BOOTLOADER);
static const ks_rom_map_elem_t runmode_table[] = {
    {KS_ROM_QSTR(KS_QSTR_UF2), KS_ROM_PTR(&runmode_uf2_obj)},
    {KS_ROM_QSTR(KS_QSTR_NORMAL), KS_ROM_PTR(&runmode_normal_obj)},
    {KS_ROM_QSTR(KS_QSTR_SAFE_MODE), KS_ROM_PTR(&runmode_safe_mode_obj)},
    {KS_ROM_QSTR(KS_QSTR_BOOTLOADER), KS_ROM_PTR(&runmode_bootloader_obj)},
};
static KS_DEFINE_CONST_DICT(runmode_dict, runmode_table);
KS_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, KS_QSTR_RunMode, KS_TYPE_FLAG_NONE, print, enum_value_print,
    locals_dict, &runmode_dict);

static ks_obj_t mcu_delay_us(ks_obj_t us) {
    common_hal_mcu_delay_us((uint32_t)ks_obj_get_int(us));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

// The lock nests, so each call needs its own enable_interrupts(): after two disables, a single
// enable leaves interrupts off.
static ks_obj_t mcu_disable_interrupts(void) {
    common_hal_mcu_disable_interrupts();
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

static ks_obj_t mcu_enable_interrupts(void) {
    common_hal_mcu_enable_interrupts();
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

static ks_obj_t mcu_on_next_reset(ks_obj_t run_mode) {
    // The helper is given the expected enum type and the argument name along with the value, and
    // its number is then cast to the C enum. This wrapper does not restart anything itself;
    // scripts call reset() for that.
    common_hal_mcu_on_next_reset((mcu_runmode_t)enum_value_get(run_mode, &mcu_runmode_type, KS_QSTR_run_mode));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

// No return statement is needed because common_hal_mcu_reset is declared [[noreturn]]. Without
// that attribute, control could run off the end of a function that must return a value.
static ks_obj_t mcu_reset(void) { common_hal_mcu_reset(); }
static KS_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

static const ks_obj_module_t mcu_pin_module = {{&ks_type_module}, (ks_obj_dict_t *)&mcu_pin_globals};

// Names differ by case alone in one pair: Pin is the type, pin the namespace of pin objects. nvm
// and watchdog are present as None, so a script can test them without an AttributeError. cpu
// refers to the ready-made object and Processor to its type.
static const ks_rom_map_elem_t mcu_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_microcontroller)},
    {KS_ROM_QSTR(KS_QSTR_cpu), KS_ROM_PTR(&common_hal_mcu_processor_obj)},
    {KS_ROM_QSTR(KS_QSTR_delay_us), KS_ROM_PTR(&mcu_delay_us_obj)},
    {KS_ROM_QSTR(KS_QSTR_disable_interrupts), KS_ROM_PTR(&mcu_disable_interrupts_obj)},
    {KS_ROM_QSTR(KS_QSTR_enable_interrupts), KS_ROM_PTR(&mcu_enable_interrupts_obj)},
    {KS_ROM_QSTR(KS_QSTR_on_next_reset), KS_ROM_PTR(&mcu_on_next_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset), KS_ROM_PTR(&mcu_reset_obj)},
    {KS_ROM_QSTR(KS_QSTR_nvm), KS_ROM_NONE},
    {KS_ROM_QSTR(KS_QSTR_watchdog), KS_ROM_NONE},
    {KS_ROM_QSTR(KS_QSTR_ResetReason), KS_ROM_PTR(&mcu_reset_reason_type)},
    {KS_ROM_QSTR(KS_QSTR_RunMode), KS_ROM_PTR(&mcu_runmode_type)},
    {KS_ROM_QSTR(KS_QSTR_Pin), KS_ROM_PTR(&mcu_pin_type)},
    {KS_ROM_QSTR(KS_QSTR_pin), KS_ROM_PTR(&mcu_pin_module)},
    {KS_ROM_QSTR(KS_QSTR_Processor), KS_ROM_PTR(&mcu_processor_type)},
};
static KS_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);

// Gives the const object external linkage, which it would not have by default in C++.
extern const ks_obj_module_t microcontroller_module;
const ks_obj_module_t microcontroller_module = {{&ks_type_module}, (ks_obj_dict_t *)&mcu_module_globals};
KS_REGISTER_MODULE(KS_QSTR_microcontroller, microcontroller_module);
