// The traceback module: print_exception and format_exception over the report
// printer. The exception's traceback, cause and context are replaced for the
// duration of the call (limit, tb, chain) and restored afterwards.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/stream.h"

// Prints or formats an exception report. Both entry points parse one argument table into vals,
// indexed by this enum, choose a sink (console, given stream or growing string) and call
// print_with. That function edits the native exception in place to honour tb and chain, prints it,
// puts the saved fields back and passes on whatever was raised meanwhile.
enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_file, ARG_chain };

// Entries follow the enum's order. The exception has no keyword name, so it is given by position.
// tb defaults to null and not to None because the two differ: absent keeps the exception's own
// traceback, None hides it.
static const ks_arg_t traceback_args[] = {
    {0, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_value, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_tb, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
    {KS_QSTR_limit, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_file, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    {KS_QSTR_chain, KS_ARG_BOOL, {.u_bool = true}},
};

static void print_with(const ks_print_t *print, ks_arg_val_t *vals) {
    // A given value wins, so the three-argument form (type, value, tb) works: exc then holds the
    // type and is not checked.
    ks_obj_t exc = vals[ARG_value].u_obj != ks_const_none ? vals[ARG_value].u_obj : vals[ARG_exc].u_obj;
    if (!ks_obj_is_exception_instance(exc)) {
        ks_raise_TypeError(KS_ERROR_TEXT("invalid exception"));
    }
    // The conversion can raise, so it runs before any field of the exception is changed. None is
    // passed on as 0.
    ks_int_t limit = vals[ARG_limit].u_obj == ks_const_none ? 0 : ks_obj_get_int(vals[ARG_limit].u_obj);
    ks_obj_exception_t *native = ks_obj_exception_get_native(exc);
    ks_obj_traceback_t *saved_tb = native->traceback;
    ks_obj_exception_t *saved_cause = native->cause;
    ks_obj_exception_t *saved_context = native->context;
    ks_obj_t tb = vals[ARG_tb].u_obj;
    if (tb != KS_OBJ_NULL) {
        // With tb given, an explicit limit of 0 also selects the empty traceback, since the
        // printer gets the same 0 for None.
        if (tb == ks_const_none || (vals[ARG_limit].u_obj != ks_const_none && limit == 0)) {
            native->traceback = &ks_const_empty_traceback_obj;
        } else if (ks_obj_is_exact_type(tb, &ks_type_traceback)) {
            native->traceback = (ks_obj_traceback_t *)KS_OBJ_TO_PTR(tb);
        } else {
            // Raised while the exception is still untouched. A new check that can raise belongs
            // before the first field is changed, or the restore below would be skipped.
            ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)KS_QSTR_tb,
                (qstr)KS_QSTR_traceback, (qstr)ks_obj_get_type(tb)->name);
        }
    }
    if (!vals[ARG_chain].u_bool) {
        native->cause = nullptr;
        native->context = nullptr;
    }
    void *raised = nullptr;
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and non-zero when a raise jumps back here. Writing to a stream
    // may raise, and without this catch the exception would keep its altered fields.
    if (nlr_push(&nlr) == 0) {
        ks_obj_print_exception_with_limit(print, exc, limit);
        nlr_pop();
    } else {
        raised = nlr.ret_val;
    }
    native->traceback = saved_tb;
    native->cause = saved_cause;
    native->context = saved_context;
    // Raised again only now, once the three fields are restored.
    if (raised != nullptr) {
        nlr_jump(raised);
    }
}

static ks_obj_t traceback_print_exception(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    ks_arg_val_t vals[KS_ARRAY_SIZE(traceback_args)];
    ks_arg_parse_all(n_args, args, kwargs, KS_ARRAY_SIZE(traceback_args), traceback_args, vals);
    ks_obj_t file = vals[ARG_file].u_obj;
    if (file == ks_const_none) {
        print_with(&ks_plat_print, vals);
    } else {
        ks_get_stream_raise(file, KS_STREAM_OP_WRITE);
        ks_print_t print = {KS_OBJ_TO_PTR(file), ks_stream_write_adaptor};
        print_with(&print, vals);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

static ks_obj_t traceback_format_exception(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    // The shared argument table accepts file, so the keyword is refused here before parsing.
    if (kwargs != nullptr && ks_map_lookup(kwargs, KS_OBJ_NEW_QSTR(KS_QSTR_file), KS_MAP_LOOKUP) != nullptr) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"), (qstr)KS_QSTR_file);
    }
    ks_arg_val_t vals[KS_ARRAY_SIZE(traceback_args)];
    ks_arg_parse_all(n_args, args, kwargs, KS_ARRAY_SIZE(traceback_args), traceback_args, vals);
    vstr_t vstr;
    ks_print_t print;
    vstr_init_print(&vstr, 64, &print);
    print_with(&print, vals);
    ks_obj_t text = ks_obj_new_str_from_vstr(&vstr);
    // The list holds one string with the whole report, not one string per line.
    return ks_obj_new_list(1, &text);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

static const ks_rom_map_elem_t traceback_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_traceback)},
    {KS_ROM_QSTR(KS_QSTR_format_exception), KS_ROM_PTR(&traceback_format_exception_obj)},
    {KS_ROM_QSTR(KS_QSTR_print_exception), KS_ROM_PTR(&traceback_print_exception_obj)},
};
static KS_DEFINE_CONST_DICT(traceback_module_globals, traceback_module_globals_table);

const ks_obj_module_t ks_module_traceback = {{&ks_type_module}, &traceback_module_globals};
KS_REGISTER_MODULE(KS_QSTR_traceback, ks_module_traceback);
