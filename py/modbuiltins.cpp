// The builtins module: the namespace table in its fixed order (a lookup finds
// the first entry of a name) and the built-in functions that are not part of
// the class machinery, execution or the file system. Iterating helpers use an
// iteration buffer on the machine stack so that they allocate nothing.
#include <math.h>
#include <stdlib.h>
#include "py/obj.h"
#include "py/runtime.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objint.h"
#include "py/builtin.h"
#include "py/objtype.h"
#include "py/weakstub_builtins.h"

// Python builtins are written here as small functions wrapped in constant function objects, and
// the namespace table near the end binds their names to those objects. A call hands over its
// arguments as objects, and much of the work goes on to the runtime's generic operators, so the
// operand's own type decides the result. Errors leave as raised exceptions, not as return codes.
// Shared helpers carry the logic of paired functions, as all_any and min_max do. The functions
// keep no state of their own, but some use the interpreter's: current globals and locals, the
// thread's stop_iteration_arg and the builtins store.
static ks_obj_t builtin_abs(ks_obj_t x) {
    return ks_unary_op(KS_UNARY_OP_ABS, x);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_abs_obj, builtin_abs);

// all() and any(): stop at the first item whose truth is `stop_on`.
static ks_obj_t all_any(ks_obj_t iterable, bool stop_on) {
    // The iterator may live inside this stack buffer, so it must not be kept or returned past the
    // end of the call.
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t it = ks_getiter(iterable, &iter_buf);
    ks_obj_t item;
    // Items after the deciding one are not fetched: any() over 0, 5, 7 returns at 5 and leaves 7
    // unread in the iterator.
    while ((item = ks_iternext(it)) != KS_OBJ_STOP_ITERATION) {
        if (ks_obj_is_true(item) == stop_on) {
            return ks_obj_new_bool(stop_on);
        }
    }
    // No item matched stop_on. This is also the answer for an empty iterable, so all() of nothing
    // is True and any() of nothing is False.
    return ks_obj_new_bool(!stop_on);
}

static ks_obj_t builtin_all(ks_obj_t iterable) {
    return all_any(iterable, false);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_all_obj, builtin_all);

static ks_obj_t builtin_any(ks_obj_t iterable) {
    return all_any(iterable, true);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_any_obj, builtin_any);

// fmt.format(value) with fmt a str word.
static ks_obj_t str_format_1(ks_obj_t fmt, ks_obj_t value) {
    // Slots 0 and 1 receive the method and its self from the lookup, and slot 2 holds the one
    // argument. The count of 1 passed to the call below leaves self out.
    ks_obj_t dest[3];
    ks_load_method(fmt, KS_QSTR_format, dest);
    dest[2] = value;
    return ks_call_method_n_kw(1, 0, dest);
}

static ks_obj_t builtin_bin(ks_obj_t x) {
    // The format string is "{:#b}", where the # asks for the prefix, so 5 becomes "0b101".
    return str_format_1(KS_OBJ_NEW_QSTR(KS_QSTR__brace_open__colon__hash_b_brace_close_), x);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_bin_obj, builtin_bin);

// The right operand of `%` that formats x alone: a tuple goes in a one-item
// tuple so that it is not taken as the argument list.
static ks_obj_t percent_arg(ks_obj_t x) {
    return ks_obj_is_tuple_compatible(x) ? ks_obj_new_tuple(1, &x) : x;
}

static ks_obj_t builtin_hex(ks_obj_t x) {
    // Applies "%#x" through the generic modulo operator, so 255 becomes "0xff". Because of
    // percent_arg, hex((1,)) tries to format the tuple itself and not the 1 inside it.
    return ks_binary_op(KS_BINARY_OP_MODULO, KS_OBJ_NEW_QSTR(KS_QSTR__percent__hash_x), percent_arg(x));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_hex_obj, builtin_hex);

static ks_obj_t builtin_oct(ks_obj_t x) {
    return ks_binary_op(KS_BINARY_OP_MODULO, KS_OBJ_NEW_QSTR(KS_QSTR__percent__hash_o), percent_arg(x));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_oct_obj, builtin_oct);

// format(value, spec='') is "{:spec}".format(value).
static ks_obj_t builtin_format(size_t n_args, const ks_obj_t *args) {
    // The format string is built piece by piece: a spec of ">5" gives "{:>5}", and without a spec
    // it is "{:}". The finished string then takes the same path as bin().
    vstr_t fmt;
    vstr_init(&fmt, 8);
    vstr_add_str(&fmt, "{:");
    if (n_args > 1) {
        size_t len;
        // The spec must be a string, and the validation raises before any of it is read. The
        // length is taken separately, so the copy does not depend on a terminator.
        const char *spec = ks_obj_str_get_data(ks_arg_validate_type_string(args[1], KS_QSTR_format_spec), &len);
        vstr_add_strn(&fmt, spec, len);
    }
    vstr_add_byte(&fmt, '}');
    return str_format_1(ks_obj_new_str_from_vstr(&fmt), args[0]);
}
// The bounds 1 and 2 are the permitted argument counts. The body relies on them: it reads args[0]
// without a test and checks n_args only for args[1].
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_builtin_format_obj, 1, 2, builtin_format);

static ks_obj_t builtin_callable(ks_obj_t x) {
    return ks_obj_new_bool(ks_obj_is_callable(x));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

static ks_obj_t builtin_chr(ks_obj_t o_in) {
    // Only the conversion to a machine integer is done here; the code point is passed on to
    // ks_str_chr without a range test.
    return ks_str_chr(ks_obj_get_int(o_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

// A str is measured in characters and anything else in bytes of its buffer, and exactly one is
// required. The two-byte UTF-8 text "é" counts as one character and gives 233. Length 0 or 2 and
// up falls through both branches to the shared TypeError, which reports the count found.
static ks_obj_t builtin_ord(ks_obj_t o_in) {
    size_t len;
    const uint8_t *data;
    size_t count;
    if (ks_obj_is_str(o_in)) {
        data = (const uint8_t *)ks_obj_str_get_data(o_in, &len);
        count = utf8_charlen(data, len);
        if (count == 1) {
            return KS_OBJ_NEW_SMALL_INT(utf8_get_char(data));
        }
    } else {
        ks_buffer_info_t info;
        // Objects other than str must offer a readable buffer, as bytes and bytearray do;
        // otherwise the exception comes from this call and not from the length message below.
        ks_get_buffer_raise(o_in, &info, KS_BUFFER_READ);
        count = info.len;
        if (count == 1) {
            return KS_OBJ_NEW_SMALL_INT(((const uint8_t *)info.buf)[0]);
        }
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("ord() expected a character, but string of length %d found"), (int)count);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

// Shared by the four attribute builtins: the name must be a string, and it is turned into its
// interned id because the attribute functions look names up by qstr.
static qstr attr_name(ks_obj_t name) {
    return ks_obj_str_get_qstr(ks_arg_validate_type_string(name, KS_QSTR_name));
}

static ks_obj_t builtin_delattr(ks_obj_t o, ks_obj_t name) {
    // A null value in place of an object is how a store is turned into a delete; setattr goes
    // through the same call with a real value.
    ks_store_attr(o, attr_name(name), KS_OBJ_NULL);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

static ks_obj_t builtin_setattr(ks_obj_t o, ks_obj_t name, ks_obj_t value) {
    ks_store_attr(o, attr_name(name), value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

static ks_obj_t builtin_getattr(size_t n_args, const ks_obj_t *args) {
    // The name is converted before any handler is set up, so a name that is not a string raises
    // even when a default was given.
    qstr attr = attr_name(args[1]);
    if (n_args == 2) {
        return ks_load_attr(args[0], attr);
    }
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is first set up, and control comes back here with a
    // nonzero result if the lookup raises.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t value = ks_load_attr(args[0], attr);
        // The handler must be removed before returning. It lives in this stack frame, and a later
        // exception would otherwise jump into a frame that is gone.
        nlr_pop();
        return value;
    }
    // The default stands in for a missing attribute only. Any exception that does not match
    // AttributeError, such as a ValueError from a property getter, is passed on to the next outer
    // handler.
    if (!ks_obj_exception_match((ks_obj_t)nlr.ret_val, &ks_type_AttributeError)) {
        nlr_jump(nlr.ret_val);
    }
    return args[2];
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

static ks_obj_t builtin_hasattr(ks_obj_t o, ks_obj_t name) {
    ks_obj_t dest[2];
    // The protected lookup reports a missing attribute by leaving dest[0] null, so no handler is
    // needed here. The attribute's value is not used, only whether something was found.
    ks_load_method_protected(o, attr_name(name), dest, false);
    return ks_obj_new_bool(dest[0] != KS_OBJ_NULL);
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

static ks_obj_t builtin_dir(size_t n_args, const ks_obj_t *args) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    if (n_args == 0) {
        // Without an argument, the names are the keys of the current locals. The map is a table
        // with gaps, so the whole allocated range is walked and unfilled slots are skipped.
        ks_map_t *map = &ks_locals_get()->map;
        for (size_t i = 0; i < map->alloc; i++) {
            if (ks_map_slot_is_filled(map, i)) {
                ks_obj_list_append(list, map->table[i].key);
            }
        }
        return list;
    }
    // With an argument, the object is asked for every interned name from id 2 up, so the list
    // comes out in id order and not alphabetically. The bound is read once, so names interned
    // while the scan runs are not visited.
    size_t total = QSTR_TOTAL();
    for (size_t q = 2; q < total; q++) {
        ks_obj_t dest[3];
        ks_load_method_protected(args[0], q, dest, false);
        if (dest[0] == KS_OBJ_NULL) {
            continue;
        }
        // A __dir__ that comes with a self is called, and its result replaces the whole list,
        // including the names gathered so far. One found without a self is just listed like other
        // names.
        if (q == KS_QSTR___dir__ && dest[1] != KS_OBJ_NULL) {
            return ks_call_method_n_kw(0, 0, dest);
        }
        ks_obj_list_append(list, KS_OBJ_NEW_QSTR(q));
    }
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_dir_obj, 0, 1, builtin_dir);

static ks_obj_t builtin_divmod(ks_obj_t a, ks_obj_t b) {
    return ks_binary_op(KS_BINARY_OP_DIVMOD, a, b);
}
static KS_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

static ks_obj_t builtin_globals(void) {
    // The live dict is handed out, not a copy, so a change made through the result changes the
    // running code's globals. builtin_locals does the same for the locals.
    return KS_OBJ_FROM_PTR(ks_globals_get());
}
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

static ks_obj_t builtin_locals(void) {
    return KS_OBJ_FROM_PTR(ks_locals_get());
}
static KS_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

static ks_obj_t builtin_hash(ks_obj_t x) {
    return ks_unary_op(KS_UNARY_OP_HASH, x);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

static ks_obj_t builtin_id(ks_obj_t x) {
    return ks_obj_id(x);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, builtin_id);

static ks_obj_t builtin_input(size_t n_args, const ks_obj_t *args) {
    if (n_args == 1) {
        // The prompt is written here with the object's str form, so it need not be a string;
        // readline below therefore gets an empty prompt.
        ks_obj_print(args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int r = readline(&line, "");
    // A result of 3 abandons whatever was typed and raises KeyboardInterrupt.
    if (r == 3) {
        nlr_jump(ks_obj_new_exception(&ks_type_KeyboardInterrupt));
    }
    // A result of 4 means end of file only when the line is empty. With text already entered, that
    // text is returned as a normal line.
    if (r == 4 && line.len == 0) {
        ks_raise_msg(&ks_type_EOFError, nullptr);
    }
    return ks_obj_new_str_from_vstr(&line);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_input_obj, 0, 1, builtin_input);

static ks_obj_t builtin_iter(ks_obj_t x) {
    // Passing no buffer makes ks_getiter allocate the iterator elsewhere. It outlives this call,
    // so a buffer on this stack frame, as the other functions use, would be left dangling.
    return ks_getiter(x, nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

static ks_obj_t builtin_len(ks_obj_t x) {
    return ks_obj_len(x);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_len_obj, builtin_len);

// max and min: op is MORE for max, LESS for min; the first extreme wins.
static ks_obj_t min_max(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs, ks_binary_op_t op) {
    // The lookups keep the map element and not just the value, so an explicit default=None can be
    // told apart from no default. A key of None is treated the same as no key.
    ks_map_elem_t *key_elem = ks_map_lookup(kwargs, KS_OBJ_NEW_QSTR(KS_QSTR_key), KS_MAP_LOOKUP);
    ks_map_elem_t *default_elem = ks_map_lookup(kwargs, KS_OBJ_NEW_QSTR(KS_QSTR_default), KS_MAP_LOOKUP);
    ks_obj_t key_fn = key_elem == nullptr ? ks_const_none : key_elem->value;
    ks_obj_t best = KS_OBJ_NULL, best_key = KS_OBJ_NULL;
    ks_obj_iter_buf_t iter_buf;
    // A single positional argument is the iterable to search, while two or more are themselves the
    // candidates. So max(3) fails because 3 cannot be iterated, and max(3, 4) compares the two.
    ks_obj_t it = n_args == 1 ? ks_getiter(args[0], &iter_buf) : KS_OBJ_NULL;
    for (size_t i = 0;; i++) {
        ks_obj_t item;
        if (n_args == 1) {
            item = ks_iternext(it);
            if (item == KS_OBJ_STOP_ITERATION) {
                break;
            }
        } else {
            if (i == n_args) {
                break;
            }
            item = args[i];
        }
        // The key function runs once for each item, and its result is kept in best_key for later
        // comparisons. For max("aa", "b", key=len) the keys are 2 and 1, 1 > 2 is false, and "aa"
        // is returned.
        ks_obj_t k = key_fn == ks_const_none ? item : ks_call_function_1(key_fn, item);
        // The null test comes first so that the first item is taken without comparing against a
        // missing key. The comparison is strict, so an equal later item does not replace the
        // earlier one.
        if (best == KS_OBJ_NULL || ks_obj_is_true(ks_binary_op(op, k, best_key))) {
            best = item;
            best_key = k;
        }
    }
    // Only an empty iterable can get here with nothing chosen, since several positional arguments
    // always set best in the first round.
    if (best == KS_OBJ_NULL) {
        if (default_elem != nullptr) {
            return default_elem->value;
        }
        ks_raise_ValueError(KS_ERROR_TEXT("arg is an empty sequence"));
    }
    return best;
}

static ks_obj_t builtin_max(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    return min_max(n_args, args, kwargs, KS_BINARY_OP_MORE);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_max_obj, 1, builtin_max);

static ks_obj_t builtin_min(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    return min_max(n_args, args, kwargs, KS_BINARY_OP_LESS);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_min_obj, 1, builtin_min);

static ks_obj_t builtin_next(ks_obj_t it) {
    // The iterator may end by raising or by returning the sentinel. The sentinel carries no value,
    // so the value that goes with StopIteration is read from the thread state, and it must be read
    // before another iteration can overwrite it.
    ks_obj_t item = ks_iternext_allow_raise(it);
    if (item == KS_OBJ_STOP_ITERATION) {
        ks_raise_StopIteration(KS_STATE_THREAD(stop_iteration_arg));
    }
    return item;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_next_obj, builtin_next);

static ks_obj_t builtin_pow(size_t n_args, const ks_obj_t *args) {
    // Three arguments are accepted by the function object so that the caller gets this specific
    // error and not a complaint about the argument count.
    if (n_args == 3) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("3-arg pow() not supported"));
    }
    return ks_binary_op(KS_BINARY_OP_POWER, args[0], args[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

static ks_obj_t builtin_repr(ks_obj_t x) {
    vstr_t vstr;
    ks_print_t print;
    // The string builder is set up as a print sink, so the object's normal print routine writes
    // its repr into memory instead of to the output.
    vstr_init_print(&vstr, 16, &print);
    ks_obj_print_helper(&print, x, PRINT_REPR);
    return ks_obj_new_str_from_vstr(&vstr);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin_repr_obj, builtin_repr);

// Integer rounding to a multiple of 10^-n, ties to the even multiple.
static ks_obj_t round_int(ks_obj_t x, ks_int_t n) {
    // An integer is already a multiple of 10^-n when n is zero or positive, so it is returned
    // untouched.
    if (n >= 0) {
        return x;
    }
    // The arithmetic uses object operators because x and the power of ten may not fit a machine
    // word. For x = 25 and n = -1, m is 10, r is 5, half is 5 and down is 20.
    ks_obj_t m = ks_binary_op(KS_BINARY_OP_POWER, KS_OBJ_NEW_SMALL_INT(10), KS_OBJ_NEW_SMALL_INT(-n));
    // Modulo rounds toward minus infinity, so r is never negative and down never lies above x. For
    // x = -25 and m = 10, r is 5 and down is -30.
    ks_obj_t r = ks_binary_op(KS_BINARY_OP_MODULO, x, m);
    // The division is exact, because m is a power of ten of at least 10 and so is even.
    ks_obj_t half = ks_binary_op(KS_BINARY_OP_FLOOR_DIVIDE, m, KS_OBJ_NEW_SMALL_INT(2));
    ks_obj_t down = ks_binary_op(KS_BINARY_OP_SUBTRACT, x, r);
    if (ks_obj_is_true(ks_binary_op(KS_BINARY_OP_LESS, r, half))) {
        return down;
    }
    // On a tie the quotient's lowest bit decides: 25 has quotient 2, which is even, and stays at
    // 20, while 35 has quotient 3 and goes up to 40. For -25 the quotient is -3, so the result is
    // -20.
    if (ks_obj_equal(r, half)) {
        ks_obj_t q = ks_binary_op(KS_BINARY_OP_FLOOR_DIVIDE, x, m);
        if (!ks_obj_is_true(ks_binary_op(KS_BINARY_OP_AND, q, KS_OBJ_NEW_SMALL_INT(1)))) {
            return down;
        }
    }
    return ks_binary_op(KS_BINARY_OP_ADD, down, m);
}

static ks_obj_t builtin_round(size_t n_args, const ks_obj_t *args) {
    ks_obj_t x = args[0];
    // An explicit None for the digit count means the same as leaving it out.
    bool has_n = n_args > 1 && args[1] != ks_const_none;
    if (ks_obj_is_int(x) || ks_obj_is_bool(x)) {
        // A bool becomes 0 or 1 first, so round(True) returns the int 1 and round_int sees a plain
        // integer.
        if (ks_obj_is_bool(x)) {
            x = KS_OBJ_NEW_SMALL_INT(x == ks_const_true);
        }
        return has_n ? round_int(x, ks_obj_get_int(args[1])) : x;
    }
    ks_float_t f = ks_obj_get_float(x);
    if (!has_n) {
        // In the default rounding mode nearbyintf sends ties to the even neighbour, so 2.5 gives 2
        // and 3.5 gives 4. Without a digit count the result is an int, otherwise it stays with the
        // float rounding below.
        return ks_obj_new_int_from_float(nearbyintf(f));
    }
    return ks_float_round(f, args[1]);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_round_obj, 1, 2, builtin_round);

static ks_obj_t builtin_sorted(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    if (n_args > 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("must use keyword argument for key function"));
    }
    // Calling the list type builds a new list from the iterable, so the sort below works in place
    // without touching the argument.
    ks_obj_t list = ks_call_function_1(KS_OBJ_FROM_PTR(&ks_type_list), args[0]);
    // The list stands in as the self argument of the list sort, and the keyword map is passed on
    // as it came, leaving key and similar options to that function.
    ks_obj_list_sort(1, &list, kwargs);
    return list;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(builtin_sorted_obj, 1, builtin_sorted);

// While the running total and the items are ints that fit 64 bits, the total
// is kept in a machine word (the same value repeated int additions give);
// anything else goes through the ADD operator.
static ks_obj_t builtin_sum(size_t n_args, const ks_obj_t *args) {
    ks_obj_t total = n_args > 1 ? args[1] : KS_OBJ_NEW_SMALL_INT(0);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t it = ks_getiter(args[0], &iter_buf);
    int64_t acc;
    // in_acc says that acc is usable. While it is true and acc_moved is false, acc and total hold
    // the same value; once acc_moved is true, total is stale.
    bool in_acc = ks_obj_int_as_i64(total, &acc);
    bool acc_moved = false;  // acc no longer equals total
    ks_obj_t item;
    while ((item = ks_iternext(it)) != KS_OBJ_STOP_ITERATION) {
        if (in_acc) {
            int64_t v, sum;
            // An item that is not a fitting int, or an addition that overflows, drops to the
            // general path. The overflowing result goes to sum, so acc still holds the total from
            // before this item.
            if (ks_obj_int_as_i64(item, &v) && !__builtin_add_overflow(acc, v, &sum)) {
                acc = sum;
                acc_moved = true;
                continue;
            }
            // total has to catch up before the operator uses it. For the items 1, 2, 2.5, acc
            // reaches 3, total becomes 3 here, and the addition below gives 5.5.
            if (acc_moved) {
                total = ks_obj_new_int_from_ll(acc);
            }
        }
        total = ks_binary_op(KS_BINARY_OP_ADD, total, item);
        // The fast path is tried again after each general addition, so a total that comes back
        // into the 64-bit range returns to machine arithmetic.
        in_acc = ks_obj_int_as_i64(total, &acc);
        acc_moved = false;
    }
    // When acc never moved, the object itself is returned, so an empty iterable gives back the
    // start value unchanged.
    return acc_moved ? ks_obj_new_int_from_ll(acc) : total;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

static ks_obj_t builtin___repl_print__(ks_obj_t x) {
    // None prints nothing and leaves the previously stored result in place. The store comes after
    // printing, so a repr that raises also keeps the earlier result.
    if (x != ks_const_none) {
        ks_obj_print(x, PRINT_REPR);
        ks_print_str(&ks_sys_stdout_print, "\n");
        ks_builtins_store(KS_QSTR__, x);
    }
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_builtin___repl_print___obj, builtin___repl_print__);

// Declared here so that the table below can take its address.
extern const ks_obj_fun_builtin_var_t ks_builtin_help_obj;

// ---------------------------------------------------------------------------
// The namespace.

static const ks_rom_map_elem_t ks_module_builtins_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_builtins)},
    {KS_ROM_QSTR(KS_QSTR___build_class__), KS_ROM_PTR(&ks_builtin___build_class___obj)},
    {KS_ROM_QSTR(KS_QSTR___import__), KS_ROM_PTR(&ks_builtin___import___obj)},
    {KS_ROM_QSTR(KS_QSTR___repl_print__), KS_ROM_PTR(&ks_builtin___repl_print___obj)},

    {KS_ROM_QSTR(KS_QSTR_bool), KS_ROM_PTR(&ks_type_bool)},
    {KS_ROM_QSTR(KS_QSTR_bytes), KS_ROM_PTR(&ks_type_bytes)},
    {KS_ROM_QSTR(KS_QSTR_bytearray), KS_ROM_PTR(&ks_type_bytearray)},
    {KS_ROM_QSTR(KS_QSTR_complex), KS_ROM_PTR(&ks_type_complex)},
    {KS_ROM_QSTR(KS_QSTR_dict), KS_ROM_PTR(&ks_type_dict)},
    {KS_ROM_QSTR(KS_QSTR_enumerate), KS_ROM_PTR(&ks_type_enumerate)},
    {KS_ROM_QSTR(KS_QSTR_filter), KS_ROM_PTR(&ks_type_filter)},
    {KS_ROM_QSTR(KS_QSTR_float), KS_ROM_PTR(&ks_type_float)},
    {KS_ROM_QSTR(KS_QSTR_frozenset), KS_ROM_PTR(&ks_type_frozenset)},
    {KS_ROM_QSTR(KS_QSTR_int), KS_ROM_PTR(&ks_type_int)},
    {KS_ROM_QSTR(KS_QSTR_list), KS_ROM_PTR(&ks_type_list)},
    {KS_ROM_QSTR(KS_QSTR_map), KS_ROM_PTR(&ks_type_map)},
    {KS_ROM_QSTR(KS_QSTR_memoryview), KS_ROM_PTR(&ks_type_memoryview)},
    {KS_ROM_QSTR(KS_QSTR_object), KS_ROM_PTR(&ks_type_object)},
    {KS_ROM_QSTR(KS_QSTR_property), KS_ROM_PTR(&ks_type_property)},
    {KS_ROM_QSTR(KS_QSTR_range), KS_ROM_PTR(&ks_type_range)},
    {KS_ROM_QSTR(KS_QSTR_reversed), KS_ROM_PTR(&ks_type_reversed)},
    {KS_ROM_QSTR(KS_QSTR_set), KS_ROM_PTR(&ks_type_set)},
    {KS_ROM_QSTR(KS_QSTR_slice), KS_ROM_PTR(&ks_type_slice)},
    {KS_ROM_QSTR(KS_QSTR_str), KS_ROM_PTR(&ks_type_str)},
    {KS_ROM_QSTR(KS_QSTR_super), KS_ROM_PTR(&ks_type_super)},
    {KS_ROM_QSTR(KS_QSTR_tuple), KS_ROM_PTR(&ks_type_tuple)},
    {KS_ROM_QSTR(KS_QSTR_type), KS_ROM_PTR(&ks_type_type)},
    {KS_ROM_QSTR(KS_QSTR_zip), KS_ROM_PTR(&ks_type_zip)},
    {KS_ROM_QSTR(KS_QSTR_classmethod), KS_ROM_PTR(&ks_type_classmethod)},
    {KS_ROM_QSTR(KS_QSTR_staticmethod), KS_ROM_PTR(&ks_type_staticmethod)},

    {KS_ROM_QSTR(KS_QSTR_Ellipsis), KS_ROM_PTR(&ks_const_ellipsis_obj)},
    {KS_ROM_QSTR(KS_QSTR_NotImplemented), KS_ROM_PTR(&ks_const_notimplemented_obj)},

    {KS_ROM_QSTR(KS_QSTR_abs), KS_ROM_PTR(&ks_builtin_abs_obj)},
    {KS_ROM_QSTR(KS_QSTR_all), KS_ROM_PTR(&builtin_all_obj)},
    {KS_ROM_QSTR(KS_QSTR_any), KS_ROM_PTR(&builtin_any_obj)},
    {KS_ROM_QSTR(KS_QSTR_bin), KS_ROM_PTR(&builtin_bin_obj)},
    {KS_ROM_QSTR(KS_QSTR_callable), KS_ROM_PTR(&builtin_callable_obj)},
    {KS_ROM_QSTR(KS_QSTR_compile), KS_ROM_PTR(&ks_builtin_compile_obj)},
    {KS_ROM_QSTR(KS_QSTR_chr), KS_ROM_PTR(&builtin_chr_obj)},
    {KS_ROM_QSTR(KS_QSTR_delattr), KS_ROM_PTR(&builtin_delattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_dir), KS_ROM_PTR(&builtin_dir_obj)},
    {KS_ROM_QSTR(KS_QSTR_divmod), KS_ROM_PTR(&builtin_divmod_obj)},
    {KS_ROM_QSTR(KS_QSTR_eval), KS_ROM_PTR(&ks_builtin_eval_obj)},
    {KS_ROM_QSTR(KS_QSTR_exec), KS_ROM_PTR(&ks_builtin_exec_obj)},
    {KS_ROM_QSTR(KS_QSTR_format), KS_ROM_PTR(&ks_builtin_format_obj)},
    {KS_ROM_QSTR(KS_QSTR_getattr), KS_ROM_PTR(&builtin_getattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_setattr), KS_ROM_PTR(&builtin_setattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_globals), KS_ROM_PTR(&builtin_globals_obj)},
    {KS_ROM_QSTR(KS_QSTR_hasattr), KS_ROM_PTR(&builtin_hasattr_obj)},
    {KS_ROM_QSTR(KS_QSTR_hash), KS_ROM_PTR(&builtin_hash_obj)},
    {KS_ROM_QSTR(KS_QSTR_help), KS_ROM_PTR(&ks_builtin_help_obj)},
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&builtin_hex_obj)},
    {KS_ROM_QSTR(KS_QSTR_id), KS_ROM_PTR(&builtin_id_obj)},
    {KS_ROM_QSTR(KS_QSTR_input), KS_ROM_PTR(&builtin_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_isinstance), KS_ROM_PTR(&ks_builtin_isinstance_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubclass), KS_ROM_PTR(&ks_builtin_issubclass_obj)},
    {KS_ROM_QSTR(KS_QSTR_iter), KS_ROM_PTR(&builtin_iter_obj)},
    {KS_ROM_QSTR(KS_QSTR_len), KS_ROM_PTR(&ks_builtin_len_obj)},
    {KS_ROM_QSTR(KS_QSTR_locals), KS_ROM_PTR(&builtin_locals_obj)},
    {KS_ROM_QSTR(KS_QSTR_max), KS_ROM_PTR(&builtin_max_obj)},
    {KS_ROM_QSTR(KS_QSTR_min), KS_ROM_PTR(&builtin_min_obj)},
    {KS_ROM_QSTR(KS_QSTR_next), KS_ROM_PTR(&ks_builtin_next_obj)},
    {KS_ROM_QSTR(KS_QSTR_oct), KS_ROM_PTR(&builtin_oct_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_builtin_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_ord), KS_ROM_PTR(&builtin_ord_obj)},
    {KS_ROM_QSTR(KS_QSTR_pow), KS_ROM_PTR(&builtin_pow_obj)},
    {KS_ROM_QSTR(KS_QSTR_print), KS_ROM_PTR(&ks_builtin_print_obj)},
    {KS_ROM_QSTR(KS_QSTR_repr), KS_ROM_PTR(&ks_builtin_repr_obj)},
    {KS_ROM_QSTR(KS_QSTR_round), KS_ROM_PTR(&builtin_round_obj)},
    {KS_ROM_QSTR(KS_QSTR_sorted), KS_ROM_PTR(&builtin_sorted_obj)},
    {KS_ROM_QSTR(KS_QSTR_sum), KS_ROM_PTR(&builtin_sum_obj)},

    {KS_ROM_QSTR(KS_QSTR_BaseException), KS_ROM_PTR(&ks_type_BaseException)},
    {KS_ROM_QSTR(KS_QSTR_SystemExit), KS_ROM_PTR(&ks_type_SystemExit)},
    {KS_ROM_QSTR(KS_QSTR_KeyboardInterrupt), KS_ROM_PTR(&ks_type_KeyboardInterrupt)},
    {KS_ROM_QSTR(KS_QSTR_ReloadException), KS_ROM_PTR(&ks_type_ReloadException)},
    {KS_ROM_QSTR(KS_QSTR_GeneratorExit), KS_ROM_PTR(&ks_type_GeneratorExit)},
    {KS_ROM_QSTR(KS_QSTR_Exception), KS_ROM_PTR(&ks_type_Exception)},
    {KS_ROM_QSTR(KS_QSTR_StopIteration), KS_ROM_PTR(&ks_type_StopIteration)},
    {KS_ROM_QSTR(KS_QSTR_StopAsyncIteration), KS_ROM_PTR(&ks_type_StopAsyncIteration)},
    {KS_ROM_QSTR(KS_QSTR_ArithmeticError), KS_ROM_PTR(&ks_type_ArithmeticError)},
    {KS_ROM_QSTR(KS_QSTR_OverflowError), KS_ROM_PTR(&ks_type_OverflowError)},
    {KS_ROM_QSTR(KS_QSTR_ZeroDivisionError), KS_ROM_PTR(&ks_type_ZeroDivisionError)},
    {KS_ROM_QSTR(KS_QSTR_AssertionError), KS_ROM_PTR(&ks_type_AssertionError)},
    {KS_ROM_QSTR(KS_QSTR_AttributeError), KS_ROM_PTR(&ks_type_AttributeError)},
    {KS_ROM_QSTR(KS_QSTR_EOFError), KS_ROM_PTR(&ks_type_EOFError)},
    {KS_ROM_QSTR(KS_QSTR_ImportError), KS_ROM_PTR(&ks_type_ImportError)},
    {KS_ROM_QSTR(KS_QSTR_MemoryError), KS_ROM_PTR(&ks_type_MemoryError)},
    {KS_ROM_QSTR(KS_QSTR_NameError), KS_ROM_PTR(&ks_type_NameError)},
    {KS_ROM_QSTR(KS_QSTR_TypeError), KS_ROM_PTR(&ks_type_TypeError)},
    {KS_ROM_QSTR(KS_QSTR_LookupError), KS_ROM_PTR(&ks_type_LookupError)},
    {KS_ROM_QSTR(KS_QSTR_IndexError), KS_ROM_PTR(&ks_type_IndexError)},
    {KS_ROM_QSTR(KS_QSTR_KeyError), KS_ROM_PTR(&ks_type_KeyError)},
    {KS_ROM_QSTR(KS_QSTR_OSError), KS_ROM_PTR(&ks_type_OSError)},
    {KS_ROM_QSTR(KS_QSTR_ConnectionError), KS_ROM_PTR(&ks_type_ConnectionError)},
    {KS_ROM_QSTR(KS_QSTR_BrokenPipeError), KS_ROM_PTR(&ks_type_BrokenPipeError)},
    {KS_ROM_QSTR(KS_QSTR_TimeoutError), KS_ROM_PTR(&ks_type_TimeoutError)},
    {KS_ROM_QSTR(KS_QSTR_RuntimeError), KS_ROM_PTR(&ks_type_RuntimeError)},
    {KS_ROM_QSTR(KS_QSTR_NotImplementedError), KS_ROM_PTR(&ks_type_NotImplementedError)},
    {KS_ROM_QSTR(KS_QSTR_SyntaxError), KS_ROM_PTR(&ks_type_SyntaxError)},
    {KS_ROM_QSTR(KS_QSTR_IndentationError), KS_ROM_PTR(&ks_type_IndentationError)},
    {KS_ROM_QSTR(KS_QSTR_ValueError), KS_ROM_PTR(&ks_type_ValueError)},
    {KS_ROM_QSTR(KS_QSTR_UnicodeError), KS_ROM_PTR(&ks_type_UnicodeError)},
    {KS_ROM_QSTR(KS_QSTR_Warning), KS_ROM_PTR(&ks_type_Warning)},
    {KS_ROM_QSTR(KS_QSTR_FutureWarning), KS_ROM_PTR(&ks_type_FutureWarning)},

    {KS_ROM_QSTR(KS_QSTR_help), KS_ROM_PTR(&ks_builtin_help_obj)},
    {KS_ROM_QSTR(KS_QSTR_input), KS_ROM_PTR(&builtin_input_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_builtin_open_obj)},
};

// The constant table becomes a dict without any set-up at run time. help, input and open are
// listed twice with the same objects, so whichever entry is found gives the same result.
KS_DEFINE_CONST_DICT(ks_module_builtins_globals, ks_module_builtins_globals_table);

const ks_obj_module_t ks_module_builtins = {{&ks_type_module}, &ks_module_builtins_globals};
// Ties the module object to the name builtins, matching the __name__ entry in the table.
KS_REGISTER_MODULE(KS_QSTR_builtins, ks_module_builtins);
