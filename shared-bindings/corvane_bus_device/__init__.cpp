// The corvane_bus_device module: I2CDevice and SPIDevice context managers. The I2C
// transfers forward to the bus's methods with the stored address and the same range
// arguments (an end left at its default is not passed on).
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-module/corvane_bus_device/I2CDevice.h"

// Exposes two context managers that pair a bus with the settings of one device on it. The
// constructors check and narrow the Python arguments, then hand them to the shared implementation.
// The I2C transfers meet in forward(), which rebuilds the call for the bus object and looks the
// method up by name. None of them takes the lock, so a script wraps them in a `with` block, whose
// enter and exit lock and unlock the bus. SPIDevice has no transfer methods here. The constant
// tables at the end publish both types as a module.
static ks_obj_t i2cdevice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // These names index args[], so their order has to follow allowed_args. A new argument needs
    // the same position in both, and a larger count in the array and the parse call.
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_i2c, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_device_address, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_probe, KS_ARG_BOOL, {.u_bool = true}},
    };
    ks_arg_val_t args[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    corvane_bus_device_i2cdevice_obj_t *self = (corvane_bus_device_i2cdevice_obj_t *)ks_obj_malloc_helper(
        sizeof(corvane_bus_device_i2cdevice_obj_t), &corvane_bus_device_i2cdevice_type);
    // The range check runs before the cast: 0x7F passes, while 0x80 raises and never reaches the
    // uint8_t. The address is the plain 7-bit form, without a read/write bit.
    common_hal_corvane_bus_device_i2cdevice_construct(self, args[ARG_i2c].u_obj,
        (uint8_t)ks_arg_validate_int_range(args[ARG_device_address].u_int, 0, 0x7F, KS_QSTR_device_address));
    // Probing works on the constructed object, so it has to come after construct. probe=False
    // skips it, for example when the device is not powered yet.
    if (args[ARG_probe].u_bool) {
        common_hal_corvane_bus_device_i2cdevice_probe_for_device(self);
    }
    return KS_OBJ_FROM_PTR(self);
}

// Returns the device itself, so the name after `as` is the I2CDevice and its transfers run with
// the lock held.
static ks_obj_t i2cdevice_enter(ks_obj_t self_in) {
    common_hal_corvane_bus_device_i2cdevice_lock((corvane_bus_device_i2cdevice_obj_t *)KS_OBJ_TO_PTR(self_in));
    return self_in;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

// Takes exactly four arguments: self plus the exception type, value and traceback from the `with`
// statement. The last three are ignored, and returning None lets an exception carry on after the
// unlock.
static ks_obj_t i2cdevice_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_corvane_bus_device_i2cdevice_unlock((corvane_bus_device_i2cdevice_obj_t *)KS_OBJ_TO_PTR(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 4, 4, i2cdevice_exit);

// Calls bus.<method>(address, buffers..., keyword ranges); `end` keywords equal to
// the default are left out.
static void forward(corvane_bus_device_i2cdevice_obj_t *self, qstr method, size_t n_buffers, const ks_obj_t *buffers,
    size_t n_ranges, const qstr *range_names, const ks_arg_val_t *ranges) {
    // Room for the largest call: 2 slots for the loaded method, 3 for the address and up to two
    // buffers, and 2 for each of up to four ranges, 13 in all. write_then_readinto with its four
    // ranges given fills it exactly, so another buffer or range needs a larger array.
    ks_obj_t dest[2 + 3 + 2 * 4];
    // Fills dest[0] and dest[1], which is why the arguments start at index 2.
    ks_load_method(self->i2c, method, dest);
    size_t n = 2;
    dest[n++] = KS_OBJ_NEW_SMALL_INT(self->device_address);
    for (size_t i = 0; i < n_buffers; i++) dest[n++] = buffers[i];
    size_t n_kw = 0;
    for (size_t i = 0; i < n_ranges; i++) {
        // Ranges come as start, end pairs, so the odd indexes are the ends.
        bool is_end = i % 2 == 1;
        // Skipping a default end leaves the bus to apply its own, while a start is passed even
        // when it is 0. For address 0x48, write(buf, start=2) becomes writeto(0x48, buf, start=2)
        // with n_kw equal to 1.
        if (is_end && ranges[i].u_int == KS_SMALL_INT_MAX) continue;
        dest[n++] = KS_OBJ_NEW_QSTR(range_names[i]);
        dest[n++] = ks_obj_new_int(ranges[i].u_int);
        n_kw++;
    }
    // The positional count covers the address and the buffers but not the method slots, and n_kw
    // counts name and value pairs, not single slots.
    ks_call_method_n_kw(1 + n_buffers, n_kw, dest);
}

// The buffer comes first and the ranges follow in the order of one_buffer_ranges, because
// one_buffer() passes args + 1 as the range values.
static const ks_arg_t one_buffer_args[] = {
    {KS_QSTR_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
};
static const qstr one_buffer_ranges[] = {KS_QSTR_start, KS_QSTR_end};

// Shared body of readinto and write, which differ only in the bus method they name. pos_args[0] is
// the device, so parsing starts one further on, and &args[0].u_obj serves as a buffer array of one
// element.
static ks_obj_t one_buffer(qstr method, size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    ks_arg_val_t args[3];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, one_buffer_args, args);
    forward((corvane_bus_device_i2cdevice_obj_t *)KS_OBJ_TO_PTR(pos_args[0]), method, 1, &args[0].u_obj, 2,
        one_buffer_ranges, args + 1);
    return ks_const_none;
}

static ks_obj_t i2cdevice_readinto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    return one_buffer(KS_QSTR_readfrom_into, n_args, pos_args, kw_args);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

static ks_obj_t i2cdevice_write(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    return one_buffer(KS_QSTR_writeto, n_args, pos_args, kw_args);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

static ks_obj_t i2cdevice_write_then_readinto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_out_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
        {KS_QSTR_in_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
    };
    // Has to match the order of the last four entries of allowed_args and keep each end at an odd
    // index, as forward() expects.
    static const qstr ranges[] = {KS_QSTR_out_start, KS_QSTR_out_end, KS_QSTR_in_start, KS_QSTR_in_end};
    ks_arg_val_t args[6];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 6, allowed_args, args);
    // The parsed values are ks_arg_val_t elements, so the two objects are copied into a contiguous
    // ks_obj_t array that forward() can index.
    ks_obj_t buffers[2] = {args[0].u_obj, args[1].u_obj};
    forward((corvane_bus_device_i2cdevice_obj_t *)KS_OBJ_TO_PTR(pos_args[0]), KS_QSTR_writeto_then_readfrom, 2,
        buffers, 4, ranges, args + 2);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

static const ks_rom_map_elem_t i2cdevice_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&i2cdevice_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&i2cdevice_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&i2cdevice_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&i2cdevice_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_then_readinto), KS_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
static KS_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(corvane_bus_device_i2cdevice_type, KS_QSTR_I2CDevice, KS_TYPE_FLAG_NONE, make_new,
    i2cdevice_make_new, locals_dict, &i2cdevice_locals_dict);

static ks_obj_t spidevice_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_spi, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_chip_select, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_cs_active_value, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
        {KS_QSTR_baudrate, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 100000}},
        {KS_QSTR_polarity, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_phase, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_extra_clocks, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t args[7];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, 7, allowed_args, args);
    // Expects a DigitalInOut object, not a bare pin. None is accepted too and becomes nullptr in
    // the construct call. Another type raises before the device object is allocated.
    ks_obj_t cs = ks_arg_validate_type_or_none(args[ARG_chip_select].u_obj, &digitalio_digitalinout_type,
        KS_QSTR_chip_select);
    corvane_bus_device_spidevice_obj_t *self = (corvane_bus_device_spidevice_obj_t *)ks_obj_malloc_helper(
        sizeof(corvane_bus_device_spidevice_obj_t), &corvane_bus_device_spidevice_type);
    // The range checks run while the arguments are evaluated, so a bad value raises before
    // construct starts and the casts to uint8_t lose nothing: 255 extra clocks pass, 256 raise.
    // The baud rate is handed on as given.
    common_hal_corvane_bus_device_spidevice_construct(self, args[ARG_spi].u_obj,
        cs == ks_const_none ? nullptr : (digitalio_digitalinout_obj_t *)KS_OBJ_TO_PTR(cs),
        args[ARG_cs_active_value].u_bool, args[ARG_baudrate].u_int,
        (uint8_t)ks_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, KS_QSTR_polarity),
        (uint8_t)ks_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, KS_QSTR_phase),
        (uint8_t)ks_arg_validate_int_range(args[ARG_extra_clocks].u_int, 0, 255, KS_QSTR_extra_clocks));
    return KS_OBJ_FROM_PTR(self);
}

// Unlike I2CDevice, which returns itself, the name after `as` is bound to whatever the shared
// enter function returns.
static ks_obj_t spidevice_enter(ks_obj_t self_in) {
    return common_hal_corvane_bus_device_spidevice_enter((corvane_bus_device_spidevice_obj_t *)KS_OBJ_TO_PTR(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

static ks_obj_t spidevice_exit(size_t n_args, const ks_obj_t *args) {
    common_hal_corvane_bus_device_spidevice_exit((corvane_bus_device_spidevice_obj_t *)KS_OBJ_TO_PTR(args[0]));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

static const ks_rom_map_elem_t spidevice_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&spidevice_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&spidevice_exit_obj)},
};
static KS_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(corvane_bus_device_spidevice_type, KS_QSTR_SPIDevice, KS_TYPE_FLAG_NONE, make_new,
    spidevice_make_new, locals_dict, &spidevice_locals_dict);

static const ks_rom_map_elem_t corvane_bus_device_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_corvane_bus_device)},
    {KS_ROM_QSTR(KS_QSTR_I2CDevice), KS_ROM_PTR(&corvane_bus_device_i2cdevice_type)},
    {KS_ROM_QSTR(KS_QSTR_SPIDevice), KS_ROM_PTR(&corvane_bus_device_spidevice_type)},
};
static KS_DEFINE_CONST_DICT(corvane_bus_device_module_globals, corvane_bus_device_module_globals_table);

// Gives the const object external linkage, which C++ would otherwise make internal to this unit.
extern const ks_obj_module_t corvane_bus_device_module;
const ks_obj_module_t corvane_bus_device_module = {{&ks_type_module},
    (ks_obj_dict_t *)&corvane_bus_device_module_globals};
KS_REGISTER_MODULE(KS_QSTR_corvane_bus_device, corvane_bus_device_module);
