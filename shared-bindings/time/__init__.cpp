// The time module: monotonic clocks, sleeping, and calendar conversion over the
// shared calendar code. There is no real-time clock on this board.
#include "shared-bindings/time/__init__.h"

#include "py/builtin.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"

// Provides the clocks, the sleep call and a nine-item struct_time that is a tuple with named
// fields. This array's order is the tuple's order, and printing and attribute lookup both rely on
// it. Calendar conversions check their range here and leave the arithmetic to timeutils, using
// unsigned 32-bit seconds since 1970. Calls that would need the current date raise RuntimeError.
static const qstr_short_t struct_time_fields[9] = {
    KS_QSTR_tm_year, KS_QSTR_tm_mon, KS_QSTR_tm_mday, KS_QSTR_tm_hour, KS_QSTR_tm_min,
    KS_QSTR_tm_sec, KS_QSTR_tm_wday, KS_QSTR_tm_yday, KS_QSTR_tm_isdst,
};

// Walks the tuple and the name array in step, giving text such as struct_time(tm_year=2024,
// tm_mon=1, ...). The length must not exceed nine, which both ways of creating the object ensure.
static void struct_time_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(self);
    ks_print_str(print, "struct_time(");
    for (size_t i = 0; i < t->len; i++) {
        ks_printf(print, i ? ", %q=" : "%q=", (qstr)struct_time_fields[i]);
        ks_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    ks_print_str(print, ")");
}

static void struct_time_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    // On a read the runtime passes a null dest[0]; otherwise it is a store or delete. Returning
    // with dest untouched reports failure, which keeps the fields read-only. An unknown name
    // likewise leaves dest[0] null.
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    for (size_t i = 0; i < 9; i++) {
        if (struct_time_fields[i] == attr) {
            dest[0] = ((ks_obj_tuple_t *)KS_OBJ_TO_PTR(self))->items[i];
            return;
        }
    }
}

// Makes an ordinary tuple and then swaps its type pointer. The layout stays that of a tuple, so
// the tuple operators, indexing and iteration in the type below work on it unchanged. The caller
// must supply nine items.
static ks_obj_t new_struct_time(const ks_obj_t *items) {
    ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(9, items));
    t->base.type = &time_struct_time_type;
    return KS_OBJ_FROM_PTR(t);
}

// Takes one sequence of exactly nine items. Only the length is checked, so the fields may hold
// values that are not a real date.
static ks_obj_t struct_time_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(args[0], &len, &items);
    ks_arg_validate_length(len, 9, KS_QSTR_value);
    return new_struct_time(items);
}

KS_DEFINE_CONST_OBJ_TYPE(time_struct_time_type, KS_QSTR_struct_time, KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, struct_time_make_new,
    print, struct_time_print,
    unary_op, ks_obj_tuple_unary_op,
    binary_op, ks_obj_tuple_binary_op,
    attr, struct_time_attr,
    subscr, ks_obj_tuple_subscr,
    iter, (const void *)ks_obj_tuple_getiter,
    parent, &ks_type_tuple);

// Does no lower range check of its own; localtime rejects times before 2000 before calling it. The
// last field, tm_isdst, is -1, which by C convention means that daylight saving is unknown.
ks_obj_t struct_time_from_seconds(uint32_t seconds) {
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(seconds, &tm);
    ks_obj_t items[9] = {
        KS_OBJ_NEW_SMALL_INT(tm.tm_year), KS_OBJ_NEW_SMALL_INT(tm.tm_mon), KS_OBJ_NEW_SMALL_INT(tm.tm_mday),
        KS_OBJ_NEW_SMALL_INT(tm.tm_hour), KS_OBJ_NEW_SMALL_INT(tm.tm_min), KS_OBJ_NEW_SMALL_INT(tm.tm_sec),
        KS_OBJ_NEW_SMALL_INT(tm.tm_wday), KS_OBJ_NEW_SMALL_INT(tm.tm_yday), KS_OBJ_NEW_SMALL_INT(-1),
    };
    return new_struct_time(items);
}

static ks_obj_t time_monotonic(void) {
    // If ks_float_t is single precision, counts above 2**24 ms, about 4.7 hours, can no longer all
    // be held exactly. The nanosecond version returns an integer and does not have this limit.
    return ks_obj_new_float((ks_float_t)common_hal_time_monotonic_ms() / 1000.0f);
}
static KS_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

static ks_obj_t time_monotonic_ns(void) { return ks_obj_new_int_from_ull(common_hal_time_monotonic_ns()); }
static KS_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

static ks_obj_t time_sleep(ks_obj_t seconds) {
    // Checked as a float: a length beyond the millisecond counter is too large
    // (not negative), and NaN is no length at all.
    ks_float_t ms = ks_obj_get_float(seconds) * 1000.0f + 0.5f;
    // Written as a negated comparison so that NaN, which compares false with everything, is caught
    // too. Passing -1 against a minimum of 0 then always raises. Because of the rounding, -0.001 s
    // becomes -0.5 and is accepted as a zero sleep, while -0.002 s becomes -1.5 and raises.
    if (!(ms > -1.0f)) {
        ks_arg_validate_int_min(-1, 0, KS_QSTR_seconds);
    }
    // 4294967296 is 2**32, the first value that no longer fits in uint32_t. Converting such a
    // float would be undefined, so it must be refused before the cast.
    if (ms >= 4294967296.0f) {
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("sleep length is too large"));
    }
    // Values from just above -1 up to 1 become 0 without converting a negative float to unsigned.
    // The added half rounds to the nearest millisecond: 0.0004 s gives 0 and 0.0006 s gives 1.
    common_hal_time_delay_ms(ms < 1.0f ? 0 : (uint32_t)ms);
    // Runs even after a zero-length sleep, so sleep(0) in a loop still lets pending exceptions
    // such as a keyboard interrupt be raised.
    ks_handle_pending(true);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

KS_NORETURN static void no_rtc(void) { ks_raise_RuntimeError(KS_ERROR_TEXT("RTC is not supported on this board")); }

static ks_obj_t time_time(void) { no_rtc(); }
static KS_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

static ks_obj_t time_localtime(size_t n_args, const ks_obj_t *args) {
    if (n_args == 0 || args[0] == ks_const_none) {
        no_rtc();
    }
    ks_obj_t arg = args[0];
    // The fraction is cut off towards zero, so the integer path below handles both kinds of
    // number.
    if (ks_obj_is_float(arg)) {
        arg = ks_obj_new_int_from_ll((long long)ks_obj_get_float(arg));
    }
    // Seconds are unsigned 32-bit: 2000-01-01 up to 2106.
    if (ks_obj_is_true(ks_binary_op(KS_BINARY_OP_LESS_EQUAL, arg, KS_OBJ_NEW_SMALL_INT(946684799))) ||
        ks_obj_is_true(ks_binary_op(KS_BINARY_OP_MORE, arg, ks_obj_new_int_from_uint(0xFFFFFFFFu)))) {
        // The bounds are compared as objects, so integers of any size are judged correctly before
        // being narrowed. 946684799 is the last second of 1999.
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("timestamp out of range for platform time_t"));
    }
    uint8_t bytes[4];
    // The range check guarantees that four bytes are enough. They are written lowest byte first
    // and rebuilt with shifts, so the host's byte order does not matter: 1704067200 is stored as
    // 80 00 92 65 in hex and becomes 2024-01-01.
    ks_obj_int_to_bytes_impl(arg, false, sizeof bytes, bytes);
    return struct_time_from_seconds((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
        (uint32_t)bytes[3] << 24);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

static ks_obj_t time_mktime(ks_obj_t t) {
    if (!ks_obj_is_type(t, &ks_type_tuple) && !ks_obj_is_type(t, &time_struct_time_type)) {
        // Reached only when the value is neither accepted type, so this check fails and raises the
        // usual type error. A list is refused even if it has nine items.
        ks_arg_validate_type(t, &ks_type_tuple, KS_QSTR_value);
    }
    size_t len;
    ks_obj_t *items;
    ks_obj_get_array(t, &len, &items);
    if (len != 9) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"), 9,
            (int)len);
    }
    // Only the first six items are used; weekday, day of year and the daylight-saving flag have no
    // effect on the result.
    ks_int_t year = ks_obj_get_int(items[0]);
    uint32_t seconds;
    // A time past the 32-bit seconds (2106) is out of range as well, rather
    // than wrapping round to an earlier one.
    if (year < 2000 ||
        !timeutils_mktime_1970_checked(year, ks_obj_get_int(items[1]), ks_obj_get_int(items[2]),
            ks_obj_get_int(items[3]), ks_obj_get_int(items[4]), ks_obj_get_int(items[5]), &seconds)) {
        // The message names tm_year whichever field caused the conversion to fail.
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("%q out of range"), KS_QSTR_tm_year);
    }
    // Built as unsigned, since times after January 2038 exceed the signed 32-bit range.
    return ks_obj_new_int_from_uint(seconds);
}
static KS_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

static const ks_rom_map_elem_t time_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_time)},
    {KS_ROM_QSTR(KS_QSTR_monotonic), KS_ROM_PTR(&time_monotonic_obj)},
    {KS_ROM_QSTR(KS_QSTR_monotonic_ns), KS_ROM_PTR(&time_monotonic_ns_obj)},
    {KS_ROM_QSTR(KS_QSTR_sleep), KS_ROM_PTR(&time_sleep_obj)},
    {KS_ROM_QSTR(KS_QSTR_struct_time), KS_ROM_PTR(&time_struct_time_type)},
    {KS_ROM_QSTR(KS_QSTR_localtime), KS_ROM_PTR(&time_localtime_obj)},
    {KS_ROM_QSTR(KS_QSTR_mktime), KS_ROM_PTR(&time_mktime_obj)},
    {KS_ROM_QSTR(KS_QSTR_time), KS_ROM_PTR(&time_time_obj)},
};
static KS_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);

extern const ks_obj_module_t time_module;
const ks_obj_module_t time_module = {{&ks_type_module}, (ks_obj_dict_t *)&time_module_globals};
KS_REGISTER_MODULE(KS_QSTR_time, time_module);
