// The one interpreter state record. Zero-initialised; each run re-initialises it.
#include "py/ksstate.h"

ks_state_ctx_t ks_state_ctx;
