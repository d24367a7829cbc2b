// The random module: argument checks and range arithmetic over the generator.
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-module/random/__init__.h"

static ks_obj_t random_seed(ks_obj_t n) {
    shared_modules_random_seed((uint32_t)ks_obj_get_int_truncated(n));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

static ks_obj_t random_getrandbits(ks_obj_t k_in) {
    ks_int_t k = ks_obj_get_int(k_in);
    if (k < 0 || k > 32) {
        ks_raise_msg(&ks_type_ValueError, nullptr);
    }
    return ks_obj_new_int_from_uint(shared_modules_random_getrandbits((uint8_t)k));
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

// start + step * i, i uniform over the count values of the range (count > 0).
static ks_obj_t draw_in(int64_t start, int64_t step, int64_t count) {
    if (count <= 0 || count > 0xFFFFFFFFLL) {
        ks_raise_ValueError(KS_ERROR_TEXT("stop not reachable from start"));
    }
    return ks_obj_new_int_from_ll(shared_modules_random_randrange(start, step, (uint32_t)count));
}

static ks_obj_t random_randrange(size_t n_args, const ks_obj_t *args) {
    int64_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = ks_obj_get_int(args[0]);
    } else {
        start = ks_obj_get_int(args[0]);
        stop = ks_obj_get_int(args[1]);
    }
    if (n_args < 3) {
        // An empty range (also randrange(0)) has nothing to draw.
        if (start >= stop) {
            ks_raise_ValueError(KS_ERROR_TEXT("stop not reachable from start"));
        }
        return draw_in(start, 1, stop - start);
    }
    step = ks_obj_get_int(args[2]);
    if (step == 0) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), KS_QSTR_randrange);
    }
    int64_t count = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    if (count <= 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid step"));
    }
    return draw_in(start, step, count);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

static ks_obj_t random_randint(ks_obj_t a_in, ks_obj_t b_in) {
    int64_t a = ks_obj_get_int(a_in), b = ks_obj_get_int(b_in);
    if (b < a) {
        ks_raise_msg(&ks_type_ValueError, nullptr);
    }
    return draw_in(a, 1, b - a + 1);
}
static KS_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

static ks_obj_t random_choice(ks_obj_t seq) {
    ks_int_t len = ks_obj_get_int(ks_obj_len(seq));
    if (len == 0) {
        ks_raise_IndexError(KS_ERROR_TEXT("empty sequence"));
    }
    return ks_obj_subscr(seq, draw_in(0, 1, len), KS_OBJ_SENTINEL);
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

static ks_obj_t random_random(void) { return ks_obj_new_float(shared_modules_random_random()); }
static KS_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

static ks_obj_t random_uniform(ks_obj_t a, ks_obj_t b) {
    return ks_obj_new_float(shared_modules_random_uniform(ks_obj_get_float(a), ks_obj_get_float(b)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

static const ks_rom_map_elem_t random_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_random)},
    {KS_ROM_QSTR(KS_QSTR_seed), KS_ROM_PTR(&random_seed_obj)},
    {KS_ROM_QSTR(KS_QSTR_getrandbits), KS_ROM_PTR(&random_getrandbits_obj)},
    {KS_ROM_QSTR(KS_QSTR_randrange), KS_ROM_PTR(&random_randrange_obj)},
    {KS_ROM_QSTR(KS_QSTR_randint), KS_ROM_PTR(&random_randint_obj)},
    {KS_ROM_QSTR(KS_QSTR_choice), KS_ROM_PTR(&random_choice_obj)},
    {KS_ROM_QSTR(KS_QSTR_random), KS_ROM_PTR(&random_random_obj)},
    {KS_ROM_QSTR(KS_QSTR_uniform), KS_ROM_PTR(&random_uniform_obj)},
};
static KS_DEFINE_CONST_DICT(random_module_globals, random_module_globals_table);

extern const ks_obj_module_t random_module;
const ks_obj_module_t random_module = {{&ks_type_module}, (ks_obj_dict_t *)&random_module_globals};
KS_REGISTER_MODULE(KS_QSTR_random, random_module);
