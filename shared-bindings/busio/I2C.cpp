// busio.I2C: lock rules, buffer ranges and OSError reporting over the port's bus.
#include "shared-bindings/busio/I2C.h"

#include "py/runtime.h"
#include "shared-bindings/util/buffer_range.h"
#include "shared-bindings/util/deinit.h"

// Exposes an I2C bus object to Python. Each bus operation first passes through this helper, which
// turns the Python object into the bus struct and raises if the bus is deinited or the lock is not
// held. The deinited test comes first, so a released bus is reported as such and not as a missing
// lock. After that, arguments are parsed, buffers are cut to their start and end, and the port
// does the transfer. A caller therefore runs try_lock, then transfers, then unlock; deinit,
// try_lock and unlock themselves do not require the lock.
static busio_i2c_obj_t *locked(ks_obj_t self_in) {
    busio_i2c_obj_t *self = (busio_i2c_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_busio_i2c_deinited(self)) {
        raise_deinited_error();
    }
    if (!common_hal_busio_i2c_has_lock(self)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// Turns the port's status into an exception: 0 returns quietly, and another value becomes the
// errno of an OSError, so a status of 19 raises OSError 19. The raise does not return, so the line
// after a check runs only on success.
static void check(uint8_t err) {
    if (err != 0) {
        ks_raise_OSError(err);
    }
}

// Calling the type from Python ends here whatever the arguments are, since none of them is read.
// The %q is filled with the type's name, giving "Use device tree to define I2C devices".
static ks_obj_t i2c_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("Use device tree to define %q devices"), KS_QSTR_I2C);
}

// Makes no deinited check of its own, so a second call, such as an explicit deinit inside a with
// block followed by the block's exit, goes through to the port again.
static ks_obj_t i2c_deinit(ks_obj_t self_in) {
    common_hal_busio_i2c_deinit((busio_i2c_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

// Entering a with block does not take the lock; code inside the block still has to call try_lock
// before a transfer.
static ks_obj_t i2c_enter(ks_obj_t self_in) { return self_in; }
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_enter_obj, i2c_enter);

// Receives self and the three exception values, hence exactly 4 arguments. Leaving the block
// releases the bus itself, not just its lock, and the None result lets an exception from the block
// carry on.
static ks_obj_t i2c_exit(size_t n_args, const ks_obj_t *args) { return i2c_deinit(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2c_exit_obj, 4, 4, i2c_exit);

// Failure to get the lock is a False result, not an exception. A caller that ignores it meets the
// RuntimeError from locked at its next transfer.
static ks_obj_t i2c_try_lock(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_busio_i2c_try_lock((busio_i2c_obj_t *)KS_OBJ_TO_PTR(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

static ks_obj_t i2c_unlock(ks_obj_t self_in) {
    common_hal_busio_i2c_unlock((busio_i2c_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

static ks_obj_t i2c_probe(ks_obj_t self_in, ks_obj_t address) {
    busio_i2c_obj_t *self = locked(self_in);
    return ks_obj_new_bool(common_hal_busio_i2c_probe(self, (uint8_t)ks_obj_get_int(address)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

// Builds the list in ascending address order by probing one address after another. The lock is
// checked once, before the loop. With devices answering at 0x3C and 0x68 the result is [60, 104];
// with none it is an empty list.
static ks_obj_t i2c_scan(ks_obj_t self_in) {
    busio_i2c_obj_t *self = locked(self_in);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    // Covers the 112 addresses from 0x08 to 0x77, leaving out the ranges that the I2C standard
    // reserves at both ends of the 7-bit space.
    for (int addr = 0x08; addr <= 0x77; addr++) {
        if (common_hal_busio_i2c_probe(self, (uint8_t)addr)) {
            ks_obj_list_append(list, KS_OBJ_NEW_SMALL_INT(addr));
        }
    }
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// These indexes must stay in the same order as the rows of one_buffer_args, because parsed values
// land in args by row position. The read and the write share both.
enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
static const ks_arg_t one_buffer_args[] = {
    {KS_QSTR_address, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
    {KS_QSTR_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
};

// The lock test runs before parsing, so a missing lock is reported even when the arguments are
// wrong too.
static ks_obj_t i2c_readfrom_into(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[4];
    // Skips self, which locked has already used, so the table describes only what follows it.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, one_buffer_args, args);
    // Asks for a writable buffer because received bytes are stored in it; a read-only object such
    // as bytes is refused.
    buffer_range_t r = buffer_range_of(args[ARG_buffer].u_obj, KS_BUFFER_WRITE, args[ARG_start].u_int,
        args[ARG_end].u_int);
    // The length tested is that of the slice, not of the whole buffer: a 16-byte buffer with
    // start=4 and end=4 is refused here, before the bus is touched.
    ks_arg_validate_length_min(r.len, 1, KS_QSTR_buffer);
    check(common_hal_busio_i2c_read(self, (uint16_t)args[ARG_address].u_int, r.data, r.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

static ks_obj_t i2c_writeto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[4];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, one_buffer_args, args);
    buffer_range_t r = buffer_range_of(args[ARG_buffer].u_obj, KS_BUFFER_READ, args[ARG_start].u_int,
        args[ARG_end].u_int);
    // Unlike the read, there is no minimum length, so an empty slice is passed on to the port with
    // length 0.
    check(common_hal_busio_i2c_write(self, (uint16_t)args[ARG_address].u_int, r.data, r.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

static ks_obj_t i2c_writeto_then_readfrom(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // Hides the file-level ARG_ names within this function; the order must match allowed_args
    // below, and the array of 7 must match its row count.
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_address, KS_ARG_REQUIRED | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_out_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
        {KS_QSTR_in_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[7];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 7, allowed_args, args);
    buffer_range_t out = buffer_range_of(args[ARG_out_buffer].u_obj, KS_BUFFER_READ, args[ARG_out_start].u_int,
        args[ARG_out_end].u_int);
    buffer_range_t in = buffer_range_of(args[ARG_in_buffer].u_obj, KS_BUFFER_WRITE, args[ARG_in_start].u_int,
        args[ARG_in_end].u_int);
    // Only the receiving slice must hold at least one byte; the outgoing one may be empty.
    ks_arg_validate_length_min(in.len, 1, KS_QSTR_in_buffer);
    // Both halves go to the port in a single call, with one status for the pair, so an error does
    // not tell which half failed.
    check(common_hal_busio_i2c_write_read(self, (uint16_t)args[ARG_address].u_int, out.data, out.len, in.data,
        in.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

// The finaliser and the explicit deinit share one function object, so a change to i2c_deinit
// affects both. A new method needs its function object defined above and a row here to be visible
// to Python.
static const ks_rom_map_elem_t i2c_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&i2c_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&i2c_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&i2c_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&i2c_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_try_lock), KS_ROM_PTR(&i2c_try_lock_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlock), KS_ROM_PTR(&i2c_unlock_obj)},
    {KS_ROM_QSTR(KS_QSTR_probe), KS_ROM_PTR(&i2c_probe_obj)},
    {KS_ROM_QSTR(KS_QSTR_scan), KS_ROM_PTR(&i2c_scan_obj)},
    {KS_ROM_QSTR(KS_QSTR_readfrom_into), KS_ROM_PTR(&i2c_readfrom_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeto), KS_ROM_PTR(&i2c_writeto_obj)},
    {KS_ROM_QSTR(KS_QSTR_writeto_then_readfrom), KS_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
static KS_DEFINE_CONST_DICT(i2c_locals_dict, i2c_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, KS_QSTR_I2C, KS_TYPE_FLAG_NONE, make_new, i2c_make_new, locals_dict,
    &i2c_locals_dict);
