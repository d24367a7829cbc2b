// Runtime operations on arbitrary objects: initialisation of a run, name lookup
// in the current namespaces, attribute load and store with method binding, and
// the unary and binary operators (small integers take a fast path that never
// touches a type record and allocates only on overflow; everything else goes
// through the type slots, with the reflected operator as the fallback).
#include "py/runtime.h"
#include "py/objtype.h"
#include "py/weakstub_runtime.h"
#include "py/map_index.h"

// ---------------------------------------------------------------------------
// Start of a run.

void ks_init(void) {
    qstr_init();
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    ks_obj_exception_initialize0(&KS_STATE_VM(ks_kbd_exception), &ks_type_KeyboardInterrupt);
    ks_obj_exception_initialize0(&KS_STATE_VM(ks_reload_exception), &ks_type_ReloadException);
    KS_STATE_VM(ks_optimise_value) = 0;
    ks_obj_dict_init(&KS_STATE_VM(ks_loaded_modules_dict), 3);
    ks_obj_dict_init(&KS_STATE_VM(dict_main), 1);
    ks_obj_dict_store(KS_OBJ_FROM_PTR(&KS_STATE_VM(dict_main)), KS_OBJ_NEW_QSTR(KS_QSTR___name__),
        KS_OBJ_NEW_QSTR(KS_QSTR___main__));
    ks_locals_set(&KS_STATE_VM(dict_main));
    ks_globals_set(&KS_STATE_VM(dict_main));
    KS_STATE_VM(ks_module_builtins_override_dict) = NULL;
    ks_obj_t path = ks_obj_new_list(0, NULL);
    ks_obj_list_append(path, KS_OBJ_NEW_QSTR(KS_QSTR_));
    KS_STATE_VM(sys_mutable)[KS_SYS_MUTABLE_PATH] = path;
    ks_obj_list_init(&KS_STATE_VM(ks_sys_argv_obj), 0);
}

void ks_deinit(void) {
    // The heap is discarded as a whole at the end of a run.
}

// ---------------------------------------------------------------------------
// Namespaces.

// A name in a namespace. While every key of the map is interned the keys
// compare as words and each is present at most once, so the entry is found
// here with plain word compares: along the whole table when it is ordered or
// small, else along the probe chain from the stored hash. Other maps take the
// general lookup.
static ks_map_elem_t *dict_lookup_qstr(ks_map_t *map, ks_obj_t key, qstr qst) {
    ks_map_elem_t *table = map->table;
    if (map->is_ordered || map->alloc <= 16) {
        // Small tables are quicker to scan whole than to hash and probe.
        size_t n = map->is_ordered ? map->used : map->alloc;
        for (ks_map_elem_t *elem = table, *end = table + n; elem < end; elem++) {
            if (elem->key == key) {
                return elem;
            }
        }
        return nullptr;
    }
    return ks_qstr_table_probe(map, qst, nullptr);
}

// Where names were last found: see ks_name_hints in py/runtime.h.
uint16_t ks_name_hints[KS_NAME_HINT_COUNT];

// The search of a namespace whose keys are all interned, remembering where
// the name was found.
static inline ks_map_elem_t *dict_search_qstrs(ks_obj_dict_t *d, qstr qst) {
    ks_map_elem_t *elem = dict_lookup_qstr(&d->map, KS_OBJ_NEW_QSTR(qst), qst);
    if (elem != nullptr) {
        *ks_name_hint(d, qst) = (uint16_t)(elem - d->map.table);
    }
    return elem;
}

static ks_map_elem_t *dict_lookup(ks_obj_dict_t *d, qstr qst) {
    ks_map_t *map = &d->map;
    ks_obj_t key = KS_OBJ_NEW_QSTR(qst);
    if (!map->all_keys_are_qstrs) {
        return ks_map_lookup(map, key, KS_MAP_LOOKUP);
    }
    size_t hint = *ks_name_hint(d, qst);
    size_t searched = map->is_ordered ? map->used : map->alloc;
    if (hint < searched && map->table[hint].key == key) {
        return &map->table[hint];
    }
    return dict_search_qstrs(d, qst);
}

ks_obj_t ks_load_name(qstr qst) {
    ks_obj_dict_t *locals = ks_locals_get();
    if (locals != ks_globals_get()) {
        ks_map_elem_t *elem = dict_lookup(locals, qst);
        if (elem != NULL) {
            return elem->value;
        }
    }
    return ks_load_global(qst);
}

static ks_obj_t load_global_searching(qstr qst);

// A global found through its hint needs no frame of its own; every other
// lookup takes the full search.
ks_obj_t ks_load_global(qstr qst) {
    ks_map_elem_t *elem = ks_global_at_hint(qst);
    if (KS_LIKELY(elem != nullptr)) {
        return elem->value;
    }
    return load_global_searching(qst);
}

// Names last found missing from a namespace of interned keys (a built-in
// name read from a module's code misses the module's globals on every load,
// and the miss walks the whole probe chain): for a (namespace, name) pair,
// folded into a small table, the namespace's table then and the count of
// keys added to maps then (ks_map_keys_added). While that count stands no
// key has been added to any map, so the name is still missing. Word compares
// alone decide such a search, so no key's own code could answer differently.
// The record also keeps the name's entry in the built-in table when that
// table is read-only firmware data (it never changes); the override dict is
// still consulted first on every load. The addresses of the namespace and
// its table are kept inverted: they are only compared, never followed.
typedef struct _absent_name_t {
    uintptr_t dict_tag;
    uintptr_t table_tag;
    uint64_t count;
    qstr qst;
    ks_map_elem_t *builtin;  // the entry in the read-only built-in table, or null: not looked up yet
} absent_name_t;
#define ABSENT_NAME_COUNT (64)
static absent_name_t absent_names[ABSENT_NAME_COUNT];

static inline absent_name_t *absent_name(const ks_obj_dict_t *d, qstr qst) {
    return &absent_names[(qst ^ ((uintptr_t)d >> 3)) & (ABSENT_NAME_COUNT - 1)];
}

// Whether the record says qst is not in d now (d's keys all interned).
static inline bool absent_now(const absent_name_t *a, const ks_obj_dict_t *d, qstr qst) {
    return a->count == ks_map_keys_added && a->qst == qst && a->dict_tag == ~(uintptr_t)d
        && a->table_tag == ~(uintptr_t)d->map.table;
}

static inline void note_absent(absent_name_t *a, const ks_obj_dict_t *d, qstr qst) {
    a->dict_tag = ~(uintptr_t)d;
    a->table_tag = ~(uintptr_t)d->map.table;
    a->count = ks_map_keys_added;
    a->qst = qst;
    a->builtin = nullptr;
}

// The entry of qst in the built-in table, or null; remembered in a (when
// given) if the table is read-only firmware data.
static ks_map_elem_t *builtin_entry(qstr qst, absent_name_t *a) {
    if (a != nullptr && a->builtin != nullptr) {
        return a->builtin;
    }
    ks_map_elem_t *elem = dict_lookup(&ks_module_builtins_globals, qst);
    if (a != nullptr && ks_map_table_is_rom(ks_module_builtins_globals.map.table)) {
        a->builtin = elem;
    }
    return elem;
}

// The globals' hint has just failed, so their search starts at once.
KS_NOINLINE static ks_obj_t load_global_searching(qstr qst) {
    ks_obj_dict_t *globals = ks_globals_get();
    ks_map_elem_t *elem;
    absent_name_t *absent = nullptr;
    if (!globals->map.all_keys_are_qstrs) {
        elem = dict_lookup(globals, qst);
    } else {
        absent = absent_name(globals, qst);
        if (absent_now(absent, globals, qst)) {
            elem = NULL;
        } else {
            elem = dict_search_qstrs(globals, qst);
            if (elem == NULL) {
                note_absent(absent, globals, qst);
            }
        }
    }
    if (elem == NULL) {
        ks_obj_dict_t *override = KS_STATE_VM(ks_module_builtins_override_dict);
        if (override != NULL) {
            elem = dict_lookup(override, qst);
        }
        if (elem == NULL) {
            elem = builtin_entry(qst, absent);
        }
        if (elem == NULL) {
            ks_raise_msg_varg(&ks_type_NameError, KS_ERROR_TEXT("name '%q' isn't defined"), qst);
        }
    }
    return elem->value;
}

ks_obj_t ks_load_build_class(void) {
    ks_obj_dict_t *override = KS_STATE_VM(ks_module_builtins_override_dict);
    if (override != NULL) {
        ks_map_elem_t *elem = dict_lookup(override, KS_QSTR___build_class__);
        if (elem != NULL) {
            return elem->value;
        }
    }
    return KS_OBJ_FROM_PTR(&ks_builtin___build_class___obj);
}

void ks_store_name(qstr qst, ks_obj_t obj) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(ks_locals_get()), KS_OBJ_NEW_QSTR(qst), obj);
}

void ks_delete_name(qstr qst) {
    ks_obj_dict_delete(KS_OBJ_FROM_PTR(ks_locals_get()), KS_OBJ_NEW_QSTR(qst));
}

void ks_store_global(qstr qst, ks_obj_t obj) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(ks_globals_get()), KS_OBJ_NEW_QSTR(qst), obj);
}

void ks_delete_global(qstr qst) {
    ks_obj_dict_delete(KS_OBJ_FROM_PTR(ks_globals_get()), KS_OBJ_NEW_QSTR(qst));
}

void ks_globals_locals_set_from_nlr_jump_callback(void *ctx_in) {
    nlr_jump_callback_node_globals_locals_t *ctx = (nlr_jump_callback_node_globals_locals_t *)ctx_in;
    ks_globals_set((ks_obj_dict_t *)ctx->globals);
    ks_locals_set((ks_obj_dict_t *)ctx->locals);
}

ks_obj_t ks_store_map(ks_obj_t map, ks_obj_t key, ks_obj_t value) {
    ks_obj_dict_store(map, key, value);
    return map;
}

// ---------------------------------------------------------------------------
// Method names of the operators, indexed by operation.

const qstr_short_t ks_unary_op_method_name[KS_UNARY_OP_NUM_RUNTIME] = {
    KS_QSTR___pos__, KS_QSTR___neg__, KS_QSTR___invert__, KS_QSTR_, KS_QSTR___bool__, KS_QSTR___len__,
    KS_QSTR___hash__, KS_QSTR___abs__, KS_QSTR___int__, KS_QSTR___float__, KS_QSTR___complex__, KS_QSTR_,
};

const qstr_short_t ks_binary_op_method_name[KS_BINARY_OP_NUM_RUNTIME] = {
    KS_QSTR___lt__, KS_QSTR___gt__, KS_QSTR___eq__, KS_QSTR___le__, KS_QSTR___ge__, KS_QSTR___ne__,
    KS_QSTR_, KS_QSTR_, KS_QSTR_,
    // in place: only += and -= have their own names
    KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR___iadd__, KS_QSTR___isub__,
    KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR_, KS_QSTR_,
    KS_QSTR___or__, KS_QSTR___xor__, KS_QSTR___and__, KS_QSTR___lshift__, KS_QSTR___rshift__,
    KS_QSTR___add__, KS_QSTR___sub__, KS_QSTR___mul__, KS_QSTR___matmul__, KS_QSTR___floordiv__,
    KS_QSTR___truediv__, KS_QSTR___mod__, KS_QSTR___pow__,
    KS_QSTR___divmod__, KS_QSTR___contains__,
    KS_QSTR___ror__, KS_QSTR___rxor__, KS_QSTR___rand__, KS_QSTR___rlshift__, KS_QSTR___rrshift__,
    KS_QSTR___radd__, KS_QSTR___rsub__, KS_QSTR___rmul__, KS_QSTR___rmatmul__, KS_QSTR___rfloordiv__,
    KS_QSTR___rtruediv__, KS_QSTR___rmod__, KS_QSTR___rpow__,
};

// ---------------------------------------------------------------------------
// Unary operators.

ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg) {
    if (op == KS_UNARY_OP_NOT) {
        return ks_obj_new_bool(!ks_obj_is_true(arg));
    }
    if (ks_obj_is_small_int(arg)) {
        ks_int_t val = KS_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case KS_UNARY_OP_BOOL:
                return ks_obj_new_bool(val != 0);
            case KS_UNARY_OP_HASH:
            case KS_UNARY_OP_POSITIVE:
            case KS_UNARY_OP_INT_MAYBE:
                return arg;
            case KS_UNARY_OP_NEGATIVE:
                return ks_obj_new_int(-val);  // -(-2**30) no longer fits a small int
            case KS_UNARY_OP_ABS:
                return ks_obj_new_int(val < 0 ? -val : val);
            case KS_UNARY_OP_INVERT:
                return KS_OBJ_NEW_SMALL_INT(~val);
            default:
                break;
        }
    }
    if (op == KS_UNARY_OP_HASH && ks_obj_is_str(arg)) {
        GET_STR_HASH(arg, h);
        if (h == 0) {
            GET_STR_DATA_LEN(arg, data, len);
            h = qstr_compute_hash(data, len);
        }
        return KS_OBJ_NEW_SMALL_INT(h);
    }
    if (op == KS_UNARY_OP_HASH && ks_obj_is_exact_type(arg, &ks_type_bytes)) {
        ks_obj_str_t *b = (ks_obj_str_t *)KS_OBJ_TO_PTR(arg);
        size_t h = b->hash != 0 ? b->hash : qstr_compute_hash(b->data, b->len);
        return KS_OBJ_NEW_SMALL_INT(h);
    }
    const ks_obj_type_t *type = ks_obj_get_type(arg);
    if (KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ks_obj_t result = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != KS_OBJ_NULL) {
            return result;
        }
    } else if (op == KS_UNARY_OP_HASH) {
        // Identity hash, derived from the object word.
        return KS_OBJ_NEW_SMALL_INT((ks_uint_t)arg);
    }
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_const_true;
        case KS_UNARY_OP_INT_MAYBE:
        case KS_UNARY_OP_FLOAT_MAYBE:
        case KS_UNARY_OP_COMPLEX_MAYBE:
            return KS_OBJ_NULL;
        default:
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported type for %q: '%s'"),
                (qstr)ks_unary_op_method_name[op], ks_obj_get_type_str(arg));
    }
}

// ---------------------------------------------------------------------------
// Binary operators.

KS_NORETURN static void raise_unsupported_binary(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
        (qstr)ks_binary_op_method_name[op], ks_obj_get_type_qstr(lhs), ks_obj_get_type_qstr(rhs));
}

// Whether base ** exp fits 32 bits; the result in *out. exp > 0.
static bool small_int_power(ks_int_t base, ks_int_t exp, ks_int_t *out) {
    int64_t ans = 1;
    int64_t b = base;
    for (;;) {
        if (exp & 1) {
            ans *= b;
            if (ans != (int32_t)ans) {
                return false;
            }
        }
        exp >>= 1;
        if (exp == 0) {
            break;
        }
        b *= b;
        if (b != (int32_t)b) {
            return false;
        }
    }
    *out = (ks_int_t)ans;
    return true;
}

// Small int op small int. Returns null when the operands must be promoted to
// an int object and handled by the general path.
static ks_obj_t small_int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_int_t a = KS_OBJ_SMALL_INT_VALUE(lhs);
    ks_int_t b = KS_OBJ_SMALL_INT_VALUE(rhs);
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case KS_BINARY_OP_LESS:
            return ks_obj_new_bool(a < b);
        case KS_BINARY_OP_MORE:
            return ks_obj_new_bool(a > b);
        case KS_BINARY_OP_LESS_EQUAL:
            return ks_obj_new_bool(a <= b);
        case KS_BINARY_OP_MORE_EQUAL:
            return ks_obj_new_bool(a >= b);
        case KS_BINARY_OP_OR:
            return KS_OBJ_NEW_SMALL_INT(a | b);
        case KS_BINARY_OP_XOR:
            return KS_OBJ_NEW_SMALL_INT(a ^ b);
        case KS_BINARY_OP_AND:
            return KS_OBJ_NEW_SMALL_INT(a & b);
        case KS_BINARY_OP_LSHIFT:
            if (b < 0) {
                ks_raise_ValueError(KS_ERROR_TEXT("negative shift count"));
            }
            if (b <= 30 && (KS_SMALL_INT_MIN >> b) <= a && a <= (KS_SMALL_INT_MAX >> b)) {
                return KS_OBJ_NEW_SMALL_INT(a << b);
            }
            return KS_OBJ_NULL;
        case KS_BINARY_OP_RSHIFT:
            if (b < 0) {
                ks_raise_ValueError(KS_ERROR_TEXT("negative shift count"));
            }
            return KS_OBJ_NEW_SMALL_INT(a >> (b > 31 ? 31 : b));
        case KS_BINARY_OP_ADD:
            return ks_obj_new_int(a + b);
        case KS_BINARY_OP_SUBTRACT:
            return ks_obj_new_int(a - b);
        case KS_BINARY_OP_MULTIPLY: {
            // Two small ints multiply exactly in 64 bits: a product too large
            // for a small int becomes an int object straight away.
            int64_t p = (int64_t)a * (int64_t)b;
            if (p != (int32_t)p) {
                return ks_obj_new_int_from_ll(p);
            }
            return ks_obj_new_int((ks_int_t)p);
        }
        case KS_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                ks_raise_ZeroDivisionError();
            }
            return ks_obj_new_int(ks_small_int_floor_divide(a, b));
        case KS_BINARY_OP_MODULO:
            if (b == 0) {
                ks_raise_ZeroDivisionError();
            }
            return KS_OBJ_NEW_SMALL_INT(ks_small_int_modulo(a, b));
        case KS_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                ks_raise_ZeroDivisionError();
            }
            return ks_obj_new_float((ks_float_t)a / (ks_float_t)b);
        case KS_BINARY_OP_POWER: {
            if (b < 0) {
                return ks_obj_float_binary_op(KS_BINARY_OP_POWER, (ks_float_t)a, rhs);
            }
            if (b == 0) {
                return KS_OBJ_NEW_SMALL_INT(1);
            }
            ks_int_t r;
            if (!small_int_power(a, b, &r)) {
                return KS_OBJ_NULL;
            }
            return ks_obj_new_int(r);
        }
        case KS_BINARY_OP_DIVMOD: {
            if (b == 0) {
                ks_raise_ZeroDivisionError();
            }
            ks_obj_t items[2] = {
                ks_obj_new_int(ks_small_int_floor_divide(a, b)),
                KS_OBJ_NEW_SMALL_INT(ks_small_int_modulo(a, b)),
            };
            return ks_obj_new_tuple(2, items);
        }
        default:
            raise_unsupported_binary(op, lhs, rhs);
    }
}

ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op == KS_BINARY_OP_EQUAL || op == KS_BINARY_OP_NOT_EQUAL) {
        return ks_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == KS_BINARY_OP_IS) {
        return ks_obj_new_bool(lhs == rhs);
    }
    if (op == KS_BINARY_OP_IS_NOT) {
        return ks_obj_new_bool(lhs != rhs);
    }
    if (op == KS_BINARY_OP_NOT_IN) {
        return ks_obj_new_bool(!ks_obj_is_true(ks_binary_op(KS_BINARY_OP_IN, lhs, rhs)));
    }
    if (op == KS_BINARY_OP_EXCEPTION_MATCH) {
        if (ks_obj_is_exception_type(rhs)) {
            return ks_obj_new_bool(ks_obj_exception_match(lhs, rhs));
        }
        if (ks_obj_is_exact_type(rhs, &ks_type_tuple)) {
            size_t n;
            ks_obj_t *items;
            ks_obj_tuple_get(rhs, &n, &items);
            for (size_t i = 0; i < n; i++) {
                if (!ks_obj_is_exception_type(items[i])) {
                    raise_unsupported_binary(op, lhs, rhs);
                }
            }
            for (size_t i = 0; i < n; i++) {
                if (ks_obj_exception_match(lhs, items[i])) {
                    return ks_const_true;
                }
            }
            return ks_const_false;
        }
        raise_unsupported_binary(op, lhs, rhs);
    }

    // `x in y` asks the container y, whatever x is (the general case below).
    if (ks_obj_is_small_int(lhs) && op != KS_BINARY_OP_IN) {
        if (ks_obj_is_small_int(rhs)) {
            ks_obj_t res = small_int_binary_op(op, lhs, rhs);
            if (res != KS_OBJ_NULL) {
                return res;
            }
            // Overflow: redo the operation on an int object.
            lhs = ks_obj_new_int_from_ll(KS_OBJ_SMALL_INT_VALUE(lhs));
        } else if (ks_obj_is_float(rhs)) {
            ks_obj_t res = ks_obj_float_binary_op(op, (ks_float_t)KS_OBJ_SMALL_INT_VALUE(lhs), rhs);
            if (res == KS_OBJ_NULL) {
                raise_unsupported_binary(op, lhs, rhs);
            }
            return res;
        } else if (ks_obj_is_exact_type(rhs, &ks_type_complex)) {
            ks_obj_t res = ks_obj_complex_binary_op(op, (ks_float_t)KS_OBJ_SMALL_INT_VALUE(lhs), 0, rhs);
            if (res == KS_OBJ_NULL) {
                raise_unsupported_binary(op, lhs, rhs);
            }
            return res;
        }
    }

    // The general case: the left operand's type, then fallbacks.
    if (op == KS_BINARY_OP_IN) {
        op = KS_BINARY_OP_CONTAINS;
        ks_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    for (;;) {
        const ks_obj_type_t *type = ks_obj_get_type(lhs);
        if (KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
            ks_obj_t res = KS_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
            if (res != KS_OBJ_NULL) {
                return res;
            }
        }
        if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
            op = (ks_binary_op_t)(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
            continue;
        }
        if (op >= KS_BINARY_OP_OR && op <= KS_BINARY_OP_POWER) {
            op = (ks_binary_op_t)(op + (KS_BINARY_OP_REVERSE_OR - KS_BINARY_OP_OR));
            ks_obj_t t = lhs;
            lhs = rhs;
            rhs = t;
            const ks_obj_type_t *rtype = ks_obj_get_type(lhs);
            if (KS_OBJ_TYPE_HAS_SLOT(rtype, binary_op)) {
                ks_obj_t res = KS_OBJ_TYPE_GET_SLOT(rtype, binary_op)(op, lhs, rhs);
                if (res != KS_OBJ_NULL) {
                    return res;
                }
            }
            // Turn back for the message.
            op = (ks_binary_op_t)(op - (KS_BINARY_OP_REVERSE_OR - KS_BINARY_OP_OR));
            t = lhs;
            lhs = rhs;
            rhs = t;
        }
        break;
    }

    if (op == KS_BINARY_OP_CONTAINS) {
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(lhs, &iter_buf);
        ks_obj_t item;
        while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
            if (ks_obj_equal(item, rhs)) {
                return ks_const_true;
            }
        }
        return ks_const_false;
    }
    raise_unsupported_binary(op, lhs, rhs);
}

// ---------------------------------------------------------------------------
// Attributes.

void ks_convert_member_lookup(ks_obj_t self, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest) {
    if (!ks_obj_is_obj(member)) {
        dest[0] = member;
        return;
    }
    const ks_obj_type_t *m_type = ((ks_obj_base_t *)KS_OBJ_TO_PTR(member))->type;
    if (m_type->flags & KS_TYPE_FLAG_BINDS_SELF) {
        if (m_type->flags & KS_TYPE_FLAG_BUILTIN_FUN) {
            if (type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
                // A built-in function stored in a Python class acts as a static method.
                dest[0] = member;
            } else if (self == KS_OBJ_NULL && type != &ks_type_object) {
                dest[0] = ks_obj_new_checked_fun(type, member);
            } else {
                dest[0] = member;
                dest[1] = self;
            }
        } else {
            dest[0] = member;
            dest[1] = self;
        }
    } else if (m_type == &ks_type_staticmethod) {
        dest[0] = ((ks_obj_static_class_method_t *)KS_OBJ_TO_PTR(member))->fun;
    } else if (m_type == &ks_type_classmethod) {
        const void *cls = type;
        if (self != KS_OBJ_NULL) {
            cls = ks_obj_is_type_obj(self) ? (const void *)self : (const void *)ks_obj_get_type(self);
        }
        dest[0] = ((ks_obj_static_class_method_t *)KS_OBJ_TO_PTR(member))->fun;
        dest[1] = KS_OBJ_FROM_PTR((void *)cls);
    } else if (m_type == &ks_type_property && !(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) && self != KS_OBJ_NULL) {
        ks_obj_t getter = ((ks_obj_property_t *)KS_OBJ_TO_PTR(member))->proxy[0];
        if (getter == ks_const_none) {
            ks_raise_AttributeError(KS_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ks_call_function_1(getter, self);
    } else {
        dest[0] = member;
    }
}

void ks_load_method_maybe(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
    const ks_obj_type_t *type = ks_obj_get_type(obj);
    if (attr == KS_QSTR___class__) {
        dest[0] = KS_OBJ_FROM_PTR((void *)type);
        return;
    }
    if (attr == KS_QSTR___next__ && (type->flags & (KS_TYPE_FLAG_ITER_IS_ITERNEXT | KS_TYPE_FLAG_ITER_IS_CUSTOM))) {
        dest[0] = KS_OBJ_FROM_PTR((void *)&ks_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, attr)) {
        KS_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[1] != KS_OBJ_SENTINEL) {
            return;
        }
        dest[1] = KS_OBJ_NULL;
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        ks_map_t *locals_map = &KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        ks_map_elem_t *elem = ks_map_lookup(locals_map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP);
        if (elem != NULL) {
            if (ks_obj_is_exact_type(elem->value, &ks_type_property)
                && !(type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS)) {
                return;
            }
            ks_convert_member_lookup(obj, type, elem->value, dest);
        }
    }
}

void ks_load_method(ks_obj_t base, qstr attr, ks_obj_t *dest) {
    ks_load_method_maybe(base, attr, dest);
    if (dest[0] == KS_OBJ_NULL) {
        if (ks_obj_is_type_obj(base)) {
            ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                (qstr)((const ks_obj_type_t *)KS_OBJ_TO_PTR(base))->name, attr);
        }
        ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("'%s' object has no attribute '%q'"),
            ks_obj_get_type_str(base), attr);
    }
}

void ks_load_method_protected(ks_obj_t obj, qstr attr, ks_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        ks_obj_t exc = (ks_obj_t)nlr.ret_val;
        if (!catch_all_exc && !ks_obj_is_subclass_fast(ks_obj_get_type(exc), &ks_type_AttributeError)) {
            nlr_jump(nlr.ret_val);
        }
        dest[0] = KS_OBJ_NULL;
        dest[1] = KS_OBJ_NULL;
    }
}

ks_obj_t ks_load_attr(ks_obj_t base, qstr attr) {
    ks_obj_t dest[2];
    ks_load_method(base, attr, dest);
    if (dest[1] == KS_OBJ_NULL) {
        return dest[0];
    }
    return ks_obj_new_bound_meth(dest[0], dest[1]);
}

void ks_store_attr(ks_obj_t base, qstr attr, ks_obj_t value) {
    const ks_obj_type_t *type = ks_obj_get_type(base);
    if (KS_OBJ_TYPE_HAS_SLOT(type, attr)) {
        ks_obj_t dest[2] = {KS_OBJ_SENTINEL, value};
        KS_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == KS_OBJ_NULL) {
            return;
        }
    } else if (KS_OBJ_TYPE_HAS_SLOT(type, locals_dict) && ks_obj_is_obj(base)) {
        ks_map_t *locals_map = &KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        ks_map_elem_t *elem = ks_map_lookup(locals_map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP);
        if (elem != NULL && ks_obj_is_exact_type(elem->value, &ks_type_property)) {
            const ks_obj_t *proxy = ((ks_obj_property_t *)KS_OBJ_TO_PTR(elem->value))->proxy;
            if (value != KS_OBJ_NULL && proxy[1] != ks_const_none) {
                ks_call_function_2(proxy[1], base, value);
                return;
            }
            if (value == KS_OBJ_NULL && proxy[2] != ks_const_none) {
                ks_call_function_1(proxy[2], base);
                return;
            }
        }
    }
    ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("can't set attribute '%q'"), attr);
}
