// Generators and coroutines.
//
// A generator function (or async def) is a bytecode function whose type is the
// generator wrapper; calling it allocates a generator instance that holds a
// whole frame and binds the arguments into it, running nothing. Each resume runs
// the frame until it yields, returns or raises. pend_exc doubles as the running
// flag: None while idle, null while running, or an exception queued by
// pend_throw to be raised at the next resume.
#include "py/objfun.h"

// ---------------------------------------------------------------------------
// Factories.

static ks_obj_t gen_wrap_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_fun_bc_t *fun = (ks_obj_fun_bc_t *)KS_OBJ_TO_PTR(self_in);
    const uint8_t *ip = fun->bytecode;
    size_t n_state, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args;
    ks_bc_prelude_sig_decode(&ip, &n_state, &n_exc_stack, &scope_flags, &n_pos_args, &n_kwonly_args, &n_def_pos_args);
    const ks_obj_type_t *type = fun->base.type == &ks_type_coro_wrap ? &ks_type_coro_instance : &ks_type_gen_instance;
    ks_obj_gen_instance_t *o = (ks_obj_gen_instance_t *)ks_obj_malloc_helper(
        offsetof(ks_obj_gen_instance_t, code_state) + ks_code_state_size(n_state, n_exc_stack), type);
    o->pend_exc = ks_const_none;
    o->code_state.fun_bc = fun;
    o->code_state.n_state = (uint16_t)n_state;
    ks_setup_code_state(&o->code_state, n_args, n_kw, args);
    return KS_OBJ_FROM_PTR(o);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_gen_wrap, KS_QSTR_function, KS_TYPE_FLAG_BINDS_SELF,
    call, gen_wrap_call, print, ks_obj_fun_bc_print, attr, ks_obj_fun_bc_attr);
KS_DEFINE_CONST_OBJ_TYPE(ks_type_coro_wrap, KS_QSTR_function, KS_TYPE_FLAG_BINDS_SELF,
    call, gen_wrap_call, print, ks_obj_fun_bc_print, attr, ks_obj_fun_bc_attr);

// ---------------------------------------------------------------------------
// Resuming.

// The resume itself, inlined into ks_obj_gen_resume and into the iteration
// step (where the send value is None and nothing is thrown, so most checks
// fold away).
static inline __attribute__((always_inline)) ks_vm_return_kind_t gen_resume(
    ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val) {
    // The machine-stack check runs only near the limit: this frame's address
    // undercounts the usage it measures by far less than the margin.
    size_t usage = (size_t)(KS_STATE_THREAD(stack_top) - (char *)__builtin_frame_address(0));
    if (KS_UNLIKELY(usage + 1024 >= KS_STATE_THREAD(stack_limit))) {
        KS_STACK_CHECK();
    }
    ks_obj_gen_instance_t *self = (ks_obj_gen_instance_t *)KS_OBJ_TO_PTR(self_in);
    ks_code_state_t *cs = &self->code_state;
    if (cs->ip == NULL) {
        *ret_val = ks_const_none;
        return KS_VM_RETURN_NORMAL;
    }
    ks_obj_t pend = self->pend_exc;
    if (pend == KS_OBJ_NULL) {
        ks_raise_ValueError(KS_ERROR_TEXT("generator already executing"));
    }
    if ((uintptr_t)cs->sp == (uintptr_t)cs->state - sizeof(ks_obj_t)) {
        if (send_value != ks_const_none && send_value != KS_OBJ_NULL) {
            ks_raise_TypeError(KS_ERROR_TEXT("can't send non-None value to a just-started generator"));
        }
    } else {
        *cs->sp = send_value == KS_OBJ_NULL ? ks_const_none : send_value;
    }

    ks_obj_t inject = pend != ks_const_none ? pend : throw_value;
    self->pend_exc = KS_OBJ_NULL;
    ks_obj_dict_t *old_globals = ks_globals_get();
    ks_globals_set(cs->fun_bc->context->module.globals);
    ks_vm_return_kind_t kind = ks_execute_bytecode(cs, inject);
    ks_globals_set(old_globals);
    self->pend_exc = ks_const_none;

    if (KS_LIKELY(kind == KS_VM_RETURN_YIELD)) {
        *ret_val = *cs->sp;
        *cs->sp = ks_const_none;
    } else if (kind == KS_VM_RETURN_NORMAL) {
        cs->ip = NULL;
        *ret_val = *cs->sp;
    } else {
        cs->ip = NULL;
        *ret_val = cs->state[0];
        if (ks_obj_is_exception_instance(*ret_val) && ks_obj_exception_match(*ret_val, &ks_type_StopIteration)) {
            *ret_val = ks_obj_new_exception_msg(&ks_type_RuntimeError,
                KS_ERROR_TEXT("generator raised StopIteration"));
        }
    }
    return kind;
}

ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val) {
    return gen_resume(self_in, send_value, throw_value, ret_val);
}

// Resumes and turns the outcome into a value: a finish raises StopIteration
// (or returns the stop marker for iteration), an exception is raised.
static ks_obj_t gen_resume_and_raise(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, bool for_iter) {
    ks_obj_t ret;
    switch (ks_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case KS_VM_RETURN_YIELD:
            return ret;
        case KS_VM_RETURN_NORMAL:
            if (ret == ks_const_none) {
                ret = KS_OBJ_NULL;
            }
            if (for_iter) {
                KS_STATE_THREAD(stop_iteration_arg) = ret;
                return KS_OBJ_STOP_ITERATION;
            }
            ks_raise_StopIteration(ret);
        default:
            nlr_jump(ret);
    }
}

static ks_obj_t gen_instance_iternext(ks_obj_t self_in) {
    ks_obj_t ret;
    ks_vm_return_kind_t kind = gen_resume(self_in, ks_const_none, KS_OBJ_NULL, &ret);
    if (KS_LIKELY(kind == KS_VM_RETURN_YIELD)) {
        return ret;
    }
    if (kind == KS_VM_RETURN_NORMAL) {
        KS_STATE_THREAD(stop_iteration_arg) = ret == ks_const_none ? KS_OBJ_NULL : ret;
        return KS_OBJ_STOP_ITERATION;
    }
    nlr_jump(ret);
}

static ks_obj_t gen_instance_send(ks_obj_t self_in, ks_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, KS_OBJ_NULL, false);
}
static KS_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

static ks_obj_t gen_instance_throw(size_t n_args, const ks_obj_t *args) {
    // throw(exc[, value[, traceback]]): the traceback is accepted and ignored.
    ks_obj_t exc = (n_args >= 3 && args[2] != ks_const_none) ? args[2] : args[1];
    return gen_resume_and_raise(args[0], ks_const_none, exc, false);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

static ks_obj_t gen_instance_close(ks_obj_t self_in) {
    // A fresh GeneratorExit each time: the exception collects traceback entries
    // on the heap while it unwinds the generator's frame.
    ks_obj_t exit_exc = ks_obj_new_exception(&ks_type_GeneratorExit);
    ks_obj_t ret;
    switch (ks_obj_gen_resume(self_in, ks_const_none, exit_exc, &ret)) {
        case KS_VM_RETURN_YIELD:
            ks_raise_RuntimeError(KS_ERROR_TEXT("generator ignored GeneratorExit"));
        case KS_VM_RETURN_EXCEPTION:
            if (ks_obj_exception_match(ret, &ks_type_GeneratorExit)) {
                return ks_const_none;
            }
            nlr_jump(ret);
        default:
            return ks_const_none;
    }
}
static KS_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

static ks_obj_t gen_instance_pend_throw(ks_obj_t self_in, ks_obj_t exc_in) {
    ks_obj_gen_instance_t *self = (ks_obj_gen_instance_t *)KS_OBJ_TO_PTR(self_in);
    if (self->pend_exc == KS_OBJ_NULL) {
        ks_raise_ValueError(KS_ERROR_TEXT("generator already executing"));
    }
    ks_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
static KS_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static void gen_instance_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    ks_obj_gen_instance_t *self = (ks_obj_gen_instance_t *)KS_OBJ_TO_PTR(o);
    if (self->base.type == &ks_type_coro_instance) {
        ks_printf(print, "<coroutine object '%q' at %p>", ks_obj_fun_get_name(KS_OBJ_FROM_PTR(self->code_state.fun_bc)), o);
    } else {
        ks_printf(print, "<generator object '%q' at %p>", ks_obj_fun_get_name(KS_OBJ_FROM_PTR(self->code_state.fun_bc)), o);
    }
}

static const ks_rom_map_elem_t gen_instance_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&gen_instance_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&gen_instance_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_throw), KS_ROM_PTR(&gen_instance_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR_pend_throw), KS_ROM_PTR(&gen_instance_pend_throw_obj)},
};
static KS_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_gen_instance, KS_QSTR_generator, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    print, gen_instance_print, iter, (const void *)gen_instance_iternext, locals_dict, &gen_instance_locals_dict);

static KS_DEFINE_CONST_FUN_OBJ_1(coro_instance_await_obj, ks_identity);

static const ks_rom_map_elem_t coro_instance_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&gen_instance_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_send), KS_ROM_PTR(&gen_instance_send_obj)},
    {KS_ROM_QSTR(KS_QSTR_throw), KS_ROM_PTR(&gen_instance_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR_pend_throw), KS_ROM_PTR(&gen_instance_pend_throw_obj)},
    {KS_ROM_QSTR(KS_QSTR___await__), KS_ROM_PTR(&coro_instance_await_obj)},
};
static KS_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_coro_instance, KS_QSTR_coroutine, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    print, gen_instance_print, iter, (const void *)gen_instance_iternext, locals_dict, &coro_instance_locals_dict);
