// The warnings module: a single filter action in the thread state; warn()
// raises, ignores or prints "Category: message" on the console each time.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objexcept.h"

// Lets a script raise, silence or print warnings according to one stored action. simplefilter
// turns a name into that action and keeps it in the thread state; warn checks its category and
// then follows the action. The action is not tied to a category or message, so the latest setting
// governs every later warning of the thread.
static ks_obj_t warnings_simplefilter(ks_obj_t action) {
    qstr q = ks_obj_str_get_qstr(ks_arg_validate_type_string(action, KS_QSTR_action));
    if (q == KS_QSTR_error) {
        KS_STATE_THREAD(warnings_action) = WARNINGS_ERROR;
    } else if (q == KS_QSTR_ignore) {
        KS_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
    } else if (q == KS_QSTR_always) {
        KS_STATE_THREAD(warnings_action) = WARNINGS_ALWAYS;
    } else {
        // An unknown name raises and leaves the stored action as it was.
        ks_raise_ValueError(nullptr);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

static ks_obj_t warnings_warn(size_t n_args, const ks_obj_t *args) {
    ks_obj_t message = args[0];
    ks_obj_t category = n_args > 1 ? args[1] : KS_OBJ_FROM_PTR(&ks_type_Warning);
    // The exact type test comes first because the cast after it needs a type object. Both run
    // before the action is read, so a bad category raises even under "ignore".
    if (!ks_obj_is_exact_type(category, &ks_type_type)
        || !ks_obj_exception_is_subclass_of((const ks_obj_type_t *)KS_OBJ_TO_PTR(category), &ks_type_Warning)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be a subclass of %q"), (qstr)KS_QSTR_category,
            (qstr)KS_QSTR_Warning);
    }
    const ks_obj_type_t *type = (const ks_obj_type_t *)KS_OBJ_TO_PTR(category);
    switch (KS_STATE_THREAD(warnings_action)) {
        case WARNINGS_ERROR:
            // The category is called with the message to make the exception. nlr_jump does not
            // return, so control cannot run on into the next case.
            nlr_jump(ks_call_function_1(category, message));
        case WARNINGS_IGNORE:
            break;
        default:
            // Also serves WARNINGS_ALWAYS: warn("low") prints "Warning: low" and a newline.
            ks_printf(&ks_plat_print, "%q: ", (qstr)type->name);
            ks_obj_print_helper(&ks_plat_print, message, PRINT_STR);
            ks_print_str(&ks_plat_print, "\n");
            break;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(warnings_warn_obj, 1, 2, warnings_warn);

static const ks_rom_map_elem_t warnings_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_warnings)},
    {KS_ROM_QSTR(KS_QSTR_warn), KS_ROM_PTR(&warnings_warn_obj)},
    {KS_ROM_QSTR(KS_QSTR_simplefilter), KS_ROM_PTR(&warnings_simplefilter_obj)},
};
static KS_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);

const ks_obj_module_t ks_module_warnings = {{&ks_type_module}, &warnings_module_globals};
KS_REGISTER_MODULE(KS_QSTR_warnings, ks_module_warnings);
