// microcontroller.Processor: read-only properties over the port's reports.
#include "shared-bindings/microcontroller/Processor.h"

#include "py/runtime.h"
#include "shared-bindings/util/enum_value.h"

// Presents the chip's self-reports as attributes of one processor object. Each getter ignores
// self, asks the port afresh and converts the answer to a Python object, so nothing is cached
// between reads. A getter reaches Python through a chain: function object, read-only property, row
// in the locals table, type. A new property needs every link of it.
static ks_obj_t processor_get_frequency(ks_obj_t self) {
    return ks_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_get_frequency_obj, processor_get_frequency);
static KS_DEFINE_CONST_PROP_GET(processor_frequency_obj, &processor_get_frequency_obj);

static ks_obj_t processor_get_voltage(ks_obj_t self) { return ks_obj_new_float(common_hal_mcu_processor_get_voltage()); }
static KS_DEFINE_CONST_FUN_OBJ_1(processor_get_voltage_obj, processor_get_voltage);
static KS_DEFINE_CONST_PROP_GET(processor_voltage_obj, &processor_get_voltage_obj);

static ks_obj_t processor_get_temperature(ks_obj_t self) {
    return ks_obj_new_float(common_hal_mcu_processor_get_temperature());
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_get_temperature_obj, processor_get_temperature);
static KS_DEFINE_CONST_PROP_GET(processor_temperature_obj, &processor_get_temperature_obj);

static ks_obj_t processor_get_reset_reason(ks_obj_t self) {
    // The port reports a plain C enum value; the lookup exchanges it for the matching ResetReason
    // object, so scripts can compare it with names such as ResetReason.WATCHDOG.
    return enum_value_find(&mcu_reset_reason_type, common_hal_mcu_processor_get_reset_reason());
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_get_reset_reason_obj, processor_get_reset_reason);
static KS_DEFINE_CONST_PROP_GET(processor_reset_reason_obj, &processor_get_reset_reason_obj);

static ks_obj_t processor_get_uid(ks_obj_t self) {
    uint8_t raw[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    // The buffer starts uninitialised and is returned at its full 32 bytes, so the port has to
    // fill all of it.
    common_hal_mcu_processor_get_uid(raw);
    return ks_obj_new_bytearray(sizeof raw, raw);
}
static KS_DEFINE_CONST_FUN_OBJ_1(processor_get_uid_obj, processor_get_uid);
static KS_DEFINE_CONST_PROP_GET(processor_uid_obj, &processor_get_uid_obj);

static const ks_rom_map_elem_t processor_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_frequency), KS_ROM_PTR(&processor_frequency_obj)},
    {KS_ROM_QSTR(KS_QSTR_voltage), KS_ROM_PTR(&processor_voltage_obj)},
    {KS_ROM_QSTR(KS_QSTR_temperature), KS_ROM_PTR(&processor_temperature_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_reason), KS_ROM_PTR(&processor_reset_reason_obj)},
    {KS_ROM_QSTR(KS_QSTR_uid), KS_ROM_PTR(&processor_uid_obj)},
};
static KS_DEFINE_CONST_DICT(processor_locals_dict, processor_locals_table);

// There is no make_new entry, so scripts use the instance below, which the microcontroller module
// offers as cpu.
KS_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, KS_QSTR_Processor, KS_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict, &processor_locals_dict);

// The record is just a type pointer, with no state of its own, and can therefore be constant.
const mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};
