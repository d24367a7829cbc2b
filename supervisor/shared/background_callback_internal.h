// The queue's shared state between its files (the runner lives apart so that a
// program may put its own runner and head in place).
#pragma once

#include "supervisor/shared/background_callback.h"

extern background_callback_t *background_callback_tail;
// Non-zero while the queue is being run.
extern int background_prevention_count;
