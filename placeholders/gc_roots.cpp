// Weak placeholders of the collector's root contributors (see
// py/weakstub_gc_roots.h), with the behaviour of a board where the subsystem is
// absent: no static heap pointers to report. Each owner's real one replaces it.
#include "py/weakstub_gc_roots.h"

#define WEAK __attribute__((weak))

WEAK void gc_collect_port_roots(void) {}
WEAK void displayio_gc_collect(void) {}
WEAK void bleio_gc_collect(void) {}
