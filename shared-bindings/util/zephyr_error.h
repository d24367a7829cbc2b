// A negative Zephyr result as a Python error: named in the kernel log, then raised
// as OSError with the positive errno.
#pragma once

#include "py/obj.h"

KS_NORETURN void raise_zephyr_error(int err);
