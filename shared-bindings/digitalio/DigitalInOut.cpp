// digitalio.DigitalInOut: argument checks, the direction rules of its properties and
// the deinitialised check; the line itself is driven by the port.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util/deinit.h"
#include "shared-bindings/util/enum_value.h"
#include "supervisor/shared/port_heap.h"

// Wraps one pin as a Python object whose methods and properties convert their arguments and then
// call the port functions. Nearly every operation first goes through checked(), which turns the
// raw object into a usable pointer or raises once the pin has been released; deinit and exit
// bypass it. The properties add a direction rule on top: value can be set and drive_mode used only
// on an output, pull only on an input. Changes to input go through one helper that reports a
// refused pull. Other native modules get a DigitalInOut of their own from the pin function at the
// end.
static digitalio_digitalinout_obj_t *checked(ks_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = (digitalio_digitalinout_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static ks_obj_t digitalinout_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    // Comes first so that a wrong or busy pin raises before an object is allocated.
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(args[0], KS_QSTR_pin);
    digitalio_digitalinout_obj_t *self = (digitalio_digitalinout_obj_t *)ks_obj_malloc_helper(
        sizeof(digitalio_digitalinout_obj_t), &digitalio_digitalinout_type);
    common_hal_digitalio_digitalinout_construct(self, pin);
    return KS_OBJ_FROM_PTR(self);
}

// Does not use checked(), so calling deinit on a released object does not raise the deinitialised
// error here.
static ks_obj_t digitalinout_deinit(ks_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit((digitalio_digitalinout_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit);

static ks_obj_t digitalinout_enter(ks_obj_t self_in) {
    // Only the check matters here: entering a `with` block on a released object raises at once,
    // and the pointer is not needed.
    checked(self_in);
    return self_in;
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_enter_obj, digitalinout_enter);

// The four arguments are self and the three exception values of the `with` statement. Leaving the
// block releases the pin, and the None result does not suppress an exception.
static ks_obj_t digitalinout_exit(size_t n_args, const ks_obj_t *args) { return digitalinout_deinit(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(digitalinout_exit_obj, 4, 4, digitalinout_exit);

// Only the open-drain object selects open drain. The type is compared before enum_value_get is
// reached, so None, the default in switch_to_output, skips the lookup and gives push-pull.
static digitalio_drive_mode_t drive_mode_of(ks_obj_t obj) {
    bool open_drain = ks_obj_is_obj(obj) && ks_obj_get_type(obj) == &digitalio_drive_mode_type &&
        enum_value_get(obj, &digitalio_drive_mode_type, KS_QSTR_drive_mode) == DRIVE_MODE_OPEN_DRAIN;
    return open_drain ? DRIVE_MODE_OPEN_DRAIN : DRIVE_MODE_PUSH_PULL;
}

// Python code writes "no pull" as None, since the Pull type has members only for UP and DOWN. Any
// other object raises a TypeError that names the type it got.
static digitalio_pull_t pull_of(ks_obj_t obj) {
    if (obj == ks_const_none) {
        return PULL_NONE;
    }
    if (!ks_obj_is_obj(obj) || ks_obj_get_type(obj) != &digitalio_pull_type) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), KS_QSTR_pull, KS_QSTR_Pull,
            KS_QSTR_None, ks_obj_get_type_qstr(obj));
    }
    return (digitalio_pull_t)enum_value_get(obj, &digitalio_pull_type, KS_QSTR_pull);
}

// Turns the port's false result into a Python argument error. The switch_to_input method and the
// direction and pull setters share it, so a pull the port cannot configure is reported the same
// way from each.
static void switch_to_input(digitalio_digitalinout_obj_t *self, digitalio_pull_t pull) {
    if (!common_hal_digitalio_digitalinout_switch_to_input(self, pull)) {
        ks_arg_error_invalid(KS_QSTR_pull);
    }
}

// The value is taken by truth, so switch_to_output(1) starts high, and a call without arguments
// starts low and push-pull. Level and drive mode go to the port in one call.
static ks_obj_t digitalinout_switch_to_output(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_value, ARG_drive_mode };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_value, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_FALSE}},
        {KS_QSTR_drive_mode, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    digitalio_digitalinout_obj_t *self = checked(pos_args[0]);
    ks_arg_val_t args[2];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed_args, args);
    common_hal_digitalio_digitalinout_switch_to_output(self, ks_obj_is_true(args[ARG_value].u_obj),
        drive_mode_of(args[ARG_drive_mode].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output);

static ks_obj_t digitalinout_switch_to_input(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pull, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    // The released check comes before parsing, so a dead object is reported even when the
    // arguments are wrong too.
    digitalio_digitalinout_obj_t *self = checked(pos_args[0]);
    ks_arg_val_t args[1];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed_args, args);
    // Without an argument the pull is None, so the call asks the port for no pull whatever was set
    // before.
    switch_to_input(self, pull_of(args[0].u_obj));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input);

static ks_obj_t digitalinout_get_direction(ks_obj_t self_in) {
    return enum_value_find(&digitalio_direction_type, common_hal_digitalio_digitalinout_get_direction(checked(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_direction_obj, digitalinout_get_direction);

static ks_obj_t digitalinout_set_direction(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    // Assigning a direction also resets the other settings: INPUT asks for no pull, and OUTPUT
    // starts low and push-pull. Use the switch methods to choose other values in the same step.
    if (enum_value_get(value, &digitalio_direction_type, KS_QSTR_direction) == DIRECTION_INPUT) {
        switch_to_input(self, PULL_NONE);
    } else {
        common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_direction_obj, digitalinout_set_direction);
static KS_DEFINE_CONST_PROP_GETSET(digitalinout_direction_obj, &digitalinout_get_direction_obj,
    &digitalinout_set_direction_obj);

// Has no direction rule, so the level can be read back on an output as well as on an input.
static ks_obj_t digitalinout_get_value(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_digitalio_digitalinout_get_value(checked(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_value_obj, digitalinout_get_value);

static ks_obj_t digitalinout_set_value(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    // Direction is checked before the port is touched, so a refused assignment leaves the pin as
    // it was.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Cannot set value when direction is input."));
    }
    common_hal_digitalio_digitalinout_set_value(self, ks_obj_is_true(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_value_obj, digitalinout_set_value);
static KS_DEFINE_CONST_PROP_GETSET(digitalinout_value_obj, &digitalinout_get_value_obj, &digitalinout_set_value_obj);

// Guard for both pull accessors: a released object raises first, then an output raises
// AttributeError.
static digitalio_digitalinout_obj_t *checked_input(ks_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Pull not used when direction is output."));
    }
    return self;
}

// The counterpart for drive_mode, refusing inputs. It guards the getter as well, so even reading
// drive_mode on an input raises.
static digitalio_digitalinout_obj_t *checked_output(ks_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ks_raise_AttributeError(KS_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}

// The port deals in C enum numbers; enum_value_find goes from the number back to the Python object
// of the given type.
static ks_obj_t digitalinout_get_drive_mode(ks_obj_t self_in) {
    return enum_value_find(&digitalio_drive_mode_type,
        common_hal_digitalio_digitalinout_get_drive_mode(checked_output(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_drive_mode_obj, digitalinout_get_drive_mode);

static ks_obj_t digitalinout_set_drive_mode(ks_obj_t self_in, ks_obj_t value) {
    common_hal_digitalio_digitalinout_set_drive_mode(checked_output(self_in), drive_mode_of(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_drive_mode_obj, digitalinout_set_drive_mode);
static KS_DEFINE_CONST_PROP_GETSET(digitalinout_drive_mode_obj, &digitalinout_get_drive_mode_obj,
    &digitalinout_set_drive_mode_obj);

static ks_obj_t digitalinout_get_pull(ks_obj_t self_in) {
    return enum_value_find(&digitalio_pull_type, common_hal_digitalio_digitalinout_get_pull(checked_input(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_pull_obj, digitalinout_get_pull);

// Applies the pull by switching to input again instead of calling the port's set_pull, which gives
// it the error report of switch_to_input().
static ks_obj_t digitalinout_set_pull(ks_obj_t self_in, ks_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked_input(self_in);
    switch_to_input(self, pull_of(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_pull_obj, digitalinout_set_pull);
static KS_DEFINE_CONST_PROP_GETSET(digitalinout_pull_obj, &digitalinout_get_pull_obj, &digitalinout_set_pull_obj);

static const ks_rom_map_elem_t digitalinout_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&digitalinout_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&digitalinout_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&digitalinout_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_switch_to_output), KS_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {KS_ROM_QSTR(KS_QSTR_switch_to_input), KS_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_direction), KS_ROM_PTR(&digitalinout_direction_obj)},
    {KS_ROM_QSTR(KS_QSTR_value), KS_ROM_PTR(&digitalinout_value_obj)},
    {KS_ROM_QSTR(KS_QSTR_drive_mode), KS_ROM_PTR(&digitalinout_drive_mode_obj)},
    {KS_ROM_QSTR(KS_QSTR_pull), KS_ROM_PTR(&digitalinout_pull_obj)},
};
static KS_DEFINE_CONST_DICT(digitalinout_locals_dict, digitalinout_locals_table);

// The locals table holds property objects besides methods, and the type carries the special
// accessors flag for them.
KS_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, KS_QSTR_DigitalInOut, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, digitalinout_make_new, locals_dict, &digitalinout_locals_dict);

// On success the caller receives a constructed object with *owns_pin true, and it then has to
// release the pin. For an allowed None it returns nullptr with *owns_pin false. Every failure
// raises, and *owns_pin stays false.
digitalio_digitalinout_obj_t *digitalinout_protocol_from_pin(ks_obj_t pin_or_none, qstr arg_name, bool allow_none,
    bool use_port_allocation, bool *owns_pin) {
    *owns_pin = false;
    if (allow_none && pin_or_none == ks_const_none) {
        return nullptr;
    }
    // Only a pin object gets past this test; a DigitalInOut made by a script is rejected. When
    // allow_none is false, None ends here too and raises the TypeError.
    if (!ks_obj_is_obj(pin_or_none) || ks_obj_get_type(pin_or_none) != &mcu_pin_type) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object does not support '%q'"), ks_obj_get_type_qstr(pin_or_none),
            KS_QSTR_DigitalInOut);
    }
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(pin_or_none, arg_name);
    digitalio_digitalinout_obj_t *io;
    if (use_port_allocation) {
        io = (digitalio_digitalinout_obj_t *)port_malloc(sizeof(digitalio_digitalinout_obj_t), false);
        // port_malloc reports failure by returning nullptr, so it has to be tested before the
        // object is written to.
        if (io == nullptr) {
            ks_raise_ValueError_varg(KS_ERROR_TEXT("%q init failed"), arg_name);
        }
        // port_malloc returns raw memory, so the type has to be set by hand; ks_obj_malloc_helper
        // receives it as an argument in the other branch.
        io->base.type = &digitalio_digitalinout_type;
    } else {
        io = (digitalio_digitalinout_obj_t *)ks_obj_malloc_helper(sizeof(digitalio_digitalinout_obj_t),
            &digitalio_digitalinout_type);
    }
    if (common_hal_digitalio_digitalinout_construct(io, pin) != DIGITALINOUT_OK) {
        // Raising does not return, so the supervisor block has to be freed first or it would leak.
        // An object on the collected heap is left to the collector.
        if (use_port_allocation) {
            port_free(io);
        }
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q init failed"), arg_name);
    }
    *owns_pin = true;
    return io;
}
