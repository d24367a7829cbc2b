// The getitem iterator: calls __getitem__ with 0, 1, 2 ... and ends when the
// call raises exactly StopIteration or IndexError; anything else, subclasses of
// those included, propagates.
#include "py/runtime.h"
#include "py/sequence.h"

// Each step calls the method straight from args, which is laid out as the call helper expects:
// method, self, then the one argument. Only that argument, the index, changes between steps.
typedef struct _ks_obj_getitem_iter_t {
    ks_obj_base_t base;
    ks_obj_t args[3];
} ks_obj_getitem_iter_t;

static ks_obj_t getitem_iter_iternext(ks_obj_t self_in) {
    ks_obj_getitem_iter_t *self = (ks_obj_getitem_iter_t *)KS_OBJ_TO_PTR(self_in);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t value = ks_call_method_n_kw(1, 0, self->args);
        // Advanced only once the call has returned, so a call that raises at index 3 leaves 3 in
        // place and the next step asks for 3 again.
        self->args[2] = KS_OBJ_NEW_SMALL_INT(KS_OBJ_SMALL_INT_VALUE(self->args[2]) + 1);
        // The handler record lives in this stack frame, so it must be unlinked before returning.
        nlr_pop();
        return value;
    }
    ks_obj_t exc = (ks_obj_t)nlr.ret_val;
    const ks_obj_type_t *t = ks_obj_get_type(exc);
    if (t == &ks_type_StopIteration || t == &ks_type_IndexError) {
        return KS_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

static KS_DEFINE_CONST_OBJ_TYPE(ks_type_it, KS_QSTR_iterator, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    iter, (const void *)getitem_iter_iternext);

ks_obj_t ks_obj_new_getitem_iter(ks_obj_t *args, ks_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ks_obj_getitem_iter_t) <= sizeof(ks_obj_iter_buf_t), "fits the caller's buffer");
    ks_obj_getitem_iter_t *o = (ks_obj_getitem_iter_t *)ks_iter_buf_or_alloc(iter_buf);
    o->base.type = &ks_type_it;
    // The caller passes the looked-up method and its self; both are copied, so its array need not
    // outlive this call.
    o->args[0] = args[0];
    o->args[1] = args[1];
    o->args[2] = KS_OBJ_NEW_SMALL_INT(0);
    return KS_OBJ_FROM_PTR(o);
}
