// The math module (single precision).
#pragma once

#include "py/obj.h"

extern const ks_obj_module_t ks_module_math;
