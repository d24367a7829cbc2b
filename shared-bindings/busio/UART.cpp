// busio.UART. Objects come from board.UART() (and carry the USB serial channels);
// Python sees a small stream interface: read, readinto, write, in_waiting,
// reset_input_buffer and the timeout properties (None waits for ever).
#include "shared-bindings/busio/UART.h"

#include "py/runtime.h"
#include "shared-bindings/util/deinit.h"

// Exposes a UART object to Python as a byte stream with no lock, unlike the I2C and SPI types.
// Each method passes through this helper, which raises on a deinited object, and then hands over
// to the port. Reads answer None when bytes were wanted but none came, and otherwise give what
// arrived, even if that is less than asked. Timeouts are floats in the port, where a negative
// value stands for Python's None.
static busio_uart_obj_t *usable(ks_obj_t self_in) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_busio_uart_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Raises with no message text, and without looking at the arguments.
static ks_obj_t uart_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_raise_msg(&ks_type_NotImplementedError, nullptr);
}

// With no count, or None, it takes what is already waiting: 5 waiting bytes ask for 5. An explicit
// count is asked for in full, so read(10) may return fewer, such as 4, if the port delivers only
// those.
static ks_obj_t uart_read(size_t n_args, const ks_obj_t *args) {
    busio_uart_obj_t *self = usable(args[0]);
    size_t n = common_hal_busio_uart_rx_characters_available(self);
    if (n_args > 1 && args[1] != ks_const_none) {
        n = (size_t)ks_arg_validate_int_min(ks_obj_get_int(args[1]), 0, KS_QSTR_nbytes);
    } else if (n == 0) {
        // With nothing waiting, asking for one byte makes the port wait for input as its timeout
        // allows; a request of 0 would return at once with nothing.
        n = 1;
    }
    vstr_t vstr;
    // The buffer is sized for the full request before a byte has arrived, so a large count costs
    // that much memory up front.
    vstr_init_len(&vstr, n);
    size_t got = common_hal_busio_uart_read(self, (uint8_t *)vstr.buf, n);
    // The n > 0 test keeps read(0) apart from a read that got nothing: the first gives empty
    // bytes, the second None. The buffer is freed here because no bytes object will take it over.
    if (got == 0 && n > 0) {
        vstr_clear(&vstr);
        return ks_const_none;
    }
    // Cuts the string to the bytes received, so the unfilled tail does not reach Python.
    vstr.len = got;
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(uart_read_obj, 1, 2, uart_read);

static ks_obj_t uart_readinto(ks_obj_t self_in, ks_obj_t buf) {
    busio_uart_obj_t *self = usable(self_in);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf, &info, KS_BUFFER_WRITE);
    size_t got = common_hal_busio_uart_read(self, (uint8_t *)info.buf, info.len);
    // Follows the same rule as read: an empty buffer gives 0, while a non-empty one that received
    // nothing gives None.
    return got == 0 && info.len > 0 ? ks_const_none : KS_OBJ_NEW_SMALL_INT(got);
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_readinto_obj, uart_readinto);

// Returns the port's count even when it is 0, never None, so a caller compares it with the
// buffer's length to see whether all was taken.
static ks_obj_t uart_write(ks_obj_t self_in, ks_obj_t buf) {
    busio_uart_obj_t *self = usable(self_in);
    ks_buffer_info_t info;
    ks_get_buffer_raise(buf, &info, KS_BUFFER_READ);
    return KS_OBJ_NEW_SMALL_INT(common_hal_busio_uart_write(self, (const uint8_t *)info.buf, info.len));
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_write_obj, uart_write);

static ks_obj_t uart_reset_input_buffer(ks_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(usable(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

static ks_obj_t uart_get_in_waiting(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_busio_uart_rx_characters_available(usable(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_in_waiting_obj, uart_get_in_waiting);
static KS_DEFINE_CONST_PROP_GET(uart_in_waiting_obj, &uart_get_in_waiting_obj);

// The inverse of seconds_of: a negative port value reads back as None, and 0 stays 0.0.
static ks_obj_t seconds_or_none(float t) { return t < 0 ? ks_const_none : ks_obj_new_float(t); }
// None becomes -1.0. Negative numbers from Python are refused, so None is the one way to ask for
// an endless wait.
static float seconds_of(ks_obj_t v) {
    return v == ks_const_none ? -1.0f : ks_arg_validate_obj_float_non_negative(v, 0.0f, KS_QSTR_timeout);
}

static ks_obj_t uart_get_timeout(ks_obj_t self_in) {
    return seconds_or_none(common_hal_busio_uart_get_timeout(usable(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_timeout_obj, uart_get_timeout);
static ks_obj_t uart_set_timeout(ks_obj_t self_in, ks_obj_t v) {
    common_hal_busio_uart_set_timeout(usable(self_in), seconds_of(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_set_timeout_obj, uart_set_timeout);
static KS_DEFINE_CONST_PROP_GETSET(uart_timeout_obj, &uart_get_timeout_obj, &uart_set_timeout_obj);

static ks_obj_t uart_get_write_timeout(ks_obj_t self_in) {
    return seconds_or_none(common_hal_busio_uart_get_write_timeout(usable(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(uart_get_write_timeout_obj, uart_get_write_timeout);
// Shares the conversion with the read timeout but sets a separate value, so the two can differ.
static ks_obj_t uart_set_write_timeout(ks_obj_t self_in, ks_obj_t v) {
    common_hal_busio_uart_set_write_timeout(usable(self_in), seconds_of(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(uart_set_write_timeout_obj, uart_set_write_timeout);
static KS_DEFINE_CONST_PROP_GETSET(uart_write_timeout_obj, &uart_get_write_timeout_obj, &uart_set_write_timeout_obj);

// There are no deinit or with-block entries, so Python code cannot release a UART through this
// type.
static const ks_rom_map_elem_t uart_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&uart_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&uart_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&uart_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_input_buffer), KS_ROM_PTR(&uart_reset_input_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_in_waiting), KS_ROM_PTR(&uart_in_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_timeout), KS_ROM_PTR(&uart_timeout_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_timeout), KS_ROM_PTR(&uart_write_timeout_obj)},
};
static KS_DEFINE_CONST_DICT(uart_locals_dict, uart_locals_table);

// The flag is needed for the property rows: in_waiting is read-only, while both timeouts also have
// setters.
KS_DEFINE_CONST_OBJ_TYPE(busio_uart_type, KS_QSTR_UART, KS_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, uart_make_new, locals_dict,
    &uart_locals_dict);
