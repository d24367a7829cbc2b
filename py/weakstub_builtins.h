// Objects and functions the built-in namespace and the core modules refer to
// but that other parts of the interpreter define: compile/eval/exec (execution
// of source), open (the file system), the console line editor, the stream
// objects of the console and the container types of collections and array.
// Until their owners define them the build links them to stand-ins.
#pragma once

#include "py/obj.h"
#include "py/misc.h"

extern const ks_obj_fun_builtin_var_t ks_builtin___build_class___obj;
extern const ks_obj_fun_builtin_var_t ks_builtin___import___obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_compile_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_eval_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_exec_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin_open_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_isinstance_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_issubclass_obj;

// The console streams behind sys.stdin, sys.stdout and sys.stderr.
extern const ks_obj_base_t ks_sys_stdin_obj;
extern const ks_obj_base_t ks_sys_stdout_obj;
extern const ks_obj_base_t ks_sys_stderr_obj;

// The line editor: 0 when a line was entered, 3 for Ctrl-C, 4 for Ctrl-D on an
// empty line.
int readline(vstr_t *line, const char *prompt);
