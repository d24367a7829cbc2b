// The iteration protocol (getiter, iternext with StopIteration caught or let
// through), sequence unpacking for assignments, and the generic resume used by
// `yield from` on objects that are not native generators.
#include "py/runtime.h"
#include "py/objtype.h"
#include "py/weakstub_runtime.h"

// Steps and unpacks iterables whether their type supplies a native iternext or only Python-level
// methods. ks_iternext and ks_iternext_allow_raise share iternext_step, which calls a plain native
// slot directly and leaves the rest to iternext_general. The end of iteration is the marker
// KS_OBJ_STOP_ITERATION, and its value, if any, travels separately in the thread's
// stop_iteration_arg. That field is cleared before each native step and read by ks_resume straight
// after one. The unpacking functions take arrays directly and draw on ks_getiter and ks_iternext
// for other objects.
ks_iternext_fun_t type_get_iternext(const ks_obj_type_t *type) {
    // The stream pattern includes the ITERNEXT bit, so it must be tested first and as a whole;
    // otherwise the next test would match a stream type and take its iter slot for an iternext
    // function.
    if ((type->flags & KS_TYPE_FLAG_ITER_IS_STREAM) == KS_TYPE_FLAG_ITER_IS_STREAM) {
        return ks_stream_unbuffered_iter;
    }
    if (type->flags & KS_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return (ks_iternext_fun_t)KS_OBJ_TYPE_GET_SLOT(type, iter);
    }
    if (type->flags & KS_TYPE_FLAG_ITER_IS_CUSTOM) {
        // For custom types the slot points to a pair of functions, getiter and iternext, not to a
        // function.
        return ((const ks_getiter_iternext_custom_t *)KS_OBJ_TYPE_GET_SLOT(type, iter))->iternext;
    }
    // The callers in this file check the flags before asking, so they don't call this null.
    return NULL;
}

ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    // An object that is its own iterator needs neither a buffer nor a call.
    if (type->flags & KS_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, iter)) {
        ks_getiter_fun_t getiter;
        if (type->flags & KS_TYPE_FLAG_ITER_IS_CUSTOM) {
            getiter = ((const ks_getiter_iternext_custom_t *)KS_OBJ_TYPE_GET_SLOT(type, iter))->getiter;
        } else {
            getiter = (ks_getiter_fun_t)KS_OBJ_TYPE_GET_SLOT(type, iter);
        }
        // Callers that can't lend a buffer pass null, and one is then allocated on the heap. The
        // instance getiter is left out and receives the null.
        if (iter_buf == NULL && getiter != ks_obj_instance_getiter) {
            iter_buf = m_new_obj(ks_obj_iter_buf_t);
        }
        ks_obj_t it = getiter(o, iter_buf);
        // A null result isn't an error yet: the object may still be iterable through __getitem__,
        // tried below.
        if (it != KS_OBJ_NULL) {
            return it;
        }
    }
    ks_obj_t dest[2];
    ks_load_method_maybe(o, KS_QSTR___getitem__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        if (iter_buf == NULL) {
            iter_buf = m_new_obj(ks_obj_iter_buf_t);
        }
        return ks_obj_new_getitem_iter(dest, iter_buf);
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

// Iterators are nearly always heap objects (or the caller's iteration buffer)
// of a type with a plain iternext slot: that step is taken inline, with its
// type read straight from the header. Everything else goes to the full
// dispatch below, kept out of line so the inline step needs no frame.
static inline ks_iternext_fun_t plain_iternext(ks_obj_t o) {
    // Values that aren't heap objects have no header to read a type from.
    if (!ks_obj_is_obj(o)) {
        return NULL;
    }
    const ks_obj_type_t *type = ((const ks_obj_base_t *)o)->type;
    // Masking with the stream bits and comparing with ITERNEXT alone turns away both stream and
    // custom types, whose slot isn't a plain iternext function.
    if ((type->flags & KS_TYPE_FLAG_ITER_IS_STREAM) != KS_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return NULL;
    }
    return (ks_iternext_fun_t)KS_OBJ_TYPE_GET_SLOT(type, iter);
}

// The iterator types' own iternext gives the next item at once (true); for
// any other object its __next__ is loaded into dest (false).
static bool iternext_direct(ks_obj_t o, ks_obj_t *item, ks_obj_t *dest) {
    const ks_obj_type_t *type = ks_obj_get_type(o);
    if (type->flags & (KS_TYPE_FLAG_ITER_IS_ITERNEXT | KS_TYPE_FLAG_ITER_IS_CUSTOM)) {
        // Cleared first, or a value left by an earlier iterator could pass for this one's return
        // value.
        KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
        *item = type_get_iternext(type)(o);
        return true;
    }
    ks_load_method_maybe(o, KS_QSTR___next__, dest);
    if (dest[0] == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
    return false;
}

// A __next__ call with StopIteration turned into the stop marker.
static ks_obj_t iternext_call_catching_stop(ks_obj_t *dest);

static KS_NOINLINE ks_obj_t iternext_general(ks_obj_t o, bool catch_stop) {
    ks_obj_t item;
    ks_obj_t dest[2];
    // catch_stop matters only for __next__ methods; a native step reports its end through the
    // marker in either mode.
    if (iternext_direct(o, &item, dest)) {
        return item;
    }
    return catch_stop ? iternext_call_catching_stop(dest) : ks_call_method_n_kw(0, 0, dest);
}

static inline ks_obj_t iternext_step(ks_obj_t o, bool catch_stop) {
    ks_iternext_fun_t step = plain_iternext(o);
    if (KS_LIKELY(step != NULL)) {
        KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
        return step(o);
    }
    return iternext_general(o, catch_stop);
}

// Callers must be ready for both endings: the marker from native iterators and a raised
// StopIteration from a __next__ method.
ks_obj_t ks_iternext_allow_raise(ks_obj_t o) {
    return iternext_step(o, false);
}

ks_obj_t ks_iternext(ks_obj_t o) {
    return iternext_step(o, true);
}

static KS_NOINLINE ks_obj_t iternext_call_catching_stop(ks_obj_t *dest) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t res = ks_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return res;
    }
    ks_obj_t exc = (ks_obj_t)nlr.ret_val;
    // Subclasses of StopIteration also count as a normal end. The exception's value is kept in
    // stop_iteration_arg, since the marker can't carry it.
    if (ks_obj_is_subclass_fast(ks_obj_get_type(exc), &ks_type_StopIteration)) {
        KS_STATE_THREAD(stop_iteration_arg) = ks_obj_exception_get_value(exc);
        return KS_OBJ_STOP_ITERATION;
    }
    // Any other exception goes on to the next outer handler.
    nlr_jump(nlr.ret_val);
}

// ---------------------------------------------------------------------------
// Unpacking. Outputs are written last element first.

KS_NORETURN static void raise_too_few(size_t got) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("need more than %d values to unpack"), (int)got);
}

KS_NORETURN static void raise_too_many(size_t expected) {
    ks_raise_ValueError_varg(KS_ERROR_TEXT("too many values to unpack (expected %d)"), (int)expected);
}

void ks_unpack_sequence(ks_obj_t seq, size_t num, ks_obj_t *items) {
    if (ks_obj_is_tuple_compatible(seq) || ks_obj_is_list(seq)) {
        size_t len;
        ks_obj_t *seq_items;
        ks_obj_get_array(seq, &len, &seq_items);
        // Both length checks come before the first write, so a mismatch here leaves items
        // untouched.
        if (len < num) {
            raise_too_few(len);
        }
        if (len > num) {
            raise_too_many(num);
        }
        for (size_t i = 0; i < num; i++) {
            // With num = 3, items[0] gets seq_items[2] and items[2] gets seq_items[0].
            items[i] = seq_items[num - 1 - i];
        }
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iterable = ks_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num; i++) {
        ks_obj_t item = ks_iternext(iterable);
        if (item == KS_OBJ_STOP_ITERATION) {
            // i is the number of items received so far; these have already been written to items
            // when this raises.
            raise_too_few(i);
        }
        items[num - 1 - i] = item;
    }
    // Only asking for one more item shows whether the iterator is exhausted, so a surplus item is
    // consumed before the error.
    if (ks_iternext(iterable) != KS_OBJ_STOP_ITERATION) {
        raise_too_many(num);
    }
}

void ks_unpack_ex(ks_obj_t seq, size_t num_in, ks_obj_t *items) {
    // The low byte counts targets before the starred one and the next byte those after it. items
    // needs room for both counts plus one for the list.
    size_t num_left = num_in & 0xff;
    size_t num_right = (num_in >> 8) & 0xff;
    if (ks_obj_is_tuple_compatible(seq) || ks_obj_is_list(seq)) {
        size_t len;
        ks_obj_t *seq_items;
        ks_obj_get_array(seq, &len, &seq_items);
        // An exact fit is allowed and gives the starred target an empty list.
        if (len < num_left + num_right) {
            raise_too_few(len);
        }
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[len - 1 - i];
        }
        // For a, *b, c = [1, 2, 3, 4] both counts are 1: items[0] is 4, items[1] the list of 4 - 1
        // - 1 = 2 elements [2, 3], and items[2] is 1.
        items[num_right] = ks_obj_new_list(len - num_left - num_right, seq_items + num_left);
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iterable = ks_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num_left; i++) {
        ks_obj_t item = ks_iternext(iterable);
        if (item == KS_OBJ_STOP_ITERATION) {
            raise_too_few(i);
        }
        // Fills from the top down: with two left and one right target, the first item goes to
        // items[3] and the second to items[2].
        items[num_left + num_right - i] = item;
    }
    // The length isn't known in advance, so everything after the left targets is collected and the
    // right targets are then taken from the end.
    ks_obj_t rest = ks_obj_new_list(0, NULL);
    ks_obj_t item;
    while ((item = ks_iternext(iterable)) != KS_OBJ_STOP_ITERATION) {
        ks_obj_list_append(rest, item);
    }
    size_t rest_len;
    ks_obj_t *rest_items;
    ks_obj_list_get(rest, &rest_len, &rest_items);
    if (rest_len < num_right) {
        raise_too_few(num_left + rest_len);
    }
    items[num_right] = rest;
    for (size_t i = 0; i < num_right; i++) {
        items[i] = rest_items[rest_len - 1 - i];
    }
    // Shortening comes last, after the tail has been copied out. With [2, 3, 4] and one right
    // target, 4 goes to items[0] and the list keeps [2, 3].
    ks_obj_list_set_len(rest, rest_len - num_right);
}

// ---------------------------------------------------------------------------
// Generic resume.

ks_vm_return_kind_t ks_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val) {
    const ks_obj_type_t *type = ks_obj_get_type(self_in);
    // Native generators and coroutines have their own resume, which handles sent and thrown values
    // alike.
    if (type == &ks_type_gen_instance || type == &ks_type_coro_instance) {
        return ks_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    // A native step accepts no value, so this path is only for a plain advance: None sent and
    // nothing thrown.
    if ((type->flags & (KS_TYPE_FLAG_ITER_IS_ITERNEXT | KS_TYPE_FLAG_ITER_IS_CUSTOM)) && send_value == ks_const_none
        && throw_value == KS_OBJ_NULL) {
        KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
        ks_obj_t res = type_get_iternext(type)(self_in);
        if (res != KS_OBJ_STOP_ITERATION) {
            *ret_val = res;
            return KS_VM_RETURN_YIELD;
        }
        ks_obj_t arg = KS_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg == KS_OBJ_NULL ? ks_const_none : arg;
        return KS_VM_RETURN_NORMAL;
    }
    ks_obj_t dest[3];
    // A StopIteration raised by __next__ or send isn't caught here; it leaves as a raise, not as a
    // return kind.
    if (throw_value == KS_OBJ_NULL) {
        if (send_value == ks_const_none) {
            ks_load_method_maybe(self_in, KS_QSTR___next__, dest);
            if (dest[0] != KS_OBJ_NULL) {
                *ret_val = ks_call_method_n_kw(0, 0, dest);
                return KS_VM_RETURN_YIELD;
            }
        }
        ks_load_method(self_in, KS_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = ks_call_method_n_kw(1, 0, dest);
        return KS_VM_RETURN_YIELD;
    }
    // Closing is a request to finish, so a close method's result is reported as a normal return.
    // Without close, the exception is handed back below.
    if (ks_obj_is_subclass_fast(ks_obj_get_type(throw_value), &ks_type_GeneratorExit)) {
        ks_load_method_maybe(self_in, KS_QSTR_close, dest);
        if (dest[0] != KS_OBJ_NULL) {
            *ret_val = ks_call_method_n_kw(0, 0, dest);
            return KS_VM_RETURN_NORMAL;
        }
    } else {
        ks_load_method_maybe(self_in, KS_QSTR_throw, dest);
        if (dest[0] != KS_OBJ_NULL) {
            dest[2] = throw_value;
            *ret_val = ks_call_method_n_kw(1, 0, dest);
            return KS_VM_RETURN_YIELD;
        }
    }
    // Passed on unchanged, a StopIteration would look like an ordinary end to whoever is
    // iterating, so it is replaced by a RuntimeError. Either way the exception is returned through
    // ret_val, not raised here.
    if (ks_obj_is_exception_instance(throw_value)
        && ks_obj_is_subclass_fast(ks_obj_get_type(throw_value), &ks_type_StopIteration)) {
        *ret_val = ks_obj_new_exception_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("generator raised StopIteration"));
    } else {
        *ret_val = ks_make_raise_obj(throw_value);
    }
    return KS_VM_RETURN_EXCEPTION;
}
