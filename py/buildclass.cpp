// __build_class__(body, name, *bases): runs the class body with a fresh dict
// as its locals, calls the metaclass (type, or the type of the first base)
// with (name, bases, dict), and fills the body's class cell for super().
#include "py/runtime.h"
#include "py/objtype.h"

static ks_obj_t builtin___build_class__(size_t n_args, const ks_obj_t *args) {
    ks_obj_t body = args[0];
    ks_obj_t bases = ks_obj_new_tuple(n_args - 2, args + 2);
    ks_obj_t class_locals = ks_obj_new_dict(0);

    // Run the body with the class dict as locals; the caller's namespaces
    // come back on any exit.
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ks_globals_get();
    ctx.locals = ks_locals_get();
    nlr_push_jump_callback(&ctx.callback, ks_globals_locals_set_from_nlr_jump_callback);
    ks_locals_set((ks_obj_dict_t *)KS_OBJ_TO_PTR(class_locals));
    ks_obj_t cell = ks_call_function_0(body);
    nlr_pop_jump_callback(true);

    ks_obj_t meta = n_args == 2 ? KS_OBJ_FROM_PTR((void *)&ks_type_type)
                                : KS_OBJ_FROM_PTR((void *)ks_obj_get_type(args[2]));
    ks_obj_t meta_args[3] = {args[1], bases, class_locals};
    ks_obj_t new_class = ks_call_function_n_kw(meta, 3, 0, meta_args);
    if (ks_obj_is_exact_type(cell, &ks_type_cell)) {
        ks_obj_cell_set(cell, new_class);
    }
    return new_class;
}
KS_DEFINE_CONST_FUN_OBJ_VAR(ks_builtin___build_class___obj, 2, builtin___build_class__);
