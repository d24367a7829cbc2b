// Exception objects: the class hierarchy, construction that never raises for
// lack of memory (falling back to the emergency records, the empty tuple and
// truncated messages), traceback recording, printing of one exception and of
// a whole report with its chain of causes, and the attribute handler.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/builtin.h"
#include "py/weakstub_obj.h"

// ---------------------------------------------------------------------------
// The class hierarchy.

KS_DEFINE_CONST_OBJ_TYPE(ks_type_BaseException, KS_QSTR_BaseException, KS_TYPE_FLAG_NONE,
    make_new, ks_obj_exception_make_new, print, ks_obj_exception_print, attr, ks_obj_exception_attr);

// This class and the next four hang directly from BaseException, so a handler for Exception lets
// them pass; the classes from StopIteration on descend from Exception. The parent given here is
// what the subclass tests further down walk, so moving a class changes which handlers catch it.
KS_DEFINE_EXCEPTION_TYPE(ks_type_SystemExit, KS_QSTR_SystemExit, &ks_type_BaseException);
KS_DEFINE_EXCEPTION_TYPE(ks_type_KeyboardInterrupt, KS_QSTR_KeyboardInterrupt, &ks_type_BaseException);
KS_DEFINE_EXCEPTION_TYPE(ks_type_ReloadException, KS_QSTR_ReloadException, &ks_type_BaseException);
KS_DEFINE_EXCEPTION_TYPE(ks_type_GeneratorExit, KS_QSTR_GeneratorExit, &ks_type_BaseException);
KS_DEFINE_EXCEPTION_TYPE(ks_type_Exception, KS_QSTR_Exception, &ks_type_BaseException);
KS_DEFINE_EXCEPTION_TYPE(ks_type_StopIteration, KS_QSTR_StopIteration, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_StopAsyncIteration, KS_QSTR_StopAsyncIteration, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_ArithmeticError, KS_QSTR_ArithmeticError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_OverflowError, KS_QSTR_OverflowError, &ks_type_ArithmeticError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_ZeroDivisionError, KS_QSTR_ZeroDivisionError, &ks_type_ArithmeticError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_AssertionError, KS_QSTR_AssertionError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_AttributeError, KS_QSTR_AttributeError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_EOFError, KS_QSTR_EOFError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_ImportError, KS_QSTR_ImportError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_MemoryError, KS_QSTR_MemoryError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_NameError, KS_QSTR_NameError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_TypeError, KS_QSTR_TypeError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_LookupError, KS_QSTR_LookupError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_IndexError, KS_QSTR_IndexError, &ks_type_LookupError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_KeyError, KS_QSTR_KeyError, &ks_type_LookupError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_OSError, KS_QSTR_OSError, &ks_type_Exception);
// As descendants of OSError, this class and the two after it also answer errno, strerror, filename
// and filename2 in load_attr. Their message does not get the "[Errno N]" form, because
// ks_obj_exception_print asks for exactly OSError.
KS_DEFINE_EXCEPTION_TYPE(ks_type_ConnectionError, KS_QSTR_ConnectionError, &ks_type_OSError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_BrokenPipeError, KS_QSTR_BrokenPipeError, &ks_type_ConnectionError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_TimeoutError, KS_QSTR_TimeoutError, &ks_type_OSError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_RuntimeError, KS_QSTR_RuntimeError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_NotImplementedError, KS_QSTR_NotImplementedError, &ks_type_RuntimeError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_SyntaxError, KS_QSTR_SyntaxError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_IndentationError, KS_QSTR_IndentationError, &ks_type_SyntaxError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_ValueError, KS_QSTR_ValueError, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_UnicodeError, KS_QSTR_UnicodeError, &ks_type_ValueError);
KS_DEFINE_EXCEPTION_TYPE(ks_type_Warning, KS_QSTR_Warning, &ks_type_Exception);
KS_DEFINE_EXCEPTION_TYPE(ks_type_FutureWarning, KS_QSTR_FutureWarning, &ks_type_Warning);

// ---------------------------------------------------------------------------
// The traceback type.

static void traceback_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_printf(print, "<%q object at %p>", (qstr)KS_QSTR_traceback, KS_OBJ_TO_PTR(self_in));
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_traceback, KS_QSTR_traceback, KS_TYPE_FLAG_NONE, print, traceback_print);

// Used when the heap cannot supply an exception or a traceback record and the
// state record has none prepared.
static ks_obj_exception_t fallback_exception;
static ks_obj_traceback_t fallback_traceback;

// Picks the prepared record if the VM state has one, else the static one, so the result is never
// null. The same record comes back on each call, and building a new exception in it overwrites the
// one it held before.
static ks_obj_exception_t *emergency_exception(void) {
    ks_obj_exception_t *e = KS_STATE_VM(ks_emergency_exception_obj);
    return e != nullptr ? e : &fallback_exception;
}

// Works like emergency_exception: never null, and shared by whichever exceptions fall back to it.
// The caller resets every field before use, since the record may still hold an earlier exception's
// frames.
static ks_obj_traceback_t *emergency_traceback(void) {
    ks_obj_traceback_t *t = KS_STATE_VM(ks_emergency_traceback_obj);
    return t != nullptr ? t : &fallback_traceback;
}

// The cast drops const so that the shared tuple fits the args field. It must only be read; an
// exception with arguments gets a tuple of its own instead.
static ks_obj_tuple_t *empty_tuple(void) {
    return (ks_obj_tuple_t *)(void *)&ks_const_empty_tuple_obj;
}

// ---------------------------------------------------------------------------
// Construction.

void ks_obj_exception_initialize0(ks_obj_exception_t *o_exc, const ks_obj_type_t *type) {
    o_exc->base.type = type;
    // Neither args nor traceback starts as null. Readers can take args->len without a test, and
    // ks_obj_exception_add_traceback recognises the shared empty traceback by its address and
    // replaces it before writing.
    o_exc->args = empty_tuple();
    o_exc->traceback = &ks_const_empty_traceback_obj;
    o_exc->cause = nullptr;
    o_exc->context = nullptr;
    o_exc->suppress_context = false;
    o_exc->marked = false;
}

// Constructor shared by the native classes, and the function pointer by which
// is_native_exception_instance recognises them. A class given another make_new would be treated as
// a Python subclass, whose native part is looked up in subobj[0].
ks_obj_t ks_obj_exception_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, KS_OBJ_FUN_ARGS_MAX, false);
    ks_obj_exception_t *o = (ks_obj_exception_t *)m_malloc_maybe(sizeof(ks_obj_exception_t));
    if (o == nullptr) {
        o = emergency_exception();
    }
    ks_obj_exception_initialize0(o, type);
    if (n_args > 0) {
        // If the record was obtained but this tuple is not, the exception keeps the empty tuple
        // set by ks_obj_exception_initialize0: it has the right class and loses only its
        // arguments.
        ks_obj_tuple_t *t = (ks_obj_tuple_t *)m_malloc_maybe(sizeof(ks_obj_tuple_t) + n_args * sizeof(ks_obj_t));
        if (t != nullptr) {
            t->base.type = &ks_type_tuple;
            t->len = n_args;
            memcpy(t->items, args, n_args * sizeof(ks_obj_t));
            o->args = t;
        }
    }
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_exception_args(const ks_obj_type_t *exc_type, size_t n_args, const ks_obj_t *args) {
    // Goes through the class's own constructor rather than building the record here, so exc_type
    // must have a make_new slot; this lookup has no null case.
    return KS_OBJ_TYPE_GET_SLOT(exc_type, make_new)(exc_type, n_args, 0, args);
}

ks_obj_t ks_obj_new_exception(const ks_obj_type_t *exc_type) {
    return ks_obj_new_exception_args(exc_type, 0, nullptr);
}

ks_obj_t ks_obj_new_exception_arg1(const ks_obj_type_t *exc_type, ks_obj_t arg) {
    // The address of a parameter is enough here, because ks_obj_exception_make_new copies the
    // arguments into its tuple before returning.
    return ks_obj_new_exception_args(exc_type, 1, &arg);
}

// A print sink into a heap text that grows when it can and otherwise keeps
// what fits: formatting a message never raises for lack of memory.
typedef struct _message_sink_t {
    char *buf;
    size_t len;
    size_t alloc;  // bytes, one of them kept for the terminator
} message_sink_t;

// Appends one piece of text, keeping len + 1 <= alloc so the terminator always has room. With
// alloc 11, len 8 and a piece of 5 bytes, 14 exceeds 11 and 30 bytes are requested; if that fails,
// only 11 - 1 - 8 = 2 bytes are copied. Later pieces are cut to nothing unless a later attempt to
// grow succeeds.
static void message_sink_strn(void *data, const char *str, size_t len) {
    message_sink_t *sink = (message_sink_t *)data;
    if (sink->len + len + 1 > sink->alloc) {
        // The 16 spare bytes save a reallocation for each of the short pieces that formatting
        // tends to deliver.
        size_t want = sink->len + len + 1 + 16;
        char *bigger = (char *)m_realloc_maybe(sink->buf, want, true);
        // The fields change only on success, so after a failure buf and alloc still describe the
        // old block, which goes on being used.
        if (bigger != nullptr) {
            sink->buf = bigger;
            sink->alloc = want;
        } else {
            len = sink->alloc - 1 - sink->len;
        }
    }
    memcpy(sink->buf + sink->len, str, len);
    sink->len += len;
}

// The message text of an exception: formatted from fmt and args, or (with
// args null) the expanded message itself. Returns null when not even the
// string record can be had.
static ks_obj_t message_str(ks_rom_error_text_t fmt, va_list *args) {
    ks_obj_str_t *s = (ks_obj_str_t *)m_malloc_maybe(sizeof(ks_obj_str_t));
    if (s == nullptr) {
        return KS_OBJ_NULL;
    }
    s->base.type = &ks_type_str;
    message_sink_t sink;
    // The expanded length of the format is a first estimate. It fits a message without arguments
    // exactly, while substituted values may make the sink grow.
    sink.alloc = (size_t)decompress_length(fmt) + 1;
    sink.buf = (char *)m_malloc_maybe(sink.alloc);
    sink.len = 0;
    // Without a text buffer the message becomes an empty string object, so the exception still
    // carries one argument. This differs from the null return above, after which the exception has
    // none.
    if (sink.buf == nullptr) {
        s->len = 0;
        s->data = (const uint8_t *)"";
        s->hash = qstr_compute_hash(s->data, 0);
        return KS_OBJ_FROM_PTR(s);
    }
    ks_print_t print = {&sink, message_sink_strn};
    if (args != nullptr) {
        ks_vcprintf(&print, fmt, *args);
    } else {
        // The message is passed as data to %S and not as the format, so percent signs in it are
        // printed as they are.
        ks_printf(&print, "%S", fmt);
    }
    // The sink never counts the terminator, so this write stays inside the buffer even after
    // truncation.
    sink.buf[sink.len] = '\0';
    s->len = sink.len;
    s->data = (const uint8_t *)sink.buf;
    // The hash is computed last, from the bytes really stored, so that it matches a truncated text
    // too.
    s->hash = qstr_compute_hash(s->data, s->len);
    return KS_OBJ_FROM_PTR(s);
}

static ks_obj_t exception_with_message(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list *args) {
    // With no text, or when the heap cannot be used at all, formatting is skipped and an exception
    // without arguments is built. That path can still succeed, because the constructor falls back
    // to the emergency record.
    if (fmt == nullptr || !gc_alloc_possible()) {
        return ks_obj_new_exception(exc_type);
    }
    ks_obj_t msg = message_str(fmt, args);
    if (msg == KS_OBJ_NULL) {
        return ks_obj_new_exception(exc_type);
    }
    return ks_obj_new_exception_arg1(exc_type, msg);
}

ks_obj_t ks_obj_new_exception_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg) {
    return exception_with_message(exc_type, msg, nullptr);
}

ks_obj_t ks_obj_new_exception_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list arg) {
    va_list copy;
    // The copy leaves the caller's list unconsumed and gives a true va_list to point at. Where
    // va_list is an array type, a parameter of that type is really a pointer, and its address
    // would have the wrong type for message_str.
    va_copy(copy, arg);
    ks_obj_t exc = exception_with_message(exc_type, fmt, &copy);
    va_end(copy);
    return exc;
}

ks_obj_t ks_obj_new_exception_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ks_obj_t exc = ks_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return exc;
}

// ---------------------------------------------------------------------------
// Queries.

bool ks_obj_exception_is_subclass_of(const ks_obj_type_t *type, const ks_obj_type_t *base) {
    return ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(type), KS_OBJ_FROM_PTR(base));
}

// The type of any object; exceptions are heap objects, whose type is read
// straight from the header.
static inline const ks_obj_type_t *type_of(ks_obj_t o) {
    return ks_obj_is_obj(o) ? ((const ks_obj_base_t *)o)->type : ks_obj_get_type(o);
}

static inline bool is_exception_type(ks_obj_t self_in) {
    // Only type objects may pass this point, because the cast below reads the object as a type
    // record.
    if (!ks_obj_is_exact_type(self_in, &ks_type_type)) {
        return false;
    }
    const ks_obj_type_t *type = (const ks_obj_type_t *)KS_OBJ_TO_PTR(self_in);
    // Native classes are settled by comparing one pointer; classes written in Python have a
    // different constructor and need the walk through their bases.
    if (KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, make_new) == ks_obj_exception_make_new) {
        return true;
    }
    return ks_obj_exception_is_subclass_of(type, &ks_type_BaseException);
}

bool ks_obj_is_exception_type(ks_obj_t self_in) {
    return is_exception_type(self_in);
}

bool ks_obj_is_exception_instance(ks_obj_t self_in) {
    return is_exception_type(KS_OBJ_FROM_PTR(type_of(self_in)));
}

// Tells whether the object itself is a ks_obj_exception_t. An instance of a Python subclass gives
// false although it is an exception, so its pointer must not be used as a native record directly.
static inline bool is_native_exception_instance(ks_obj_t self_in) {
    return KS_OBJ_TYPE_GET_SLOT_OR_NULL(type_of(self_in), make_new) == ks_obj_exception_make_new;
}

bool ks_obj_is_native_exception_instance(ks_obj_t self_in) {
    return is_native_exception_instance(self_in);
}

bool ks_obj_exception_match(ks_obj_t exc, ks_const_obj_t exc_type) {
    const ks_obj_type_t *type = type_of(exc);
    // An instance is replaced by its class, while a class passed as exc is compared as it stands;
    // both forms therefore work. The equality test then settles an exact match without the
    // subclass walk.
    if (is_exception_type(KS_OBJ_FROM_PTR(type))) {
        exc = KS_OBJ_FROM_PTR(type);
    }
    return exc == exc_type || ks_obj_is_subclass_fast(exc, exc_type);
}

ks_obj_exception_t *ks_obj_exception_get_native(ks_obj_t self_in) {
    // Precondition: self_in is an exception instance. Anything else would be read as an instance
    // layout and its first subobject taken for an exception record. Callers that hold an arbitrary
    // object test it with ks_obj_is_exception_instance first.
    if (is_native_exception_instance(self_in)) {
        return (ks_obj_exception_t *)KS_OBJ_TO_PTR(self_in);
    }
    return (ks_obj_exception_t *)KS_OBJ_TO_PTR(((ks_instance_layout_t *)KS_OBJ_TO_PTR(self_in))->subobj[0]);
}

ks_obj_t ks_obj_exception_get_value(ks_obj_t self_in) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(self_in);
    // The first argument, or None when there are none. It serves both as the value of
    // StopIteration and as the errno of OSError.
    return self->args->len == 0 ? ks_const_none : self->args->items[0];
}

// ---------------------------------------------------------------------------
// Tracebacks.

void ks_obj_exception_clear_traceback(ks_obj_t self_in) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(self_in);
    // Besides the frames this drops the cause and the context, so a report printed afterwards
    // shows the exception alone. The arguments stay.
    self->traceback = &ks_const_empty_traceback_obj;
    self->cause = nullptr;
    self->context = nullptr;
    self->suppress_context = false;
    self->marked = false;
}

// Appends one frame as three words: file, line, block. Running out of memory loses the frame but
// raises nothing, and the frames recorded so far remain.
void ks_obj_exception_add_traceback(ks_obj_t self_in, qstr file, size_t line, qstr block) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(self_in);
    ks_obj_traceback_t *tb = self->traceback;
    // The empty traceback is shared by all new exceptions, so a record of its own is needed before
    // the first write.
    if (tb == nullptr || tb == &ks_const_empty_traceback_obj) {
        tb = (ks_obj_traceback_t *)m_malloc_maybe(sizeof(ks_obj_traceback_t));
        if (tb == nullptr) {
            tb = emergency_traceback();
        }
        tb->base.type = &ks_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        self->traceback = tb;
    }
    // Also reached when an earlier call got a record but no storage for it; the allocation is
    // simply tried again.
    if (tb->data == nullptr) {
        tb->data = (size_t *)m_malloc_maybe(3 * sizeof(size_t));
        if (tb->data == nullptr) {
            return;
        }
        tb->alloc = 3;
        tb->len = 0;
    } else if ((size_t)tb->len + 2 >= tb->alloc) {
        size_t *bigger = (size_t *)m_realloc_maybe(tb->data, ((size_t)tb->alloc + 3) * sizeof(size_t), true);
        if (bigger == nullptr) {
            return;
        }
        tb->data = bigger;
        tb->alloc = tb->alloc + 3;
    }
    size_t *entry = &tb->data[tb->len];
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    tb->len = tb->len + 3;
}

// Gives out the live storage, not a copy: a later ks_obj_exception_add_traceback may move it. The
// count is in words, so it must be divided by 3 to get frames.
void ks_obj_exception_get_traceback(ks_obj_t self_in, size_t *n, size_t **values) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(self_in);
    if (self->traceback == nullptr) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = self->traceback->len;
    *values = self->traceback->data;
}

// ---------------------------------------------------------------------------
// Printing one exception.

// exact_oserror: the exception is of exactly class OSError (the native part of
// an instance of a Python subclass is not).
static void print_message_part(const ks_print_t *print, bool exact_oserror, ks_obj_exception_t *exc) {
    size_t n = exc->args->len;
    if (n == 0) {
        return;
    }
    ks_obj_t first = exc->args->items[0];
    // Only one or two arguments with an integer first take the errno form. If the number has no
    // known text, control falls through to the general form below.
    if (exact_oserror && n <= 2 && ks_obj_is_small_int(first)) {
        char buf[32];
        const char *text = ks_common_errno_to_str(first, buf, sizeof(buf));
        if (text != nullptr) {
            ks_printf(print, "[Errno %d] %s", (int)KS_OBJ_SMALL_INT_VALUE(first), text);
            if (n == 2) {
                ks_print_str(print, ": ");
                ks_obj_print_helper(print, exc->args->items[1], PRINT_STR);
            }
            return;
        }
    }
    // A single argument is shown by its str form and several as the repr of the tuple:
    // ValueError("a") gives a, ValueError("a", 1) gives ('a', 1).
    if (n == 1) {
        ks_obj_print_helper(print, first, PRINT_STR);
    } else {
        ks_obj_print_helper(print, KS_OBJ_FROM_PTR(exc->args), PRINT_REPR);
    }
}

void ks_obj_exception_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind) {
    ks_obj_exception_t *exc = ks_obj_exception_get_native(o_in);
    int k = kind & ~PRINT_EXC_SUBCLASS;
    ks_obj_t args = KS_OBJ_FROM_PTR(exc->args);
    // With this flag only the native part is printed and no class name is written, so the
    // PRINT_EXC form begins with the colon that follows a name.
    if (kind & PRINT_EXC_SUBCLASS) {
        if (k == PRINT_EXC) {
            ks_print_str(print, ": ");
            print_message_part(print, false, exc);
        } else if (k == PRINT_STR) {
            print_message_part(print, false, exc);
        } else {
            ks_obj_print_helper(print, args, PRINT_REPR);
        }
        return;
    }
    // The name comes from the object's own type, while the arguments come from the native part
    // found above.
    qstr name = ks_obj_get_type(o_in)->name;
    bool exact_oserror = ks_obj_get_type(o_in) == &ks_type_OSError;
    if (k == PRINT_REPR) {
        ks_printf(print, "%q", name);
        ks_obj_print_helper(print, args, PRINT_REPR);
    } else if (k == PRINT_EXC) {
        ks_printf(print, "%q: ", name);
        print_message_part(print, exact_oserror, exc);
    } else if (k == PRINT_STR) {
        print_message_part(print, exact_oserror, exc);
    } else {
        ks_obj_print_helper(print, args, PRINT_REPR);
    }
}

// ---------------------------------------------------------------------------
// Attributes.

static ks_obj_t obj_or_none(void *p) {
    return p == nullptr ? ks_const_none : KS_OBJ_FROM_PTR(p);
}

// Handles reads. An attribute not matched here leaves dest untouched, which is how the caller
// learns that nothing was found. The type is taken from self_in and not from the native part, so a
// Python subclass is judged by its own class.
static void load_attr(ks_obj_t self_in, ks_obj_exception_t *self, qstr attr, ks_obj_t *dest) {
    const ks_obj_type_t *type = ks_obj_get_type(self_in);
    size_t n = self->args->len;
    if (attr == KS_QSTR_args) {
        dest[0] = KS_OBJ_FROM_PTR(self->args);
    } else if (attr == KS_QSTR_value && type == &ks_type_StopIteration) {
        dest[0] = ks_obj_exception_get_value(self_in);
    } else if (attr == KS_QSTR___cause__) {
        dest[0] = obj_or_none(self->cause);
    } else if (attr == KS_QSTR___context__) {
        dest[0] = obj_or_none(self->context);
    } else if (attr == KS_QSTR___traceback__) {
        dest[0] = obj_or_none(self->traceback);
    } else if (attr == KS_QSTR___suppress_context__) {
        dest[0] = ks_obj_new_bool(self->suppress_context);
    } else if (ks_obj_exception_is_subclass_of(type, &ks_type_OSError)) {
        if (attr == KS_QSTR_errno) {
            dest[0] = ks_obj_exception_get_value(self_in);
        } else if (attr == KS_QSTR_strerror) {
            if (n >= 2) {
                dest[0] = self->args->items[1];
            } else if (n == 1) {
                // With only a number given, the text is looked up from it, and a number with no
                // name gives None.
                qstr name = ks_errno_to_str(self->args->items[0]);
                dest[0] = name == 0 ? ks_const_none : ks_obj_new_str_from_cstr(qstr_str(name));
            } else {
                dest[0] = ks_const_none;
            }
        } else if (attr == KS_QSTR_filename) {
            dest[0] = n > 2 ? self->args->items[2] : ks_const_none;
        } else if (attr == KS_QSTR_filename2) {
            // The fifth argument, so it needs at least five; the fourth has no attribute of its
            // own.
            dest[0] = n > 4 ? self->args->items[4] : ks_const_none;
        }
    }
}

KS_NORETURN static void wrong_type(qstr attr, qstr want, ks_obj_t value) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr, want, (qstr)KS_QSTR_None,
        (qstr)ks_obj_get_type(value)->name);
}

// The exception stored for __cause__/__context__: null for None.
static ks_obj_exception_t *chain_value(qstr attr, ks_obj_t value) {
    // None is stored as null, the form that obj_or_none turns back into None on reading.
    if (value == ks_const_none) {
        return nullptr;
    }
    if (!ks_obj_is_exception_instance(value)) {
        wrong_type(attr, KS_QSTR_BaseException, value);
    }
    // The object itself is stored, not its native part, so that reading the attribute returns the
    // same object. For a Python subclass the pointer therefore does not address a
    // ks_obj_exception_t, and its fields must be reached through ks_obj_exception_get_native.
    return (ks_obj_exception_t *)KS_OBJ_TO_PTR(value);
}

void ks_obj_exception_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_exception_t *self = ks_obj_exception_get_native(self_in);
    // The sentinel in dest[0] marks a store or delete, with the value in dest[1], null for a
    // delete. Setting dest[0] to null at the end reports success; the early returns leave the
    // sentinel, so the request counts as not handled.
    if (dest[0] != KS_OBJ_SENTINEL) {
        load_attr(self_in, self, attr, dest);
        return;
    }
    ks_obj_t value = dest[1];
    if (value == KS_OBJ_NULL) {
        return;  // none of these can be deleted
    }
    if (attr == KS_QSTR___cause__) {
        // chain_value raises on a wrong type before anything is assigned, so a failed store
        // changes neither field. A successful one also hides the context, even when the cause is
        // set to None.
        self->cause = chain_value(attr, value);
        self->suppress_context = true;
    } else if (attr == KS_QSTR___context__) {
        self->context = chain_value(attr, value);
    } else if (attr == KS_QSTR___suppress_context__) {
        self->suppress_context = ks_obj_is_true(value);
    } else if (attr == KS_QSTR___traceback__) {
        if (value == ks_const_none) {
            // None becomes the shared empty traceback, so that the next recorded frame starts a
            // fresh record.
            self->traceback = &ks_const_empty_traceback_obj;
        } else if (ks_obj_is_exact_type(value, &ks_type_traceback)) {
            self->traceback = (ks_obj_traceback_t *)KS_OBJ_TO_PTR(value);
        } else {
            wrong_type(attr, KS_QSTR_traceback, value);
        }
    } else {
        return;
    }
    dest[0] = KS_OBJ_NULL;
}

// ---------------------------------------------------------------------------
// The report: chained exceptions first, then the frames, then the exception.

// Reads __context__ or __cause__, swallowing any error; null when absent.
static ks_obj_t protected_chain_load(ks_obj_t exc, qstr attr) {
    // A native record is read directly, with no attribute lookup that could run Python code. For
    // it, an unset link comes back as a null object.
    if (ks_obj_is_native_exception_instance(exc)) {
        ks_obj_exception_t *e = (ks_obj_exception_t *)KS_OBJ_TO_PTR(exc);
        return KS_OBJ_FROM_PTR(attr == KS_QSTR___context__ ? e->context : e->cause);
    }
    nlr_buf_t nlr;
    // nlr_push returns zero on the first pass and non-zero when an exception lands here. On the
    // normal path nlr_pop must come before the return, or the handler would stay linked to a dead
    // stack frame.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t value = ks_load_attr(exc, attr);
        nlr_pop();
        return value;
    }
    return KS_OBJ_NULL;
}

void ks_obj_print_exception_with_limit(const ks_print_t *print, ks_obj_t exc, ks_int_t limit) {
    if (ks_obj_is_exception_instance(exc)) {
        ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
        ks_obj_t chained = KS_OBJ_NULL;
        ks_rom_error_text_t header = nullptr;
        // The context is preferred unless suppressed. Storing __cause__ sets the suppression, so
        // an explicit cause is the one reported; suppression without a cause gives no chain at
        // all.
        if (!native->suppress_context) {
            ks_obj_t context = protected_chain_load(exc, KS_QSTR___context__);
            if (context != KS_OBJ_NULL && ks_obj_is_exception_instance(context)) {
                chained = context;
                header = KS_ERROR_TEXT("During handling of the above exception, another exception occurred:");
            }
        }
        if (chained == KS_OBJ_NULL) {
            ks_obj_t cause = protected_chain_load(exc, KS_QSTR___cause__);
            if (cause != KS_OBJ_NULL && ks_obj_is_exception_instance(cause)) {
                chained = cause;
                header = KS_ERROR_TEXT("The above exception was the direct cause of the following exception:");
            }
        }
        // The link is printed first by recursion, which puts the oldest exception at the top. The
        // mark stays set while that link is being printed, so a chain that loops back on itself
        // comes to an end.
        if (chained != KS_OBJ_NULL && !ks_obj_exception_get_native(chained)->marked) {
            ks_obj_exception_t *chained_native = ks_obj_exception_get_native(chained);
            chained_native->marked = true;
            ks_obj_print_exception_with_limit(print, chained, limit);
            chained_native->marked = false;
            ks_printf(print, "\n%S\n\n", header);
        }
        size_t n, *values;
        ks_obj_exception_get_traceback(exc, &n, &values);
        if (n > 0) {
            ks_cprintf(print, KS_ERROR_TEXT("Traceback (most recent call last):\r\n"));
            size_t entries = n / 3;
            size_t first = entries;  // printed from index first-1 down to last
            size_t last = 0;
            // A positive limit keeps the outermost frames, a negative one the innermost, and zero
            // all of them. With 5 entries, limit 2 sets last to 3 and prints indexes 4 and 3;
            // limit -2 sets first to 2 and prints 1 and 0.
            size_t count = limit < 0 ? (size_t)-limit : (size_t)limit;
            if (limit > 0 && count < entries) {
                last = entries - count;
            } else if (limit < 0 && count < entries) {
                first = count;
            }
            // Runs backwards because frames are stored innermost first, while the heading promises
            // the most recent call last.
            for (size_t i = first; i > last; i--) {
                size_t *entry = &values[(i - 1) * 3];
                ks_cprintf(print, KS_ERROR_TEXT("  File \"%q\", line %d"), (qstr)entry[0], (int)entry[1]);
                if (entry[2] == 0) {
                    ks_print_str(print, "\n");
                } else {
                    ks_cprintf(print, KS_ERROR_TEXT(", in %q\r\n"), (qstr)entry[2]);
                }
            }
        }
    }
    // Outside the test above, so an object that is not an exception is still printed, without
    // chain or frames.
    ks_obj_print_helper(print, exc, PRINT_EXC);
    ks_print_str(print, "\n");
}

void ks_obj_print_exception(const ks_print_t *print, ks_obj_t exc) {
    ks_obj_print_exception_with_limit(print, exc, 0);
}

// ---------------------------------------------------------------------------
// The raise statement's operand.

ks_obj_t ks_make_raise_obj(ks_obj_t o) {
    // A class is called without arguments to make the instance. For an object that is neither
    // class nor instance of an exception, a TypeError is returned, not raised, so the caller
    // raises whatever it gets back.
    if (ks_obj_is_exception_type(o)) {
        return ks_call_function_n_kw(o, 0, 0, nullptr);
    }
    if (ks_obj_is_exception_instance(o)) {
        return o;
    }
    return ks_obj_new_exception_msg(&ks_type_TypeError, KS_ERROR_TEXT("exceptions must derive from BaseException"));
}
