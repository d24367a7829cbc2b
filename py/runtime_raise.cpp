// The raise helpers: each builds an exception object (construction never fails
// for lack of memory, see the exception code) and jumps to the innermost
// handler. None of them returns.
#include "py/runtime.h"

// Turns an error into a non-local jump in two steps: a ks_obj_new_exception constructor makes the
// object, then nlr_jump passes it on. Two macros stamp out the raise functions per exception type,
// taking a plain text or a format with arguments. Because control does not come back, the null
// checks need no else branch.
void ks_raise_type_arg(const ks_obj_type_t *exc_type, ks_obj_t arg) {
    nlr_jump(ks_obj_new_exception_arg1(exc_type, arg));
}

void ks_raise_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg) {
    // A null text gives an exception without a message; the plain per-type functions inherit this,
    // so ks_raise_ValueError(NULL) raises a bare ValueError.
    if (msg == NULL) {
        nlr_jump(ks_obj_new_exception(exc_type));
    }
    nlr_jump(ks_obj_new_exception_msg(exc_type, msg));
}

void ks_raise_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list argptr) {
    nlr_jump(ks_obj_new_exception_msg_vlist(exc_type, fmt, argptr));
}

void ks_raise_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Built before the jump, because va_end has to run and nothing after nlr_jump does.
    ks_obj_t exc = ks_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    nlr_jump(exc);
}

void ks_raise_msg_str(const ks_obj_type_t *exc_type, const char *msg) {
    if (msg == NULL) {
        nlr_jump(ks_obj_new_exception(exc_type));
    }
    // The text is an argument of "%s", not the format itself, so "50%d" comes out unchanged.
    ks_raise_msg_varg(exc_type, KS_ERROR_TEXT("%s"), msg);
}

// The function name and the type are separate parameters so that OSError_msg can raise OSError
// while ks_raise_OSError stays free for the errno form.
#define KS_RAISE_WITH_MSG(name, type) \
    void ks_raise_##name(ks_rom_error_text_t msg) { \
        ks_raise_msg(&ks_type_##type, msg); \
    }
#define KS_RAISE_WITH_VARG(name, type) \
    void ks_raise_##name##_varg(ks_rom_error_text_t fmt, ...) { \
        va_list args; \
        va_start(args, fmt); \
        ks_obj_t exc = ks_obj_new_exception_msg_vlist(&ks_type_##type, fmt, args); \
        va_end(args); \
        nlr_jump(exc); \
    }

KS_RAISE_WITH_MSG(ValueError, ValueError)
KS_RAISE_WITH_MSG(TypeError, TypeError)
KS_RAISE_WITH_MSG(AttributeError, AttributeError)
KS_RAISE_WITH_MSG(RuntimeError, RuntimeError)
KS_RAISE_WITH_MSG(IndexError, IndexError)
KS_RAISE_WITH_MSG(NotImplementedError, NotImplementedError)
KS_RAISE_WITH_MSG(ConnectionError, ConnectionError)
KS_RAISE_WITH_MSG(OSError_msg, OSError)
KS_RAISE_WITH_VARG(ValueError, ValueError)
KS_RAISE_WITH_VARG(TypeError, TypeError)
KS_RAISE_WITH_VARG(RuntimeError, RuntimeError)
KS_RAISE_WITH_VARG(IndexError, IndexError)
KS_RAISE_WITH_VARG(NotImplementedError, NotImplementedError)
KS_RAISE_WITH_VARG(OverflowError, OverflowError)

void ks_raise_OSError(int errno_) {
    ks_raise_type_arg(&ks_type_OSError, KS_OBJ_NEW_SMALL_INT(errno_));
}

void ks_raise_OSError_errno_str(int errno_, ks_obj_t str) {
    ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(errno_), str};
    nlr_jump(ks_obj_new_exception_args(&ks_type_OSError, 2, args));
}

void ks_raise_BrokenPipeError(void) {
    ks_raise_type_arg(&ks_type_BrokenPipeError, KS_OBJ_NEW_SMALL_INT(32));
}

void ks_raise_StopIteration(ks_obj_t arg) {
    // KS_OBJ_NULL means no value was given: the exception then has no argument at all.
    if (arg == KS_OBJ_NULL) {
        nlr_jump(ks_obj_new_exception(&ks_type_StopIteration));
    }
    ks_raise_type_arg(&ks_type_StopIteration, arg);
}

void ks_raise_ZeroDivisionError(void) {
    ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("division by zero"));
}

void ks_raise_recursion_depth(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("maximum recursion depth exceeded"));
}

void ks_raise_TypeError_int_conversion(ks_const_obj_t arg) {
    // Reports the type of arg, not its value, so no user-defined repr has to run here.
    ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert %s to int"), ks_obj_get_type_str(arg));
}
