// Functions and objects that the runtime and the class machinery call but that
// live with other parts of the interpreter (modules, containers, streams,
// generators, import from files). Declared here so that the build links them to
// stand-ins until their owners define them.
#pragma once

#include "py/obj.h"
#include "py/runtime.h"

// Module registry: a built-in module by name from the main (extensible false)
// or the extensible table; null when there is none.
ks_obj_t ks_module_get_builtin(qstr module_name, bool extensible);

// Iterator over an object with __getitem__: args holds the bound method
// (function, self); the iterator is built in iter_buf.
ks_obj_t ks_obj_new_getitem_iter(ks_obj_t *args, ks_obj_iter_buf_t *iter_buf);

// The line iterator of stream types.
ks_obj_t ks_stream_unbuffered_iter(ks_obj_t self);

// Resuming a native generator or coroutine.
ks_vm_return_kind_t ks_obj_gen_resume(ks_obj_t self_in, ks_obj_t send_value, ks_obj_t throw_value, ks_obj_t *ret_val);

// Built-in function objects of the class machinery and of import, for the
// builtins table.
extern const ks_obj_fun_builtin_var_t ks_builtin___build_class___obj;
extern const ks_obj_fun_builtin_var_t ks_builtin___import___obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_isinstance_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_issubclass_obj;
