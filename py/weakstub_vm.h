// Objects of the execution layer that the builtins table and others name: the
// compile/eval/exec built-in functions. Declared here so that the build links
// stand-ins for them until they are defined.
#pragma once

#include "py/obj.h"

extern const ks_obj_fun_builtin_var_t ks_builtin_compile_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_eval_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_exec_obj;
