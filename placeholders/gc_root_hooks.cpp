// Placeholders of the collector's root contributors for subsystems that are
// not built yet (background callbacks, displays, Bluetooth, Wi-Fi): with no
// static heap pointers they have nothing to report.
#include "py/weakstub_gc_roots.h"

__attribute__((weak)) void gc_collect_port_roots(void) {}
__attribute__((weak)) void background_callback_gc_collect(void) {}
__attribute__((weak)) void displayio_gc_collect(void) {}
__attribute__((weak)) void bleio_gc_collect(void) {}
__attribute__((weak)) void wifi_gc_collect(void) {}
