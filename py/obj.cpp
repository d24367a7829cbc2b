// Generic operations on any object word: its type, printing, truth, equality,
// conversion to machine numbers, length, subscription, buffers and protocols.
// Each one takes the early exits the word encoding allows (small ints, qstrs,
// None/False/True never touch memory) and otherwise dispatches through the
// type record's slots. Failures raise; the _maybe forms return false or null.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/objiter_poly.h"
#include "py/weakstub_obj.h"

// The supervisor's background work runs between prints; it may be absent in
// builds without a supervisor (unit tests), hence the weak reference.
void background_callback_run_all(void) __attribute__((weak));

// Types of the words whose low bits read 0b110: (w >> 3) & 3 picks the entry.
static const ks_obj_type_t *const immediate_types[4] = {
    &ks_type_str, &ks_type_NoneType, &ks_type_str, &ks_type_bool,
};

// The tests run in order, each relying on the ones before: an odd word is a small int, and a word
// with both low bits clear is a pointer to a record starting with its type. A null word would pass
// the second test and be dereferenced, so callers must rule it out first.
const ks_obj_type_t *ks_obj_get_type(ks_const_obj_t o) {
    uintptr_t w = (uintptr_t)o;
    if (w & 1) {
        return &ks_type_int;
    }
    if ((w & 3) == 0) {
        return ((const ks_obj_base_t *)o)->type;
    }
    // Only words ending in 0b10 get this far. An immediate also has its top nine bits (of 32)
    // clear and bit 2 set; the rest are floats held in the word. For example 0x0E gives index 1,
    // NoneType, and 0x1E gives index 3, bool.
    if ((w & 0xFF800007u) == 0x00000006u) {
        return immediate_types[(w >> 3) & 3];
    }
    return &ks_type_float;
}

const char *ks_obj_get_type_str(ks_const_obj_t o) {
    return qstr_str(ks_obj_get_type(o)->name);
}

// Prints through the type's print slot, or as the bare type name in angle brackets when there is
// none. The stack check comes first because a container's slot may come back here for its items,
// as deep as the data is nested.
void ks_obj_print_helper(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    KS_STACK_CHECK();
    if (background_callback_run_all) {
        background_callback_run_all();
    }
    // With a keyboard interrupt pending, the object is skipped without output. The exception is
    // left pending here, not raised or cleared.
    if (KS_STATE_THREAD(ks_pending_exception) == KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_kbd_exception))) {
        return;
    }
    const ks_obj_type_t *type = ks_obj_get_type(o);
    // JSON output needs the type's explicit consent, since the fallback below or an ordinary print
    // slot could emit text that is not JSON.
    if (kind == PRINT_JSON && !(type->flags & KS_TYPE_FLAG_PRINT_JSON)) {
        ks_raise_msg_varg(&ks_type_TypeError, KS_ERROR_TEXT("can't convert %q to %q"), (qstr)type->name, (qstr)KS_QSTR_json);
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, print)) {
        KS_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        ks_printf(print, "<%q>", (qstr)type->name);
    }
}

void ks_obj_print(ks_obj_t o, ks_print_kind_t kind) {
    ks_obj_print_helper(&ks_sys_stdout_print, o, kind);
}

// Cheapest answers first: the word itself, then the type's BOOL operation, then its length, and an
// object with neither counts as true.
bool ks_obj_is_true(ks_obj_t arg) {
    // The interpreter tests True and False itself: small ints come here most.
    if (ks_obj_is_small_int(arg)) {
        return KS_OBJ_SMALL_INT_VALUE(arg) != 0;
    }
    if (arg == ks_const_false || arg == ks_const_none) {
        return false;
    }
    if (arg == ks_const_true) {
        return true;
    }
    const ks_obj_type_t *type = ks_obj_get_type(arg);
    if (KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ks_obj_t result = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_BOOL, arg);
        if (result != KS_OBJ_NULL) {
            // The slot has to answer with the True object itself; any other non-null result, even
            // a non-zero small int, reads as false. Null means it declines, and the length
            // decides.
            return result == ks_const_true;
        }
    }
    ks_obj_t len = ks_obj_len_maybe(arg);
    if (len != KS_OBJ_NULL) {
        // Comparing words is enough, because a small int is encoded in the word and zero has a
        // single encoding.
        return len != KS_OBJ_NEW_SMALL_INT(0);
    }
    return true;
}

bool ks_obj_is_callable(ks_obj_t o_in) {
    const ks_obj_type_t *type = ks_obj_get_type(o_in);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // This slot is shared by instances whose class may or may not be callable, so having it proves
    // nothing and the object itself must be asked.
    if (KS_OBJ_TYPE_GET_SLOT(type, call) != ks_obj_instance_call) {
        return true;
    }
    return ks_obj_instance_is_callable(o_in);
}

// Asks the type of candidate x whether x equals y. Returns null when the type
// declines (no binary_op slot, a foreign type it does not compare with, or a
// null answer).
static ks_obj_t equality_ask(ks_binary_op_t op, ks_obj_t x, ks_obj_t y, ks_obj_t same, ks_obj_t different) {
    const ks_obj_type_t *type = ks_obj_get_type(x);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return KS_OBJ_NULL;
    }
    // Without the EQ_OTHER_TYPES flag a type's binary_op is spared foreign operands: it sees y
    // only when y has exactly the same type, apart from the dict pair.
    if (!(type->flags & KS_TYPE_FLAG_EQ_OTHER_TYPES) && ks_obj_get_type(y) != type &&
        !(ks_obj_is_dict_or_ordereddict(x) && ks_obj_is_dict_or_ordereddict(y))) {
        // dict and OrderedDict compare with each other by keys and values
        return KS_OBJ_NULL;
    }
    ks_binary_op_fun_t binary_op = KS_OBJ_TYPE_GET_SLOT(type, binary_op);
    // A type with its own not-equal gets the first say. If it answers null, the equality below is
    // asked instead and its result inverted.
    if (op == KS_BINARY_OP_NOT_EQUAL && (type->flags & KS_TYPE_FLAG_EQ_HAS_NEQ)) {
        ks_obj_t r = binary_op(KS_BINARY_OP_NOT_EQUAL, x, y);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    ks_obj_t r = binary_op(KS_BINARY_OP_EQUAL, x, y);
    if (r == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    // The type's answer is passed on as it is, so it need not be a bool; callers wanting one go
    // through ks_obj_is_true.
    if (op == KS_BINARY_OP_EQUAL) {
        return r;
    }
    // Only NOT_EQUAL reaches this point, where same is False and different is True, so a true
    // equality yields False.
    return ks_obj_is_true(r) ? same : different;
}

// Answers both == and != by settling what the words alone can tell, then asking one operand's type
// and, if it declines, the other's. Raises nothing itself when both decline: the objects are then
// compared by identity.
ks_obj_t ks_obj_equal_not_equal(ks_binary_op_t op, ks_obj_t o1, ks_obj_t o2) {
    ks_obj_t same = op == KS_BINARY_OP_EQUAL ? ks_const_true : ks_const_false;
    ks_obj_t different = op == KS_BINARY_OP_EQUAL ? ks_const_false : ks_const_true;
    // Identity implies equality unless the type is flagged as not reflexive, as a value like NaN
    // requires; such objects go on to be asked.
    if (o1 == o2) {
        if (ks_obj_is_small_int(o1) || !(ks_obj_get_type(o1)->flags & KS_TYPE_FLAG_EQ_NOT_REFLEXIVE)) {
            return same;
        }
    }
    ks_obj_t first = o1, second = o2;
    bool two_rounds = true;
    if (ks_obj_is_str(o1)) {
        if (ks_obj_is_str(o2)) {
            return ks_obj_str_equal(o1, o2) ? same : different;
        }
        // The left operand is a str and the right is not, so only the right one's type is asked,
        // once. The swap is harmless because equality is symmetric.
        first = o2, second = o1, two_rounds = false;
    } else if (ks_obj_is_small_int(o1)) {
        if (ks_obj_is_small_int(o2)) {
            // Equal small ints are equal words and were caught above, so two that arrive here must
            // differ.
            return different;
        }
        // In 1 == 1.0 the float's type is asked with the int as the other operand; the small int's
        // own type is not consulted.
        first = o2, second = o1, two_rounds = false;
    }
    ks_obj_t r = equality_ask(op, first, second, same, different);
    if (r == KS_OBJ_NULL && two_rounds) {
        r = equality_ask(op, second, first, same, different);
    }
    if (r != KS_OBJ_NULL) {
        return r;
    }
    return o1 == o2 ? same : different;
}

bool ks_obj_equal(ks_obj_t o1, ks_obj_t o2) {
    return ks_obj_is_true(ks_obj_equal_not_equal(KS_BINARY_OP_EQUAL, o1, o2));
}

// The conversions shared by the int getters: bools, small ints and int
// objects directly; anything else through its INT_MAYBE operation.
// Returns false when arg has no integer value.
static bool int_value(ks_const_obj_t arg, ks_int_t *value, bool truncate) {
    // The second round only examines what INT_MAYBE returned. If that is not a bool or an int
    // either, the lookup ends, so a conversion cannot chain into another.
    for (int round = 0; round < 2; round++) {
        if (arg == ks_const_false) {
            *value = 0;
            return true;
        }
        if (arg == ks_const_true) {
            *value = 1;
            return true;
        }
        if (ks_obj_is_small_int(arg)) {
            *value = KS_OBJ_SMALL_INT_VALUE(arg);
            return true;
        }
        // Small ints are already handled, so this is an int object, the one case where truncate
        // matters.
        if (ks_obj_is_exact_type(arg, &ks_type_int)) {
            *value = truncate ? ks_obj_int_get_truncated(arg) : ks_obj_int_get_checked(arg);
            return true;
        }
        if (round == 1) {
            return false;
        }
        const ks_obj_type_t *type = ks_obj_get_type(arg);
        if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        arg = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_INT_MAYBE, (ks_obj_t)arg);
        if (arg == KS_OBJ_NULL) {
            return false;
        }
    }
    return false;
}

// On a false return *value has not been written, so callers must test the result before using it.
bool ks_obj_get_int_maybe(ks_const_obj_t arg, ks_int_t *value) {
    return int_value(arg, value, false);
}

ks_int_t ks_obj_get_int(ks_const_obj_t arg) {
    ks_int_t v;
    if (!int_value(arg, &v, false)) {
        ks_raise_TypeError_int_conversion(arg);
    }
    return v;
}

// Like ks_obj_get_int, but an int object goes through the truncating getter instead of the checked
// one. A value that is no integer still raises TypeError.
ks_int_t ks_obj_get_int_truncated(ks_const_obj_t arg) {
    ks_int_t v;
    if (!int_value(arg, &v, true)) {
        ks_raise_TypeError_int_conversion(arg);
    }
    return v;
}

// Known number types are converted directly and others are asked through FLOAT_MAYBE. *value is
// written only on success.
bool ks_obj_get_float_maybe(ks_obj_t arg, ks_float_t *value) {
    if (arg == ks_const_false) {
        *value = 0;
    } else if (arg == ks_const_true) {
        *value = 1;
    } else if (ks_obj_is_small_int(arg)) {
        *value = (ks_float_t)KS_OBJ_SMALL_INT_VALUE(arg);
    } else if (ks_obj_is_float(arg)) {
        *value = ks_obj_float_get(arg);
    } else if (ks_obj_is_exact_type(arg, &ks_type_int)) {
        *value = ks_obj_int_as_float_impl(arg);
    } else {
        const ks_obj_type_t *type = ks_obj_get_type(arg);
        if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        ks_obj_t f = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_FLOAT_MAYBE, arg);
        // Unlike the int conversion there is no second round: the slot must return a float, and
        // even an int is refused.
        if (f == KS_OBJ_NULL || !ks_obj_is_float(f)) {
            return false;
        }
        *value = ks_obj_float_get(f);
    }
    return true;
}

ks_float_t ks_obj_get_float(ks_obj_t arg) {
    ks_float_t f;
    if (!ks_obj_get_float_maybe(arg, &f)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to float"), ks_obj_get_type_str(arg));
    }
    return f;
}

// The complex record: the type header and the two parts.
typedef struct _complex_parts_t {
    // The header must stay first and the parts in this order, because a complex object's pointer
    // is cast straight to this layout.
    ks_obj_base_t base;
    ks_float_t real;
    ks_float_t imag;
} complex_parts_t;

// Real numbers are tried first, so 3 gives 3.0 and 0, and a type that answers FLOAT_MAYBE is not
// asked for a complex value.
bool ks_obj_get_complex_maybe(ks_obj_t arg, ks_float_t *real, ks_float_t *imag) {
    if (ks_obj_get_float_maybe(arg, real)) {
        *imag = 0;
        return true;
    }
    if (!ks_obj_is_exact_type(arg, &ks_type_complex)) {
        const ks_obj_type_t *type = ks_obj_get_type(arg);
        if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        // The answer replaces arg and must be exactly a complex object, since its parts are read
        // through the cast below.
        arg = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_COMPLEX_MAYBE, arg);
        if (arg == KS_OBJ_NULL || !ks_obj_is_exact_type(arg, &ks_type_complex)) {
            return false;
        }
    }
    const complex_parts_t *c = (const complex_parts_t *)KS_OBJ_TO_PTR(arg);
    *real = c->real;
    *imag = c->imag;
    return true;
}

void ks_obj_get_complex(ks_obj_t arg, ks_float_t *real, ks_float_t *imag) {
    if (!ks_obj_get_complex_maybe(arg, real, imag)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to complex"), ks_obj_get_type_str(arg));
    }
}

// Hands out the container's own item storage without copying. For a list, the pointer and length
// describe it only at this moment, so fetch them again after anything that may change the list.
void ks_obj_get_array(ks_obj_t o, size_t *len, ks_obj_t **items) {
    if (ks_obj_is_tuple_compatible(o)) {
        ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(o);
        *len = t->len;
        *items = t->items;
    } else if (ks_obj_is_list(o)) {
        ks_obj_list_t *l = (ks_obj_list_t *)KS_OBJ_TO_PTR(o);
        *len = l->len;
        *items = l->items;
    } else {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("object '%s' isn't a tuple or list"), ks_obj_get_type_str(o));
    }
}

// For unpacking a known number of items: afterwards the caller may index items up to len - 1
// without further checks. A different length raises ValueError.
void ks_obj_get_array_fixed_n(ks_obj_t o, size_t len, ks_obj_t **items) {
    size_t seq_len;
    ks_obj_get_array(o, &seq_len, items);
    if (seq_len != len) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("requested length %d but object has length %d"), (int)len, (int)seq_len);
    }
}

// Turns an index object into an offset. With len 5, an index of -2 gives 3 and 5 raises
// IndexError; as a slice bound, 5 is kept, 9 becomes 5 and -9 becomes 0.
size_t ks_get_index(const ks_obj_type_t *type, size_t len, ks_obj_t index, bool is_slice) {
    ks_int_t i;
    if (ks_obj_is_small_int(index)) {
        i = KS_OBJ_SMALL_INT_VALUE(index);
    } else if (!ks_obj_get_int_maybe(index, &i)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q indices must be integers, not %s"), (qstr)type->name,
            ks_obj_get_type_str(index));
    }
    // The length is added once only, so an index below -len is still negative here and is clamped
    // or refused below.
    if (i < 0) {
        i += (ks_int_t)len;
    }
    if (is_slice) {
        if (i < 0) {
            // Slice bounds are clamped instead of raising, and may equal len because the end of a
            // slice is exclusive.
            i = 0;
        } else if ((size_t)i > len) {
            i = (ks_int_t)len;
        }
    } else if (i < 0 || (size_t)i >= len) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("%q out of range"), (qstr)KS_QSTR_index);
    }
    return (size_t)i;
}

ks_obj_t ks_obj_id(ks_obj_t o_in) {
    uintptr_t w = (uintptr_t)o_in;
    if (!ks_obj_is_obj(o_in)) {
        return ks_obj_new_int_from_uint(w);
    }
    // With bit 31 clear, the shift loses nothing from a 32-bit address, so the id is a small int
    // word built without allocating: 0x20001000 becomes 0x40002001. Higher addresses go through
    // the general int constructor.
    if ((w & 0x80000000u) == 0) {
        return (ks_obj_t)((w << 1) | 1);
    }
    return ks_obj_new_int_from_uint(w);
}

// Null means the object has no length, whether its type lacks the unary slot or the slot declines
// LEN; ks_obj_len turns that into a TypeError.
ks_obj_t ks_obj_len_maybe(ks_obj_t o_in) {
    if (ks_obj_is_obj(o_in)) {
        // The commonest sizes are read straight from their records.
        const ks_obj_type_t *type = ((const ks_obj_base_t *)o_in)->type;
        if (type == &ks_type_list) {
            return KS_OBJ_NEW_SMALL_INT(((ks_obj_list_t *)KS_OBJ_TO_PTR(o_in))->len);
        }
        if (type == &ks_type_tuple) {
            return KS_OBJ_NEW_SMALL_INT(((ks_obj_tuple_t *)KS_OBJ_TO_PTR(o_in))->len);
        }
        if (type == &ks_type_bytes) {
            return KS_OBJ_NEW_SMALL_INT(((ks_obj_str_t *)KS_OBJ_TO_PTR(o_in))->len);
        }
    }
    const ks_obj_type_t *type = ks_obj_get_type(o_in);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return KS_OBJ_NULL;
    }
    return KS_OBJ_TYPE_GET_SLOT(type, unary_op)(KS_UNARY_OP_LEN, o_in);
}

ks_obj_t ks_obj_len(ks_obj_t o_in) {
    ks_obj_t len = ks_obj_len_maybe(o_in);
    if (len == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("object of type '%s' has no len()"), ks_obj_get_type_str(o_in));
    }
    return len;
}

// One entry for three operations, chosen by value: KS_OBJ_SENTINEL loads, KS_OBJ_NULL deletes and
// anything else is stored. A slot that does not support the operation returns null, and value then
// selects the error text.
ks_obj_t ks_obj_subscr(ks_obj_t base, ks_obj_t index, ks_obj_t value) {
    // Containers are heap objects: their type is read from the header first.
    const ks_obj_type_t *type = ks_obj_is_obj(base) ? ((const ks_obj_base_t *)base)->type : ks_obj_get_type(base);
    if (KS_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    if (value == KS_OBJ_SENTINEL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object isn't subscriptable"), ks_obj_get_type_str(base));
    } else if (value == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object doesn't support item deletion"), ks_obj_get_type_str(base));
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object doesn't support item assignment"), ks_obj_get_type_str(base));
}

// One step of the length-and-subscript iterator. The length is read again on
// every step so that a sequence shrinking under the loop ends it cleanly.
static ks_obj_t subscript_iternext(ks_obj_t self_in) {
    ks_obj_subscript_iter_t *self = (ks_obj_subscript_iter_t *)KS_OBJ_TO_PTR(self_in);
    ks_obj_t len = ks_obj_len(self->obj);
    // The end is signalled by a returned marker, not an exception.
    if ((ks_int_t)self->cur >= KS_OBJ_SMALL_INT_VALUE(len)) {
        return KS_OBJ_STOP_ITERATION;
    }
    ks_obj_t item = ks_obj_subscr(self->obj, KS_OBJ_NEW_SMALL_INT(self->cur), KS_OBJ_SENTINEL);
    // The position advances only after the item was fetched, so it is unchanged if the subscript
    // raises.
    self->cur += 1;
    return item;
}

// Iterates anything that has a length and takes integer subscripts. With a caller's iter_buf
// nothing is allocated, but the iterator is then valid only as long as that buffer; pass null for
// one that must outlive the caller's frame.
ks_obj_t ks_obj_generic_subscript_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ks_obj_subscript_iter_t) <= sizeof(ks_obj_iter_buf_t), "iterator fits the buffer");
    ks_obj_subscript_iter_t *it = iter_buf != nullptr
        ? (ks_obj_subscript_iter_t *)iter_buf
        : (ks_obj_subscript_iter_t *)m_malloc(sizeof(ks_obj_iter_buf_t));
    it->base.type = &ks_type_polymorph_iter;
    // The step function is stored in the record itself, so one iterator type can serve different
    // kinds of iteration.
    it->iternext = subscript_iternext;
    it->obj = self_in;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// The type's buffer slot returns 0 on success. It is passed only the read/write bits of flags; the
// raise-if-unsupported bit is handled here, after a failure.
bool ks_get_buffer(ks_obj_t obj, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    const ks_obj_type_t *type = ks_obj_get_type(obj);
    if (KS_OBJ_TYPE_HAS_SLOT(type, buffer)
        && KS_OBJ_TYPE_GET_SLOT(type, buffer)(obj, bufinfo, flags & KS_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & KS_BUFFER_RAISE_IF_UNSUPPORTED) {
        ks_raise_TypeError(KS_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void ks_get_buffer_raise(ks_obj_t obj, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    // The result can be ignored: with the raise flag set, a return means that bufinfo was filled
    // by a successful slot call.
    ks_get_buffer(obj, bufinfo, flags | KS_BUFFER_RAISE_IF_UNSUPPORTED);
}

ks_obj_t ks_identity(ks_obj_t self) {
    return self;
}

// For objects that are their own iterator; iter_buf stays unused because no new record is needed.
ks_obj_t ks_identity_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    return self;
}

const void *ks_proto_get(uint16_t name, ks_const_obj_t obj) {
    const ks_obj_type_t *type = ks_obj_get_type(obj);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const void *proto = KS_OBJ_TYPE_GET_SLOT(type, protocol);
    // A protocol record must begin with its 16-bit name. Checking it keeps a caller from casting
    // the record of a different protocol to the struct it expects.
    if (proto == nullptr || *(const uint16_t *)proto != name) {
        return nullptr;
    }
    return proto;
}

// For callers that need the protocol: the result is never null, as a missing or different one
// raises TypeError naming both the type and the protocol.
const void *ks_proto_get_or_throw(uint16_t name, ks_const_obj_t obj) {
    const void *proto = ks_proto_get(name, obj);
    if (proto == nullptr) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object does not support '%q'"), (qstr)ks_obj_get_type(obj)->name,
            (qstr)name);
    }
    return proto;
}
