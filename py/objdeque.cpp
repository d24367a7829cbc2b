// deque: a ring of maxlen + 1 slots. Appending to a full ring drops the oldest
// element, or raises IndexError "full" when flags bit 0 is set.
#include "py/runtime.h"
#include "py/sequence.h"

// Keeps a double-ended queue in a ring that construction allocates once and that is not resized
// afterwards. i_get is the slot of the oldest element and i_put the slot after the newest; both
// wrap at alloc. Equal indexes mean empty, which is why one slot stays free when the ring is full.
// The mutating methods preserve that rule, and length, truth, subscripts and iteration work from
// the two indexes. Construction and extend both feed deque_append, so its overflow handling
// applies to them too. An iterator holds the deque and a cursor of its own and reads the live
// ring.
typedef struct _ks_obj_deque_t {
    ks_obj_base_t base;
    size_t alloc;
    size_t i_get;
    size_t i_put;
    ks_obj_t *items;
    uint32_t flags;
} ks_obj_deque_t;

#define FLAG_CHECK_OVERFLOW 1

static ks_obj_deque_t *deque_self(ks_obj_t o) {
    return (ks_obj_deque_t *)ks_obj_native(o, &ks_type_deque);
}

static ks_obj_t deque_append(ks_obj_t self_in, ks_obj_t arg);

// maxlen is required and may be 0. alloc is then 1 and both indexes stay at 0, so an append leaves
// the deque empty or, with bit 0 of the flags set, raises.
static ks_obj_t deque_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 3, false);
    ks_int_t maxlen = ks_obj_get_int(args[1]);
    if (maxlen < 0) {
        ks_raise_ValueError(nullptr);
    }
    ks_obj_deque_t *o = ks_obj_malloc(ks_obj_deque_t, type);
    o->alloc = maxlen + 1;
    o->i_get = o->i_put = 0;
    o->items = m_new0(ks_obj_t, o->alloc);
    // The flags must be in place before the fill loop, as deque_append consults them: an iterable
    // longer than maxlen either leaves its last maxlen items or raises here.
    o->flags = n_args > 2 ? ks_obj_get_int(args[2]) : 0;
    ks_obj_t iter = ks_getiter(args[0], nullptr);
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        deque_append(KS_OBJ_FROM_PTR(o), item);
    }
    return KS_OBJ_FROM_PTR(o);
}

static size_t deque_len(ks_obj_deque_t *self) {
    // The difference is negative once i_put has wrapped behind i_get. With alloc 4, i_get 3 and
    // i_put 1, len is -2, and adding alloc gives 2.
    ks_int_t len = self->i_put - self->i_get;
    if (len < 0) {
        len += self->alloc;
    }
    return len;
}

static ks_obj_t deque_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_deque_t *self = deque_self(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(self->i_get != self->i_put);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(deque_len(self));
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t deque_append(ks_obj_t self_in, ks_obj_t arg) {
    ks_obj_deque_t *self = deque_self(self_in);
    size_t new_i_put = self->i_put + 1;
    if (new_i_put == self->alloc) {
        new_i_put = 0;
    }
    // Checked before the store, so a refused append leaves the deque unchanged.
    if (self->flags & FLAG_CHECK_OVERFLOW && new_i_put == self->i_get) {
        ks_raise_IndexError(KS_ERROR_TEXT("full"));
    }
    // Slot i_put is the free one. With alloc 4, i_get 0 and i_put 3, the value goes into slot 3,
    // i_put wraps to 0 and i_get moves on to 1: still three elements.
    self->items[self->i_put] = arg;
    self->i_put = new_i_put;
    if (self->i_get == new_i_put) {
        // full: drop the oldest element
        if (++self->i_get == self->alloc) {
            self->i_get = 0;
        }
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);

static ks_obj_t deque_appendleft(ks_obj_t self_in, ks_obj_t arg) {
    ks_obj_deque_t *self = deque_self(self_in);
    size_t new_i_get = self->i_get;
    // The old index is tested for 0 before the step back, since a size_t cannot go below zero;
    // from 0 the new front is alloc - 1.
    if (new_i_get-- == 0) {
        new_i_get = self->alloc - 1;
    }
    if (self->flags & FLAG_CHECK_OVERFLOW && new_i_get == self->i_put) {
        ks_raise_IndexError(KS_ERROR_TEXT("full"));
    }
    self->i_get = new_i_get;
    self->items[new_i_get] = arg;
    if (self->i_get == self->i_put) {
        // full: drop the newest element at the right
        if (self->i_put-- == 0) {
            self->i_put = self->alloc - 1;
        }
        // This slot becomes the free one, so its reference is cleared and no longer keeps the
        // dropped object alive.
        self->items[self->i_put] = KS_OBJ_NULL;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);

static ks_obj_t deque_extend(ks_obj_t self_in, ks_obj_t arg_in) {
    // Appending while iterating the same deque would push i_put, the iterator's end mark, ahead of
    // its cursor with each item, so the loop would not reach its end.
    if (self_in == arg_in) {
        arg_in = ks_obj_new_list(0, nullptr);  // iterate over a snapshot of itself
        ks_obj_t iter = ks_getiter(self_in, nullptr);
        ks_obj_t item;
        while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
            ks_obj_list_append(arg_in, item);
        }
    }
    ks_obj_t iter = ks_getiter(arg_in, nullptr);
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        deque_append(self_in, item);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);

static ks_obj_t deque_popleft(ks_obj_t self_in) {
    ks_obj_deque_t *self = deque_self(self_in);
    if (self->i_get == self->i_put) {
        ks_raise_IndexError(KS_ERROR_TEXT("empty"));
    }
    ks_obj_t ret = self->items[self->i_get];
    // Cleared so that the ring does not keep the returned object reachable.
    self->items[self->i_get] = KS_OBJ_NULL;
    if (++self->i_get == self->alloc) {
        self->i_get = 0;
    }
    return ret;
}
static KS_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static ks_obj_t deque_pop(ks_obj_t self_in) {
    ks_obj_deque_t *self = deque_self(self_in);
    if (self->i_get == self->i_put) {
        ks_raise_IndexError(KS_ERROR_TEXT("empty"));
    }
    // i_put is one past the newest element, so it steps back first and then names the slot to
    // read.
    if (self->i_put-- == 0) {
        self->i_put = self->alloc - 1;
    }
    ks_obj_t ret = self->items[self->i_put];
    self->items[self->i_put] = KS_OBJ_NULL;
    return ret;
}
static KS_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);

static ks_obj_t deque_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // delete is unsupported
    }
    ks_obj_deque_t *self = deque_self(self_in);
    size_t offset = ks_get_index(self->base.type, deque_len(self), index, false);
    // The offset is below the length and so below alloc, which makes one subtraction enough to
    // wrap. With alloc 4, i_get 3 and offset 2, the sum 5 becomes slot 1.
    size_t index_val = self->i_get + offset;
    if (index_val >= self->alloc) {
        index_val -= self->alloc;
    }
    // The sentinel marks a load; another non-null value is the one to store.
    if (value == KS_OBJ_SENTINEL) {
        return self->items[index_val];
    }
    self->items[index_val] = value;
    return ks_const_none;
}

typedef struct {
    ks_obj_base_t base;
    ks_fun_1_t iternext;
    ks_obj_deque_t *deque;
    size_t cur;
} deque_it_t;

static ks_obj_t deque_it_iternext(ks_obj_t self_in) {
    deque_it_t *self = (deque_it_t *)KS_OBJ_TO_PTR(self_in);
    if (self->cur == self->deque->i_put) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t o_out = self->deque->items[self->cur];
    if (++self->cur == self->deque->alloc) {
        self->cur = 0;
    }
    return o_out;
}

static ks_obj_t deque_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(deque_it_t) <= sizeof(ks_obj_iter_buf_t), "fits the caller's buffer");
    deque_it_t *o = (deque_it_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_polymorph_iter;
    o->iternext = deque_it_iternext;
    o->deque = deque_self(o_in);
    o->cur = o->deque->i_get;
    return KS_OBJ_FROM_PTR(o);
}

static const ks_rom_map_elem_t deque_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&deque_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_appendleft), KS_ROM_PTR(&deque_appendleft_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&deque_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&deque_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_popleft), KS_ROM_PTR(&deque_popleft_obj)},
};
static KS_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_deque, KS_QSTR_deque, KS_TYPE_FLAG_NONE,
    make_new, deque_make_new,
    unary_op, deque_unary_op,
    subscr, deque_subscr,
    iter, (const void *)deque_getiter,
    locals_dict, &deque_locals_dict);
