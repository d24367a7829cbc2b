// The built-in namespace, module tables and core modules: the objects and
// helpers that other parts of the interpreter reach by name.
#pragma once

#include "py/obj.h"

// errno names and texts (py/moderrno.cpp).
qstr ks_errno_to_str(ks_obj_t errno_val);
const char *ks_common_errno_to_str(ks_obj_t errno_val, char *buf, size_t len);

// Module tables (generated from the modules that register themselves).
extern const ks_map_t ks_builtin_module_map;
extern const ks_map_t ks_builtin_extensible_module_map;
ks_obj_t ks_module_get_builtin(qstr module_name, bool extensible);

// A module source declares itself with this marker; tools/makemoduledefs.py
// collects every marker into the module tables. The macro itself expands to
// nothing.
#define KS_REGISTER_MODULE(module_name, module_obj)
#define KS_REGISTER_EXTENSIBLE_MODULE(module_name, module_obj)

// The core modules.
extern const ks_obj_module_t ks_module_sys;
extern const ks_obj_module_t ks_module_gc;
extern const ks_obj_module_t ks_module_errno;
extern const ks_obj_module_t ks_module_io;
extern const ks_obj_module_t ks_module_collections;
extern const ks_obj_module_t ks_module_array;
extern const ks_obj_module_t ks_module_kestrow;
extern const ks_obj_module_t ks_module___future__;
extern const ks_obj_module_t ks_module_traceback;
extern const ks_obj_module_t ks_module_warnings;
extern const ks_obj_module_t ks_module___main__;

// Built-in functions other parts call directly.
extern const ks_obj_fun_builtin_fixed_t ks_builtin_abs_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_len_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_repr_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_format_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin___repl_print___obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_help_obj;

#define KS_FIRMWARE_VERSION "10.3.0-alpha.3"
#define KS_FIRMWARE_DATE "2026-06-24"

// Stores into the built-in namespace (the override dict, created on first use).
void ks_builtins_store(qstr name, ks_obj_t value);

// The delegation handler of sys (sys.path).
void ks_module_sys_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest);
