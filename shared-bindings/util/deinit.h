// The error every hardware object raises once it has been deinitialised.
#pragma once

#include "py/obj.h"

KS_NORETURN void raise_deinited_error(void);
