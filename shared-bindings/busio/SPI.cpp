// busio.SPI: lock rules, configuration checks, buffer ranges; transfer failures
// (including a Ctrl-C during the wait) are OSError 5.
#include "shared-bindings/busio/SPI.h"

#include <errno.h>

#include "py/runtime.h"
#include "shared-bindings/util/buffer_range.h"
#include "shared-bindings/util/deinit.h"

// Exposes an SPI bus object to Python through two levels of checking. This helper only requires
// that the bus is not deinited and serves the lock calls and the frequency property; locked builds
// on it and guards configure and the transfers. Methods that take arguments check the lock first,
// then parse, then validate or slice buffers, and only then call the port. The port answers with a
// bool, which check turns into an exception. A caller runs try_lock, configure, the transfers and
// then unlock.
static busio_spi_obj_t *usable(ks_obj_t self_in) {
    busio_spi_obj_t *self = (busio_spi_obj_t *)KS_OBJ_TO_PTR(self_in);
    if (common_hal_busio_spi_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Goes through usable first, so a deinited bus raises its own error before the lock is looked at.
static busio_spi_obj_t *locked(ks_obj_t self_in) {
    busio_spi_obj_t *self = usable(self_in);
    if (!common_hal_busio_spi_has_lock(self)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// The port gives only success or failure, so each false result becomes the same EIO and the cause
// is not passed on.
static void check(bool ok) {
    if (!ok) {
        ks_raise_OSError(EIO);
    }
}

// Construction from Python raises without reading the arguments; the message names the type
// through %q.
static ks_obj_t spi_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("Use device tree to define %q devices"), KS_QSTR_SPI);
}

// Does not go through usable, so calling it on an already deinited bus raises nothing here and
// reaches the port again. The finaliser and the with block's exit also end up here.
static ks_obj_t spi_deinit(ks_obj_t self_in) {
    common_hal_busio_spi_deinit((busio_spi_obj_t *)KS_OBJ_TO_PTR(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// Hands back the same object and takes no lock, so try_lock is still needed inside the with block.
static ks_obj_t spi_enter(ks_obj_t self_in) { return self_in; }
static KS_DEFINE_CONST_FUN_OBJ_1(spi_enter_obj, spi_enter);

static ks_obj_t spi_exit(size_t n_args, const ks_obj_t *args) { return spi_deinit(args[0]); }
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spi_exit_obj, 4, 4, spi_exit);

// Sets all four values on each call. An omitted one returns to its default and does not keep its
// earlier setting: configure(baudrate=8000000) followed by configure(polarity=1) leaves the
// request at 100000 baud, not 8000000.
static ks_obj_t spi_configure(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_baudrate, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 100000}},
        {KS_QSTR_polarity, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_phase, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_bits, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 8}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[4];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed_args, args);
    // A clock of 0 Hz or below cannot be made; everything above is used as given.
    ks_arg_validate_int_min(args[ARG_baudrate].u_int, 1, KS_QSTR_baudrate);
    // The range checks come before the port call, so a bad value raises without changing the bus.
    // They also keep the narrowing to uint8_t from altering a value.
    uint8_t polarity = (uint8_t)ks_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, KS_QSTR_polarity);
    uint8_t phase = (uint8_t)ks_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, KS_QSTR_phase);
    // Only 8 and 9 pass; 7 or 16 raises.
    uint8_t bits = (uint8_t)ks_arg_validate_int_range(args[ARG_bits].u_int, 8, 9, KS_QSTR_bits);
    check(common_hal_busio_spi_configure(self, (uint32_t)args[ARG_baudrate].u_int, polarity, phase, bits));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

// On a deinited bus this raises instead of returning False, so a loop that retries until True ends
// with an error and does not spin for ever.
static ks_obj_t spi_try_lock(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_busio_spi_try_lock(usable(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

static ks_obj_t spi_unlock(ks_obj_t self_in) {
    common_hal_busio_spi_unlock(usable(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

// The order must match the rows of buffer_args. ARG_write_value has to stay last, because
// spi_write parses only the rows before it.
enum { ARG_buffer, ARG_start, ARG_end, ARG_write_value };
static const ks_arg_t buffer_args[] = {
    {KS_QSTR_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
    {KS_QSTR_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
    {KS_QSTR_write_value, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
};

static ks_obj_t spi_write(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    busio_spi_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[3];
    // A count of 3 stops before the write_value row, so write accepts buffer, start and end but
    // rejects write_value as an unknown keyword.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, buffer_args, args);
    buffer_range_t r = buffer_range_of(args[ARG_buffer].u_obj, KS_BUFFER_READ, args[ARG_start].u_int,
        args[ARG_end].u_int);
    // No minimum length is enforced, so an empty slice reaches the port with length 0.
    check(common_hal_busio_spi_write(self, r.data, r.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

// SPI sends a byte for each one it receives, so a read needs something to put on the output line:
// write_value, 0 unless the caller gives another.
static ks_obj_t spi_readinto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    busio_spi_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[4];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, buffer_args, args);
    // The buffer must be writable here, while spi_write asks only for read access.
    buffer_range_t r = buffer_range_of(args[ARG_buffer].u_obj, KS_BUFFER_WRITE, args[ARG_start].u_int,
        args[ARG_end].u_int);
    check(common_hal_busio_spi_read(self, r.data, r.len, (uint8_t)args[ARG_write_value].u_int));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

static ks_obj_t spi_write_readinto(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // Replaces the file-level ARG_ names inside this function, where start and end exist once per
    // buffer. Keep the order in step with allowed_args.
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_out_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_in_buffer, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_out_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_out_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
        {KS_QSTR_in_start, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_in_end, KS_ARG_KW_ONLY | KS_ARG_INT, {.u_int = KS_SMALL_INT_MAX}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ks_arg_val_t args[6];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 6, allowed_args, args);
    buffer_range_t out = buffer_range_of(args[ARG_out_buffer].u_obj, KS_BUFFER_READ, args[ARG_out_start].u_int,
        args[ARG_out_end].u_int);
    buffer_range_t in = buffer_range_of(args[ARG_in_buffer].u_obj, KS_BUFFER_WRITE, args[ARG_in_start].u_int,
        args[ARG_in_end].u_int);
    // Compares the slices, not the whole buffers. A 10-byte out_buffer with out_start=2 and
    // out_end=6 gives 4 bytes and pairs with a 4-byte in_buffer; without the slice arguments the
    // same pair would raise.
    if (out.len != in.len) {
        ks_raise_ValueError(KS_ERROR_TEXT("buffer slices must be of equal length"));
    }
    // One length serves both directions, which is only correct because of the equality test above.
    check(common_hal_busio_spi_transfer(self, out.data, in.data, out.len));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

// Needs a live bus but not the lock, so the frequency can be read while another user holds the
// bus.
static ks_obj_t spi_get_frequency(ks_obj_t self_in) {
    return ks_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(usable(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
// Has a getter only; the clock is changed through configure.
static KS_DEFINE_CONST_PROP_GET(spi_frequency_obj, &spi_get_frequency_obj);

// The frequency row holds a property object, while the others hold functions.
static const ks_rom_map_elem_t spi_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&spi_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&spi_deinit_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&spi_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&spi_exit_obj)},
    {KS_ROM_QSTR(KS_QSTR_configure), KS_ROM_PTR(&spi_configure_obj)},
    {KS_ROM_QSTR(KS_QSTR_try_lock), KS_ROM_PTR(&spi_try_lock_obj)},
    {KS_ROM_QSTR(KS_QSTR_unlock), KS_ROM_PTR(&spi_unlock_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&spi_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&spi_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_write_readinto), KS_ROM_PTR(&spi_write_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_frequency), KS_ROM_PTR(&spi_frequency_obj)},
};
static KS_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

// The special accessors flag goes with the frequency property in the table, so that reading the
// attribute runs its getter. The I2C type has only methods and does without it.
KS_DEFINE_CONST_OBJ_TYPE(busio_spi_type, KS_QSTR_SPI, KS_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, spi_make_new, locals_dict,
    &spi_locals_dict);
