// dict and OrderedDict over the maps (an OrderedDict map is ordered), their
// item/key/value views, and the dict iterator, which walks the table from slot
// 0 skipping empty and deleted slots: insertion order for ordered maps, table
// order otherwise.
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/objtuple.h"
#include "py/map_index.h"

// Nearly all the work is done by ks_map_lookup: its lookup kind decides whether a call reads, adds
// or removes an entry, and callers then read or write the value through the slot it returns.
// Functions that take a dict object first pass it through dict_self to reach the record that holds
// the map. Paths that change an existing dict call dict_check_mutable before they touch its table,
// so a fixed map raises TypeError unchanged. Construction, update and the | operators all merge
// through dict_update. Printing, comparison, merging and both iterators share dict_iter_next and
// keep their own slot index as the cursor.
static ks_obj_dict_t *dict_self(ks_obj_t o) {
    return (ks_obj_dict_t *)ks_obj_native(o, &ks_type_dict);
}

// Declared early because construction and the | operators, which come first, merge through it.
static ks_obj_t dict_update(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs);

// Next live slot at or after *cur, or null.
static ks_map_elem_t *dict_iter_next(ks_obj_dict_t *dict, size_t *cur) {
    // The capacity is read again on each call, so a walk continues over the current table if it
    // was resized between two steps. The bound is alloc, not used, because live entries of a
    // hashed table can lie anywhere in it.
    size_t max = dict->map.alloc;
    ks_map_t *map = &dict->map;
    size_t i = *cur;
    for (; i < max; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            *cur = i + 1;
            // The result points into the table itself, so callers take the key and value from it
            // before anything can change the map. The cursor already stands one past this slot:
            // with live slots 0 and 3, successive calls leave it at 1, then 4, then alloc.
            return &(map->table[i]);
        }
    }
    *cur = max;
    return nullptr;
}

// Raises TypeError without a message text when the map is fixed, as constant dicts are. It must
// run before any lookup that adds or removes, since such a lookup alters the table by itself.
static void dict_check_mutable(ks_obj_dict_t *self) {
    if (self->map.is_fixed) {
        ks_raise_TypeError(nullptr);
    }
}

// Writes the entries in walk order between braces. A type other than plain dict is wrapped in its
// name, as in OrderedDict({'a': 1}), but not in JSON, which has no such notation.
static void dict_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_dict_t *self = dict_self(self_in);
    bool first = true;
    const char *item_separator = ", ";
    const char *key_separator = ": ";
    if (kind == PRINT_JSON) {
        // JSON output takes its separators from the extended print record, so a caller that passes
        // PRINT_JSON must supply a print object of that extended kind.
        item_separator = KS_PRINT_GET_EXT(print)->item_separator;
        key_separator = KS_PRINT_GET_EXT(print)->key_separator;
    } else {
        // Str printing becomes repr here, so nested strings keep their quotes: str({'a': 'b'})
        // shows {'a': 'b'}.
        kind = PRINT_REPR;
    }
    if (kind != PRINT_JSON && self->base.type != &ks_type_dict) {
        ks_printf(print, "%q(", self->base.type->name);
    }
    ks_print_str(print, "{");
    size_t cur = 0;
    ks_map_elem_t *next;
    while ((next = dict_iter_next(self, &cur)) != nullptr) {
        if (!first) {
            ks_print_str(print, item_separator);
        }
        first = false;
        // JSON object keys must be strings, so other keys are printed and then wrapped in quotes:
        // {1: 2} becomes {"1": 2}. String keys get their quotes from their own printer.
        bool add_quote = kind == PRINT_JSON && !ks_obj_is_str(next->key);
        if (add_quote) {
            ks_print_str(print, "\"");
        }
        ks_obj_print_helper(print, next->key, kind);
        if (add_quote) {
            ks_print_str(print, "\"");
        }
        ks_print_str(print, key_separator);
        ks_obj_print_helper(print, next->value, kind);
    }
    ks_print_str(print, "}");
    if (kind != PRINT_JSON && self->base.type != &ks_type_dict) {
        ks_print_str(print, ")");
    }
}

// Builds an empty dict, gives it the requested type, and leaves positional and keyword arguments
// to dict_update.
ks_obj_t ks_obj_dict_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_t dict_out = ks_obj_new_dict(0);
    ks_obj_dict_t *dict = dict_self(dict_out);
    dict->base.type = type;
    if (type == &ks_type_ordereddict) {
        // Set before any entry is stored, so that the entries from the arguments already go in by
        // insertion order.
        dict->map.is_ordered = 1;
    }
    if (n_args > 0 || n_kw > 0) {
        // With keywords alone, args[0] is the first keyword's name. It does no harm in args2,
        // because dict_update is then told it has one argument and does not look at the second.
        ks_obj_t args2[2] = {dict_out, args[0]};  // args[0] is always valid, even if it's not a positional arg
        ks_map_t kwargs;
        // The keyword pairs lie right after the positional arguments, so the map is laid over that
        // array with no copy. For dict(x, a=1), args is x, a, 1 and the table starts at index 1
        // with one pair.
        ks_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        dict_update(n_args + 1, args2, &kwargs);  // dict_update will check that n_args + 1 == 1 or 2
    }
    return dict_out;
}

// Truth and length both come from the count of live entries. A null result tells the caller the
// operation is not supported; hashing ends there too.
static ks_obj_t dict_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->map.used != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(self->map.used);
        default:
            return KS_OBJ_NULL;
    }
}

// The right operand may be of any type. Equality with something that is not a dict is false, while
// | with it returns null to mean unsupported.
static ks_obj_t dict_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_dict_t *o = dict_self(lhs_in);
    switch (op) {
        case KS_BINARY_OP_CONTAINS: {
            ks_map_elem_t *elem = ks_map_lookup(&o->map, rhs_in, KS_MAP_LOOKUP);
            return ks_obj_new_bool(elem != nullptr);
        }
        case KS_BINARY_OP_EQUAL: {
            // Order counts when both sides are ordered: a, b and b, a with the same values differ
            // here, yet either equals a plain dict with those entries.
            if (ks_obj_is_type(lhs_in, &ks_type_ordereddict) && ks_obj_is_type(rhs_in, &ks_type_ordereddict)) {
                // both ordered: compare entries pairwise in order
                ks_obj_dict_t *rhs = dict_self(rhs_in);
                if (o->map.used != rhs->map.used) {
                    return ks_const_false;
                }
                // Each side has its own cursor, because the same entry can sit at different slot
                // numbers in the two tables.
                size_t c1 = 0, c2 = 0;
                ks_map_elem_t *e1, *e2;
                while ((e1 = dict_iter_next(o, &c1)) != nullptr) {
                    e2 = dict_iter_next(rhs, &c2);
                    if (e2 == nullptr || !ks_obj_equal(e1->key, e2->key) || !ks_obj_equal(e1->value, e2->value)) {
                        return ks_const_false;
                    }
                }
                return ks_const_true;
            }
            if (ks_obj_is_dict_or_ordereddict(rhs_in)) {
                ks_obj_dict_t *rhs = dict_self(rhs_in);
                // The loop below checks just that the left entries exist on the right. Without the
                // equal counts, {a: 1} would compare equal to {a: 1, b: 2}.
                if (o->map.used != rhs->map.used) {
                    return ks_const_false;
                }
                size_t cur = 0;
                ks_map_elem_t *next;
                while ((next = dict_iter_next(o, &cur)) != nullptr) {
                    ks_map_elem_t *elem = ks_map_lookup(&rhs->map, next->key, KS_MAP_LOOKUP);
                    if (elem == nullptr || !ks_obj_equal(next->value, elem->value)) {
                        return ks_const_false;
                    }
                }
                return ks_const_true;
            }
            return ks_const_false;
        }
        case KS_BINARY_OP_OR:
        case KS_BINARY_OP_INPLACE_OR: {
            if (!ks_obj_is_dict_or_ordereddict(rhs_in)) {
                return KS_OBJ_NULL;
            }
            // Plain | merges into a copy and leaves the left operand alone; |= merges into the
            // left operand itself. Either way the right operand's values win for keys that both
            // have.
            ks_obj_t target = op == KS_BINARY_OP_OR ? ks_obj_dict_copy(lhs_in) : lhs_in;
            ks_obj_t args[2] = {target, rhs_in};
            dict_update(2, args, nullptr);
            return target;
        }
        default:
            return KS_OBJ_NULL;
    }
}

// Raises KeyError carrying the key itself when it is absent; no default is involved.
ks_obj_t ks_obj_dict_get(ks_obj_t self_in, ks_obj_t index) {
    ks_obj_dict_t *self = dict_self(self_in);
    ks_map_elem_t *elem = ks_map_lookup(&self->map, index, KS_MAP_LOOKUP);
    if (elem == nullptr) {
        ks_raise_type_arg(&ks_type_KeyError, index);
    }
    return elem->value;
}

// One entry point for three operations, told apart by value: null deletes, the sentinel loads, and
// anything else is stored.
static ks_obj_t dict_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value == KS_OBJ_NULL) {
        ks_obj_dict_delete(self_in, index);
        return ks_const_none;
    }
    if (value == KS_OBJ_SENTINEL) {
        return ks_obj_dict_get(self_in, index);
    }
    ks_obj_dict_store(self_in, index, value);
    return ks_const_none;
}

// Iteration over the keys, built in the caller's buffer.
typedef struct {
    // The position is a slot index rather than a pointer, so it stays usable if the table is
    // moved. The reference to the dict keeps it alive while the iterator is in use.
    ks_obj_base_t base;
    ks_fun_1_t iternext;
    ks_obj_t dict;
    size_t cur;
} dict_it_t;

static ks_obj_t dict_it_iternext(ks_obj_t self_in) {
    dict_it_t *self = (dict_it_t *)KS_OBJ_TO_PTR(self_in);
    ks_map_elem_t *next = dict_iter_next(dict_self(self->dict), &self->cur);
    if (next == nullptr) {
        return KS_OBJ_STOP_ITERATION;
    }
    return next->key;
}

// The type is the generic iterator type, which finds the step function in the iternext field, so
// base and iternext must stay the first two fields in that order.
static ks_obj_t dict_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(dict_it_t) <= sizeof(ks_obj_iter_buf_t), "fits the caller's buffer");
    dict_it_t *o = (dict_it_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_polymorph_iter;
    o->iternext = dict_it_iternext;
    o->dict = self_in;
    o->cur = 0;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t dict_clear(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_self(self_in);
    dict_check_mutable(self);
    ks_map_clear(&self->map);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

// The new dict is created with the source's slot count, not its entry count, because the table is
// copied as a whole. The type is taken over too, so a copied OrderedDict stays one.
ks_obj_t ks_obj_dict_copy(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_self(self_in);
    ks_obj_t other_out = ks_obj_new_dict(self->map.alloc);
    ks_obj_dict_t *other = dict_self(other_out);
    other->base.type = self->base.type;
    ks_map_copy_table(&other->map, &self->map);
    return other_out;
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, ks_obj_dict_copy);

// args[0] is the class, args[1] the iterable and args[2] the optional value. The same value object
// is stored under every key, so a mutable one is shared by all entries.
static ks_obj_t dict_fromkeys(size_t n_args, const ks_obj_t *args) {
    ks_obj_t iter = ks_getiter(args[1], nullptr);
    ks_obj_t value = n_args > 2 ? args[2] : ks_const_none;
    ks_obj_t next;
    ks_obj_t len = ks_obj_len_maybe(args[1]);
    ks_obj_t self_out;
    // The length is just a sizing hint; iterables without one, such as generators, start from an
    // empty table. Repeated keys collapse: [1, 1, 2] asks for room for 3 and ends with 2 entries.
    if (len == KS_OBJ_NULL) {
        self_out = ks_obj_new_dict(0);
    } else {
        self_out = ks_obj_new_dict(KS_OBJ_SMALL_INT_VALUE(len));
    }
    ks_obj_dict_t *self = dict_self(self_out);
    // called as a class method on dict or OrderedDict
    if (args[0] == KS_OBJ_FROM_PTR(&ks_type_ordereddict)) {
        self->base.type = &ks_type_ordereddict;
        self->map.is_ordered = 1;
    }
    while ((next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        // The iterator yields keys, and adding a key already present returns its existing slot,
        // which simply gets the same value again.
        ks_map_lookup(&self->map, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    }
    return self_out;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
static KS_DEFINE_CONST_CLASSMETHOD_OBJ(dict_fromkeys_obj, KS_ROM_PTR(&dict_fromkeys_fun_obj));

// get, setdefault and pop share one helper.
static ks_obj_t dict_get_helper(size_t n_args, const ks_obj_t *args, ks_map_lookup_kind_t lookup_kind) {
    ks_obj_dict_t *self = dict_self(args[0]);
    // Checked before the lookup, so pop on a fixed dict raises TypeError even when the key is
    // missing.
    if (lookup_kind != KS_MAP_LOOKUP) {
        dict_check_mutable(self);
    }
    ks_map_elem_t *elem = ks_map_lookup(&self->map, args[1], lookup_kind);
    ks_obj_t value;
    // Two kinds of miss meet here: a null slot when a read or removal found nothing, and a slot
    // with a null value when setdefault has just added the key.
    if (elem == nullptr || elem->value == KS_OBJ_NULL) {
        // Without a default, pop raises KeyError, while get and setdefault fall back to None.
        if (n_args == 2) {
            if (lookup_kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                ks_raise_type_arg(&ks_type_KeyError, args[1]);
            } else {
                value = ks_const_none;
            }
        } else {
            value = args[2];
        }
        // An adding lookup returns a slot, so elem is not null here. The store must happen, or the
        // new key would be left with a null value.
        if (lookup_kind == KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            elem->value = value;
        }
    } else {
        // After a removal the returned slot still holds the old value, so it is read first and
        // cleared afterwards.
        value = elem->value;
        if (lookup_kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
            elem->value = KS_OBJ_NULL;  // so that the value is not kept alive
        }
    }
    return value;
}

static ks_obj_t dict_get(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

static ks_obj_t dict_pop(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

static ks_obj_t dict_setdefault(size_t n_args, const ks_obj_t *args) {
    return dict_get_helper(n_args, args, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

// The map chooses which entry to take and reports false when it is empty, which becomes a
// KeyError. The removed pair is returned as a new tuple.
static ks_obj_t dict_popitem(ks_obj_t self_in) {
    ks_obj_dict_t *self = dict_self(self_in);
    dict_check_mutable(self);
    ks_obj_t items[2];
    if (!ks_map_pop_item(&self->map, &items[0], &items[1])) {
        ks_raise_msg_varg(&ks_type_KeyError, KS_ERROR_TEXT("pop from empty %q"), KS_QSTR_dict);
    }
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);

// Merges an optional positional source and then the keywords into args[0]. The source may be a
// dict, an instance with a dict part, or an iterable of pairs. kwargs may be null, which the |
// operators use.
static ks_obj_t dict_update(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    ks_obj_dict_t *self = dict_self(args[0]);
    ks_arg_check_num(n_args, kwargs == nullptr ? 0 : kwargs->used, 1, 2, true);
    dict_check_mutable(self);
    if (n_args == 2) {
        ks_obj_t other = args[1];
        if (ks_obj_is_obj(other) && (ks_obj_get_type(other)->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
            // an instance of a dict subclass gives its dict part
            ks_obj_t native = ks_obj_cast_to_native_base(other, &ks_type_dict);
            // An instance without a usable dict part stays as it is and is treated below as an
            // iterable of pairs.
            other = native != KS_OBJ_NULL && ks_obj_is_dict_or_ordereddict(native) ? native : other;
        }
        if (ks_obj_is_dict_or_ordereddict(other)) {
            // copy entries in iteration order; nothing to do for the dict itself
            if (args[0] != other) {
                size_t cur = 0;
                ks_map_elem_t *elem;
                while ((elem = dict_iter_next(dict_self(other), &cur)) != nullptr) {
                    // A key already present keeps its slot and has its value replaced.
                    ks_map_lookup(&self->map, elem->key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = elem->value;
                }
            }
        } else {
            ks_obj_t iter = ks_getiter(other, nullptr);
            ks_obj_t next;
            while ((next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
                ks_obj_t inneriter = ks_getiter(next, nullptr);
                ks_obj_t key = ks_iternext(inneriter);
                ks_obj_t value = ks_iternext(inneriter);
                // The third step must report the end, so each item has to yield exactly two
                // values: 'ab' stores 'a': 'b', while 'a' and 'abc' raise ValueError. Pairs stored
                // before a bad item remain in the dict.
                ks_obj_t stop = ks_iternext(inneriter);
                if (key == KS_OBJ_STOP_ITERATION || value == KS_OBJ_STOP_ITERATION || stop != KS_OBJ_STOP_ITERATION) {
                    ks_raise_ValueError(KS_ERROR_TEXT("dict update sequence has wrong length"));
                } else {
                    ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
                }
            }
        }
    }
    // Keywords are applied last and so override the positional source: updating with {'a': 1} and
    // a=2 leaves a as 2.
    if (kwargs != nullptr) {
        for (size_t i = 0; i < kwargs->alloc; i++) {
            if (ks_map_slot_is_filled(kwargs, i)) {
                ks_map_lookup(&self->map, kwargs->table[i].key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = kwargs->table[i].value;
            }
        }
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);

// Moves one entry to either end by shifting its neighbours in the table. This relies on an ordered
// map keeping its live entries packed in slots 0 to used - 1, in insertion order.
static ks_obj_t dict_move_to_end(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_key, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_last, KS_ARG_BOOL, {.u_bool = true}},
    };
    // Plain dict shares the method table, so this method can be reached there as well. Its hashed
    // table must not be shifted, because a slot's place there depends on the key's hash.
    if (!ks_obj_is_type(args[0], &ks_type_ordereddict)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), KS_QSTR_self, KS_QSTR_OrderedDict,
            ks_obj_get_type_qstr(args[0]));
    }
    ks_arg_val_t vals[2];
    // self is skipped, so the parser sees just the key and the optional last flag, which defaults
    // to true.
    ks_arg_parse_all(n_args - 1, args + 1, kwargs, KS_ARRAY_SIZE(allowed_args), allowed_args, vals);
    ks_obj_dict_t *self = dict_self(args[0]);
    dict_check_mutable(self);
    ks_map_t *map = &self->map;
    ks_map_elem_t *elem = ks_map_lookup(map, vals[0].u_obj, KS_MAP_LOOKUP);
    if (elem == nullptr) {
        ks_raise_type_arg(&ks_type_KeyError, vals[0].u_obj);
    }
    // Taken by value because elem points into the table, and the shift below overwrites that slot.
    ks_map_elem_t moved = *elem;
    size_t pos = elem - map->table;
    if (vals[1].u_bool) {
        // Entries after pos move down one slot and the last slot is refilled. With a, b, c, d and
        // b at pos 1, two entries move, giving a, c, d, b. If the entry is last already, nothing
        // moves.
        memmove(&map->table[pos], &map->table[pos + 1], (map->used - pos - 1) * sizeof(ks_map_elem_t));
        map->table[map->used - 1] = moved;
    } else {
        // Entries before pos move up one slot and slot 0 is refilled: with a, b, c, d and c at pos
        // 2, two entries move, giving c, a, b, d.
        memmove(&map->table[1], &map->table[0], pos * sizeof(ks_map_elem_t));
        map->table[0] = moved;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 1, dict_move_to_end);

// Views.
typedef enum { KS_DICT_VIEW_ITEMS = 0, KS_DICT_VIEW_KEYS = 1, KS_DICT_VIEW_VALUES = 2 } ks_dict_view_kind_t;

// A view holds a reference to its dict and no entries, so later changes to the dict show through
// it. kind chooses what iteration yields and also indexes the name table in dict_view_print, so
// the enum values and that table must stay in step.
typedef struct _ks_obj_dict_view_t {
    ks_obj_base_t base;
    ks_obj_t dict;
    ks_dict_view_kind_t kind;
} ks_obj_dict_view_t;

// Laid out like dict_it_t with the kind added at the end; the generic iterator type needs base and
// iternext first.
typedef struct {
    ks_obj_base_t base;
    ks_fun_1_t iternext;
    ks_obj_t dict;
    size_t cur;
    ks_dict_view_kind_t kind;
} dict_view_it_t;

// Takes the next live slot and shapes it by kind. An items view makes a new tuple at each step,
// while keys and values hand back the stored objects.
static ks_obj_t dict_view_it_iternext(ks_obj_t self_in) {
    dict_view_it_t *self = (dict_view_it_t *)KS_OBJ_TO_PTR(self_in);
    ks_map_elem_t *next = dict_iter_next(dict_self(self->dict), &self->cur);
    if (next == nullptr) {
        return KS_OBJ_STOP_ITERATION;
    }
    switch (self->kind) {
        case KS_DICT_VIEW_ITEMS:
        default: {
            ks_obj_t items[] = {next->key, next->value};
            return ks_obj_new_tuple(2, items);
        }
        case KS_DICT_VIEW_KEYS:
            return next->key;
        case KS_DICT_VIEW_VALUES:
            return next->value;
    }
}

static ks_obj_t dict_view_getiter(ks_obj_t view_in, ks_obj_iter_buf_t *iter_buf) {
    // Bounds the record to the buffer size plus one word, so adding a field may stop the build
    // here.
    static_assert(sizeof(dict_view_it_t) <= sizeof(ks_obj_iter_buf_t) + sizeof(ks_obj_t), "iterator record");
    ks_obj_dict_view_t *view = (ks_obj_dict_view_t *)KS_OBJ_TO_PTR(view_in);
    // one word more than the caller's buffer holds: always allocate
    dict_view_it_t *o = (dict_view_it_t *)m_malloc(sizeof(dict_view_it_t));
    o->base.type = &ks_type_polymorph_iter;
    o->iternext = dict_view_it_iternext;
    // The iterator refers to the dict directly and does not need the view afterwards.
    o->dict = view->dict;
    o->cur = 0;
    o->kind = view->kind;
    return KS_OBJ_FROM_PTR(o);
}

// Runs the view's own iterator, so the entries appear in the form that iteration gives:
// dict_items([('a', 1)]) or dict_keys(['a']).
static void dict_view_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    static const char *const names[] = {"dict_items", "dict_keys", "dict_values"};
    ks_obj_dict_view_t *self = (ks_obj_dict_view_t *)KS_OBJ_TO_PTR(self_in);
    bool first = true;
    ks_print_str(print, names[self->kind]);
    ks_print_str(print, "([");
    ks_obj_t self_iter = dict_view_getiter(self_in, nullptr);
    ks_obj_t next;
    while ((next = ks_iternext(self_iter)) != KS_OBJ_STOP_ITERATION) {
        if (!first) {
            ks_print_str(print, ", ");
        }
        first = false;
        ks_obj_print_helper(print, next, PRINT_REPR);
    }
    ks_print_str(print, "])");
}

// Apart from the values hash, the answer is the dict's own: length and truth follow its live
// entries, and hashing a keys or items view returns null as unsupported.
static ks_obj_t dict_view_unary_op(ks_unary_op_t op, ks_obj_t o_in) {
    ks_obj_dict_view_t *o = (ks_obj_dict_view_t *)KS_OBJ_TO_PTR(o_in);
    // the values view hashes by identity
    if (op == KS_UNARY_OP_HASH && o->kind == KS_DICT_VIEW_VALUES) {
        return KS_OBJ_NEW_SMALL_INT((ks_uint_t)o_in);
    }
    return dict_unary_op(op, o->dict);
}

// Handles just the in test on a keys view, which becomes a hashed lookup in the dict. Everything
// else returns null.
static ks_obj_t dict_view_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_dict_view_t *o = (ks_obj_dict_view_t *)KS_OBJ_TO_PTR(lhs_in);
    if (o->kind != KS_DICT_VIEW_KEYS) {
        return KS_OBJ_NULL;
    }
    if (op != KS_BINARY_OP_CONTAINS) {
        return KS_OBJ_NULL;
    }
    return dict_binary_op(op, o->dict, rhs_in);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_dict_view, KS_QSTR_dict_view, KS_TYPE_FLAG_NONE,
    print, dict_view_print,
    unary_op, dict_view_unary_op,
    binary_op, dict_view_binary_op,
    iter, (const void *)dict_view_getiter);

// Shared by items, keys and values, which differ in nothing but the kind they pass; no entries are
// copied, whatever the size of the dict.
static ks_obj_t dict_view_new(ks_obj_t dict, ks_dict_view_kind_t kind) {
    ks_obj_dict_view_t *o = ks_obj_malloc(ks_obj_dict_view_t, &ks_type_dict_view);
    o->dict = dict;
    o->kind = kind;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t dict_items(ks_obj_t self_in) {
    return dict_view_new(self_in, KS_DICT_VIEW_ITEMS);
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);

static ks_obj_t dict_keys(ks_obj_t self_in) {
    return dict_view_new(self_in, KS_DICT_VIEW_KEYS);
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);

static ks_obj_t dict_values(ks_obj_t self_in) {
    return dict_view_new(self_in, KS_DICT_VIEW_VALUES);
}
static KS_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);

// One table serves both dict types, so a method added here appears on both and must check the type
// itself if it suits one of them. The last three rows make the subscript operations reachable by
// name.
static const ks_rom_map_elem_t dict_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&dict_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&dict_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_fromkeys), KS_ROM_PTR(&dict_fromkeys_obj)},
    {KS_ROM_QSTR(KS_QSTR_get), KS_ROM_PTR(&dict_get_obj)},
    {KS_ROM_QSTR(KS_QSTR_items), KS_ROM_PTR(&dict_items_obj)},
    {KS_ROM_QSTR(KS_QSTR_keys), KS_ROM_PTR(&dict_keys_obj)},
    {KS_ROM_QSTR(KS_QSTR_move_to_end), KS_ROM_PTR(&dict_move_to_end_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&dict_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_popitem), KS_ROM_PTR(&dict_popitem_obj)},
    {KS_ROM_QSTR(KS_QSTR_setdefault), KS_ROM_PTR(&dict_setdefault_obj)},
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&dict_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_values), KS_ROM_PTR(&dict_values_obj)},
    {KS_ROM_QSTR(KS_QSTR___getitem__), KS_ROM_PTR(&ks_op_getitem_obj)},
    {KS_ROM_QSTR(KS_QSTR___setitem__), KS_ROM_PTR(&ks_op_setitem_obj)},
    {KS_ROM_QSTR(KS_QSTR___delitem__), KS_ROM_PTR(&ks_op_delitem_obj)},
};
static KS_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_dict, KS_QSTR_dict, KS_TYPE_FLAG_PRINT_JSON,
    make_new, ks_obj_dict_make_new,
    print, dict_print,
    unary_op, dict_unary_op,
    binary_op, dict_binary_op,
    subscr, dict_subscr,
    iter, (const void *)dict_getiter,
    locals_dict, &dict_locals_dict);

// Uses the same handlers as dict. Ordering comes from the map's is_ordered flag, not from this
// type, so code that creates an OrderedDict must set both, as construction and fromkeys do.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_ordereddict, KS_QSTR_OrderedDict, KS_TYPE_FLAG_PRINT_JSON,
    make_new, ks_obj_dict_make_new,
    print, dict_print,
    unary_op, dict_unary_op,
    binary_op, dict_binary_op,
    subscr, dict_subscr,
    iter, (const void *)dict_getiter,
    parent, &ks_type_dict,
    locals_dict, &dict_locals_dict);

// Sets up a record whose storage the caller provides. The type is plain dict, so a caller wanting
// another type changes it afterwards; n_args is the number of entries to make room for.
void ks_obj_dict_init(ks_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &ks_type_dict;
    ks_map_init(&dict->map, n_args);
}

ks_obj_t ks_obj_new_dict(size_t n_args) {
    ks_obj_dict_t *o = ks_obj_malloc(ks_obj_dict_t, &ks_type_dict);
    ks_obj_dict_init(o, n_args);
    return KS_OBJ_FROM_PTR(o);
}

// Counts live entries, not table slots.
size_t ks_obj_dict_len(ks_obj_t self_in) {
    return dict_self(self_in)->map.used;
}

// Adds the key or replaces its value, and raises TypeError on a fixed map. Returns the dict it was
// given, not the value.
ks_obj_t ks_obj_dict_store(ks_obj_t self_in, ks_obj_t key, ks_obj_t value) {
    ks_obj_dict_t *self = dict_self(self_in);
    dict_check_mutable(self);
    ks_map_lookup(&self->map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// A pop whose result is dropped. The count of 2 means no default, so a missing key raises KeyError
// and the helper does not read a third argument.
ks_obj_t ks_obj_dict_delete(ks_obj_t self_in, ks_obj_t key) {
    ks_obj_t args[2] = {self_in, key};
    dict_get_helper(2, args, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    return self_in;
}
