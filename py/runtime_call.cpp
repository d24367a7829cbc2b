// Calls: plain calls through the call slot, method calls with an optional
// self, calls with self prepended, and calls with * and ** arguments, whose
// outgoing argument array is built on the Python frame stack and regrown in
// place while an iterable of unknown length is expanded.
#include "py/runtime.h"
#include "py/objtype.h"

// Reduces every call shape to one flat argument array handed to ks_call_function_n_kw, which uses
// the call slot of the callee's type and raises TypeError when there is none. The array holds self
// first if there is one, then the positional arguments, then keyword key and value pairs, so each
// keyword takes two slots. The protected forms put an exception handler round that same call. A
// star call estimates its size, expands its arguments in order into a star_array_t, and derives
// the final counts from what was really pushed.
ks_obj_t ks_call_function_n_kw(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *type = ks_obj_get_type(fun);
    if (KS_OBJ_TYPE_HAS_SLOT(type, call)) {
        return KS_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't callable"), (qstr)type->name);
}

ks_obj_t ks_call_function_0(ks_obj_t fun) {
    return ks_call_function_n_kw(fun, 0, 0, NULL);
}

ks_obj_t ks_call_function_1(ks_obj_t fun, ks_obj_t arg) {
    return ks_call_function_n_kw(fun, 1, 0, &arg);
}

ks_obj_t ks_call_function_2(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2) {
    ks_obj_t args[2] = {arg1, arg2};
    return ks_call_function_n_kw(fun, 2, 0, args);
}

ks_obj_t ks_call_method_n_kw(size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // args[0] is the callable and args[1] is self or null. With self, two arguments become three
    // and the array starts at args + 1; without it, the null slot is skipped by starting at args +
    // 2.
    size_t have_self = args[1] != KS_OBJ_NULL;
    return ks_call_function_n_kw(args[0], n_args + have_self, n_kw, args + 2 - have_self);
}

ks_obj_t ks_call_method_self_n_kw(ks_obj_t meth, ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // Two positional arguments and one keyword make n = 4, so the new block has five slots with
    // self in front.
    size_t n = n_args + 2 * n_kw;
    ks_obj_t *array = (ks_obj_t *)ks_pystack_alloc((1 + n) * sizeof(ks_obj_t));
    array[0] = self;
    memcpy(array + 1, args, n * sizeof(ks_obj_t));
    ks_obj_t res = ks_call_function_n_kw(meth, n_args + 1, n_kw, array);
    ks_pystack_free(array);
    return res;
}

static ks_obj_t call_protected(ks_obj_t fun, size_t n_args, ks_obj_t *args) {
    nlr_buf_t nlr;
    // nlr_push gives 0 when the handler is set up; a raise inside the call comes back here with a
    // nonzero result and the exception in ret_val.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t res = ks_call_function_n_kw(fun, n_args, 0, args);
        // The handler lives in this frame, so it must be unlinked before a normal return.
        nlr_pop();
        return res;
    }
    // The exception ends here: it is printed, and the caller learns of the failure only from the
    // null result.
    ks_obj_print_exception(&ks_plat_print, (ks_obj_t)nlr.ret_val);
    return KS_OBJ_NULL;
}

ks_obj_t ks_call_function_1_protected(ks_obj_t fun, ks_obj_t arg) {
    return call_protected(fun, 1, &arg);
}

ks_obj_t ks_call_function_2_protected(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2) {
    ks_obj_t args[2] = {arg1, arg2};
    return call_protected(fun, 2, args);
}

// The outgoing array of a star call, on the pystack.
typedef struct _star_array_t {
    ks_obj_t *items;
    // Capacity in objects, not bytes; len never passes it, because star_array_push grows the block
    // first.
    size_t alloc;
    size_t len;
} star_array_t;

static void star_array_push(star_array_t *a, ks_obj_t item) {
    if (a->len >= a->alloc) {
        // Regrow in place: the array is the newest pystack block.
        size_t new_alloc = a->alloc * 2 + 2;
        // Nothing is copied: the items survive only because the new block starts where the freed
        // one did. No other pystack block may therefore be left allocated above this array between
        // pushes. Capacity goes from 0 to 2, then to 6.
        ks_pystack_free(a->items);
        ks_obj_t *p = (ks_obj_t *)ks_pystack_alloc(new_alloc * sizeof(ks_obj_t));
        a->items = p;
        a->alloc = new_alloc;
    }
    a->items[a->len++] = item;
}

ks_obj_t ks_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ks_obj_t *args) {
    // The low byte counts positional arguments and the next byte keyword pairs: 0x0102 means two
    // positional and one keyword.
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    ks_obj_t fun = args[0];
    ks_obj_t self = have_self ? args[1] : KS_OBJ_NULL;
    args += 1 + (have_self ? 1 : 0);
    // A method load that found a plain function leaves self null: no self.
    have_self = self != KS_OBJ_NULL;
    // A small int after the last keyword pair is a bit map in which bit i marks args[i] as a
    // starred argument.
    ks_uint_t star_args = (ks_uint_t)KS_OBJ_SMALL_INT_VALUE(args[n_args + 2 * n_kw]);

    // Expected sizes.
    size_t n_pos_expected = n_args;
    size_t n_kw_expected = n_kw;
    // This is only an estimate, since star_array_push makes up any shortfall. For f(a, *[1, 2, 3])
    // it gives 2 + 3 - 1 = 4; an iterable without a known length counts as one.
    for (size_t i = 0; i < n_args && i < 32; i++) {
        if (star_args & ((ks_uint_t)1 << i)) {
            ks_obj_t len = ks_obj_len_maybe(args[i]);
            if (len != KS_OBJ_NULL) {
                n_pos_expected += KS_OBJ_SMALL_INT_VALUE(len);
                n_pos_expected -= 1;
            }
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        // A null key marks the value beside it as a ** argument.
        if (args[n_args + 2 * i] == KS_OBJ_NULL && ks_obj_is_exact_type(args[n_args + 2 * i + 1], &ks_type_dict)) {
            n_kw_expected += ks_obj_dict_len(args[n_args + 2 * i + 1]);
            n_kw_expected -= 1;
        }
    }

    star_array_t out;
    out.alloc = (have_self ? 1 : 0) + n_pos_expected + 2 * n_kw_expected;
    out.items = (ks_obj_t *)ks_pystack_alloc(out.alloc * sizeof(ks_obj_t));
    out.len = 0;
    if (have_self) {
        out.items[out.len++] = self;
    }

    // Positional arguments.
    if (star_args == 0) {
        // The unchecked copy fits because, with no starred argument, the capacity counted exactly
        // n_args positional slots besides self.
        memcpy(out.items + out.len, args, n_args * sizeof(ks_obj_t));
        out.len += n_args;
    } else {
        for (size_t i = 0; i < n_args; i++) {
            ks_obj_t arg = args[i];
            if (i >= 32 || !(star_args & ((ks_uint_t)1 << i))) {
                star_array_push(&out, arg);
            } else if (ks_obj_is_tuple_compatible(arg) || ks_obj_is_list(arg)) {
                size_t len;
                ks_obj_t *items;
                ks_obj_get_array(arg, &len, &items);
                for (size_t j = 0; j < len; j++) {
                    star_array_push(&out, items[j]);
                }
            } else {
                ks_obj_iter_buf_t iter_buf;
                ks_obj_t iterable = ks_getiter(arg, &iter_buf);
                ks_obj_t item;
                while ((item = ks_iternext(iterable)) != KS_OBJ_STOP_ITERATION) {
                    star_array_push(&out, item);
                }
            }
        }
    }
    // Taken before any keyword is pushed, since afterwards positional and keyword slots can't be
    // told apart.
    size_t n_pos_out = out.len - (have_self ? 1 : 0);

    // Keyword arguments.
    for (size_t i = 0; i < n_kw; i++) {
        ks_obj_t key = args[n_args + 2 * i];
        ks_obj_t value = args[n_args + 2 * i + 1];
        if (key != KS_OBJ_NULL) {
            star_array_push(&out, key);
            star_array_push(&out, value);
        } else if (ks_obj_is_dict_or_ordereddict(value)) {
            ks_map_t *map = ks_obj_dict_get_map(value);
            for (size_t j = 0; j < map->alloc; j++) {
                // The table has gaps, so every slot up to alloc is visited and the unfilled ones
                // are passed over.
                if (ks_map_slot_is_filled(map, j)) {
                    ks_obj_t k = map->table[j].key;
                    if (!ks_obj_is_qstr(k)) {
                        k = ks_obj_str_intern_checked(k);
                    }
                    star_array_push(&out, k);
                    star_array_push(&out, map->table[j].value);
                }
            }
        } else {
            // Any other mapping: keys() and __getitem__.
            ks_obj_t dest[3];
            ks_load_method(value, KS_QSTR_keys, dest);
            ks_obj_t keys = ks_call_method_n_kw(0, 0, dest);
            ks_obj_iter_buf_t iter_buf;
            ks_obj_t iterable = ks_getiter(keys, &iter_buf);
            ks_obj_t k;
            while ((k = ks_iternext(iterable)) != KS_OBJ_STOP_ITERATION) {
                ks_load_method(value, KS_QSTR___getitem__, dest);
                // dest[0] and dest[1] hold the method and its self, so the one argument goes in
                // dest[2]. The mapping gets its key as it produced it; interning comes after the
                // lookup.
                dest[2] = k;
                ks_obj_t v = ks_call_method_n_kw(1, 0, dest);
                if (!ks_obj_is_qstr(k)) {
                    k = ks_obj_str_intern_checked(k);
                }
                star_array_push(&out, k);
                star_array_push(&out, v);
            }
        }
    }
    // Each pair took two slots: eight items with self and three positional arguments leave four,
    // which is two keywords.
    size_t n_kw_out = (out.len - (have_self ? 1 : 0) - n_pos_out) / 2;

    ks_obj_t res = ks_call_function_n_kw(fun, n_pos_out + (have_self ? 1 : 0), n_kw_out, out.items);
    ks_pystack_free(out.items);
    return res;
}
