// usb_cdc.Serial: a stream over one CDC ACM channel (read, readinto, readline,
// readlines, write, flush), its queue controls and its timeouts in seconds (None:
// wait for ever).
#include "py/runtime.h"
#include "py/stream.h"
#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"

namespace {

// Connects a CDC ACM channel to the runtime's stream protocol and to Python attributes. The
// generic stream methods in the locals table reach the channel through serial_stream_p, whose
// read, write and ioctl entries call the common-hal functions. Queue counts, connection state and
// buffer resets call common-hal directly. The two timeouts live in the object itself as seconds,
// with a negative number standing for None.
constexpr ks_uint_t STREAM_POLL = 3;
constexpr ks_uint_t POLL_RD = 0x0001, POLL_WR = 0x0004;
constexpr int ERRNO_EINVAL = 22;

usb_cdc_serial_obj_t *self_of(ks_obj_t o) { return static_cast<usb_cdc_serial_obj_t *>(KS_OBJ_TO_PTR(o)); }

// A non-empty request that yields no bytes becomes KS_STREAM_ERROR, with the reason left in
// errcode by the layer below, so it is not taken for a normal result of 0. Asking for 64 bytes and
// getting 5 returns 5; a request of size 0 returns 0.
ks_uint_t serial_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    size_t n = common_hal_usb_cdc_serial_read(self_of(self_in), static_cast<uint8_t *>(buf), size, errcode);
    return n == 0 && size > 0 ? KS_STREAM_ERROR : n;
}

// The count from common-hal is returned unchanged, so a short or zero write is not turned into an
// error here, unlike in serial_read. The error pointer is unnamed because nothing is stored
// through it.
ks_uint_t serial_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *) {
    return common_hal_usb_cdc_serial_write(self_of(self_in), static_cast<const uint8_t *>(buf), size);
}

ks_uint_t serial_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    usb_cdc_serial_obj_t *self = self_of(self_in);
    switch (request) {
        case STREAM_POLL: {
            ks_uint_t ret = 0;
            // Readable means at least one byte is queued. Writable is granted whenever it is asked
            // for, without looking at the output queue: arg 0x0005 gives 0x0004 with no input and
            // 0x0005 with input waiting.
            if ((arg & POLL_RD) && common_hal_usb_cdc_serial_get_in_waiting(self) > 0) ret |= POLL_RD;
            if (arg & POLL_WR) ret |= POLL_WR;
            return ret;
        }
        case KS_STREAM_FLUSH: common_hal_usb_cdc_serial_flush(self); return 0;
        default: *errcode = ERRNO_EINVAL; return KS_STREAM_ERROR;
    }
}

// Filled by position, so the entries must stay in the field order of ks_stream_p_t.
const ks_stream_p_t serial_stream_p = {0, serial_read, serial_write, serial_ioctl, 0, 1, 1, 0};

ks_obj_t get_in_waiting(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_in_waiting(self_of(self)));
}
KS_DEFINE_CONST_FUN_OBJ_1(get_in_waiting_obj, get_in_waiting);
KS_DEFINE_CONST_PROP_GET(in_waiting_obj, &get_in_waiting_obj);

ks_obj_t get_out_waiting(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_out_waiting(self_of(self)));
}
KS_DEFINE_CONST_FUN_OBJ_1(get_out_waiting_obj, get_out_waiting);
KS_DEFINE_CONST_PROP_GET(out_waiting_obj, &get_out_waiting_obj);

ks_obj_t get_connected(ks_obj_t self) { return ks_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self_of(self))); }
KS_DEFINE_CONST_FUN_OBJ_1(get_connected_obj, get_connected);
KS_DEFINE_CONST_PROP_GET(connected_obj, &get_connected_obj);

// Inverse of timeout_from: -1 reads back as None, while 0 stays 0.0 and is a real timeout.
ks_obj_t timeout_obj_of(ks_float_t t) { return t < 0 ? ks_const_none : ks_obj_new_float(t); }
// None is stored as -1. Numbers must be non-negative, so no accepted number can collide with that
// marker.
ks_float_t timeout_from(ks_obj_t value, qstr name) {
    if (value == ks_const_none) return -1;
    return ks_arg_validate_obj_float_non_negative(value, 0, name);
}

ks_obj_t get_timeout(ks_obj_t self) { return timeout_obj_of(self_of(self)->timeout); }
KS_DEFINE_CONST_FUN_OBJ_1(get_timeout_obj, get_timeout);
// The value is checked before the assignment, so a rejected one leaves the old timeout in place.
ks_obj_t set_timeout(ks_obj_t self, ks_obj_t value) {
    self_of(self)->timeout = timeout_from(value, KS_QSTR_timeout);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_timeout_obj, set_timeout);
KS_DEFINE_CONST_PROP_GETSET(timeout_prop_obj, &get_timeout_obj, &set_timeout_obj);

ks_obj_t get_write_timeout(ks_obj_t self) { return timeout_obj_of(self_of(self)->write_timeout); }
KS_DEFINE_CONST_FUN_OBJ_1(get_write_timeout_obj, get_write_timeout);
ks_obj_t set_write_timeout(ks_obj_t self, ks_obj_t value) {
    self_of(self)->write_timeout = timeout_from(value, KS_QSTR_write_timeout);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(set_write_timeout_obj, set_write_timeout);
KS_DEFINE_CONST_PROP_GETSET(write_timeout_prop_obj, &get_write_timeout_obj, &set_write_timeout_obj);

ks_obj_t reset_input_buffer(ks_obj_t self) {
    common_hal_usb_cdc_serial_reset_input_buffer(self_of(self));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(reset_input_buffer_obj, reset_input_buffer);

ks_obj_t reset_output_buffer(ks_obj_t self) {
    common_hal_usb_cdc_serial_reset_output_buffer(self_of(self));
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(reset_output_buffer_obj, reset_output_buffer);

const ks_rom_map_elem_t serial_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_input_buffer), KS_ROM_PTR(&reset_input_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_reset_output_buffer), KS_ROM_PTR(&reset_output_buffer_obj)},
    {KS_ROM_QSTR(KS_QSTR_in_waiting), KS_ROM_PTR(&in_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_out_waiting), KS_ROM_PTR(&out_waiting_obj)},
    {KS_ROM_QSTR(KS_QSTR_connected), KS_ROM_PTR(&connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_timeout), KS_ROM_PTR(&timeout_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_timeout), KS_ROM_PTR(&write_timeout_prop_obj)},
};
KS_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_dict_table);

}  // namespace

// There is no make_new slot, so Python code cannot construct a Serial; it gets the objects through
// the module. The special-accessors flag goes with the property objects in the locals dict.
KS_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, KS_QSTR_Serial, KS_TYPE_FLAG_ITER_IS_STREAM | KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &serial_stream_p,
    locals_dict, &serial_locals_dict);
