// The console streams behind sys.stdin, sys.stdout and sys.stderr: text streams
// numbered 0, 1 and 2 over the console's standard input/output hooks.
#pragma once

#include "py/obj.h"

extern const ks_obj_type_t ks_type_sys_stdio;
