// The firmware's entry on Zephyr's main thread.
#include "supervisor/shared/main.h"

#include "vx/host.h"

int app_main(void) { return ombrix_main(); }
