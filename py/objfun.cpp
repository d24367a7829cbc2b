// Function objects: bytecode functions (with the argument binder that lays out
// their frames) and the five native function types.
//
// A bytecode function call takes its frame from the Python frame stack (last in,
// first out), binds the arguments with ks_setup_code_state, switches to the
// function's module globals and runs the interpreter loop. The binder reads
// the frame layout from the function data: A positional parameters (free
// variables first), K keyword-only ones, then *args and **kwargs, then the
// other locals; local i lives in state[n_state - 1 - i].
#include "py/objfun.h"

// ---------------------------------------------------------------------------
// The argument binder.

KS_NOINLINE KS_NORETURN static void fun_pos_args_mismatch(size_t expected, size_t given) {
    // Callers pass the largest accepted count when too many arguments arrive and the smallest,
    // without defaults, when too few do. The casts match the %d conversions.
    ks_raise_msg_varg(&ks_type_TypeError, KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
        (int)expected, (int)given);
}

// Binds n_args positionals and n_kw (name, value) pairs into the frame, whose
// fun_bc and n_state are set; ip is left at the first opcode.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) static void setup_code_state_impl(ks_code_state_t *code_state, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_fun_bc_t *self = code_state->fun_bc;
    const uint8_t *ip = self->bytecode;
    size_t n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args;
    // The two decoders share ip and each moves it past what it read, so their order is fixed.
    // Afterwards ip stands at the code info: n_info bytes, then n_cell one-byte cell indexes, then
    // the first opcode.
    ks_bc_prelude_sig_decode(&ip, &n_state, &n_exc_stack, &scope_flags, &n_pos_args, &n_kwonly_args, &n_def_pos_args);
    size_t n_info, n_cell;
    ks_bc_prelude_size_decode(&ip, &n_info, &n_cell);
    const uint8_t *code_info = ip;

    // sp points at the top value, so an empty stack sits one slot below state[0].
    code_state->sp = (ks_obj_t *)((uintptr_t)code_state->state - sizeof(ks_obj_t));
    code_state->exc_sp_idx = 0;
    code_state->old_globals = NULL;
    // KS_OBJ_NULL marks an unbound local. The duplicate and missing-argument checks below rely on
    // it, so every slot must be cleared before any binding.
    for (ks_obj_t *slot = code_state->state, *end = slot + code_state->n_state; slot < end; slot++) {
        *slot = KS_OBJ_NULL;  // frames are small: a plain loop beats a call to memset
    }
    // Locals run down from the last slot while the value stack runs up from the first. With
    // n_state 6, local 2 is state[3].
    ks_obj_t *fastn = &code_state->state[code_state->n_state - 1];

    const size_t A = n_pos_args, K = n_kwonly_args, D = n_def_pos_args;
    // For def f(a, b, *args, c, **kw), A is 2 and K is 1, so args is local 3 and kw is local 4.
    // Without *args, the keyword dict takes local 3 itself.
    const size_t varargs_slot = A + K;
    // This must be computed before n_args is cut down to A below, or it would point into the
    // surplus positionals.
    const ks_obj_t *kw_args = args + n_args;  // the (name, value) pairs

    if (n_args > A) {
        if (!(scope_flags & KS_SCOPE_FLAG_VARARGS)) {
            fun_pos_args_mismatch(A, n_args);
        }
        // With A = 2 and five positionals, the tuple gets the three items from args[2] on, and
        // n_args drops to 2 so that the copy loop stays within the parameter slots.
        fastn[-(ks_int_t)varargs_slot] = ks_obj_new_tuple(n_args - A, args + A);
        n_args = A;
    } else {
        if (scope_flags & KS_SCOPE_FLAG_VARARGS) {
            fastn[-(ks_int_t)varargs_slot] = ks_const_empty_tuple;
        }
        // Without keywords or keyword-only defaults, the trailing defaults can be filled in at
        // once. With A = 3, D = 2 and two arguments, slot 2 gets extra_args[1]. Otherwise this
        // waits until the keywords are bound, since one may supply the same parameter.
        if (n_kw == 0 && !(scope_flags & KS_SCOPE_FLAG_DEFKWARGS)) {
            if (n_args + D < A) {
                fun_pos_args_mismatch(A - D, n_args);
            }
            for (size_t i = n_args; i < A; i++) {
                fastn[-(ks_int_t)i] = self->extra_args[i - (A - D)];
            }
        }
    }
    for (size_t i = 0; i < n_args; i++) {
        fastn[-(ks_int_t)i] = args[i];
    }

    // Keyword-only defaults need this path even when the call passes no keywords, because they are
    // looked up by name.
    if (n_kw > 0 || (scope_flags & KS_SCOPE_FLAG_DEFKWARGS)) {
        const qstr_short_t *qstr_table = self->context->constants.qstr_table;
        ks_obj_t dict = KS_OBJ_NULL;
        if (scope_flags & KS_SCOPE_FLAG_VARKEYWORDS) {
            dict = ks_obj_new_dict(n_kw);
            fastn[-(ks_int_t)(varargs_slot + ((scope_flags & KS_SCOPE_FLAG_VARARGS) ? 1 : 0))] = dict;
        }
        // The code info starts with the function's own name, followed by A + K parameter names.
        // Each is a variable-length index into qstr_table, so the list can only be walked from the
        // front.
        const uint8_t *arg_names = code_info;
        arg_names = ks_decode_uint_skip(arg_names);  // the simple name
        for (size_t i = 0; i < n_kw; i++) {
            ks_obj_t name = kw_args[2 * i];
            ks_obj_t value = kw_args[2 * i + 1];
            // Names that are not yet interned are interned here, so the search below compares
            // plain integers.
            qstr q = ks_obj_is_qstr(name) ? KS_OBJ_QSTR_VALUE(name) : ks_obj_str_get_qstr(name);
            const uint8_t *p = arg_names;
            size_t j;
            for (j = 0; j < A + K; j++) {
                if (qstr_table[ks_decode_uint(&p)] == q) {
                    break;
                }
            }
            if (j < A + K) {
                // The slot was already filled by a positional or an earlier keyword, as in f(1,
                // a=2) for def f(a).
                if (fastn[-(ks_int_t)j] != KS_OBJ_NULL) {
                    goto multiple_values;
                }
                fastn[-(ks_int_t)j] = value;
                continue;
            }
            if (dict == KS_OBJ_NULL) {
                ks_raise_msg_varg(&ks_type_TypeError, KS_ERROR_TEXT("unexpected keyword argument '%q'"), q);
            }
            // A repeated extra name must raise, whereas a plain store would silently replace the
            // first value.
            if (ks_map_lookup(ks_obj_dict_get_map(dict), KS_OBJ_NEW_QSTR(q), KS_MAP_LOOKUP) != NULL) {
                goto multiple_values;
            }
            ks_obj_dict_store(dict, KS_OBJ_NEW_QSTR(q), value);
            continue;
        // Both duplicate checks jump here; the continue above keeps normal iterations out.
        multiple_values:
            ks_raise_msg_varg(&ks_type_TypeError, KS_ERROR_TEXT("function got multiple values for argument '%q'"), q);
        }

        // Positional parameters with defaults, then the required ones.
        for (size_t i = A - D; i < A; i++) {
            // Only empty slots take a default, so passed values win. For def f(a, b=1, c=2) called
            // as f(0, c=9), slot 1 gets extra_args[0] and slot 2 keeps 9.
            if (fastn[-(ks_int_t)i] == KS_OBJ_NULL) {
                fastn[-(ks_int_t)i] = self->extra_args[i - (A - D)];
            }
        }
        // The test comes before the decrement takes effect, so the unsigned index does not wrap
        // into the body, even when A equals D and nothing is required.
        for (size_t i = A - D; i-- > 0;) {
            if (fastn[-(ks_int_t)i] == KS_OBJ_NULL) {
                ks_raise_msg_varg(&ks_type_TypeError,
                    KS_ERROR_TEXT("function missing required positional argument #%d"), (int)i);
            }
        }

        // Keyword-only parameters.
        if (K > 0) {
            // The dict of keyword-only defaults sits right after the D positional defaults, where
            // ks_obj_new_fun_bc puts it.
            ks_obj_t kw_defaults = (scope_flags & KS_SCOPE_FLAG_DEFKWARGS) ? self->extra_args[D] : KS_OBJ_NULL;
            const uint8_t *p = arg_names;
            // Step over the positional names so that p lines up with the first keyword-only one.
            for (size_t i = 0; i < A; i++) {
                p = ks_decode_uint_skip(p);
            }
            for (size_t i = A; i < A + K; i++) {
                // The name is decoded before the filled-slot test because decoding advances p;
                // skipping it would pair later slots with the wrong names.
                qstr q = qstr_table[ks_decode_uint(&p)];
                if (fastn[-(ks_int_t)i] != KS_OBJ_NULL) {
                    continue;
                }
                ks_map_elem_t *elem = NULL;
                if (kw_defaults != KS_OBJ_NULL && kw_defaults != ks_const_none) {
                    elem = ks_map_lookup(ks_obj_dict_get_map(kw_defaults), KS_OBJ_NEW_QSTR(q), KS_MAP_LOOKUP);
                }
                if (elem == NULL) {
                    ks_raise_msg_varg(&ks_type_TypeError,
                        KS_ERROR_TEXT("function missing required keyword argument '%q'"), q);
                }
                fastn[-(ks_int_t)i] = elem->value;
            }
        }
    } else {
        if (K > 0) {
            // No keywords were passed and no keyword-only defaults exist, so a keyword-only
            // parameter cannot have a value.
            ks_raise_msg(&ks_type_TypeError, KS_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (scope_flags & KS_SCOPE_FLAG_VARKEYWORDS) {
            // The function body expects a dict in this slot even when there are no extra keywords.
            fastn[-(ks_int_t)(varargs_slot + ((scope_flags & KS_SCOPE_FLAG_VARARGS) ? 1 : 0))] = ks_obj_new_dict(0);
        }
    }

    // Locals captured by inner functions live in cells.
    const uint8_t *cells = code_info + n_info;
    // Wrapping comes last so that each cell starts with the bound argument. A captured local that
    // is not a parameter gets a cell holding KS_OBJ_NULL.
    for (size_t i = 0; i < n_cell; i++) {
        size_t local = cells[i];
        fastn[-(ks_int_t)local] = ks_obj_new_cell(fastn[-(ks_int_t)local]);
    }
    code_state->ip = cells + n_cell;
}

// The caller must have set fun_bc and n_state and sized the frame to match. This does not switch
// globals, and it leaves old_globals NULL.
void ks_setup_code_state(ks_code_state_t *code_state, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    setup_code_state_impl(code_state, n_args, n_kw, args);
}

// ---------------------------------------------------------------------------
// Bytecode functions.

// The machine-stack check of a call, taken only near the limit: this frame's
// own address undercounts the usage the check measures by far less than the
// margin, so the check runs whenever it could raise.
static inline void fun_stack_check(void) {
    const size_t margin = 1024;
    // The machine stack grows downwards, so usage is the distance from its top to this frame. With
    // a limit of 8192, the full check starts at a usage of 7168.
    size_t usage = (size_t)(KS_STATE_THREAD(stack_top) - (char *)__builtin_frame_address(0));
    if (KS_UNLIKELY(usage + margin >= KS_STATE_THREAD(stack_limit))) {
        KS_STACK_CHECK();
    }
}

// A call's frame from the Python frame stack: the common case inline, the
// general allocation (which raises when the stack is exhausted) otherwise.
static inline ks_code_state_t *fun_frame_alloc(size_t n_bytes) {
    // Round up to a multiple of 8 to keep the next frame aligned: 41 bytes become 48.
    n_bytes = (n_bytes + 7) & ~(size_t)7;
    uint8_t *cur = KS_STATE_THREAD(pystack_cur);
    // Comparing against the space left avoids forming a pointer beyond the end of the stack.
    if (KS_LIKELY(n_bytes <= (size_t)(KS_STATE_THREAD(pystack_end) - cur))) {
        KS_STATE_THREAD(pystack_cur) = cur + n_bytes;
        return (ks_code_state_t *)cur;
    }
    return (ks_code_state_t *)ks_pystack_alloc(n_bytes);
}


// Cache of decoded function headers, keyed by the leading bytecode bytes that ks_fun_bc_head
// returns. An entry counts only if its head matches and n_state is nonzero; a different head
// landing on the same slot overwrites it.
ks_fun_shape_t ks_fun_shapes[KS_FUN_SHAPE_COUNT];

// Decodes the headers of code into its shape entry (when they fit the key).
KS_NOINLINE static void fun_shape_learn(const uint8_t *code, uint32_t head, ks_fun_shape_t *shape) {
    const uint8_t *ip = code;
    size_t n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args, n_info, n_cell;
    ks_bc_prelude_sig_decode(&ip, &n_state, &n_exc_stack, &scope_flags, &n_pos_args, &n_kwonly_args, &n_def_pos_args);
    ks_bc_prelude_size_decode(&ip, &n_info, &n_cell);
    size_t header_len = (size_t)(ip - code);
    // Functions with equal heads share an entry, so the whole header must fit in the key, or two
    // different layouts could be confused. The cached fields are 16 bits wide, so larger values
    // are not stored either.
    if (header_len > sizeof(head) || n_state > 0xFFFF || n_exc_stack > 0xFFFF || n_pos_args > 0xFFFF) {
        return;
    }
    // A simple function has only positional parameters and no cells. Its first opcode therefore
    // follows directly after the code info, at header_len + n_info.
    bool simple = n_kwonly_args == 0 && n_cell == 0 && header_len + n_info <= 0xFFFF
        && (scope_flags & (KS_SCOPE_FLAG_VARARGS | KS_SCOPE_FLAG_VARKEYWORDS | KS_SCOPE_FLAG_DEFKWARGS)) == 0;
    size_t frame_bytes = (ks_code_state_size(n_state, n_exc_stack) + 7) & ~(size_t)7;
    // simple_args holds the parameter count plus one, with 0 meaning not simple, so the count must
    // stay below 0xFFFF. A function of two parameters stores 3.
    simple = simple && frame_bytes <= 0xFFFF && n_pos_args < 0xFFFF && n_def_pos_args <= n_pos_args;
    shape->head = head;
    shape->n_state = (uint16_t)n_state;
    shape->opcode_offset = simple ? (uint16_t)(header_len + n_info) : 0;
    shape->simple_args = simple ? (uint16_t)(n_pos_args + 1) : 0;
    shape->frame_bytes = simple ? (uint16_t)frame_bytes : 0;
    shape->n_def = (uint16_t)n_def_pos_args;
}

// Everything a call does before its frame runs: the machine-stack check, the
// frame with the arguments bound (a simple function's positional call inline,
// the binder otherwise), and the switch to the function's module globals.
static inline __attribute__((always_inline, optimize("no-tree-loop-distribute-patterns")))
ks_code_state_t *fun_bc_enter(ks_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_code_state_t *code_state;
    if (n_kw == 0) {
        // A NULL result means the inline form did not take the call, and the general path below
        // starts again with its own stack check.
        code_state = ks_fun_bc_enter_simple(self, n_args, args, __builtin_frame_address(0), true);
        if (KS_LIKELY(code_state != NULL)) {
            return code_state;
        }
    }
    fun_stack_check();
    const uint8_t *code = self->bytecode;
    uint32_t head = ks_fun_bc_head(code);
    ks_fun_shape_t *shape = ks_fun_shape_slot(head);
    // Learning the shape here lets later calls with the same head try the inline form. The n_state
    // test catches an empty entry whose zero head happens to match.
    if (KS_UNLIKELY(shape->head != head || shape->n_state == 0)) {
        fun_shape_learn(code, head, shape);
    }
    // The binder lays out a simple function's frame as the inline form does.
    const uint8_t *ip = code;
    size_t n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args;
    ks_bc_prelude_sig_decode(&ip, &n_state, &n_exc_stack, &scope_flags, &n_pos_args, &n_kwonly_args,
        &n_def_pos_args);
    code_state = fun_frame_alloc(ks_code_state_size(n_state, n_exc_stack));
    // The binder reads fun_bc and n_state, so both must be set before it runs.
    code_state->fun_bc = self;
    code_state->n_state = (uint16_t)n_state;
    setup_code_state_impl(code_state, n_args, n_kw, args);
    // Globals are switched only after binding has succeeded, so an argument error leaves the
    // caller's globals in place.
    code_state->old_globals = ks_globals_get();
    ks_globals_set(self->context->module.globals);
    return code_state;
}

__attribute__((optimize("no-tree-loop-distribute-patterns")))
ks_code_state_t *ks_fun_bc_enter(ks_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The caller receives a bound frame with the function's globals already active, and must run
    // it, restore old_globals and release the frame, as fun_bc_call does.
    return fun_bc_enter(self, n_args, n_kw, args);
}

uint8_t *ks_fun_bc_frame_end(const ks_code_state_t *code_state) {
    const uint8_t *ip = code_state->fun_bc->bytecode;
    size_t n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args;
    ks_bc_prelude_sig_decode(&ip, &n_state, &n_exc_stack, &scope_flags, &n_pos_args, &n_kwonly_args,
        &n_def_pos_args);
    // The frame records n_state but not the exception stack size, so that is decoded again. The
    // rounding must equal that of fun_frame_alloc for the result to be the true end of the frame.
    size_t n_bytes = (ks_code_state_size(code_state->n_state, n_exc_stack) + 7) & ~(size_t)7;
    return (uint8_t *)code_state + n_bytes;
}

__attribute__((optimize("no-tree-loop-distribute-patterns")))
static ks_obj_t fun_bc_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_code_state_t *code_state = fun_bc_enter((ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(self_in), n_args, n_kw, args);
    ks_vm_return_kind_t kind = ks_execute_bytecode(code_state, KS_OBJ_NULL);
    // Globals are restored for normal returns and exceptions alike, before nlr_jump leaves this
    // function for good.
    ks_globals_set(code_state->old_globals);

    // A return value is on top of the value stack and an exception is in state[0]. Either must be
    // read out before the frame is released, since the next call may reuse that memory.
    ks_obj_t result = kind == KS_VM_RETURN_NORMAL ? *code_state->sp : code_state->state[0];
    ks_fun_bc_frame_free(code_state);
    if (KS_LIKELY(kind == KS_VM_RETURN_NORMAL)) {
        return result;
    }
    nlr_jump(result);
}

qstr ks_obj_fun_get_name(ks_const_obj_t fun_in) {
    const ks_obj_type_t *type = ks_obj_get_type(fun_in);
    // A closure has no name of its own, so the wrapped function is asked instead.
    if (type == &ks_type_closure) {
        return ks_obj_fun_get_name(((const ks_obj_closure_t *)fun_in)->fun);
    }
    // Generator and coroutine wrappers are function records with a different type pointer, so the
    // cast below holds for all three; other types get a fixed name.
    if (type != &ks_type_fun_bc && type != &ks_type_gen_wrap && type != &ks_type_coro_wrap) {
        return KS_QSTR_;
    }
    const ks_obj_fun_bc_t *fun = (const ks_obj_fun_bc_t *)fun_in;
    ks_bytecode_prelude_t prelude;
    ks_bytecode_prelude_decode(fun->bytecode, &prelude);
    return fun->context->constants.qstr_table[prelude.qstr_block_name_idx];
}

void ks_obj_fun_bc_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    ks_printf(print, "<function %q at %p>", ks_obj_fun_get_name(o), KS_OBJ_TO_PTR(o));
}

void ks_obj_fun_bc_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // stores and deletes are not supported
    }
    ks_obj_fun_bc_t *self = (ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(self_in);
    // An unknown attribute leaves dest[0] null.
    if (attr == KS_QSTR___name__) {
        dest[0] = KS_OBJ_NEW_QSTR(ks_obj_fun_get_name(self_in));
    } else if (attr == KS_QSTR___globals__) {
        dest[0] = KS_OBJ_FROM_PTR(self->context->module.globals);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_bc, KS_QSTR_function, KS_TYPE_FLAG_BINDS_SELF,
    call, fun_bc_call, print, ks_obj_fun_bc_print, attr, ks_obj_fun_bc_attr);

// def_args is either NULL or an array of two: the tuple of positional defaults and the dict of
// keyword-only ones, each of which may be null or None.
ks_obj_t ks_obj_new_fun_bc(const ks_obj_t *def_args, const uint8_t *code, const ks_module_context_t *context,
    ks_raw_code_t *const *child_table) {
    ks_obj_t def_pos = KS_OBJ_NULL, def_kw = KS_OBJ_NULL;
    if (def_args != NULL) {
        def_pos = def_args[0];
        def_kw = def_args[1];
    }
    size_t n_def = 0;
    ks_obj_t *def_items = NULL;
    if (def_pos != KS_OBJ_NULL && def_pos != ks_const_none) {
        ks_obj_tuple_get(def_pos, &n_def, &def_items);
    }
    // For def f(a, b=1, *, c=2), n_def is 1 and n_extra is 2, so extra_args holds 1 and then the
    // dict. The binder depends on this order. The tuple's items are copied in, while the dict is
    // stored as a reference.
    size_t n_extra = n_def + ((def_kw != KS_OBJ_NULL && def_kw != ks_const_none) ? 1 : 0);
    ks_obj_fun_bc_t *o = ks_obj_malloc_var(ks_obj_fun_bc_t, extra_args, ks_obj_t, n_extra, &ks_type_fun_bc);
    o->context = context;
    o->child_table = child_table;
    o->bytecode = code;
    for (size_t i = 0; i < n_def; i++) {
        o->extra_args[i] = def_items[i];
    }
    if (n_extra > n_def) {
        o->extra_args[n_def] = def_kw;
    }
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_make_function_from_proto_fun(const ks_raw_code_t *rc, const ks_module_context_t *context,
    const ks_obj_t *def_args) {
    ks_obj_t fun = ks_obj_new_fun_bc(def_args, (const uint8_t *)rc->fun_data, context, rc->children);
    // Only the type pointer changes, as the record layout is the same. The async test comes first,
    // so code marked both async and generator becomes a coroutine wrapper.
    if (rc->is_async) {
        ((ks_obj_base_t *)KS_OBJ_TO_PTR(fun))->type = &ks_type_coro_wrap;
    } else if (rc->is_generator) {
        ((ks_obj_base_t *)KS_OBJ_TO_PTR(fun))->type = &ks_type_gen_wrap;
    }
    return fun;
}

ks_obj_t ks_make_closure_from_proto_fun(const ks_raw_code_t *rc, const ks_module_context_t *context,
    ks_uint_t n_closed_over, const ks_obj_t *args) {
    ks_obj_t fun;
    // The low eight bits count the closed-over values and bit 0x100 says that two default entries
    // precede them. With 0x102, args holds the two defaults followed by two closed-over values.
    if (n_closed_over & 0x100) {
        fun = ks_make_function_from_proto_fun(rc, context, args);
        args += 2;
    } else {
        fun = ks_make_function_from_proto_fun(rc, context, NULL);
    }
    return ks_obj_new_closure(fun, n_closed_over & 0xFF, args);
}

// ---------------------------------------------------------------------------
// Native functions.

static ks_obj_t fun_builtin_0_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    // The argument count is checked before the call because the function pointer takes a fixed
    // number of parameters and could not detect a mismatch itself.
    ks_arg_check_num(n_args, n_kw, 0, 0, false);
    return ((ks_obj_fun_builtin_fixed_t *)KS_OBJ_TO_PTR(self_in))->fun._0();
}

static ks_obj_t fun_builtin_1_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    return ((ks_obj_fun_builtin_fixed_t *)KS_OBJ_TO_PTR(self_in))->fun._1(args[0]);
}

static ks_obj_t fun_builtin_2_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    return ((ks_obj_fun_builtin_fixed_t *)KS_OBJ_TO_PTR(self_in))->fun._2(args[0], args[1]);
}

static ks_obj_t fun_builtin_3_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 3, 3, false);
    return ((ks_obj_fun_builtin_fixed_t *)KS_OBJ_TO_PTR(self_in))->fun._3(args[0], args[1], args[2]);
}

static ks_obj_t fun_builtin_var_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_fun_builtin_var_t *self = (const ks_obj_fun_builtin_var_t *)KS_OBJ_TO_PTR(self_in);
    ks_arg_check_num_sig(n_args, n_kw, self->sig);
    // The lowest bit of sig selects the keyword form, and with it which member of the function
    // union is valid.
    if (self->sig & 1) {
        // The keyword pairs after the positionals become a fixed map in place.
        ks_map_t kw_args;
        // The map uses the caller's argument array as its table, so it must not outlive the call.
        // With no keywords the function still receives an empty map.
        ks_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

#define FUN_BUILTIN_FLAGS (KS_TYPE_FLAG_BINDS_SELF | KS_TYPE_FLAG_BUILTIN_FUN)
// Each call handler reads one particular union member, so a native function object must carry the
// type that matches the pointer stored in it.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_0, KS_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_0_call);
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_1, KS_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_1_call);
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_2, KS_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_2_call);
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_3, KS_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_3_call);
KS_DEFINE_CONST_OBJ_TYPE(ks_type_fun_builtin_var, KS_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_var_call);
