// The bytecode interpreter loop.
//
// An activation runs in two functions: ks_execute_bytecode registers the
// non-local-return handler and finds the block that handles an exception, and
// the dispatch loop it calls (vm_run) dispatches through a 256-entry table of
// label addresses (one indirect jump per opcode). The loop registers no handler
// itself, so the compiler can keep ip, sp and the locals pointer in registers;
// before each opcode ip is stored in the frame so that the handler knows which
// opcode raised, and the handler resumes the loop from the frame. Blocks (try/finally/with) live in the frame's exception stack;
// a finally or with handler entered by a return or break finds a marker on the
// value stack telling END_FINALLY / WITH_CLEANUP how to resume. Small-integer
// arithmetic and comparisons, local access and constant loads are inline. The
// pending check (background work, Ctrl-C, reload) runs after jump-type opcodes
// and method calls, which every loop passes.
#include "py/objfun.h"
#include "py/bc0.h"
#include "py/objtype.h"
#include "py/for_iter_steps.h"
#include "supervisor/shared/run_cycle_hooks.h"

#define VM_PUSH(v) (*++sp = (v))
#define VM_POP() (*sp--)
#define VM_TOP() (*sp)
#define VM_SET_TOP(v) (*sp = (v))

// The exception being handled in this frame: the innermost block that records one.
static ks_obj_t vm_handled_exception(ks_exc_stack_t *exc_sp, ks_exc_stack_t *exc_stack) {
    for (; exc_sp >= exc_stack; exc_sp--) {
        if (exc_sp->prev_exc != KS_OBJ_NULL) {
            return exc_sp->prev_exc;
        }
    }
    return KS_OBJ_NULL;
}

// Records ctx as exc's __context__ (when both are exceptions and differ).
static void vm_set_context(ks_obj_t exc, ks_obj_t ctx, bool only_if_unset) {
    if (ctx == KS_OBJ_NULL || ctx == exc || !ks_obj_is_exception_instance(exc) || !ks_obj_is_exception_instance(ctx)) {
        return;
    }
    ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
    if (only_if_unset && native->context != NULL) {
        return;
    }
    native->context = (ks_obj_exception_t *)KS_OBJ_TO_PTR(ctx);
}

// Adds this frame's traceback entry (file, line, function) to exc.
static void vm_add_traceback(ks_code_state_t *code_state, ks_obj_t exc) {
    if (!ks_obj_is_exception_instance(exc)) {
        return;
    }
    const ks_obj_fun_bc_t *fun = code_state->fun_bc;
    ks_bytecode_prelude_t prelude;
    ks_bytecode_prelude_decode(fun->bytecode, &prelude);
    const qstr_short_t *qstr_table = fun->context->constants.qstr_table;
    size_t offset = (size_t)(code_state->ip - prelude.opcodes);
    size_t line = ks_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, offset);
    ks_obj_exception_add_traceback(exc, qstr_table[0], line, qstr_table[prelude.qstr_block_name_idx]);
}

// Takes the pending exception (written from interrupt context) and clears it.
static inline ks_obj_t vm_take_pending(void) {
    return __atomic_exchange_n((ks_obj_t *)&KS_STATE_THREAD(ks_pending_exception), KS_OBJ_NULL, __ATOMIC_SEQ_CST);
}

KS_NOINLINE KS_NORETURN static void vm_raise_unbound_local(void) {
    ks_raise_msg(&ks_type_NameError, KS_ERROR_TEXT("local variable referenced before assignment"));
}

// Calls fun through its call slot (the common case) or the runtime (which raises).
static inline ks_obj_t vm_call(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (ks_obj_is_obj(fun)) {
        const ks_obj_type_t *type = ((ks_obj_base_t *)fun)->type;
        if (KS_OBJ_TYPE_HAS_SLOT(type, call)) {
            return KS_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
        }
    }
    return ks_call_function_n_kw(fun, n_args, n_kw, args);
}

// The slot of a list item addressed by an in-range small int (counted from
// the end when negative), or null for every other subscription.
static inline ks_obj_t *vm_list_item(ks_obj_t base, ks_obj_t index) {
    if (!ks_obj_is_small_int(index) || !ks_obj_is_exact_type(base, &ks_type_list)) {
        return nullptr;
    }
    ks_obj_list_t *list = (ks_obj_list_t *)KS_OBJ_TO_PTR(base);
    ks_int_t i = KS_OBJ_SMALL_INT_VALUE(index);
    if (i < 0) {
        i += (ks_int_t)list->len;
    }
    return (size_t)i < list->len ? &list->items[i] : nullptr;
}

// A subscription by a slice built on the stack, of a container whose type
// keeps no slice: straight through its subscr slot, which such types all have;
// only a refusal goes on to the general subscription (which raises).
static inline ks_obj_t vm_stack_slice_subscr(ks_obj_t base, ks_obj_t slice, ks_obj_t value) {
    const ks_obj_type_t *type = ((ks_obj_base_t *)base)->type;
    if (KS_LIKELY(KS_OBJ_TYPE_HAS_SLOT(type, subscr))) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, subscr)(base, slice, value);
        if (KS_LIKELY(r != KS_OBJ_NULL)) {
            return r;
        }
    }
    return ks_obj_subscr(base, slice, value);
}

// Attribute loads on instances of Python classes go straight to the instance
// attr slot, which is what the general load would reach: only __class__ and
// __next__ are answered before that slot. A member at its guessed slot is what
// that slot answers first, read here. Whether dest got the attribute; when
// not (missing, or left to the class members), the general load runs instead.
static inline bool vm_instance_load(ks_obj_t base, qstr attr, ks_obj_t *dest) {
    if (!ks_obj_is_obj(base) || attr == KS_QSTR___class__ || attr == KS_QSTR___next__) {
        return false;
    }
    const ks_obj_type_t *type = ((ks_obj_base_t *)KS_OBJ_TO_PTR(base))->type;
    if (!(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) || !KS_OBJ_TYPE_HAS_SLOT(type, attr)
        || KS_OBJ_TYPE_GET_SLOT(type, attr) != ks_obj_instance_attr) {
        return false;
    }
    ks_map_elem_t *elem = ks_obj_instance_guessed_member((ks_obj_instance_t *)KS_OBJ_TO_PTR(base), attr);
    if (KS_LIKELY(elem != nullptr)) {
        dest[0] = elem->value;
        dest[1] = KS_OBJ_NULL;
        return true;
    }
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
    ks_obj_instance_attr(base, attr, dest);
    return dest[0] != KS_OBJ_NULL && dest[1] != KS_OBJ_SENTINEL;
}

KS_NOINLINE KS_NORETURN static void vm_raise_attr_not_stored(qstr attr) {
    ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("can't set attribute '%q'"), attr);
}

// Attribute stores on instances of Python classes go straight to the instance
// attr slot, which is where the general store goes for them, and fail as it
// does when the slot refuses. Whether this was such an instance; when not, the
// general store runs instead.
static inline bool vm_instance_store(ks_obj_t base, qstr attr, ks_obj_t value) {
    if (!ks_obj_is_obj(base)) {
        return false;
    }
    const ks_obj_type_t *type = ((ks_obj_base_t *)KS_OBJ_TO_PTR(base))->type;
    if (!(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) || !KS_OBJ_TYPE_HAS_SLOT(type, attr)
        || KS_OBJ_TYPE_GET_SLOT(type, attr) != ks_obj_instance_attr) {
        return false;
    }
    if (value != KS_OBJ_NULL && !(type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        // A plain store over a member at its guessed slot, as the slot makes it.
        ks_map_elem_t *elem = ks_obj_instance_guessed_member((ks_obj_instance_t *)KS_OBJ_TO_PTR(base), attr);
        if (KS_LIKELY(elem != nullptr)) {
            elem->value = value;
            return true;
        }
    }
    ks_obj_t dest[2] = {KS_OBJ_SENTINEL, value};
    ks_obj_instance_attr(base, attr, dest);
    if (dest[0] != KS_OBJ_NULL) {
        vm_raise_attr_not_stored(attr);
    }
    return true;
}

// An operand of float arithmetic, as the float type takes it: a float, or a
// small int that a float holds exactly (larger ones take the general path, so
// that their rounding is the float type's own).
static inline bool vm_float_operand(ks_obj_t o, ks_float_t *f) {
    if (ks_obj_is_float(o)) {
        *f = ks_obj_float_get(o);
        return true;
    }
    if (ks_obj_is_small_int(o)) {
        ks_int_t v = KS_OBJ_SMALL_INT_VALUE(o);
        if (v >= -(1 << 24) && v <= (1 << 24)) {
            *f = (ks_float_t)v;
            return true;
        }
    }
    return false;
}

// The order of two strs (interned or exact str objects), as the str type's
// comparison gives it: bytes first, then length.
KS_NOINLINE static int vm_str_order(ks_obj_t lhs, ks_obj_t rhs) {
    GET_STR_DATA_LEN(lhs, lhs_data, lhs_len);
    GET_STR_DATA_LEN(rhs, rhs_data, rhs_len);
    size_t n = lhs_len < rhs_len ? lhs_len : rhs_len;
    int c = n ? memcmp(lhs_data, rhs_data, n) : 0;
    if (c == 0) {
        c = lhs_len < rhs_len ? -1 : lhs_len > rhs_len ? 1 : 0;
    }
    return c;
}

// The truth of a condition: the constants and small ints here, as
// ks_obj_is_true answers them, anything else by the call.
static inline bool vm_is_true(ks_obj_t o) {
    if (o == ks_const_true) {
        return true;
    }
    if (o == ks_const_false || o == ks_const_none) {
        return false;
    }
    if (ks_obj_is_small_int(o)) {
        return o != KS_OBJ_NEW_SMALL_INT(0);
    }
    return ks_obj_is_true(o);
}

#define R2(x) x, x
#define R4(x) R2(x), R2(x)
#define R8(x) R4(x), R4(x)
#define R16(x) R8(x), R8(x)
#define R32(x) R16(x), R16(x)
#define R64(x) R32(x), R32(x)

// What the dispatch loop shares with the handler in ks_execute_bytecode: the
// innermost open block and an exception still to be thrown into the frame.
// The handler reads them after a jump, so they live in its frame as volatile
// memory; the loop reaches them through this pointer.
typedef struct _vm_shared_t {
    ks_exc_stack_t *exc_sp;
    ks_obj_t inject_exc;
    ks_code_state_t *cur;  // the frame running now: the activation's own, or one called inline
    size_t callers_base;   // vm_callers_used when the activation started
} vm_shared_t;

// Calls of Python functions from Python code run inline: the callee's frame
// runs in the caller's dispatch loop, with no machine frame or handler of its
// own, and the loop goes back to the caller when it returns. The callers of
// the frames running inline are kept here, innermost last; each activation
// uses the entries above the count it found when it started (activations
// nest strictly, and each leaves the count as it found it). When the table
// is full, calls go through the function's call slot as before.
typedef struct _vm_caller_t {
    ks_code_state_t *code_state;  // waiting at its call opcode, the result slot on top
    ks_exc_stack_t *exc_sp;       // its innermost open block
} vm_caller_t;

#define VM_CALLERS_MAX (128)
static vm_caller_t vm_callers[VM_CALLERS_MAX];
static size_t vm_callers_used;

// A call run in its own activation took this much machine stack (the call
// slot, the activation and its dispatch loop). A frame running inline is
// charged as much against the machine-stack limit, so that recursion that
// passes through native code meets the limit at the depth it always did.
#define VM_INLINE_CALL_STACK ((size_t)368)

static inline void vm_inline_stack_charge(void) {
    KS_STATE_THREAD(stack_limit) -= VM_INLINE_CALL_STACK;
}

static inline void vm_inline_stack_release(void) {
    KS_STATE_THREAD(stack_limit) += VM_INLINE_CALL_STACK;
}

static inline ks_exc_stack_t *vm_exc_stack(ks_code_state_t *code_state) {
    return (ks_exc_stack_t *)(code_state->state + code_state->n_state);
}

// Whether a call of fun can run inline: a plain bytecode function (not a
// generator factory), with room to record the caller.
static inline bool vm_inline_callee(ks_obj_t fun) {
    return ks_obj_is_obj(fun) && ((ks_obj_base_t *)fun)->type == &ks_type_fun_bc
        && vm_callers_used < VM_CALLERS_MAX && KS_STATE_THREAD(stack_limit) >= VM_INLINE_CALL_STACK;
}

// The dispatch loop. It registers no handler of its own, so that its ip, sp
// and locals pointers can stay in registers: everything the handler needs is
// in memory before anything can raise (ip is stored in the frame before each
// opcode, sp before the opcodes whose failure the handler resumes from, the
// block stack in *shared). It returns for a return, a yield or an invalid
// opcode; an exception leaves it by a jump to the handler.
KS_NOINLINE static ks_vm_return_kind_t vm_run(volatile vm_shared_t *shared) {
    static const void *const entry_table[] = {
        // 0x00-0x0f
        R16(&&entry_invalid),
        // 0x10-0x1f
        &&entry_LOAD_CONST_STRING, &&entry_LOAD_NAME, &&entry_LOAD_GLOBAL, &&entry_LOAD_ATTR,
        &&entry_LOAD_METHOD, &&entry_LOAD_SUPER_METHOD, &&entry_STORE_NAME, &&entry_STORE_GLOBAL,
        &&entry_STORE_ATTR, &&entry_DELETE_NAME, &&entry_DELETE_GLOBAL, &&entry_IMPORT_NAME,
        &&entry_IMPORT_FROM, &&entry_invalid, &&entry_invalid, &&entry_invalid,
        // 0x20-0x2f
        &&entry_MAKE_CLOSURE, &&entry_MAKE_CLOSURE_DEFARGS, &&entry_LOAD_CONST_SMALL_INT, &&entry_LOAD_CONST_OBJ,
        &&entry_LOAD_FAST_N, &&entry_LOAD_DEREF, &&entry_STORE_FAST_N, &&entry_STORE_DEREF,
        &&entry_DELETE_FAST, &&entry_DELETE_DEREF, &&entry_BUILD_TUPLE, &&entry_BUILD_LIST,
        &&entry_BUILD_MAP, &&entry_BUILD_SET, &&entry_BUILD_SLICE, &&entry_STORE_COMP,
        // 0x30-0x3f
        &&entry_UNPACK_SEQUENCE, &&entry_UNPACK_EX, &&entry_MAKE_FUNCTION, &&entry_MAKE_FUNCTION_DEFARGS,
        &&entry_CALL_FUNCTION, &&entry_CALL_FUNCTION_VAR_KW, &&entry_CALL_METHOD, &&entry_CALL_METHOD_VAR_KW,
        R8(&&entry_invalid),
        // 0x40-0x4f
        &&entry_UNWIND_JUMP, &&entry_invalid, &&entry_JUMP, &&entry_POP_JUMP_IF_TRUE,
        &&entry_POP_JUMP_IF_FALSE, &&entry_JUMP_IF_TRUE_OR_POP, &&entry_JUMP_IF_FALSE_OR_POP, &&entry_SETUP_WITH,
        &&entry_SETUP_EXCEPT, &&entry_SETUP_FINALLY, &&entry_POP_EXCEPT_JUMP, &&entry_FOR_ITER,
        R4(&&entry_invalid),
        // 0x50-0x5f
        &&entry_LOAD_CONST_FALSE, &&entry_LOAD_CONST_NONE, &&entry_LOAD_CONST_TRUE, &&entry_LOAD_NULL,
        &&entry_LOAD_BUILD_CLASS, &&entry_LOAD_SUBSCR, &&entry_STORE_SUBSCR, &&entry_DUP_TOP,
        &&entry_DUP_TOP_TWO, &&entry_POP_TOP, &&entry_ROT_TWO, &&entry_ROT_THREE,
        &&entry_WITH_CLEANUP, &&entry_END_FINALLY, &&entry_GET_ITER, &&entry_GET_ITER_STACK,
        // 0x60-0x6f
        &&entry_invalid, &&entry_invalid, &&entry_STORE_MAP, &&entry_RETURN_VALUE,
        &&entry_RAISE_LAST, &&entry_RAISE_OBJ, &&entry_RAISE_FROM, &&entry_YIELD_VALUE,
        &&entry_YIELD_FROM, &&entry_IMPORT_STAR, R4(&&entry_invalid), R2(&&entry_invalid),
        // 0x70-0xaf
        R64(&&entry_LOAD_CONST_SMALL_INT_MULTI),
        // 0xb0-0xbf
        R16(&&entry_LOAD_FAST_MULTI),
        // 0xc0-0xcf
        R16(&&entry_STORE_FAST_MULTI),
        // 0xd0-0xd6
        &&entry_UNARY_POSITIVE, &&entry_UNARY_NEGATIVE, &&entry_UNARY_INVERT, &&entry_UNARY_NOT,
        &&entry_invalid, &&entry_invalid, &&entry_invalid,
        // 0xd7-0xf9: binary operators 0-34
        &&entry_BINARY_LESS, &&entry_BINARY_MORE, &&entry_BINARY_EQUAL, &&entry_BINARY_LESS_EQUAL,
        &&entry_BINARY_MORE_EQUAL, &&entry_BINARY_NOT_EQUAL, &&entry_BINARY_GENERIC, &&entry_BINARY_IS,
        &&entry_BINARY_GENERIC,
        // in-place 9-21
        &&entry_BINARY_OR, &&entry_BINARY_XOR, &&entry_BINARY_AND, &&entry_BINARY_GENERIC,
        &&entry_BINARY_GENERIC, &&entry_BINARY_ADD, &&entry_BINARY_SUBTRACT, &&entry_BINARY_MULTIPLY,
        &&entry_BINARY_GENERIC, &&entry_BINARY_FLOOR_DIVIDE, &&entry_BINARY_TRUE_DIVIDE, &&entry_BINARY_MODULO,
        &&entry_BINARY_GENERIC,
        // plain 22-34
        &&entry_BINARY_OR, &&entry_BINARY_XOR, &&entry_BINARY_AND, &&entry_BINARY_GENERIC,
        &&entry_BINARY_GENERIC, &&entry_BINARY_ADD, &&entry_BINARY_SUBTRACT, &&entry_BINARY_MULTIPLY,
        &&entry_BINARY_GENERIC, &&entry_BINARY_FLOOR_DIVIDE, &&entry_BINARY_TRUE_DIVIDE, &&entry_BINARY_MODULO,
        &&entry_BINARY_GENERIC,
        // 0xfa-0xff
        R4(&&entry_invalid), R2(&&entry_invalid),
    };
    static_assert(sizeof(entry_table) / sizeof(entry_table[0]) == 256, "one entry per byte value");

    ks_exc_stack_t *volatile &exc_sp = shared->exc_sp;
    ks_obj_t volatile &inject_exc = shared->inject_exc;
    const size_t callers_base = shared->callers_base;
    ks_code_state_t *code_state = shared->cur;
    ks_obj_t *fastn;
    ks_exc_stack_t *exc_stack;
    const uint8_t *ip;
    ks_obj_t *sp;
    const qstr_short_t *qstr_table;
    // The registers of the frame in code_state, from the frame.
#define VM_LOAD_FRAME() \
    do { \
        fastn = &code_state->state[code_state->n_state - 1]; \
        exc_stack = vm_exc_stack(code_state); \
        ip = code_state->ip; \
        sp = code_state->sp; \
        qstr_table = code_state->fun_bc->context->constants.qstr_table; \
    } while (0)
#define VM_CONTEXT (code_state->fun_bc->context)
    VM_LOAD_FRAME();
    {
        {
            ks_uint_t unum;
            ks_obj_t obj;
            ks_obj_t call_fun;
            ks_obj_t call_self;  // the argument of a method called from LOAD_ATTR
            size_t call_n_args, call_n_kw;
            const ks_obj_t *call_args;

#define DISPATCH() \
    do { \
        code_state->ip = ip; \
        goto *entry_table[*ip]; \
    } while (0)
// Queued background work and a pending exception are tested together; either
// leaves the loop's straight path (the work runs first, then the exception).
#define DISPATCH_WITH_PENDING_CHECK() \
    do { \
        if (KS_UNLIKELY(((uintptr_t)callback_head | (uintptr_t)KS_STATE_THREAD(ks_pending_exception)) != 0)) { \
            goto pending_work; \
        } \
        DISPATCH(); \
    } while (0)
#define DECODE_UINT (unum = ks_decode_uint(&ip))
#define DECODE_QSTR ((qstr)qstr_table[ks_decode_uint(&ip)])
#define PUSH_EXC_BLOCK(is_finally, target) \
    do { \
        ks_exc_stack_t *e_ = exc_sp + 1; \
        e_->handler = (target); \
        e_->val_sp = (ks_obj_t *)((uintptr_t)sp | ((is_finally) ? KS_EXC_SP_FINALLY_BIT : 0)); \
        e_->prev_exc = KS_OBJ_NULL; \
        exc_sp = e_; \
    } while (0)
#define POP_EXC_BLOCK() (exc_sp = exc_sp - 1)

            DISPATCH();

        entry_LOAD_CONST_FALSE:
            VM_PUSH(ks_const_false);
            ip++;
            DISPATCH();
        entry_LOAD_CONST_NONE:
            VM_PUSH(ks_const_none);
            ip++;
            DISPATCH();
        entry_LOAD_CONST_TRUE:
            VM_PUSH(ks_const_true);
            ip++;
            DISPATCH();
        entry_LOAD_NULL:
            VM_PUSH(KS_OBJ_NULL);
            ip++;
            DISPATCH();
        entry_LOAD_CONST_SMALL_INT: {
            ip++;
            ks_int_t num = ks_decode_sint(&ip);
            VM_PUSH(KS_OBJ_NEW_SMALL_INT(num));
            DISPATCH();
        }
        entry_LOAD_CONST_SMALL_INT_MULTI:
            VM_PUSH(KS_OBJ_NEW_SMALL_INT((ks_int_t)*ip - 0x80));
            ip++;
            DISPATCH();
        entry_LOAD_CONST_STRING:
            ip++;
            VM_PUSH(KS_OBJ_NEW_QSTR(DECODE_QSTR));
            DISPATCH();
        entry_LOAD_CONST_OBJ:
            ip++;
            DECODE_UINT;
            VM_PUSH(VM_CONTEXT->constants.obj_table[unum]);
            DISPATCH();

        entry_LOAD_FAST_MULTI:
            obj = fastn[-(ks_int_t)(*ip - KS_BC_LOAD_FAST_MULTI)];
            if (KS_UNLIKELY(obj == KS_OBJ_NULL)) {
                vm_raise_unbound_local();
            }
            VM_PUSH(obj);
            ip++;
            DISPATCH();
        entry_LOAD_FAST_N:
            ip++;
            DECODE_UINT;
            obj = fastn[-(ks_int_t)unum];
            if (KS_UNLIKELY(obj == KS_OBJ_NULL)) {
                vm_raise_unbound_local();
            }
            VM_PUSH(obj);
            DISPATCH();
        entry_LOAD_DEREF:
            ip++;
            DECODE_UINT;
            obj = ((ks_obj_cell_t *)KS_OBJ_TO_PTR(fastn[-(ks_int_t)unum]))->obj;
            if (KS_UNLIKELY(obj == KS_OBJ_NULL)) {
                vm_raise_unbound_local();
            }
            VM_PUSH(obj);
            DISPATCH();
        entry_STORE_FAST_MULTI:
            fastn[-(ks_int_t)(*ip - KS_BC_STORE_FAST_MULTI)] = VM_POP();
            ip++;
            DISPATCH();
        entry_STORE_FAST_N:
            ip++;
            DECODE_UINT;
            fastn[-(ks_int_t)unum] = VM_POP();
            DISPATCH();
        entry_STORE_DEREF:
            ip++;
            DECODE_UINT;
            ((ks_obj_cell_t *)KS_OBJ_TO_PTR(fastn[-(ks_int_t)unum]))->obj = VM_POP();
            DISPATCH();
        entry_DELETE_FAST:
            ip++;
            DECODE_UINT;
            if (fastn[-(ks_int_t)unum] == KS_OBJ_NULL) {
                vm_raise_unbound_local();
            }
            fastn[-(ks_int_t)unum] = KS_OBJ_NULL;
            DISPATCH();
        entry_DELETE_DEREF: {
            ip++;
            DECODE_UINT;
            ks_obj_cell_t *cell = (ks_obj_cell_t *)KS_OBJ_TO_PTR(fastn[-(ks_int_t)unum]);
            if (cell->obj == KS_OBJ_NULL) {
                vm_raise_unbound_local();
            }
            cell->obj = KS_OBJ_NULL;
            DISPATCH();
        }

        entry_LOAD_NAME:
            ip++;
            VM_PUSH(ks_load_name(DECODE_QSTR));
            DISPATCH();
        entry_LOAD_GLOBAL: {
            // A global at its remembered slot is read here; the call searches.
            ip++;
            qstr qst = DECODE_QSTR;
            ks_map_elem_t *elem = ks_global_at_hint(qst);
            VM_PUSH(KS_LIKELY(elem != nullptr) ? elem->value : ks_load_global(qst));
            DISPATCH();
        }
        entry_LOAD_ATTR: {
            ip++;
            qstr qst = DECODE_QSTR;
            ks_obj_t base = VM_TOP();
            ks_obj_t dest[2];
            if (vm_instance_load(base, qst, dest)) {
                if (dest[1] == KS_OBJ_NULL) {
                    VM_SET_TOP(dest[0]);
                } else if (ip[0] == KS_BC_CALL_FUNCTION && ip[1] == 0) {
                    // A method called at once without arguments (`a.m().x = v`
                    // loads it as an attribute): the call the bound method
                    // would make, run as the next opcode without making one.
                    code_state->ip = ip;
                    if (vm_inline_callee(dest[0])) {
                        call_fun = dest[0];
                        call_self = dest[1];
                        call_n_args = 1;
                        call_n_kw = 0;
                        call_args = &call_self;
                        goto call_inline;
                    }
                    ip += 2;
                    VM_SET_TOP(vm_call(dest[0], 1, 0, &dest[1]));
                } else {
                    VM_SET_TOP(ks_obj_new_bound_meth(dest[0], dest[1]));
                }
            } else {
                VM_SET_TOP(ks_load_attr(base, qst));
            }
            DISPATCH();
        }
        entry_LOAD_METHOD: {
            ip++;
            qstr qst = DECODE_QSTR;
            ks_obj_t base = *sp;
            if (!vm_instance_load(base, qst, sp)) {
                ks_load_method(base, qst, sp);
            }
            sp += 1;
            DISPATCH();
        }
        entry_LOAD_SUPER_METHOD: {
            // (super, class, self) -> (method, self)
            ip++;
            qstr qst = DECODE_QSTR;
            sp -= 1;
            ks_load_super_method(qst, sp - 1);
            DISPATCH();
        }
        entry_STORE_NAME: {
            ip++;
            qstr qst = DECODE_QSTR;
            ks_store_name(qst, VM_POP());
            DISPATCH();
        }
        entry_STORE_GLOBAL: {
            ip++;
            qstr qst = DECODE_QSTR;
            ks_store_global(qst, VM_POP());
            DISPATCH();
        }
        entry_STORE_ATTR: {
            ip++;
            qstr qst = DECODE_QSTR;
            if (!vm_instance_store(sp[0], qst, sp[-1])) {
                ks_store_attr(sp[0], qst, sp[-1]);
            }
            sp -= 2;
            DISPATCH();
        }
        entry_DELETE_NAME:
            ip++;
            ks_delete_name(DECODE_QSTR);
            DISPATCH();
        entry_DELETE_GLOBAL:
            ip++;
            ks_delete_global(DECODE_QSTR);
            DISPATCH();
        entry_LOAD_BUILD_CLASS:
            ip++;
            VM_PUSH(ks_load_build_class());
            DISPATCH();

        entry_IMPORT_NAME: {
            ip++;
            qstr qst = DECODE_QSTR;
            obj = VM_POP();  // fromlist; the level is below it
            VM_SET_TOP(ks_import_name(qst, obj, VM_TOP()));
            DISPATCH();
        }
        entry_IMPORT_FROM: {
            ip++;
            qstr qst = DECODE_QSTR;
            obj = ks_import_from(VM_TOP(), qst);
            VM_PUSH(obj);
            DISPATCH();
        }
        entry_IMPORT_STAR:
            ip++;
            ks_import_all(VM_POP());
            DISPATCH();

        entry_LOAD_SUBSCR: {
            ip++;
            obj = VM_POP();
            ks_obj_t *item = vm_list_item(VM_TOP(), obj);
            VM_SET_TOP(item != nullptr ? *item : ks_obj_subscr(VM_TOP(), obj, KS_OBJ_SENTINEL));
            DISPATCH();
        }
        entry_STORE_SUBSCR: {
            // (value, obj, index); a null value deletes
            ip++;
            sp -= 3;
            ks_obj_t *item = sp[1] != KS_OBJ_NULL ? vm_list_item(sp[2], sp[3]) : nullptr;
            if (item != nullptr) {
                *item = sp[1];
            } else {
                ks_obj_subscr(sp[2], sp[3], sp[1]);
            }
            DISPATCH();
        }

        entry_DUP_TOP:
            ip++;
            obj = VM_TOP();
            VM_PUSH(obj);
            DISPATCH();
        entry_DUP_TOP_TWO:
            ip++;
            sp += 2;
            sp[0] = sp[-2];
            sp[-1] = sp[-3];
            DISPATCH();
        entry_POP_TOP:
            ip++;
            sp -= 1;
            DISPATCH();
        entry_ROT_TWO:
            ip++;
            obj = sp[0];
            sp[0] = sp[-1];
            sp[-1] = obj;
            DISPATCH();
        entry_ROT_THREE:
            ip++;
            obj = sp[0];
            sp[0] = sp[-1];
            sp[-1] = sp[-2];
            sp[-2] = obj;
            DISPATCH();

        entry_JUMP: {
            ip++;
            ks_int_t slab = ks_bc_decode_slab(&ip);
            ip += slab;
            DISPATCH_WITH_PENDING_CHECK();
        }
        entry_POP_JUMP_IF_TRUE: {
            ip++;
            ks_int_t slab = ks_bc_decode_slab(&ip);
            obj = VM_POP();
            if (vm_is_true(obj)) {
                ip += slab;
            }
            DISPATCH_WITH_PENDING_CHECK();
        }
        entry_POP_JUMP_IF_FALSE: {
            ip++;
            ks_int_t slab = ks_bc_decode_slab(&ip);
            obj = VM_POP();
            if (!vm_is_true(obj)) {
                ip += slab;
            }
            DISPATCH_WITH_PENDING_CHECK();
        }
        entry_JUMP_IF_TRUE_OR_POP: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            if (vm_is_true(VM_TOP())) {
                ip += ulab;
            } else {
                sp--;
            }
            DISPATCH_WITH_PENDING_CHECK();
        }
        entry_JUMP_IF_FALSE_OR_POP: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            if (!vm_is_true(VM_TOP())) {
                ip += ulab;
            } else {
                sp--;
            }
            DISPATCH_WITH_PENDING_CHECK();
        }

        entry_SETUP_WITH: {
            // ctx -> (__exit__, ctx, result of __enter__)
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            obj = VM_TOP();
            ks_load_method(obj, KS_QSTR___exit__, sp);
            ks_load_method(obj, KS_QSTR___enter__, sp + 2);
            ks_obj_t ret = ks_call_method_n_kw(0, 0, sp + 2);
            sp += 1;
            PUSH_EXC_BLOCK(true, ip + ulab);
            VM_PUSH(ret);
            DISPATCH();
        }
        entry_SETUP_EXCEPT: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            PUSH_EXC_BLOCK(false, ip + ulab);
            DISPATCH();
        }
        entry_SETUP_FINALLY: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            PUSH_EXC_BLOCK(true, ip + ulab);
            DISPATCH();
        }
        entry_POP_EXCEPT_JUMP: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            POP_EXC_BLOCK();
            ip += ulab;
            DISPATCH_WITH_PENDING_CHECK();
        }

        entry_WITH_CLEANUP: {
            ip++;
            obj = VM_TOP();
            if (obj == ks_const_none) {
                // (__exit__, ctx, None): a plain exit
                sp[1] = ks_const_none;
                sp[2] = ks_const_none;
                sp -= 2;
                ks_call_method_n_kw(3, 0, sp);
                VM_SET_TOP(ks_const_none);
            } else if (ks_obj_is_small_int(obj)) {
                // (__exit__, ctx, value, marker): leaving by return or jump
                ks_obj_t data = sp[-1];
                ks_obj_t marker = sp[0];
                sp[-1] = ks_const_none;
                sp[0] = ks_const_none;
                sp[1] = ks_const_none;
                ks_call_method_n_kw(3, 0, sp - 3);
                sp[-3] = data;
                sp[-2] = marker;
                sp -= 2;
            } else {
                // (__exit__, ctx, exception): __exit__(type, exc, None)
                sp[1] = sp[0];
                sp[0] = KS_OBJ_FROM_PTR(ks_obj_get_type(sp[1]));
                sp[2] = ks_const_none;
                sp -= 2;
                ks_obj_t ret = ks_call_method_n_kw(3, 0, sp);
                if (ks_obj_is_true(ret)) {
                    VM_SET_TOP(ks_const_none);  // swallowed
                } else {
                    sp[0] = sp[3];  // the exception, re-raised by END_FINALLY
                }
            }
            DISPATCH();
        }

        entry_END_FINALLY:
            ip++;
            POP_EXC_BLOCK();
            obj = VM_TOP();
            if (obj == ks_const_none) {
                sp--;
            } else if (ks_obj_is_small_int(obj)) {
                ks_int_t marker = KS_OBJ_SMALL_INT_VALUE(obj);
                sp--;
                if (marker < 0) {
                    goto unwind_return;
                }
                unum = (ks_uint_t)marker;
                goto unwind_jump;
            } else {
                nlr_jump(obj);
            }
            DISPATCH();

        entry_UNWIND_JUMP: {
            ip++;
            {
                ks_int_t slab = ks_bc_decode_slab(&ip);
                VM_PUSH(KS_OBJ_FROM_PTR((void *)(ip + slab)));  // the destination
                unum = *ip;
            }
        unwind_jump:
            while ((unum & 0x7F) > 0) {
                unum -= 1;
                ks_exc_stack_t *e = exc_sp;
                if (KS_EXC_SP_IS_FINALLY(e)) {
                    if (e->handler > code_state->ip) {
                        // Run the finally/with handler first; its END_FINALLY or
                        // WITH_CLEANUP resumes this unwind with the marker.
                        VM_PUSH(KS_OBJ_NEW_SMALL_INT(unum));
                        ip = e->handler;
                        DISPATCH();
                    }
                    // The handler is running (we are inside it): cancel it.
                    if (ks_obj_is_small_int(sp[-1])) {
                        sp[-2] = sp[0];
                        sp -= 2;
                    } else {
                        sp[-1] = sp[0];
                        sp -= 1;
                    }
                }
                POP_EXC_BLOCK();
            }
            ip = (const uint8_t *)KS_OBJ_TO_PTR(VM_POP());
            if (unum & KS_BC_UNWIND_DROP_ITER) {
                sp -= KS_OBJ_ITER_BUF_NSLOTS;
            }
            DISPATCH_WITH_PENDING_CHECK();
        }

        entry_GET_ITER:
            ip++;
            VM_SET_TOP(ks_getiter(VM_TOP(), NULL));
            DISPATCH();
        entry_GET_ITER_STACK: {
            ip++;
            obj = VM_TOP();
            ks_obj_iter_buf_t *iter_buf = (ks_obj_iter_buf_t *)sp;
            sp += KS_OBJ_ITER_BUF_NSLOTS - 1;
            obj = ks_getiter(obj, iter_buf);
            if (obj != KS_OBJ_FROM_PTR(iter_buf)) {
                sp[-3] = KS_OBJ_NULL;
                sp[-2] = obj;
            }
            DISPATCH();
        }
        entry_FOR_ITER: {
            ip++;
            ks_uint_t ulab = ks_bc_decode_ulab(&ip);
            code_state->sp = sp;
            ks_obj_t it = sp[-3] == KS_OBJ_NULL ? sp[-2] : KS_OBJ_FROM_PTR(&sp[-3]);
            const ks_obj_type_t *it_type = ks_obj_is_obj(it) ? ((ks_obj_base_t *)it)->type : nullptr;
            if (it_type == &ks_type_range_it) {
                // A range or list iterator steps here, as its type's step would.
                KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
                obj = ks_range_it_step((ks_obj_range_it_t *)KS_OBJ_TO_PTR(it));
            } else if (it_type == &ks_type_polymorph_iter
                       && ((ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(it))->iternext == ks_list_it_iternext
                       && ks_obj_is_exact_type(((ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(it))->seq, &ks_type_list)) {
                KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
                ks_obj_seq_iter_t *seq_it = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(it);
                ks_obj_list_t *list = (ks_obj_list_t *)KS_OBJ_TO_PTR(seq_it->seq);
                obj = seq_it->cur < list->len ? list->items[seq_it->cur++] : KS_OBJ_STOP_ITERATION;
            } else if (it_type != nullptr
                       && (it_type->flags & KS_TYPE_FLAG_ITER_IS_STREAM) == KS_TYPE_FLAG_ITER_IS_ITERNEXT) {
                // An iterator type whose iter slot is its step (generators,
                // other iterators), called as the general step calls it.
                KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
                obj = ((ks_obj_t (*)(ks_obj_t))KS_OBJ_TYPE_GET_SLOT(it_type, iter))(it);
            } else {
                obj = ks_iternext_allow_raise(it);
            }
            if (obj == KS_OBJ_STOP_ITERATION) {
                sp -= KS_OBJ_ITER_BUF_NSLOTS;
                ip += ulab;
            } else {
                VM_PUSH(obj);
            }
            DISPATCH();
        }

        entry_BUILD_TUPLE:
            ip++;
            DECODE_UINT;
            sp = sp - (ks_int_t)unum + 1;
            VM_SET_TOP(ks_obj_new_tuple(unum, sp));
            DISPATCH();
        entry_BUILD_LIST:
            ip++;
            DECODE_UINT;
            sp = sp - (ks_int_t)unum + 1;
            VM_SET_TOP(ks_obj_new_list(unum, sp));
            DISPATCH();
        entry_BUILD_MAP:
            ip++;
            DECODE_UINT;
            VM_PUSH(ks_obj_new_dict(unum));
            DISPATCH();
        entry_BUILD_SET:
            ip++;
            DECODE_UINT;
            sp = sp - (ks_int_t)unum + 1;
            VM_SET_TOP(ks_obj_new_set(unum, sp));
            DISPATCH();
        entry_STORE_MAP:
            // (dict, value, key) -> dict
            ip++;
            sp -= 2;
            ks_obj_dict_store(sp[0], sp[2], sp[1]);
            DISPATCH();
        entry_STORE_COMP: {
            ip++;
            DECODE_UINT;
            ks_obj_t coll = sp[-(ks_int_t)(unum >> 2)];
            switch (unum & 3) {
                case KS_BC_STORE_COMP_LIST:
                    ks_obj_list_append(coll, sp[0]);
                    sp -= 1;
                    break;
                case KS_BC_STORE_COMP_DICT:
                    ks_obj_dict_store(coll, sp[0], sp[-1]);
                    sp -= 2;
                    break;
                default:
                    ks_obj_set_store(coll, sp[0]);
                    sp -= 1;
                    break;
            }
            DISPATCH();
        }
        entry_BUILD_SLICE: {
            ip++;
            DECODE_UINT;
            ks_obj_t step = ks_const_none;
            if (unum == 3) {
                step = VM_POP();
            }
            ks_obj_t stop = VM_POP();
            ks_obj_t start = VM_TOP();
            uint8_t next = *ip;
            if (next == KS_BC_LOAD_SUBSCR || next == KS_BC_STORE_SUBSCR) {
                ks_obj_t base = sp[-1];
                if (ks_obj_is_obj(base) && (((ks_obj_base_t *)base)->type->flags & KS_TYPE_FLAG_STACK_SLICE)) {
                    // The subscription does not keep the slice: build it here.
                    ks_obj_slice_t slice = {{&ks_type_slice}, start, stop, step};
                    code_state->ip = ip;
                    ip++;
                    if (next == KS_BC_LOAD_SUBSCR) {
                        sp -= 1;
                        VM_SET_TOP(vm_stack_slice_subscr(base, KS_OBJ_FROM_PTR(&slice), KS_OBJ_SENTINEL));
                    } else {
                        vm_stack_slice_subscr(base, KS_OBJ_FROM_PTR(&slice), sp[-2]);
                        sp -= 3;
                    }
                    DISPATCH();
                }
            }
            VM_SET_TOP(ks_obj_new_slice(start, stop, step));
            DISPATCH();
        }
        entry_UNPACK_SEQUENCE:
            ip++;
            DECODE_UINT;
            obj = sp[0];
            if (ks_obj_is_exact_type(obj, &ks_type_tuple) && ((ks_obj_tuple_t *)KS_OBJ_TO_PTR(obj))->len == unum) {
                // A tuple of the right length: its items, last one lowest.
                const ks_obj_t *items = ((ks_obj_tuple_t *)KS_OBJ_TO_PTR(obj))->items;
                for (size_t i = 0; i < unum; i++) {
                    sp[i] = items[unum - 1 - i];
                }
            } else {
                ks_unpack_sequence(obj, unum, sp);
            }
            sp += unum - 1;
            DISPATCH();
        entry_UNPACK_EX:
            ip++;
            DECODE_UINT;
            ks_unpack_ex(sp[0], unum, sp);
            sp += (unum & 0xFF) + ((unum >> 8) & 0xFF);
            DISPATCH();

        entry_MAKE_FUNCTION:
            ip++;
            DECODE_UINT;
            VM_PUSH(ks_make_function_from_proto_fun(code_state->fun_bc->child_table[unum], VM_CONTEXT, NULL));
            DISPATCH();
        entry_MAKE_FUNCTION_DEFARGS:
            // (defaults, kwdefaults) -> function
            ip++;
            DECODE_UINT;
            sp -= 1;
            VM_SET_TOP(ks_make_function_from_proto_fun(code_state->fun_bc->child_table[unum], VM_CONTEXT, sp));
            DISPATCH();
        entry_MAKE_CLOSURE: {
            ip++;
            DECODE_UINT;
            ks_uint_t n_closed = *ip++;
            sp = sp - (ks_int_t)n_closed + 1;
            VM_SET_TOP(ks_make_closure_from_proto_fun(code_state->fun_bc->child_table[unum], VM_CONTEXT, n_closed, sp));
            DISPATCH();
        }
        entry_MAKE_CLOSURE_DEFARGS: {
            ip++;
            DECODE_UINT;
            ks_uint_t n_closed = *ip++;
            sp = sp - 2 - (ks_int_t)n_closed + 1;
            VM_SET_TOP(ks_make_closure_from_proto_fun(code_state->fun_bc->child_table[unum], VM_CONTEXT,
                0x100 | n_closed, sp));
            DISPATCH();
        }

        entry_CALL_FUNCTION: {
            ip++;
            DECODE_UINT;
            size_t n_pos = unum & 0xFF, n_kw = (unum >> 8) & 0xFF;
            sp -= n_pos + 2 * n_kw;
            call_fun = *sp;
            if (vm_inline_callee(call_fun)) {
                call_n_args = n_pos;
                call_n_kw = n_kw;
                call_args = sp + 1;
                goto call_inline;
            }
            VM_SET_TOP(vm_call(call_fun, n_pos, n_kw, sp + 1));
            DISPATCH();
        }
        entry_CALL_FUNCTION_VAR_KW: {
            ip++;
            DECODE_UINT;
            size_t n_pos = unum & 0xFF, n_kw = (unum >> 8) & 0xFF;
            sp -= n_pos + 2 * n_kw + 1;
            VM_SET_TOP(ks_call_method_n_kw_var(false, unum, sp));
            DISPATCH();
        }
        entry_CALL_METHOD: {
            ip++;
            DECODE_UINT;
            size_t n_pos = unum & 0xFF, n_kw = (unum >> 8) & 0xFF;
            sp -= n_pos + 2 * n_kw + 1;
            call_fun = sp[0];
            call_n_kw = n_kw;
            if (sp[1] == KS_OBJ_NULL) {
                call_n_args = n_pos;
                call_args = sp + 2;
            } else {
                call_n_args = n_pos + 1;
                call_args = sp + 1;
            }
            if (vm_inline_callee(call_fun)) {
                goto call_inline;
            }
            VM_SET_TOP(vm_call(call_fun, call_n_args, n_kw, call_args));
            DISPATCH_WITH_PENDING_CHECK();
        }

        call_inline: {
            // The caller waits at its call opcode with the result slot on top;
            // the callee's frame becomes the running one.
            code_state->sp = sp;
            ks_code_state_t *callee = NULL;
            if (call_n_kw == 0) {
                callee = ks_fun_bc_enter_simple((ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(call_fun), call_n_args, call_args,
                    (const void *)shared, false);
            }
            if (callee == NULL) {
                callee = ks_fun_bc_enter((ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(call_fun), call_n_args, call_n_kw,
                    call_args);
            }
            vm_caller_t *caller = &vm_callers[vm_callers_used++];
            caller->code_state = code_state;
            caller->exc_sp = exc_sp;
            vm_inline_stack_charge();
            code_state = callee;
            shared->cur = callee;
            VM_LOAD_FRAME();
            exc_sp = exc_stack - 1;
            DISPATCH();
        }
        entry_CALL_METHOD_VAR_KW: {
            ip++;
            DECODE_UINT;
            size_t n_pos = unum & 0xFF, n_kw = (unum >> 8) & 0xFF;
            sp -= n_pos + 2 * n_kw + 2;
            if (sp[1] == KS_OBJ_NULL) {
                // An unbound function (no self): call it as a plain function.
                sp[1] = sp[0];
                obj = ks_call_method_n_kw_var(false, unum, sp + 1);
            } else {
                obj = ks_call_method_n_kw_var(true, unum, sp);
            }
            VM_SET_TOP(obj);
            DISPATCH();
        }

        entry_RETURN_VALUE:
        unwind_return:
            // Blocks are compared with the address of the opcode running now
            // (RETURN_VALUE, or the END_FINALLY of a handler that resumes it).
            while (exc_sp >= exc_stack) {
                ks_exc_stack_t *e = exc_sp;
                if (KS_EXC_SP_IS_FINALLY(e)) {
                    if (e->handler > code_state->ip) {
                        // Run the finally/with handler with (value, -1) above
                        // its saved stack; it comes back here when done.
                        ks_obj_t *finally_sp = KS_EXC_SP_PTR(e);
                        finally_sp[1] = sp[0];
                        sp = &finally_sp[1];
                        VM_PUSH(KS_OBJ_NEW_SMALL_INT(-1));
                        ip = e->handler;
                        DISPATCH();
                    }
                    // Returning from inside a running handler cancels it.
                    if (ks_obj_is_small_int(sp[-1])) {
                        sp[-2] = sp[0];
                        sp -= 2;
                    } else {
                        sp[-1] = sp[0];
                        sp -= 1;
                    }
                }
                POP_EXC_BLOCK();
            }
            if (vm_callers_used != callers_base) {
                // A frame called inline returns: what ks_execute_bytecode and
                // the function call do after a normal return, then the caller
                // goes on past its call opcode with the result.
                obj = sp[0];
                background_callback_run_queued();
                // The frame is the newest block of the Python stack.
                ks_globals_set(code_state->old_globals);
                KS_STATE_THREAD(pystack_cur) = (uint8_t *)code_state;
                vm_inline_stack_release();
                vm_caller_t *caller = &vm_callers[--vm_callers_used];
                code_state = caller->code_state;
                shared->cur = code_state;
                VM_LOAD_FRAME();
                exc_sp = caller->exc_sp;
                VM_SET_TOP(obj);
                if (*ip == KS_BC_CALL_METHOD) {
                    ip = ks_decode_uint_skip(ip + 1);
                    DISPATCH_WITH_PENDING_CHECK();
                }
                ip = ks_decode_uint_skip(ip + 1);
                DISPATCH();
            }
            code_state->sp = sp;
            code_state->exc_sp_idx = 0;
            return KS_VM_RETURN_NORMAL;

        entry_RAISE_LAST: {
            ip++;
            obj = vm_handled_exception(exc_sp, exc_stack);
            if (obj == KS_OBJ_NULL) {
                ks_raise_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("no active exception to reraise"));
            }
            nlr_jump(obj);
        }
        entry_RAISE_OBJ:
            ip++;
            obj = ks_make_raise_obj(VM_TOP());
            vm_set_context(obj, vm_handled_exception(exc_sp, exc_stack), false);
            nlr_jump(obj);
        entry_RAISE_FROM: {
            ip++;
            ks_obj_t cause = VM_POP();
            obj = ks_make_raise_obj(VM_TOP());
            vm_set_context(obj, vm_handled_exception(exc_sp, exc_stack), false);
            if (ks_obj_is_exception_instance(obj)) {
                ks_obj_exception_t *native = ks_obj_exception_get_native(obj);
                if (cause == ks_const_none) {
                    native->cause = NULL;
                } else {
                    if (ks_obj_is_exception_type(cause)) {
                        cause = ks_make_raise_obj(cause);
                    }
                    if (!ks_obj_is_exception_instance(cause)) {
                        obj = ks_obj_new_exception_msg(&ks_type_TypeError,
                            KS_ERROR_TEXT("exception causes must derive from BaseException"));
                        nlr_jump(obj);
                    }
                    native->cause = (ks_obj_exception_t *)KS_OBJ_TO_PTR(cause);
                }
                native->suppress_context = true;
            }
            nlr_jump(obj);
        }

        entry_YIELD_VALUE:
            ip++;
            code_state->ip = ip;
            code_state->sp = sp;
            code_state->exc_sp_idx = (uint16_t)(exc_sp - exc_stack + 1);
            return KS_VM_RETURN_YIELD;

        entry_YIELD_FROM: {
            ks_obj_t send_value = VM_POP();
            code_state->sp = sp;
            ks_obj_t thrown = inject_exc;
            ks_obj_t ret;
            ks_vm_return_kind_t kind;
            if (thrown != KS_OBJ_NULL) {
                inject_exc = KS_OBJ_NULL;
                kind = ks_resume(VM_TOP(), KS_OBJ_NULL, thrown, &ret);
            } else {
                kind = ks_resume(VM_TOP(), send_value, KS_OBJ_NULL, &ret);
            }
            if (kind == KS_VM_RETURN_YIELD) {
                // Stay on this opcode: the next resume re-enters it.
                VM_PUSH(ret);
                code_state->ip = ip;
                code_state->sp = sp;
                code_state->exc_sp_idx = (uint16_t)(exc_sp - exc_stack + 1);
                return KS_VM_RETURN_YIELD;
            }
            if (kind == KS_VM_RETURN_NORMAL) {
                VM_SET_TOP(ret == KS_OBJ_NULL ? ks_const_none : ret);
                ip++;
                if (thrown != KS_OBJ_NULL && ks_obj_exception_match(thrown, &ks_type_GeneratorExit)) {
                    nlr_jump(ks_make_raise_obj(thrown));
                }
                DISPATCH();
            }
            sp--;
            nlr_jump(ret);
        }

        entry_UNARY_POSITIVE:
        entry_UNARY_INVERT:
            obj = VM_TOP();
            VM_SET_TOP(ks_unary_op((ks_unary_op_t)(*ip - KS_BC_UNARY_OP_MULTI), obj));
            ip++;
            DISPATCH();
        entry_UNARY_NEGATIVE:
            obj = VM_TOP();
            if (ks_obj_is_small_int(obj) && obj != KS_OBJ_NEW_SMALL_INT(KS_SMALL_INT_MIN)) {
                VM_SET_TOP(KS_OBJ_NEW_SMALL_INT(-KS_OBJ_SMALL_INT_VALUE(obj)));
            } else {
                VM_SET_TOP(ks_unary_op(KS_UNARY_OP_NEGATIVE, obj));
            }
            ip++;
            DISPATCH();
        entry_UNARY_NOT:
            obj = VM_TOP();
            if (obj == ks_const_true) {
                VM_SET_TOP(ks_const_false);
            } else if (obj == ks_const_false) {
                VM_SET_TOP(ks_const_true);
            } else {
                VM_SET_TOP(ks_obj_new_bool(!ks_obj_is_true(obj)));
            }
            ip++;
            DISPATCH();

#define BOTH_SMALL(a, b) ((((uintptr_t)(a)) & ((uintptr_t)(b)) & 1) != 0)
// A float and a float, or a float and a small int, combine here exactly as the
// float type would combine them (two small ints never come here).
#define BINARY_FLOAT(op) \
    do { \
        ks_float_t fl, fr; \
        if (!BOTH_SMALL(lhs, rhs) && vm_float_operand(lhs, &fl) && vm_float_operand(rhs, &fr)) { \
            fl op##= fr; \
            sp -= 1; \
            VM_SET_TOP(ks_obj_new_float(fl)); \
            ip++; \
            DISPATCH(); \
        } \
    } while (0)
#define COMPARE_RESULT(truth) \
    do { \
        sp -= 1; \
        VM_SET_TOP((truth) ? ks_const_true : ks_const_false); \
        ip++; \
        DISPATCH(); \
    } while (0)
// Interned strings are unique: two are equal exactly when they are the same.
#define BOTH_QSTR(a, b) ((((((uintptr_t)(a)) ^ 6) | (((uintptr_t)(b)) ^ 6)) & 0xFF80000Fu) == 0)
// Two strs compare here as the str type compares them.
#define BINARY_COMPARE(cmp) \
    do { \
        ks_obj_t rhs = sp[0], lhs = sp[-1]; \
        if (KS_LIKELY(BOTH_SMALL(lhs, rhs))) { \
            COMPARE_RESULT((ks_int_t)lhs cmp (ks_int_t)rhs); \
        } \
        if (ks_obj_is_str(lhs) && ks_obj_is_str(rhs)) { \
            COMPARE_RESULT(vm_str_order(lhs, rhs) cmp 0); \
        } \
        goto entry_BINARY_GENERIC; \
    } while (0)
#define BINARY_EQUALITY(cmp) \
    do { \
        ks_obj_t rhs = sp[0], lhs = sp[-1]; \
        if (KS_LIKELY(BOTH_SMALL(lhs, rhs)) || BOTH_QSTR(lhs, rhs)) { \
            COMPARE_RESULT(lhs cmp rhs); \
        } \
        if (ks_obj_is_str(lhs) && ks_obj_is_str(rhs)) { \
            COMPARE_RESULT(ks_obj_str_equal(lhs, rhs) cmp true); \
        } \
        goto entry_BINARY_GENERIC; \
    } while (0)

        entry_BINARY_LESS:
            BINARY_COMPARE(<);
        entry_BINARY_MORE:
            BINARY_COMPARE(>);
        entry_BINARY_LESS_EQUAL:
            BINARY_COMPARE(<=);
        entry_BINARY_MORE_EQUAL:
            BINARY_COMPARE(>=);
        entry_BINARY_EQUAL:
            BINARY_EQUALITY(==);
        entry_BINARY_NOT_EQUAL:
            BINARY_EQUALITY(!=);
        entry_BINARY_IS:
            sp -= 1;
            VM_SET_TOP(sp[0] == sp[1] ? ks_const_true : ks_const_false);
            ip++;
            DISPATCH();
        entry_BINARY_ADD: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            ks_int_t r;
            if (KS_LIKELY(BOTH_SMALL(lhs, rhs))
                && !__builtin_add_overflow((ks_int_t)lhs, (ks_int_t)rhs - 1, &r)) {
                sp -= 1;
                VM_SET_TOP((ks_obj_t)r);
                ip++;
                DISPATCH();
            }
            BINARY_FLOAT(+);
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_SUBTRACT: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            ks_int_t r;
            if (KS_LIKELY(BOTH_SMALL(lhs, rhs))
                && !__builtin_sub_overflow((ks_int_t)lhs, (ks_int_t)rhs - 1, &r)) {
                sp -= 1;
                VM_SET_TOP((ks_obj_t)r);
                ip++;
                DISPATCH();
            }
            BINARY_FLOAT(-);
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_MULTIPLY: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs)) {
                // Exact in 64 bits; a product past the small ints becomes the
                // int record the general operator would make for it.
                long long p = (long long)KS_OBJ_SMALL_INT_VALUE(lhs) * KS_OBJ_SMALL_INT_VALUE(rhs);
                ks_obj_t r = (p >= KS_SMALL_INT_MIN && p <= KS_SMALL_INT_MAX) ? KS_OBJ_NEW_SMALL_INT((ks_int_t)p)
                                                                              : ks_obj_new_int_from_ll(p);
                sp -= 1;
                VM_SET_TOP(r);
                ip++;
                DISPATCH();
            }
            BINARY_FLOAT(*);
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_TRUE_DIVIDE: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            ks_float_t fl, fr;
            if (!BOTH_SMALL(lhs, rhs) && vm_float_operand(lhs, &fl) && vm_float_operand(rhs, &fr) && fr != 0) {
                fl /= fr;
                sp -= 1;
                VM_SET_TOP(ks_obj_new_float(fl));
                ip++;
                DISPATCH();
            }
            goto entry_BINARY_GENERIC;  // also raises for a zero divisor
        }
        entry_BINARY_FLOOR_DIVIDE: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs) && rhs != KS_OBJ_NEW_SMALL_INT(0)) {
                ks_int_t q = ks_small_int_floor_divide(KS_OBJ_SMALL_INT_VALUE(lhs), KS_OBJ_SMALL_INT_VALUE(rhs));
                if (ks_small_int_fits(q)) {
                    sp -= 1;
                    VM_SET_TOP(KS_OBJ_NEW_SMALL_INT(q));
                    ip++;
                    DISPATCH();
                }
            }
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_MODULO: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs) && rhs != KS_OBJ_NEW_SMALL_INT(0)) {
                ks_int_t m = ks_small_int_modulo(KS_OBJ_SMALL_INT_VALUE(lhs), KS_OBJ_SMALL_INT_VALUE(rhs));
                sp -= 1;
                VM_SET_TOP(KS_OBJ_NEW_SMALL_INT(m));
                ip++;
                DISPATCH();
            }
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_AND: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs)) {
                sp -= 1;
                VM_SET_TOP((ks_obj_t)((uintptr_t)lhs & (uintptr_t)rhs));
                ip++;
                DISPATCH();
            }
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_OR: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs)) {
                sp -= 1;
                VM_SET_TOP((ks_obj_t)((uintptr_t)lhs | (uintptr_t)rhs));
                ip++;
                DISPATCH();
            }
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_XOR: {
            ks_obj_t rhs = sp[0], lhs = sp[-1];
            if (BOTH_SMALL(lhs, rhs)) {
                sp -= 1;
                VM_SET_TOP((ks_obj_t)(((uintptr_t)lhs ^ (uintptr_t)rhs) | 1));
                ip++;
                DISPATCH();
            }
            goto entry_BINARY_GENERIC;
        }
        entry_BINARY_GENERIC: {
            ks_obj_t rhs = VM_POP();
            ks_obj_t lhs = VM_TOP();
            VM_SET_TOP(ks_binary_op((ks_binary_op_t)(*ip - KS_BC_BINARY_OP_MULTI), lhs, rhs));
            ip++;
            DISPATCH();
        }

        entry_invalid: {
            ks_obj_t exc = ks_obj_new_exception_msg(&ks_type_NotImplementedError, KS_ERROR_TEXT("opcode"));
            code_state->state[0] = exc;
            if (vm_callers_used != callers_base) {
                // A frame called inline ends by this exception (with no
                // traceback entry of its own); it is raised in the caller.
                ks_fun_bc_leave(code_state);
                vm_inline_stack_release();
                vm_caller_t *caller = &vm_callers[--vm_callers_used];
                code_state = caller->code_state;
                shared->cur = code_state;
                exc_sp = caller->exc_sp;
                nlr_jump(exc);
            }
            return KS_VM_RETURN_EXCEPTION;
        }

        pending_work:
            background_callback_run_queued();
            if (KS_STATE_THREAD(ks_pending_exception) == KS_OBJ_NULL) {
                DISPATCH();
            }
        pending_exception:
            obj = vm_take_pending();
            if (obj != KS_OBJ_NULL) {
                nlr_jump(obj);
            }
            DISPATCH();

#undef DISPATCH
#undef DISPATCH_WITH_PENDING_CHECK
#undef VM_LOAD_FRAME
#undef VM_CONTEXT
        }
    }
}

// Activations running now (nested through native code).
static size_t vm_activations;

// Clears the machine stack where the dispatch loop's frame is about to go.
// The outermost activation runs the program's top level and, inline, every
// Python call made from it, so its loop frame lives as long as the program:
// slots of that frame the loop never writes would otherwise keep whatever an
// earlier, deeper call (the compiler's, say) left there, as roots of the
// collector for the whole run.
KS_NOINLINE static void vm_clear_loop_frame(void) {
    uintptr_t area[64];
    memset(area, 0, sizeof(area));
    __asm__ volatile("" : : "r"(area) : "memory");
}

// Runs one activation: registers the handler, runs the dispatch loop inside
// it, and on an exception finds the block that handles it (resuming the loop
// there) or hands the exception to the caller. An exception that leaves a
// frame called inline ends that frame as its call would, and arrives in the
// caller at its call opcode.
ks_vm_return_kind_t ks_execute_bytecode(ks_code_state_t *code_state, ks_obj_t inject_exc_in) {
    volatile vm_shared_t shared;
    shared.exc_sp = vm_exc_stack(code_state) + code_state->exc_sp_idx - 1;
    shared.inject_exc = inject_exc_in;
    shared.cur = code_state;
    shared.callers_base = vm_callers_used;
    // Where the Python stack stands between this frame's opcodes. The level a
    // handler is registered with can lie higher (registered while a frame
    // called inline ran), so the handler sets the level itself.
    uint8_t *const pystack_base = KS_STATE_THREAD(pystack_cur);
    if (vm_activations == 0) {
        vm_clear_loop_frame();
    }
    vm_activations++;

    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            ks_obj_t inject = shared.inject_exc;
            if (inject != KS_OBJ_NULL && *code_state->ip != KS_BC_YIELD_FROM) {
                shared.inject_exc = KS_OBJ_NULL;
                nlr_jump(ks_make_raise_obj(inject));
            }
            ks_vm_return_kind_t kind = vm_run(&shared);
            nlr_pop();
            vm_activations--;
            if (kind == KS_VM_RETURN_NORMAL) {
                background_callback_run_queued();
            }
            return kind;
        } else {
            // An exception arrived while running the opcode at cs->ip.
            ks_obj_t exc = (ks_obj_t)nlr.ret_val;
            ks_code_state_t *cs = shared.cur;
            // The Python stack as it stands between the running frame's
            // opcodes (frames called inline included).
            KS_STATE_THREAD(pystack_cur) = cs != code_state ? ks_fun_bc_frame_end(cs) : pystack_base;
            for (;;) {
                ks_exc_stack_t *const exc_stack = vm_exc_stack(cs);
                const uint8_t *ip = cs->ip;

                if ((*ip == KS_BC_FOR_ITER || *ip == KS_BC_YIELD_FROM) && ks_obj_is_exception_instance(exc)
                    && ks_obj_exception_match(exc, &ks_type_StopIteration)) {
                    if (*ip == KS_BC_FOR_ITER) {
                        // The iterator ended by raising: the loop is finished.
                        ip++;
                        ks_uint_t ulab = ks_bc_decode_ulab(&ip);
                        cs->ip = ip + ulab;
                        cs->sp -= KS_OBJ_ITER_BUF_NSLOTS;
                    } else {
                        // The delegate returned a value by raising StopIteration.
                        *cs->sp = ks_obj_exception_get_value(exc);
                        cs->ip = ip + 1;
                    }
                    break;
                }

                if (*ip != KS_BC_END_FINALLY && *ip != KS_BC_RAISE_LAST) {
                    vm_add_traceback(cs, exc);
                }

                // An exception raised while another is handled in this frame
                // carries it as its context.
                vm_set_context(exc, vm_handled_exception(shared.exc_sp, exc_stack), true);

                // Blocks whose handler is already running are finished.
                ks_exc_stack_t *e = shared.exc_sp;
                while (e >= exc_stack && e->handler <= ip) {
                    e--;
                }
                shared.exc_sp = e;
                if (e >= exc_stack) {
                    ks_obj_t *sp = KS_EXC_SP_PTR(e);
                    e->prev_exc = exc;
                    *++sp = exc;
                    cs->ip = e->handler;
                    cs->sp = sp;
                    break;
                }
                cs->state[0] = exc;
                cs->exc_sp_idx = 0;
                if (cs == code_state) {
                    vm_activations--;
                    return KS_VM_RETURN_EXCEPTION;
                }
                // The frame called inline ends: its call gives the globals and
                // the frame back and raises the exception in the caller.
                ks_fun_bc_leave(cs);
                vm_inline_stack_release();
                vm_caller_t *caller = &vm_callers[--vm_callers_used];
                cs = caller->code_state;
                shared.cur = cs;
                shared.exc_sp = caller->exc_sp;
                if (cs == code_state) {
                    KS_STATE_THREAD(pystack_cur) = pystack_base;
                }
            }
        }
    }
}
