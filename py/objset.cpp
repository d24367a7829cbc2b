// set and frozenset over the open-addressing key table. A frozenset is built
// like a set and then given its type; only frozenset hashes.
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/map_index.h"

// Implements the mutable and the frozen set type on one record, a type header followed by a hash
// table, so both share the constructor, printer, iterator and operators. Items flow from an
// iterable through for_each_item into ks_set_lookup, whose mode argument decides between finding,
// adding, removing and toggling. Operations that give a new set mostly copy the left operand with
// set_copy and change the copy, which therefore keeps the left operand's type. Script-visible
// methods that change their receiver run check_set first, which refuses a frozenset; some inner
// helpers leave that check out because a fresh frozenset copy still has to be filled.
typedef struct _ks_obj_set_t {
    ks_obj_base_t base;
    ks_set_t set;
} ks_obj_set_t;

// Tries the object as a set first and as a frozenset second. If it is neither, the result is null,
// and the callers here use it unchecked, so they must pass one of the two.
static ks_obj_set_t *set_self(ks_obj_t o) {
    void *native = ks_obj_native(o, &ks_type_set);
    return (ks_obj_set_t *)(native != nullptr ? native : ks_obj_native(o, &ks_type_frozenset));
}

static bool is_set_or_frozenset(ks_obj_t o) {
    return ks_obj_is_type(o, &ks_type_set) || ks_obj_is_type(o, &ks_type_frozenset);
}

// The guard of the mutating methods: a frozenset fails the test and gets a TypeError without a
// message. Leaving it out of a new mutator would let scripts alter a frozenset and so change its
// hash.
static void check_set(ks_obj_t o) {
    if (!ks_obj_is_type(o, &ks_type_set)) {
        ks_raise_TypeError(nullptr);
    }
}

static void set_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_set_t *self = set_self(self_in);
    bool is_frozen = ks_obj_is_type(self_in, &ks_type_frozenset);
    // An empty set needs its own spelling, because {} is an empty dict in Python.
    if (self->set.used == 0) {
        ks_print_str(print, is_frozen ? "frozenset()" : "set()");
        return;
    }
    bool first = true;
    if (is_frozen) {
        ks_print_str(print, "frozenset(");
    }
    ks_print_str(print, "{");
    // Walks the slots of the table, so items come out in table order rather than insertion order,
    // and empty slots are skipped. A frozenset of 1 and 2 may print as frozenset({1, 2}).
    for (size_t i = 0; i < self->set.alloc; i++) {
        if (ks_set_slot_is_filled(&self->set, i)) {
            if (!first) {
                ks_print_str(print, ", ");
            }
            first = false;
            ks_obj_print_helper(print, self->set.table[i], PRINT_REPR);
        }
    }
    ks_print_str(print, "}");
    if (is_frozen) {
        ks_print_str(print, ")");
    }
}

// Calls f(item) for every item of iterable, whose iterator the caller has
// just made (iter). Lists, tuples and sets are walked directly, step for step
// as their iterators walk them: a list's length and items and a set's table
// are read afresh at every step, since f may run code that changes them. (The
// iterator is still made, so the heap sees the same allocations.)
template <typename F>
static void for_each_item(ks_obj_t iterable, ks_obj_t iter, F f) {
    // The exact type is tested, because a subclass can define its own __iter__; such an object
    // takes the iterator loop at the end.
    if (ks_obj_is_exact_type(iterable, &ks_type_list)) {
        for (size_t i = 0;; i++) {
            size_t len;
            ks_obj_t *items;
            ks_obj_list_get(iterable, &len, &items);
            if (i >= len) {
                return;
            }
            f(items[i]);
        }
    }
    if (ks_obj_is_exact_type(iterable, &ks_type_tuple)) {
        // Length and items are read once here, unlike for a list, since a tuple cannot change
        // while f runs.
        size_t len;
        ks_obj_t *items;
        ks_obj_tuple_get(iterable, &len, &items);
        for (size_t i = 0; i < len; i++) {
            f(items[i]);
        }
        return;
    }
    if (ks_obj_is_exact_type(iterable, &ks_type_set) || ks_obj_is_exact_type(iterable, &ks_type_frozenset)) {
        const ks_set_t *set = &((ks_obj_set_t *)KS_OBJ_TO_PTR(iterable))->set;
        for (size_t i = 0; i < set->alloc; i++) {
            if (ks_set_slot_is_filled(set, i)) {
                f(set->table[i]);
            }
        }
        return;
    }
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        f(item);
    }
}

// Constructor of both types, taking no argument or one iterable. Items are added one by one with
// the add-if-missing mode, so duplicates collapse: [1, 1, 2] gives a set with two items.
static ks_obj_t set_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        ks_obj_t set = ks_obj_new_set(0, nullptr);
        set_self(set)->base.type = type;
        return set;
    }
    ks_obj_t set = ks_obj_new_set(0, nullptr);
    ks_set_t *table = &set_self(set)->set;
    for_each_item(args[0], ks_getiter(args[0], nullptr), [table](ks_obj_t item) {
        ks_set_lookup(table, item, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    });
    set_self(set)->base.type = type;  // the type is set afterwards, so frozenset is built the same way
    return set;
}

// Iterator state. cur is the next table slot to look at, not the number of items given so far, and
// set keeps a pointer to the live set rather than to a snapshot.
typedef struct {
    ks_obj_base_t base;
    ks_fun_1_t iternext;
    ks_obj_set_t *set;
    size_t cur;
} set_it_t;

// Scans from cur to the next filled slot and remembers the slot after it. With four slots of which
// 1 and 3 are filled, the first call returns slot 1 and leaves cur at 2, the second returns slot 3
// and leaves cur at 4, and the third finds nothing and reports the end.
static ks_obj_t set_it_iternext(ks_obj_t self_in) {
    set_it_t *self = (set_it_t *)KS_OBJ_TO_PTR(self_in);
    size_t max = self->set->set.alloc;
    ks_set_t *set = &self->set->set;
    for (size_t i = self->cur; i < max; i++) {
        if (ks_set_slot_is_filled(set, i)) {
            self->cur = i + 1;
            return set->table[i];
        }
    }
    self->cur = max;
    return KS_OBJ_STOP_ITERATION;
}

// Builds the iterator in the caller's buffer when one is given; callers that pass null get an
// allocated one. The assertion guards the cast below: a field added to set_it_t must not outgrow
// that buffer.
static ks_obj_t set_getiter(ks_obj_t set_in, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(set_it_t) <= sizeof(ks_obj_iter_buf_t), "fits the caller's buffer");
    set_it_t *o = (set_it_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_polymorph_iter;
    o->iternext = set_it_iternext;
    o->set = set_self(set_in);
    o->cur = 0;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t set_add(ks_obj_t self_in, ks_obj_t item) {
    check_set(self_in);
    ks_set_lookup(&set_self(self_in)->set, item, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

static ks_obj_t set_clear(ks_obj_t self_in) {
    check_set(self_in);
    ks_set_clear(&set_self(self_in)->set);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);

// Makes a new record of the same type as the source, so copying a frozenset gives a frozenset. The
// new table gets the source's slot count before the contents are copied across. The items
// themselves are shared, not duplicated.
static ks_obj_t set_copy(ks_obj_t self_in) {
    ks_obj_set_t *self = set_self(self_in);
    ks_obj_set_t *other = ks_obj_malloc(ks_obj_set_t, self->base.type);
    ks_set_init(&other->set, self->set.alloc);
    ks_set_copy_table(&other->set, &self->set);
    return KS_OBJ_FROM_PTR(other);
}
static KS_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);

static ks_obj_t set_discard(ks_obj_t self_in, ks_obj_t item) {
    check_set(self_in);
    ks_set_lookup(&set_self(self_in)->set, item, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

// An "other" argument as a set: any iterable is turned into a temporary set.
static ks_obj_set_t *set_from_other(ks_obj_t other) {
    // A set or frozenset is returned as it is, not copied, so callers may only read the result.
    // Other iterables cost a temporary set.
    if (is_set_or_frozenset(other)) {
        return set_self(other);
    }
    ks_obj_t args[1] = {other};
    return set_self(set_make_new(&ks_type_set, 1, 0, args));
}

// Shared body of difference and difference_update. With update the receiver itself shrinks;
// otherwise a copy does, and args[0] stays untouched. Each further argument may be any iterable,
// and its items are removed in turn; items that are not present are ignored.
static ks_obj_t set_diff_int(size_t n_args, const ks_obj_t *args, bool update) {
    ks_obj_t self;
    if (update) {
        check_set(args[0]);
        self = args[0];
    } else {
        self = set_copy(args[0]);
    }
    for (size_t i = 1; i < n_args; i++) {
        ks_obj_t other = args[i];
        // Subtracting a set from itself leaves nothing, and clearing it avoids removing slots from
        // the table being walked. This can match only in the update case, since otherwise self is
        // a fresh copy.
        if (self == other) {
            set_clear(self);
        } else {
            ks_set_t *self_set = &set_self(self)->set;
            for_each_item(other, ks_getiter(other, nullptr), [self_set](ks_obj_t next) {
                ks_set_lookup(self_set, next, KS_MAP_LOOKUP_REMOVE_IF_FOUND);
            });
        }
    }
    return self;
}

static ks_obj_t set_diff(size_t n_args, const ks_obj_t *args) {
    return set_diff_int(n_args, args, false);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_diff_obj, 1, set_diff);

static ks_obj_t set_diff_update(size_t n_args, const ks_obj_t *args) {
    set_diff_int(n_args, args, true);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_diff_update_obj, 1, set_diff_update);

// Walks other and keeps the items that self also holds, collecting them in a new set. For {1, 2,
// 3} and [2, 3, 3, 4], out ends up as {2, 3}: 4 is not found in self, and the second 3 is already
// in out.
static ks_obj_t set_intersect_int(ks_obj_t self_in, ks_obj_t other, bool update) {
    if (update) {
        check_set(self_in);
    }
    // The intersection of a set with itself is the set, so the update form has nothing to do and
    // the other form returns a copy.
    if (self_in == other) {
        return update ? ks_const_none : set_copy(self_in);
    }
    ks_obj_set_t *self = set_self(self_in);
    ks_obj_set_t *out = set_self(ks_obj_new_set(0, nullptr));
    for_each_item(other, ks_getiter(other, nullptr), [self, out](ks_obj_t next) {
        if (ks_set_lookup(&self->set, next, KS_MAP_LOOKUP)) {
            ks_set_lookup(&out->set, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    });
    // The receiver's table is replaced only after the whole walk. If iterating other raises an
    // exception, self still has its old contents.
    if (update) {
        ks_set_move_table(&self->set, &out->set);
        return ks_const_none;
    }
    // out was created as a plain set; the left operand's type is put on once it is filled.
    out->base.type = self->base.type;
    return KS_OBJ_FROM_PTR(out);
}

static ks_obj_t set_intersect(ks_obj_t self_in, ks_obj_t other) {
    return set_intersect_int(self_in, other, false);
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_intersect_obj, set_intersect);

static ks_obj_t set_intersect_update(ks_obj_t self_in, ks_obj_t other) {
    return set_intersect_int(self_in, other, true);
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_intersect_update_obj, set_intersect_update);

// Uses the iterator directly instead of for_each_item, because the walk must stop at the first
// shared item and for_each_item has no way to end early.
static ks_obj_t set_isdisjoint(ks_obj_t self_in, ks_obj_t other) {
    ks_obj_set_t *self = set_self(self_in);
    ks_obj_t iter = ks_getiter(other, nullptr);
    ks_obj_t next;
    while ((next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        if (ks_set_lookup(&self->set, next, KS_MAP_LOOKUP)) {
            return ks_const_false;
        }
    }
    return ks_const_true;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);

// Subset test: iterate the left side, look every element up in the right.
static bool set_issubset_internal(ks_obj_t self_in, ks_obj_t other_in, bool proper) {
    ks_obj_set_t *self = set_from_other(self_in);
    ks_obj_set_t *other = set_from_other(other_in);
    // The counts settle many cases before any lookup. A proper subset must be smaller, so {1, 2} <
    // {3, 4} is false at once, while {1, 2} < {1, 2, 3} goes on to look up 1 and 2. The counts are
    // valid because both sides are sets by now, with duplicates removed.
    if (proper && self->set.used == other->set.used) {
        return false;
    }
    if (self->set.used > other->set.used) {
        return false;
    }
    ks_obj_t iter = set_getiter(KS_OBJ_FROM_PTR(self), nullptr);
    ks_obj_t next;
    while ((next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        if (!ks_set_lookup(&other->set, next, KS_MAP_LOOKUP)) {
            return false;
        }
    }
    return true;
}

static ks_obj_t set_issubset(ks_obj_t self_in, ks_obj_t other_in) {
    return ks_obj_new_bool(set_issubset_internal(self_in, other_in, false));
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);

// A is a superset of B exactly when B is a subset of A, so the arguments are swapped.
static ks_obj_t set_issuperset(ks_obj_t self_in, ks_obj_t other_in) {
    return ks_obj_new_bool(set_issubset_internal(other_in, self_in, false));
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);

// Sets of equal size are equal when one is a subset of the other. An operand that is no set
// compares unequal instead of being converted, so {1} == [1] is false although {1}.issubset([1])
// is true. A set and a frozenset with the same items are equal.
static ks_obj_t set_equal(ks_obj_t self_in, ks_obj_t other_in) {
    ks_obj_set_t *self = set_self(self_in);
    if (!is_set_or_frozenset(other_in)) {
        return ks_const_false;
    }
    ks_obj_set_t *other = set_self(other_in);
    if (self->set.used != other->set.used) {
        return ks_const_false;
    }
    return ks_obj_new_bool(set_issubset_internal(self_in, other_in, false));
}

static ks_obj_t set_pop(ks_obj_t self_in) {
    check_set(self_in);
    ks_obj_t obj = ks_set_remove_first(&set_self(self_in)->set);
    if (obj == KS_OBJ_NULL) {
        ks_raise_msg_varg(&ks_type_KeyError, KS_ERROR_TEXT("pop from empty %q"), KS_QSTR_set);
    }
    return obj;
}
static KS_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);

// Same removal as set_discard, but a missing item raises a KeyError carrying that item.
static ks_obj_t set_remove(ks_obj_t self_in, ks_obj_t item) {
    check_set(self_in);
    if (ks_set_lookup(&set_self(self_in)->set, item, KS_MAP_LOOKUP_REMOVE_IF_FOUND) == KS_OBJ_NULL) {
        ks_raise_type_arg(&ks_type_KeyError, item);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

// Does not check for a mutable receiver, because set_symmetric_difference runs it on a copy that
// may be a frozenset. The method table uses the checked wrapper instead.
static ks_obj_t set_symmetric_difference_update(ks_obj_t self_in, ks_obj_t other_in) {
    ks_set_t *self_set = &set_self(self_in)->set;
    // each distinct item toggles once: a repeated item of a list must not toggle back
    other_in = KS_OBJ_FROM_PTR(set_from_other(other_in));
    // Toggles each item of other. For {1, 2} and [2, 2, 3], other has become {2, 3}: 2 is removed,
    // 3 is added, and the result is {1, 3}.
    for_each_item(other_in, ks_getiter(other_in, nullptr), [self_set](ks_obj_t next) {
        ks_set_lookup(self_set, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    });
    return ks_const_none;
}

static ks_obj_t set_symmetric_difference_update_checked(ks_obj_t self_in, ks_obj_t other_in) {
    check_set(self_in);
    return set_symmetric_difference_update(self_in, other_in);
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update_checked);

static ks_obj_t set_symmetric_difference(ks_obj_t self_in, ks_obj_t other_in) {
    ks_obj_t self_out = set_copy(self_in);
    set_symmetric_difference_update(self_out, other_in);
    return self_out;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);

// Unchecked for the same reason as the toggling helper: set_union fills a copy with it that may be
// a frozenset.
static void set_update_int(ks_obj_set_t *self, ks_obj_t other_in) {
    ks_set_t *self_set = &self->set;
    for_each_item(other_in, ks_getiter(other_in, nullptr), [self_set](ks_obj_t next) {
        ks_set_lookup(self_set, next, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    });
}

static ks_obj_t set_update(size_t n_args, const ks_obj_t *args) {
    check_set(args[0]);
    for (size_t i = 1; i < n_args; i++) {
        set_update_int(set_self(args[0]), args[i]);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

static ks_obj_t set_union(ks_obj_t self_in, ks_obj_t other_in) {
    ks_obj_t self = set_copy(self_in);
    set_update_int(set_self(self), other_in);
    return self;
}
static KS_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);

static ks_obj_t set_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_set_t *self = set_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->set.used != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(self->set.used);
        case KS_UNARY_OP_HASH:
            if (ks_obj_is_type(self_in, &ks_type_frozenset)) {
                // a fixed seed plus the sum of the item hashes
                ks_uint_t hash = (ks_uint_t)&ks_type_frozenset;
                // Addition does not depend on order, so equal frozensets hash alike even if their
                // items lie in different slots. The sum is unsigned and may wrap.
                for (size_t i = 0; i < self->set.alloc; i++) {
                    if (ks_set_slot_is_filled(&self->set, i)) {
                        hash += KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, self->set.table[i]));
                    }
                }
                return KS_OBJ_NEW_SMALL_INT(hash);
            }
            return KS_OBJ_NULL;
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t set_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_t args[] = {lhs, rhs};
    bool update = ks_obj_is_type(lhs, &ks_type_set);
    // Membership is handled before the operand check, because rhs is then an item of any kind and
    // not a set.
    if (op == KS_BINARY_OP_CONTAINS) {
        ks_obj_set_t *o = set_self(lhs);
        return ks_obj_new_bool(ks_set_lookup(&o->set, rhs, KS_MAP_LOOKUP) != KS_OBJ_NULL);
    }
    // Operators accept only sets on the right, whereas the named methods take any iterable:
    // {1}.union([2]) works, but {1} | [2] gives KS_OBJ_NULL here.
    if (!is_set_or_frozenset(rhs)) {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_OR:
            return set_union(lhs, rhs);
        case KS_BINARY_OP_XOR:
            return set_symmetric_difference(lhs, rhs);
        case KS_BINARY_OP_AND:
            return set_intersect(lhs, rhs);
        case KS_BINARY_OP_SUBTRACT:
            return set_diff(2, args);
        // The in-place forms change a set and return that same object, so other references see the
        // change. A frozenset on the left cannot change, so it falls back to the ordinary operator
        // and yields a new object.
        case KS_BINARY_OP_INPLACE_OR:
            if (update) {
                set_update(2, args);
                return lhs;
            }
            return set_union(lhs, rhs);
        case KS_BINARY_OP_INPLACE_XOR:
            if (update) {
                set_symmetric_difference_update(lhs, rhs);
                return lhs;
            }
            return set_symmetric_difference(lhs, rhs);
        case KS_BINARY_OP_INPLACE_AND:
            if (update) {
                set_intersect_update(lhs, rhs);
                return lhs;
            }
            return set_intersect(lhs, rhs);
        case KS_BINARY_OP_INPLACE_SUBTRACT:
            if (update) {
                set_diff_update(2, args);
                return lhs;
            }
            return set_diff(2, args);
        case KS_BINARY_OP_LESS:
            return ks_obj_new_bool(set_issubset_internal(lhs, rhs, true));
        case KS_BINARY_OP_MORE:
            return ks_obj_new_bool(set_issubset_internal(rhs, lhs, true));
        case KS_BINARY_OP_EQUAL:
            return set_equal(lhs, rhs);
        case KS_BINARY_OP_LESS_EQUAL:
            return set_issubset(lhs, rhs);
        case KS_BINARY_OP_MORE_EQUAL:
            return set_issuperset(lhs, rhs);
        default:
            return KS_OBJ_NULL;
    }
}

static const ks_rom_map_elem_t set_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_add), KS_ROM_PTR(&set_add_obj)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&set_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&set_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_discard), KS_ROM_PTR(&set_discard_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference), KS_ROM_PTR(&set_diff_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference_update), KS_ROM_PTR(&set_diff_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection), KS_ROM_PTR(&set_intersect_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection_update), KS_ROM_PTR(&set_intersect_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_isdisjoint), KS_ROM_PTR(&set_isdisjoint_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubset), KS_ROM_PTR(&set_issubset_obj)},
    {KS_ROM_QSTR(KS_QSTR_issuperset), KS_ROM_PTR(&set_issuperset_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&set_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&set_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference), KS_ROM_PTR(&set_symmetric_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference_update), KS_ROM_PTR(&set_symmetric_difference_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_union), KS_ROM_PTR(&set_union_obj)},
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&set_update_obj)},
    {KS_ROM_QSTR(KS_QSTR___contains__), KS_ROM_PTR(&ks_op_contains_obj)},
};
static KS_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// Leaves out the mutating methods of the table above. Each function listed here must also work on
// a frozenset receiver, which means it must not call check_set on it.
static const ks_rom_map_elem_t frozenset_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&set_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_difference), KS_ROM_PTR(&set_diff_obj)},
    {KS_ROM_QSTR(KS_QSTR_intersection), KS_ROM_PTR(&set_intersect_obj)},
    {KS_ROM_QSTR(KS_QSTR_isdisjoint), KS_ROM_PTR(&set_isdisjoint_obj)},
    {KS_ROM_QSTR(KS_QSTR_issubset), KS_ROM_PTR(&set_issubset_obj)},
    {KS_ROM_QSTR(KS_QSTR_issuperset), KS_ROM_PTR(&set_issuperset_obj)},
    {KS_ROM_QSTR(KS_QSTR_symmetric_difference), KS_ROM_PTR(&set_symmetric_difference_obj)},
    {KS_ROM_QSTR(KS_QSTR_union), KS_ROM_PTR(&set_union_obj)},
    {KS_ROM_QSTR(KS_QSTR___contains__), KS_ROM_PTR(&ks_op_contains_obj)},
};
static KS_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_set, KS_QSTR_set, KS_TYPE_FLAG_NONE,
    make_new, set_make_new,
    print, set_print,
    unary_op, set_unary_op,
    binary_op, set_binary_op,
    iter, (const void *)set_getiter,
    locals_dict, &set_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_frozenset, KS_QSTR_frozenset, KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, set_make_new,
    print, set_print,
    unary_op, set_unary_op,
    binary_op, set_binary_op,
    iter, (const void *)set_getiter,
    locals_dict, &frozenset_locals_dict);

// n_args sizes the table and is also the number of items to add. items is not read when n_args is
// 0, so it may then be null. Duplicates are dropped, so the set can end up with fewer than n_args
// items.
ks_obj_t ks_obj_new_set(size_t n_args, ks_obj_t *items) {
    ks_obj_set_t *o = ks_obj_malloc(ks_obj_set_t, &ks_type_set);
    ks_set_init(&o->set, n_args);
    for (size_t i = 0; i < n_args; i++) {
        ks_set_lookup(&o->set, items[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return KS_OBJ_FROM_PTR(o);
}

// Adds without check_set, so it also works on a frozenset still being built. The object must be
// one of the two set types.
void ks_obj_set_store(ks_obj_t self_in, ks_obj_t item) {
    ks_set_lookup(&set_self(self_in)->set, item, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
