// rotaryio.IncrementalEncoder: pin checks, Zephyr error reporting, and position and
// divisor properties (the divisor is not range checked; 0 counts every transition).
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util/deinit.h"
#include "shared-bindings/util/zephyr_error.h"

static rotaryio_incrementalencoder_obj_t *checked(ks_obj_t self_in) {
    rotaryio_incrementalencoder_obj_t *self = (rotaryio_incrementalencoder_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static ks_obj_t encoder_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_pin_a, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_pin_b, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_divisor, KS_ARG_INT, {.u_int = 4}},
    };
    ks_arg_val_t args[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(args[ARG_pin_a].u_obj, KS_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(args[ARG_pin_b].u_obj, KS_QSTR_pin_b);
    rotaryio_incrementalencoder_obj_t *self = (rotaryio_incrementalencoder_obj_t *)ks_obj_malloc_with_finaliser_helper(
        sizeof(rotaryio_incrementalencoder_obj_t), &rotaryio_incrementalencoder_type);
    int rc = common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    if (rc != 0) {
        raise_zephyr_error(rc);
    }
    common_hal_rotaryio_incrementalencoder_set_divisor(self, args[ARG_divisor].u_int);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t encoder_deinit(ks_obj_t self_in) {
    common_hal_rotaryio_incrementalencoder_deinit((rotaryio_incrementalencoder_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(encoder_deinit_obj, encoder_deinit);

static ks_obj_t encoder_enter(ks_obj_t self_in) {
    checked(self_in);
    return self_in;
}
static KS_DEFINE_CONST_FUN_OBJ_1(encoder_enter_obj, encoder_enter);

static ks_obj_t encoder_exit(size_t n_args, const ks_obj_t *args) { return encoder_deinit(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(encoder_exit_obj, 4, 4, encoder_exit);

static ks_obj_t encoder_get_position(ks_obj_t self_in) {
    return ks_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(checked(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(encoder_get_position_obj, encoder_get_position);
static ks_obj_t encoder_set_position(ks_obj_t self_in, ks_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(checked(self_in), ks_obj_get_int(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(encoder_set_position_obj, encoder_set_position);
static KS_DEFINE_CONST_PROP_GETSET(encoder_position_obj, &encoder_get_position_obj, &encoder_set_position_obj);

static ks_obj_t encoder_get_divisor(ks_obj_t self_in) {
    return ks_obj_new_int(common_hal_rotaryio_incrementalencoder_get_divisor(checked(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(encoder_get_divisor_obj, encoder_get_divisor);
static ks_obj_t encoder_set_divisor(ks_obj_t self_in, ks_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_divisor(checked(self_in), ks_obj_get_int(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(encoder_set_divisor_obj, encoder_set_divisor);
static KS_DEFINE_CONST_PROP_GETSET(encoder_divisor_obj, &encoder_get_divisor_obj, &encoder_set_divisor_obj);

static const ks_rom_map_elem_t encoder_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&encoder_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&encoder_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&encoder_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&encoder_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_position), KS_ROM_PTR(&encoder_position_obj)},
    {KS_ROM_QSTR(KS_QSTR_divisor), KS_ROM_PTR(&encoder_divisor_obj)},
};
static KS_DEFINE_CONST_DICT(encoder_locals_dict, encoder_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, KS_QSTR_IncrementalEncoder, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, encoder_make_new, locals_dict, &encoder_locals_dict);
