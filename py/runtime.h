// Runtime operations on arbitrary objects: namespaces, attributes, operators,
// calls, iteration, unpacking, imports, argument checking, and the raise
// helpers. Everything dispatches through the type slots and reports failure by
// raising (non-local return).
#pragma once

#include "py/obj.h"
#include "py/ksstate.h"
#include "py/nlr.h"

typedef enum {
    KS_VM_RETURN_NORMAL = 0,
    KS_VM_RETURN_YIELD = 1,
    KS_VM_RETURN_EXCEPTION = 2,
} ks_vm_return_kind_t;

typedef enum {
    KS_ARG_BOOL = 0x001,
    KS_ARG_INT = 0x002,
    KS_ARG_OBJ = 0x003,
    KS_ARG_KIND_MASK = 0x0ff,
    KS_ARG_REQUIRED = 0x100,
    KS_ARG_KW_ONLY = 0x200,
} ks_arg_flag_t;

typedef union _ks_arg_val_t {
    bool u_bool;
    ks_int_t u_int;
    ks_obj_t u_obj;
    ks_rom_obj_t u_rom_obj;
} ks_arg_val_t;

typedef struct _ks_arg_t {
    uint16_t qst;
    uint16_t flags;
    ks_arg_val_t defval;
} ks_arg_t;

// Lifecycle
void ks_init(void);
void ks_deinit(void);

// Scheduler / pending exception (py/scheduler.cpp)
void ks_sched_keyboard_interrupt(void);
void ks_handle_pending(bool raise_exc);

// Argument checking (py/argcheck.cpp)
void ks_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
static inline void ks_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max, bool takes_kw) {
    ks_arg_check_num_sig(n_args, n_kw, KS_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw));
}
void ks_arg_parse_all(size_t n_pos, const ks_obj_t *pos, ks_map_t *kws, size_t n_allowed,
    const ks_arg_t *allowed, ks_arg_val_t *out_vals);
void ks_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ks_obj_t *args, size_t n_allowed,
    const ks_arg_t *allowed, ks_arg_val_t *out_vals);
KS_NORETURN void ks_arg_error_terse_mismatch(void);
KS_NORETURN void ks_arg_error_unimpl_kw(void);
ks_int_t ks_arg_validate_int(ks_int_t i, ks_int_t required_i, qstr arg_name);
ks_int_t ks_arg_validate_int_min(ks_int_t i, ks_int_t min, qstr arg_name);
ks_int_t ks_arg_validate_int_max(ks_int_t i, ks_int_t j, qstr arg_name);
ks_int_t ks_arg_validate_int_range(ks_int_t i, ks_int_t min, ks_int_t max, qstr arg_name);
ks_float_t ks_arg_validate_type_float(ks_obj_t obj, qstr arg_name);
ks_float_t ks_arg_validate_obj_float_non_negative(ks_obj_t float_in, ks_float_t default_for_null, qstr arg_name);
ks_float_t ks_arg_validate_float_range(ks_float_t f, ks_int_t min, ks_int_t max, qstr arg_name);
size_t ks_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name);
size_t ks_arg_validate_length_min(size_t length, size_t min, qstr arg_name);
size_t ks_arg_validate_length_max(size_t length, size_t max, qstr arg_name);
size_t ks_arg_validate_length(size_t length, size_t required_length, qstr arg_name);
ks_int_t ks_arg_validate_index_range(ks_int_t index, ks_int_t min, ks_int_t max, qstr arg_name);
ks_obj_t ks_arg_validate_type(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name);
ks_obj_t ks_arg_validate_type_or_none(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name);
ks_int_t ks_arg_validate_type_int(ks_obj_t obj, qstr arg_name);
ks_obj_t ks_arg_validate_type_string(ks_obj_t obj, qstr arg_name);
KS_NORETURN void ks_arg_error_invalid(qstr arg_name);

// Namespaces
static inline ks_obj_dict_t *ks_locals_get(void) {
    return KS_STATE_THREAD(dict_locals);
}
static inline void ks_locals_set(ks_obj_dict_t *d) {
    KS_STATE_THREAD(dict_locals) = d;
}
static inline ks_obj_dict_t *ks_globals_get(void) {
    return KS_STATE_THREAD(dict_globals);
}
static inline void ks_globals_set(ks_obj_dict_t *d) {
    KS_STATE_THREAD(dict_globals) = d;
}
void ks_globals_locals_set_from_nlr_jump_callback(void *ctx_in);
ks_obj_t ks_load_name(qstr qst);
ks_obj_t ks_load_global(qstr qst);

// Where names were last found: for a (namespace, name) pair, folded into a
// small table, the slot of the table that held the name. A slot is only a
// hint: it is used when it lies in the part of the table a lookup searches
// and holds the name now, and then it is the entry the lookup would find (the
// name is present at most once, and a key equal to the name would have been
// matched instead of the name being added). So no write to a namespace can
// make a hint wrong: a moved, deleted or rehashed entry fails the check and
// the full lookup runs. Hints are plain numbers and never keep or reach a
// freed table.
#define KS_NAME_HINT_COUNT (256)
extern uint16_t ks_name_hints[KS_NAME_HINT_COUNT];

static inline uint16_t *ks_name_hint(const ks_obj_dict_t *d, qstr qst) {
    return &ks_name_hints[(qst ^ ((uintptr_t)d >> 3)) & (KS_NAME_HINT_COUNT - 1)];
}

// The entry of the global named qst when it sits at its hinted slot, else
// null (then ks_load_global searches). An ordered globals table, rare, always
// takes the search, so the slot is only bounded by the table. The interpreter
// loop may test this inline before calling ks_load_global.
static inline ks_map_elem_t *ks_global_at_hint(qstr qst) {
    ks_obj_dict_t *d = ks_globals_get();
    size_t slot = *ks_name_hint(d, qst);
    if (slot < d->map.alloc && d->map.table[slot].key == KS_OBJ_NEW_QSTR(qst) && KS_LIKELY(!d->map.is_ordered)) {
        return &d->map.table[slot];
    }
    return nullptr;
}
// Counts keys added to maps: every insertion of a new key into any map, and
// every map given entries it did not add itself (wrapped round existing
// entries, or copied from another map), moves it on. A fresh or cleared map
// holds no key, so it need not. An answer "this name is not in that namespace" taken
// at one count therefore still holds while the count is the same (deleting
// keys or changing values cannot make a name appear). 64 bits: it never wraps.
extern uint64_t ks_map_keys_added;
ks_obj_t ks_load_build_class(void);
void ks_store_name(qstr qst, ks_obj_t obj);
void ks_store_global(qstr qst, ks_obj_t obj);
void ks_delete_name(qstr qst);
void ks_delete_global(qstr qst);

// Operators
ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg);
ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
extern const qstr_short_t ks_unary_op_method_name[];
extern const qstr_short_t ks_binary_op_method_name[];

// Calls
ks_obj_t ks_call_function_0(ks_obj_t fun);
ks_obj_t ks_call_function_1(ks_obj_t fun, ks_obj_t arg);
ks_obj_t ks_call_function_2(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2);
ks_obj_t ks_call_function_n_kw(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_call_method_n_kw(size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ks_obj_t *args);
ks_obj_t ks_call_method_self_n_kw(ks_obj_t meth, ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_call_function_1_protected(ks_obj_t fun, ks_obj_t arg);
ks_obj_t ks_call_function_2_protected(ks_obj_t fun, ks_obj_t arg1, ks_obj_t arg2);

// Unpacking
void ks_unpack_sequence(ks_obj_t seq, size_t num, ks_obj_t *items);
void ks_unpack_ex(ks_obj_t seq, size_t num, ks_obj_t *items);

// Attributes
ks_obj_t ks_store_map(ks_obj_t map, ks_obj_t key, ks_obj_t value);
ks_obj_t ks_load_attr(ks_obj_t base, qstr attr);
void ks_convert_member_lookup(ks_obj_t obj, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest);
void ks_load_method(ks_obj_t base, qstr attr, ks_obj_t *dest);
void ks_load_method_maybe(ks_obj_t base, qstr attr, ks_obj_t *dest);
void ks_load_method_protected(ks_obj_t obj, qstr attr, ks_obj_t *dest, bool catch_all_exc);
void ks_load_super_method(qstr attr, ks_obj_t *dest);
void ks_store_attr(ks_obj_t base, qstr attr, ks_obj_t val);

// Iteration
ks_obj_t ks_getiter(ks_obj_t o, ks_obj_iter_buf_t *iter_buf);
ks_obj_t ks_iternext_allow_raise(ks_obj_t o);
ks_obj_t ks_iternext(ks_obj_t o);
ks_iternext_fun_t type_get_iternext(const ks_obj_type_t *type);
ks_vm_return_kind_t ks_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);

// Imports
ks_obj_t ks_import_name(qstr name, ks_obj_t fromlist, ks_obj_t level);
ks_obj_t ks_import_from(ks_obj_t module, qstr name);
void ks_import_all(ks_obj_t module);

// Raising (py/runtime.cpp and py/objexcept.cpp). None of these return.
KS_NORETURN void ks_raise_type_arg(const ks_obj_type_t *exc_type, ks_obj_t arg);
KS_NORETURN void ks_raise_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list argptr);
KS_NORETURN void ks_raise_msg_str(const ks_obj_type_t *exc_type, const char *msg);
KS_NORETURN void ks_raise_ValueError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_ValueError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_TypeError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_TypeError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_AttributeError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_RuntimeError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_RuntimeError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_IndexError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_IndexError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_NotImplementedError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_NotImplementedError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_OverflowError_varg(ks_rom_error_text_t fmt, ...);
KS_NORETURN void ks_raise_ConnectionError(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_OSError(int errno_);
KS_NORETURN void ks_raise_OSError_msg(ks_rom_error_text_t msg);
KS_NORETURN void ks_raise_OSError_errno_str(int errno_, ks_obj_t str);
KS_NORETURN void ks_raise_BrokenPipeError(void);
KS_NORETURN void ks_raise_StopIteration(ks_obj_t arg);
KS_NORETURN void ks_raise_ZeroDivisionError(void);
KS_NORETURN void ks_raise_recursion_depth(void);
KS_NORETURN void ks_raise_TypeError_int_conversion(ks_const_obj_t arg);

// Execution of source text (py/runtime.cpp, with the compiler)
struct _ks_lexer_t;
typedef enum {
    KS_PARSE_SINGLE_INPUT,
    KS_PARSE_FILE_INPUT,
    KS_PARSE_EVAL_INPUT,
} ks_parse_input_kind_t;
ks_obj_t ks_parse_compile_execute(struct _ks_lexer_t *lex, ks_parse_input_kind_t parse_input_kind,
    ks_obj_dict_t *globals, ks_obj_dict_t *locals);

// The entry of an interned name in an unordered table whose keys are all
// interned, found along the name's probe chain from its stored hash up to the
// first empty slot (where any entry for it lies), or null. When absent and
// free_slot is given, *free_slot is where inserting the name puts it: the
// first deleted slot met before that empty slot, else the empty slot (null
// if the table has neither).
static inline ks_map_elem_t *ks_qstr_table_probe(ks_map_t *map, qstr qst, ks_map_elem_t **free_slot) {
    ks_obj_t key = KS_OBJ_NEW_QSTR(qst);
    ks_map_elem_t *table = map->table;
    size_t alloc = map->alloc;
    ks_map_elem_t *avail = nullptr;
    if (alloc != 0) {
        // The chain runs from the start slot to the end of the table, then
        // on from the table's first slot back to the start slot.
        size_t start = qstr_hash(qst) % alloc;
        ks_map_elem_t *elem = table + start;
        ks_map_elem_t *end = table + alloc;
        for (int part = 0; part < 2; part++) {
            for (; elem < end; elem++) {
                ks_obj_t k = elem->key;
                if (k == key) {
                    return elem;
                }
                if (k == KS_OBJ_NULL) {
                    if (avail == nullptr) {
                        avail = elem;
                    }
                    part = 2;
                    break;
                }
                if (k == KS_OBJ_SENTINEL && avail == nullptr) {
                    avail = elem;
                }
            }
            elem = table;
            end = table + start;
        }
    }
    if (free_slot != nullptr) {
        *free_slot = avail;
    }
    return nullptr;
}

// Generic member-table methods (py/opmethods.cpp)
extern const ks_obj_fun_builtin_fixed_t ks_op_getitem_obj;
extern const ks_obj_fun_builtin_fixed_t ks_op_setitem_obj;
extern const ks_obj_fun_builtin_fixed_t ks_op_delitem_obj;
extern const ks_obj_fun_builtin_fixed_t ks_op_contains_obj;

// Frequently used built-in function objects (py/modbuiltins.cpp)
extern const ks_obj_fun_builtin_fixed_t ks_builtin_next_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_print_obj;
