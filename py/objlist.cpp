// The list type: a growable array of object words (slots past len are kept
// null). Appends double the slot array; pops halve it when it is less than half
// used. Methods that call back into Python (__eq__, sort keys, __lt__) re-read
// the items on every step, so a callback that changes the list cannot make
// them read a freed array.
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/for_iter_steps.h"

// Carries out Python's list operations: the type table near the end routes operators, subscripts,
// iteration and named methods to the static functions here, which unwrap the object and work on
// its len, alloc and items fields. Creation goes through ks_obj_list_init, growth by one item
// through ks_obj_list_append, and removal of one item through list_pop. A resize may move the slot
// array, so code must load items again after any step that can grow or shrink it. The capacity
// never falls to zero, because append grows by doubling and twice zero would leave no room.
#define LIST_MIN_ALLOC (4)

static ks_obj_list_t *list_new(size_t n);
static ks_obj_t list_extend(ks_obj_t self_in, ks_obj_t arg_in);
static ks_obj_t list_pop(size_t n_args, const ks_obj_t *args);

static ks_obj_list_t *list_self(ks_obj_t self_in) {
    return (ks_obj_list_t *)ks_obj_native(self_in, &ks_type_list);
}

// JSON output takes its separator from the extended print object and keeps its kind for the items.
// Every other kind becomes PRINT_REPR, so str(['a']) shows the quotes around the item just as repr
// does.
static void list_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_list_t *o = list_self(o_in);
    const char *item_separator = ", ";
    if (kind == PRINT_JSON) {
        item_separator = KS_PRINT_GET_EXT(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    ks_print_str(print, "[");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ks_print_str(print, item_separator);
        }
        ks_obj_print_helper(print, o->items[i], kind);
    }
    ks_print_str(print, "]");
}

// The number of items is not known beforehand, so each one goes through ks_obj_list_append and the
// array grows by doubling. If the iterator raises halfway, the items already appended stay in the
// list.
static ks_obj_t list_extend_from_iter(ks_obj_t list, ks_obj_t iterable) {
    ks_obj_t iter = ks_getiter(iterable, nullptr);
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        ks_obj_list_append(list, item);
    }
    return list;
}

static ks_obj_t list_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 1 && (ks_obj_is_type(args[0], &ks_type_list) || ks_obj_is_type(args[0], &ks_type_tuple))) {
        // A copy of a list or tuple is sized exactly: growing by doubling
        // would leave up to half of a large copy unused.
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(args[0], &len, &items);
        return ks_obj_new_list(len, items);
    }
    // Any other iterable starts from an empty list, which already has LIST_MIN_ALLOC slots, and is
    // filled item by item.
    ks_obj_t list = KS_OBJ_FROM_PTR(list_new(0));
    if (n_args == 1) {
        list_extend_from_iter(list, args[0]);
    }
    return list;
}

static ks_obj_t list_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_list_t *self = list_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(self->len);
        default:
            // KS_OBJ_NULL tells the caller that the list type does not implement this operator; it
            // is not a Python value.
            return KS_OBJ_NULL;
    }
}

static ks_obj_t list_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_list_t *o = list_self(lhs);
    switch (op) {
        case KS_BINARY_OP_ADD: {
            if (!ks_obj_is_type(rhs, &ks_type_list)) {
                return KS_OBJ_NULL;
            }
            ks_obj_list_t *p = list_self(rhs);
            // The result is sized for both operands at once, so it needs no growth, and neither
            // operand is changed.
            ks_obj_list_t *s = list_new(o->len + p->len);
            ks_seq_cat(s->items, o->items, o->len, p->items, p->len, ks_obj_t);
            return KS_OBJ_FROM_PTR(s);
        }
        case KS_BINARY_OP_INPLACE_ADD: {
            list_extend(lhs, rhs);
            // The same object is handed back, so after a += b every other reference to a sees the
            // added items too. Unlike plain +, the right side may be any iterable, since
            // list_extend does the work.
            return lhs;
        }
        case KS_BINARY_OP_MULTIPLY: {
            ks_int_t n;
            if (!ks_obj_get_int_maybe(rhs, &n)) {
                return KS_OBJ_NULL;
            }
            // A negative count gives an empty list, as zero does. With [1, 2] * 3 the new length
            // is 6, and with [1, 2] * -1 it is 0.
            if (n < 0) {
                n = 0;
            }
            size_t new_len = ks_seq_multiply_len(o->len, n);
            ks_obj_list_t *s = list_new(new_len);
            ks_seq_multiply(o->items, sizeof(*o->items), o->len, n, s->items);
            return KS_OBJ_FROM_PTR(s);
        }
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL: {
            if (!ks_obj_is_type(rhs, &ks_type_list)) {
                // A list is simply unequal to an object of another type, but has no order against
                // it, so the ordering operators report that they are unsupported instead of giving
                // false.
                if (op == KS_BINARY_OP_EQUAL) {
                    return ks_const_false;
                }
                return KS_OBJ_NULL;
            }
            ks_obj_list_t *another = list_self(rhs);
            bool res = ks_seq_cmp_objs(op, o->items, o->len, another->items, another->len);
            return ks_obj_new_bool(res);
        }
        case KS_BINARY_OP_CONTAINS: {
            // __eq__ may change the list: re-read it on every step.
            for (size_t i = 0; i < o->len; i++) {
                if (ks_obj_equal(o->items[i], rhs)) {
                    return ks_const_true;
                }
            }
            return ks_const_false;
        }
        default:
            return KS_OBJ_NULL;
    }
}

// Replaces items [start, stop) with n new items (copied first when they come
// from the list itself).
static void list_replace_range(ks_obj_list_t *self, size_t start, size_t stop, size_t n, ks_obj_t *src) {
    // Tests whether src points into this list's own slot array, as it does for a[1:2] = a. The
    // capacity is used as the bound, not the length. A null src, passed for a deletion, fails the
    // test.
    bool from_self = src >= self->items && src < self->items + self->alloc;
    if (n == stop - start) {
        // The same number of items: overwritten in place.
        ks_obj_t *dest = self->items + start;
        // Source and destination may overlap here, which memmove allows and a plain forward copy
        // would not get right.
        if (from_self) {
            memmove(dest, src, n * sizeof(ks_obj_t));
        } else {
            for (size_t i = 0; i < n; i++) {  // usually a few items: no call
                dest[i] = src[i];
            }
        }
        return;
    }
    ks_obj_t *copy = nullptr;
    // The source must be saved before the array is touched: m_renew may move or free the block
    // that src points into, and shifting the tail would overwrite items still to be read.
    if (n > 0 && from_self) {
        copy = m_new(ks_obj_t, n);
        memcpy(copy, src, n * sizeof(ks_obj_t));
        src = copy;
    }
    size_t old_len = self->len;
    size_t removed = stop - start;
    size_t new_len = old_len - removed + n;
    // Growth here is to exactly the new length, with no spare slots. The added slots are nulled at
    // once, since the resized block is not assumed to come zeroed. A shorter result keeps the old
    // capacity.
    if (new_len > self->alloc) {
        self->items = m_renew(ks_obj_t, self->items, self->alloc, new_len);
        for (size_t i = self->alloc; i < new_len; i++) {
            self->items[i] = KS_OBJ_NULL;
        }
        self->alloc = new_len;
    }
    ks_obj_t *items = self->items;
    if (n != removed) {
        // The tail moves before the new items are written, so neither overwrites the other. For
        // [a, b, c, d, e] with start 1, stop 3 and one new item x, two words move from slot 3 to
        // slot 2, x goes into slot 1, and the length becomes 4.
        memmove(items + start + n, items + stop, (old_len - stop) * sizeof(ks_obj_t));
    }
    for (size_t i = 0; i < n; i++) {  // usually a few items: no call
        items[start + i] = src[i];
    }
    // Runs only when the list got shorter: it nulls the slots the tail has left, so the array
    // holds no stale references past the new length.
    for (size_t i = new_len; i < old_len; i++) {
        self->items[i] = KS_OBJ_NULL;
    }
    self->len = new_len;
    if (copy != nullptr) {
        m_free(copy);
    }
}

// One slot function serves three operations, told apart by value: KS_OBJ_SENTINEL loads,
// KS_OBJ_NULL deletes, and anything else is stored. Loads return the item or a new list; stores
// and deletions return None.
static ks_obj_t list_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_list_t *self = list_self(self_in);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_bound_slice_t slice;
        bool fast = ks_seq_get_fast_slice_indexes(self->len, index, &slice);
        if (value == KS_OBJ_SENTINEL) {
            // Slices that are not one plain run of items can be read through ks_seq_extract_slice,
            // but storing to them or deleting them raises NotImplementedError.
            if (!fast) {
                return ks_seq_extract_slice(self->items, &slice);
            }
            return ks_obj_new_list(slice.stop - slice.start, self->items + slice.start);
        }
        if (!fast) {
            ks_raise_msg(&ks_type_NotImplementedError, nullptr);
        }
        if (value == KS_OBJ_NULL) {
            list_replace_range(self, slice.start, slice.stop, 0, nullptr);
        } else {
            size_t value_len;
            ks_obj_t *value_items;
            // An exact list has its fields read directly. Other values, including instances of
            // list subclasses, go through ks_obj_get_array, which supplies the length and item
            // pointer.
            if (ks_obj_is_exact_type(value, &ks_type_list)) {
                value_len = ((ks_obj_list_t *)KS_OBJ_TO_PTR(value))->len;
                value_items = ((ks_obj_list_t *)KS_OBJ_TO_PTR(value))->items;
            } else {
                ks_obj_get_array(value, &value_len, &value_items);
            }
            list_replace_range(self, slice.start, slice.stop, value_len, value_items);
        }
        return ks_const_none;
    }
    if (value == KS_OBJ_NULL) {
        // Deleting by index is a pop whose result is dropped, so del a[i] follows the same index
        // rules and shrinks the array in the same way.
        ks_obj_t args[2] = {self_in, index};
        list_pop(2, args);
        return ks_const_none;
    }
    size_t index_val = ks_get_index(self->base.type, self->len, index, false);
    if (value == KS_OBJ_SENTINEL) {
        return self->items[index_val];
    }
    self->items[index_val] = value;
    return ks_const_none;
}

// The length is checked afresh on each step, so items appended during a loop are visited too.
// Removing an item at or before the current position shifts the rest down, and the loop then skips
// one. At the end cur is left as it is.
ks_obj_t ks_list_it_iternext(ks_obj_t self_in) {
    ks_obj_seq_iter_t *self = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_list_t *list = list_self(self->seq);
    if (self->cur < list->len) {
        return list->items[self->cur++];
    }
    return KS_OBJ_STOP_ITERATION;
}

static ks_obj_t list_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf) {
    return ks_seq_iter_new(iter_buf, ks_list_it_iternext, o_in);
}

ks_obj_t ks_obj_list_append(ks_obj_t self_in, ks_obj_t arg) {
    ks_obj_list_t *self = list_self(self_in);
    // With 4 of 4 slots used, the array grows to 8, the new item goes into slot 4, and slots 5 to
    // 7 are cleared. Slot 4 is left out of the clearing because it is written straight afterwards.
    if (self->len >= self->alloc) {
        self->items = m_renew(ks_obj_t, self->items, self->alloc, self->alloc * 2);
        self->alloc *= 2;
        ks_seq_clear(self->items, self->len + 1, self->alloc, sizeof(*self->items));
    }
    self->items[self->len++] = arg;
    return ks_const_none;
}

static ks_obj_t list_extend(ks_obj_t self_in, ks_obj_t arg_in) {
    if (ks_obj_is_type(arg_in, &ks_type_list)) {
        ks_obj_list_t *self = list_self(self_in);
        ks_obj_list_t *arg = list_self(arg_in);
        size_t arg_len = arg->len;  // fixed before growing: arg may be self
        if (self->len + arg_len > self->alloc) {
            // Four spare slots are added so that a few appends after an extend need no further
            // resize. With length 3, capacity 4 and four items to add, 7 does not fit, so the
            // capacity becomes 11.
            size_t new_alloc = self->len + arg_len + 4;
            self->items = m_renew(ks_obj_t, self->items, self->alloc, new_alloc);
            for (size_t i = self->alloc; i < new_alloc; i++) {
                self->items[i] = KS_OBJ_NULL;
            }
            self->alloc = new_alloc;
        }
        // arg->items is read only now, after the resize: when a list extends itself, self and arg
        // are the same record and the old pointer could be stale. The two ranges do not overlap
        // even then, as the copy starts at the old length.
        memcpy(self->items + self->len, arg->items, sizeof(ks_obj_t) * arg_len);
        self->len += arg_len;
    } else {
        list_extend_from_iter(self_in, arg_in);
    }
    return ks_const_none;
}

static ks_obj_t list_pop(size_t n_args, const ks_obj_t *args) {
    ks_obj_list_t *self = list_self(args[0]);
    if (self->len == 0) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("pop from empty %q"), KS_QSTR_list);
    }
    // Without an argument the index is -1, the last item. The position that comes back is used
    // without another check, so the index must be resolved against the length before that is
    // reduced.
    size_t index = ks_get_index(self->base.type, self->len, n_args == 1 ? KS_OBJ_NEW_SMALL_INT(-1) : args[1], false);
    ks_obj_t ret = self->items[index];
    // The length is reduced first, so len - index is the number of items after the removed one.
    // Popping index 1 of 4 leaves len 3 and moves two words down, and slot 3 is then nulled.
    self->len -= 1;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(ks_obj_t));
    self->items[self->len] = KS_OBJ_NULL;
    // The halved array still holds every item: alloc above 2 * len means that alloc / 2, rounded
    // down, is at least len. Capacity 8 with 3 items left becomes 4. Arrays of LIST_MIN_ALLOC
    // slots or fewer are not halved, which keeps the capacity above zero.
    if (self->alloc > LIST_MIN_ALLOC && self->alloc > 2 * self->len) {
        self->items = m_renew(ks_obj_t, self->items, self->alloc, self->alloc / 2);
        self->alloc /= 2;
    }
    return ret;
}

// Sorting. The comparisons may run Python code that changes the list; the
// items being sorted are pinned in `sort_state` (on the machine stack, so the
// collector keeps them) and the list is checked after every comparison.
typedef struct {
    ks_obj_list_t *list;
    ks_obj_t *items;
    size_t len;
    ks_obj_t key_fn;
    ks_obj_t binop_less_result;
} list_sort_state_t;

// A moved array or a different length shows that a callback resized the list, and going on would
// use pointers into an array that is no longer the list's. The error leaves the list in whatever
// order the swaps so far have given it.
static void list_check_unchanged(list_sort_state_t *st) {
    if (st->list->items != st->items || st->list->len != st->len) {
        ks_raise_ValueError(KS_ERROR_TEXT("list modified during sort"));
    }
}

// Returns whether a belongs before b in the requested order. The key function runs afresh on both
// items at every comparison, with no caching, so it is called many more times than there are
// items. The check follows each call before the next step relies on the array.
static bool list_sort_less(list_sort_state_t *st, ks_obj_t a, ks_obj_t b) {
    if (st->key_fn != KS_OBJ_NULL) {
        a = ks_call_function_1(st->key_fn, a);
        list_check_unchanged(st);
        b = ks_call_function_1(st->key_fn, b);
        list_check_unchanged(st);
    }
    // For a reverse sort the expected result is false, so this tests "a is not less than b". Equal
    // items then count as in order, and the scans in list_quicksort rely on their h < t bound to
    // stop.
    bool res = ks_binary_op(KS_BINARY_OP_LESS, a, b) == st->binop_less_result;
    list_check_unchanged(st);
    return res;
}

// Sorts the range from head to tail, both ends included, in place. For [3, 1, 2] the pivot is 2: 3
// and 1 are swapped, the scans meet at slot 1, and the pivot is swapped into it, giving [1, 2, 3].
static void list_quicksort(list_sort_state_t *st, ks_obj_t *head, ks_obj_t *tail) {
    while (head < tail) {
        KS_STACK_CHECK();
        // Both pointers start one step outside the range to be scanned, since each scan moves its
        // pointer before comparing. t starts on the pivot, so the pivot is never compared with
        // itself.
        ks_obj_t *h = head - 1;
        ks_obj_t *t = tail;
        ks_obj_t v = tail[0];  // the pivot is the last element of the range
        for (;;) {
            do {
                ++h;
            } while (h < t && list_sort_less(st, h[0], v));
            do {
                --t;
            } while (h < t && list_sort_less(st, v, t[0]));
            if (h >= t) {
                break;
            }
            ks_obj_t x = h[0];
            h[0] = t[0];
            t[0] = x;
        }
        // Everything before h now belongs before the pivot and nothing after it does, so this swap
        // puts the pivot in its final place and neither part needs to include it.
        ks_obj_t x = h[0];
        h[0] = tail[0];
        tail[0] = x;
        // recurse into the smaller part, loop on the larger
        if (h - head < tail - h) {
            list_quicksort(st, head, h - 1);
            head = h + 1;
        } else {
            list_quicksort(st, h + 1, tail);
            tail = h - 1;
        }
    }
}

ks_obj_t ks_obj_list_sort(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_key, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_reverse, KS_ARG_KW_ONLY | KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args - 1, args + 1, kwargs, KS_ARRAY_SIZE(allowed_args), allowed_args, vals);
    ks_obj_list_t *self = list_self(args[0]);
    // Lists of zero or one item are left alone, so the key function is not called for them. The
    // arguments have already been parsed, so wrong ones still raise.
    if (self->len > 1) {
        list_sort_state_t st;
        st.list = self;
        st.items = self->items;
        st.len = self->len;
        st.key_fn = vals[0].u_obj == ks_const_none ? KS_OBJ_NULL : vals[0].u_obj;
        st.binop_less_result = vals[1].u_bool ? ks_const_false : ks_const_true;
        list_quicksort(&st, self->items, self->items + self->len - 1);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, ks_obj_list_sort);

static ks_obj_t list_clear(ks_obj_t self_in) {
    ks_obj_list_t *self = list_self(self_in);
    self->len = 0;
    // The capacity is reset to the minimum, not to zero, so the next append can double it. All
    // slots are then nulled, because the resized block may still hold the old items.
    self->items = m_renew(ks_obj_t, self->items, self->alloc, LIST_MIN_ALLOC);
    self->alloc = LIST_MIN_ALLOC;
    ks_seq_clear(self->items, 0, self->alloc, sizeof(*self->items));
    return ks_const_none;
}

static ks_obj_t list_copy(ks_obj_t self_in) {
    ks_obj_list_t *self = list_self(self_in);
    return ks_obj_new_list(self->len, self->items);
}

static ks_obj_t list_count(ks_obj_t self_in, ks_obj_t value) {
    ks_obj_list_t *self = list_self(self_in);
    size_t n = 0;
    for (size_t i = 0; i < self->len; i++) {  // len and items re-read after each __eq__
        if (ks_obj_equal(self->items[i], value)) {
            n++;
        }
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}

static ks_obj_t list_index(size_t n_args, const ks_obj_t *args) {
    ks_obj_list_t *self = list_self(args[0]);
    return ks_seq_index_obj(self->items, self->len, n_args, args);
}

static ks_obj_t list_insert(ks_obj_t self_in, ks_obj_t idx, ks_obj_t obj) {
    ks_obj_list_t *self = list_self(self_in);
    ks_int_t index = ks_obj_get_int(idx);
    ks_int_t len = self->len;
    // A negative index counts from the end, and positions out of range are clamped instead of
    // raising. With length 3, -1 becomes 2, -10 becomes 0 and 10 becomes 3, which appends.
    if (index < 0) {
        index += len;
        if (index < 0) {
            index = 0;
        }
    }
    if (index > len) {
        index = len;
    }
    // Appending None makes room for one more item through the usual growth path. The items are
    // then shifted up from the end, so that each is copied before its slot is overwritten; the
    // None is overwritten as well.
    ks_obj_list_append(self_in, ks_const_none);
    for (ks_int_t i = len; i > index; i--) {
        self->items[i] = self->items[i - 1];
    }
    self->items[index] = obj;
    return ks_const_none;
}

// The args array is used twice: list_index finds the value, and its result replaces the value as
// the position for list_pop. Only the first match is removed.
ks_obj_t ks_obj_list_remove(ks_obj_t self_in, ks_obj_t value) {
    ks_obj_t args[] = {self_in, value};
    args[1] = list_index(2, args);
    list_pop(2, args);
    return ks_const_none;
}

static ks_obj_t list_reverse(ks_obj_t self_in) {
    ks_obj_list_t *self = list_self(self_in);
    ks_int_t len = self->len;
    // Swaps pairs from the outside in and leaves the middle item of an odd length alone: with
    // length 5, slots 0 and 4 are swapped, then 1 and 3.
    for (ks_int_t i = 0; i < len / 2; i++) {
        ks_obj_t a = self->items[i];
        self->items[i] = self->items[len - i - 1];
        self->items[len - i - 1] = a;
    }
    return ks_const_none;
}

static KS_DEFINE_CONST_FUN_OBJ_2(list_append_obj, ks_obj_list_append);
static KS_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);
static KS_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);
static KS_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);
static KS_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);
// The counts include the list itself, so index takes a value and up to two more arguments, while
// pop takes at most a position.
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);
static KS_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);
static KS_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, ks_obj_list_remove);
static KS_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

static const ks_rom_map_elem_t list_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&list_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&list_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&list_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&list_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&list_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&list_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_insert), KS_ROM_PTR(&list_insert_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&list_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&list_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_reverse), KS_ROM_PTR(&list_reverse_obj)},
    {KS_ROM_QSTR(KS_QSTR_sort), KS_ROM_PTR(&list_sort_obj)},
};
static KS_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

// A list never keeps the slice it is subscripted with, so the interpreter may
// build that slice on the machine stack.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_list, KS_QSTR_list, KS_TYPE_FLAG_PRINT_JSON | KS_TYPE_FLAG_STACK_SLICE,
    make_new, list_make_new,
    print, list_print,
    unary_op, list_unary_op,
    binary_op, list_binary_op,
    subscr, list_subscr,
    iter, (const void *)list_getiter,
    locals_dict, &list_locals_dict);

// Sets up a record whose memory the caller provides. The length is n at once although the slots
// are still null, so the caller must fill them before the list reaches Python code.
void ks_obj_list_init(ks_obj_list_t *o, size_t n) {
    o->base.type = &ks_type_list;
    o->alloc = n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n;
    o->len = n;
    o->items = (ks_obj_t *)ks_seq_malloc(o->alloc * sizeof(ks_obj_t));  // zeroed: every slot starts null
}

static inline __attribute__((always_inline)) ks_obj_list_t *list_new(size_t n) {
    ks_obj_list_t *o = (ks_obj_list_t *)ks_seq_obj_malloc(sizeof(ks_obj_list_t), &ks_type_list);
    ks_obj_list_init(o, n);
    return o;
}

// Copies the n items into a new slot array, so the caller keeps its own. With a null items pointer
// the list has length n and null slots for the caller to fill.
ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items) {
    ks_obj_list_t *o = list_new(n);
    if (items != nullptr) {
        for (size_t i = 0; i < n; i++) {
            o->items[i] = items[i];
        }
    }
    return KS_OBJ_FROM_PTR(o);
}

// Hands out the list's own slot array, not a copy. The pointer holds only until the next operation
// that resizes the list, and writes through it change the list.
void ks_obj_list_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_list_t *self = list_self(self_in);
    *len = self->len;
    *items = self->items;
}

void ks_obj_list_set_len(ks_obj_t self_in, size_t len) {
    // only for shrinking a list
    ks_obj_list_t *self = list_self(self_in);
    self->len = len;
}

// Replaces an existing item and never grows the list. The index follows the same rules as in
// list_subscr, so -1 means the last item.
void ks_obj_list_store(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_list_t *self = list_self(self_in);
    size_t i = ks_get_index(self->base.type, self->len, index, false);
    self->items[i] = value;
}
