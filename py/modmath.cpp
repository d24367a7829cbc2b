// The math module: single-precision functions over the platform library.
// Only sqrt and log check their domain; the others return what the library
// gives (nan or infinity). ceil, floor and trunc return integers.
#include <math.h>

#include "py/modmath.h"
#include "py/objfloat.h"
#include "py/runtime.h"
#include "py/builtin.h"

// Exposes the platform's float functions to scripts by converting arguments to single precision,
// calling the library and boxing the result. Macros generate most wrappers together with their
// function objects, while functions with domain checks, optional arguments or tuple results are
// written out by hand. The globals table at the end ties names to these objects, so a new function
// needs both a definition above the table and an entry in it. Callers of math_error put nothing
// after it, relying on it not returning.
KS_NORETURN static void math_error(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("math domain error"));
}

// The expr text is pasted into the function body, so it must name its argument x. The macro also
// creates math_<name>_obj, the symbol the globals table points to.
#define MATH_FUN_1(name, expr) \
    static ks_obj_t math_##name(ks_obj_t x_in) { \
        ks_float_t x = ks_obj_get_float(x_in); \
        return ks_obj_new_float(expr); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

// Here expr may use both x and y; x is converted first, so a bad first argument is reported before
// a bad second one.
#define MATH_FUN_2(name, expr) \
    static ks_obj_t math_##name(ks_obj_t x_in, ks_obj_t y_in) { \
        ks_float_t x = ks_obj_get_float(x_in); \
        ks_float_t y = ks_obj_get_float(y_in); \
        return ks_obj_new_float(expr); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_2(math_##name##_obj, math_##name);

// The expression does the rounding and the conversion then makes an integer object: for -1.5,
// floor gives -2, while ceil and trunc give -1.
#define MATH_FUN_1_TO_INT(name, expr) \
    static ks_obj_t math_##name(ks_obj_t x_in) { \
        ks_float_t x = ks_obj_get_float(x_in); \
        return ks_obj_new_int_from_float(expr); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

// For tests on the float class: infinity gives True from isinf and False from isfinite and isnan.
#define MATH_FUN_1_TO_BOOL(name, expr) \
    static ks_obj_t math_##name(ks_obj_t x_in) { \
        ks_float_t x = ks_obj_get_float(x_in); \
        return ks_obj_new_bool(expr); \
    } \
    static KS_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

static ks_obj_t math_sqrt(ks_obj_t x_in) {
    ks_float_t x = ks_obj_get_float(x_in);
    // Comparisons with nan are false, so nan passes through to sqrtf and comes back as nan.
    // Negative zero also passes, as it is not below 0.
    if (x < 0) {
        math_error();
    }
    return ks_obj_new_float(sqrtf(x));
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

static ks_obj_t math_log(size_t n_args, const ks_obj_t *args) {
    ks_float_t x = ks_obj_get_float(args[0]);
    // Zero is refused along with negatives, since its logarithm would be minus infinity. This runs
    // before the base is read, so a bad x raises even when the base is not a number.
    if (x <= 0) {
        math_error();
    }
    ks_float_t l = logf(x);
    if (n_args == 1) {
        return ks_obj_new_float(l);
    }
    ks_float_t base = ks_obj_get_float(args[1]);
    // Base 1 is refused because its logarithm is 0 and would become the divisor below.
    if (base <= 0 || base == 1) {
        math_error();
    }
    // Change of base: log(8, 2) is about 2.0794 / 0.6931, or 3. Both logarithms are rounded to
    // single precision, so results may be slightly off a whole number.
    return ks_obj_new_float(l / logf(base));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// These lines must stay ahead of the globals table, which takes the address of the objects they
// define. Results outside single-precision range do not raise: pow(10, 39) gives infinity.
MATH_FUN_2(pow, powf(x, y))
MATH_FUN_1(exp, expf(x))
MATH_FUN_1(cos, cosf(x))
MATH_FUN_1(sin, sinf(x))
MATH_FUN_1(tan, tanf(x))
MATH_FUN_1(acos, acosf(x))
MATH_FUN_1(asin, asinf(x))
MATH_FUN_1(atan, atanf(x))
MATH_FUN_2(atan2, atan2f(x, y))
MATH_FUN_1_TO_INT(ceil, ceilf(x))
MATH_FUN_2(copysign, copysignf(x, y))
MATH_FUN_1(fabs, fabsf(x))
MATH_FUN_1_TO_INT(floor, floorf(x))
MATH_FUN_2(fmod, fmodf(x, y))
MATH_FUN_1_TO_BOOL(isfinite, isfinite(x))
MATH_FUN_1_TO_BOOL(isinf, isinf(x))
MATH_FUN_1_TO_BOOL(isnan, isnan(x))
MATH_FUN_1_TO_INT(trunc, truncf(x))
MATH_FUN_1(radians, x * (1.0f / 57.295776f))
MATH_FUN_1(degrees, x * 57.295776f)

static ks_obj_t math_frexp(ks_obj_t x_in) {
    int e = 0;
    // Splits x into m * 2**e with the size of m from 0.5 up to but not including 1: 10.0 gives
    // (0.625, 4), and zero gives (0.0, 0).
    ks_float_t m = frexpf(ks_obj_get_float(x_in), &e);
    ks_obj_t items[2] = {ks_obj_new_float(m), KS_OBJ_NEW_SMALL_INT(e)};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

// Reverses frexp: ldexp(0.625, 4) is 0.625 * 16 = 10.0. The exponent is read as an integer, not a
// float.
static ks_obj_t math_ldexp(ks_obj_t x_in, ks_obj_t e_in) {
    return ks_obj_new_float(ldexpf(ks_obj_get_float(x_in), ks_obj_get_int(e_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

static ks_obj_t math_modf(ks_obj_t x_in) {
    ks_float_t ip;
    // Both parts keep the sign of x and both stay floats, unlike the integer from trunc: -3.25
    // gives (-0.25, -3.0), fraction first.
    ks_float_t fp = modff(ks_obj_get_float(x_in), &ip);
    ks_obj_t items[2] = {ks_obj_new_float(fp), ks_obj_new_float(ip)};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

// The constants e and pi are stored as ready-encoded float words, not pointers to objects, so they
// depend on how this build encodes floats.
static const ks_rom_map_elem_t math_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_math)},
    {KS_ROM_QSTR(KS_QSTR_e), KS_ROM_FLOAT_WORD(0xC0ADF856u)},
    {KS_ROM_QSTR(KS_QSTR_pi), KS_ROM_FLOAT_WORD(0xC0C90FDAu)},
    {KS_ROM_QSTR(KS_QSTR_sqrt), KS_ROM_PTR(&math_sqrt_obj)},
    {KS_ROM_QSTR(KS_QSTR_pow), KS_ROM_PTR(&math_pow_obj)},
    {KS_ROM_QSTR(KS_QSTR_exp), KS_ROM_PTR(&math_exp_obj)},
    {KS_ROM_QSTR(KS_QSTR_log), KS_ROM_PTR(&math_log_obj)},
    {KS_ROM_QSTR(KS_QSTR_cos), KS_ROM_PTR(&math_cos_obj)},
    {KS_ROM_QSTR(KS_QSTR_sin), KS_ROM_PTR(&math_sin_obj)},
    {KS_ROM_QSTR(KS_QSTR_tan), KS_ROM_PTR(&math_tan_obj)},
    {KS_ROM_QSTR(KS_QSTR_acos), KS_ROM_PTR(&math_acos_obj)},
    {KS_ROM_QSTR(KS_QSTR_asin), KS_ROM_PTR(&math_asin_obj)},
    {KS_ROM_QSTR(KS_QSTR_atan), KS_ROM_PTR(&math_atan_obj)},
    {KS_ROM_QSTR(KS_QSTR_atan2), KS_ROM_PTR(&math_atan2_obj)},
    {KS_ROM_QSTR(KS_QSTR_ceil), KS_ROM_PTR(&math_ceil_obj)},
    {KS_ROM_QSTR(KS_QSTR_copysign), KS_ROM_PTR(&math_copysign_obj)},
    {KS_ROM_QSTR(KS_QSTR_fabs), KS_ROM_PTR(&math_fabs_obj)},
    {KS_ROM_QSTR(KS_QSTR_floor), KS_ROM_PTR(&math_floor_obj)},
    {KS_ROM_QSTR(KS_QSTR_fmod), KS_ROM_PTR(&math_fmod_obj)},
    {KS_ROM_QSTR(KS_QSTR_frexp), KS_ROM_PTR(&math_frexp_obj)},
    {KS_ROM_QSTR(KS_QSTR_ldexp), KS_ROM_PTR(&math_ldexp_obj)},
    {KS_ROM_QSTR(KS_QSTR_modf), KS_ROM_PTR(&math_modf_obj)},
    {KS_ROM_QSTR(KS_QSTR_isfinite), KS_ROM_PTR(&math_isfinite_obj)},
    {KS_ROM_QSTR(KS_QSTR_isinf), KS_ROM_PTR(&math_isinf_obj)},
    {KS_ROM_QSTR(KS_QSTR_isnan), KS_ROM_PTR(&math_isnan_obj)},
    {KS_ROM_QSTR(KS_QSTR_trunc), KS_ROM_PTR(&math_trunc_obj)},
    {KS_ROM_QSTR(KS_QSTR_radians), KS_ROM_PTR(&math_radians_obj)},
    {KS_ROM_QSTR(KS_QSTR_degrees), KS_ROM_PTR(&math_degrees_obj)},
};
static KS_DEFINE_CONST_DICT(math_module_globals, math_module_globals_table);

const ks_obj_module_t ks_module_math = {{&ks_type_module}, &math_module_globals};

// Registered as non-extensible, like gc and unlike io.
KS_REGISTER_MODULE(KS_QSTR_math, ks_module_math);
