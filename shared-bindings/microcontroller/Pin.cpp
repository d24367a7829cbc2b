// microcontroller.Pin: constant records that print as board.NAME when the board names
// them (the first name in table order), else as microcontroller.pin.NAME.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"

// Finds names for pin records and checks pin arguments for the modules that take them. A name is
// found by scanning a globals dict for the pin's own address, so each pin must exist as one shared
// record; the board dict is tried first, then the chip's. KS_QSTR_ marks a miss. The validators
// build on each other: type first, then whether the pin is free, with None allowed as an option.
static qstr find_in(const ks_obj_dict_t *dict, const mcu_pin_obj_t *pin) {
    const ks_map_t *map = &dict->map;
    for (size_t i = 0; i < map->used; i++) {
        if (map->table[i].value == KS_OBJ_FROM_PTR(pin)) {
            return ks_obj_str_get_qstr(map->table[i].key);
        }
    }
    return KS_QSTR_;
}

qstr common_hal_mcu_pin_name(const mcu_pin_obj_t *pin, bool *on_board) {
    qstr name = find_in(&board_module_globals, pin);
    *on_board = name != KS_QSTR_;
    // If the chip's dict has no entry either, the caller receives KS_QSTR_ with on_board false.
    return *on_board ? name : find_in(&mcu_pin_globals, pin);
}

static void mcu_pin_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    bool on_board;
    qstr name = common_hal_mcu_pin_name((const mcu_pin_obj_t *)KS_OBJ_TO_PTR(self), &on_board);
    if (on_board) {
        ks_printf(print, "%q.%q", KS_QSTR_board, name);
    } else {
        ks_printf(print, "%q.%q.%q", KS_QSTR_microcontroller, KS_QSTR_pin, name);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, KS_QSTR_Pin, KS_TYPE_FLAG_NONE, print, mcu_pin_print);

const mcu_pin_obj_t *validate_obj_is_pin(ks_obj_t obj, qstr arg_name) {
    // The type must match exactly. The object test comes first, since small ints and other
    // immediate values are not pointers to a record.
    if (!ks_obj_is_obj(obj) || ks_obj_get_type(obj) != &mcu_pin_type) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, KS_QSTR_Pin,
            ks_obj_get_type_qstr(obj));
    }
    return (const mcu_pin_obj_t *)KS_OBJ_TO_PTR(obj);
}

void assert_pin_free(const mcu_pin_obj_t *pin) {
    // A null pin passes, so callers can hand over an optional pin unchecked. This only tests; it
    // does not claim the pin.
    if (pin != nullptr && !common_hal_mcu_pin_is_free(pin)) {
        bool on_board;
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q in use"), common_hal_mcu_pin_name(pin, &on_board));
    }
}

const mcu_pin_obj_t *validate_obj_is_free_pin(ks_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ks_obj_t obj, qstr arg_name) {
    if (obj == ks_const_none) {
        // Callers must be ready for null, which here means that no pin was given.
        return nullptr;
    }
    return validate_obj_is_free_pin(obj, arg_name);
}
