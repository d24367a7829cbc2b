// The deinitialised-object error, shared by the hardware modules.
#include "shared-bindings/util/deinit.h"

#include "py/runtime.h"

void raise_deinited_error(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}
