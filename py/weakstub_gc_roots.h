// Functions the collector calls in other subsystems (their root contributors)
// and its own debugging aid. Declared here so that
// weak stand-ins exist until each owner writes the real one.
#pragma once

#include <stddef.h>

// Root contributors, called by gc_collect in this order; each reports its
// static heap pointers with gc_collect_root / gc_collect_ptr.
void gc_collect_port_roots(void);
void background_callback_gc_collect(void);
void displayio_gc_collect(void);
void bleio_gc_collect(void);
void wifi_gc_collect(void);

// Consistency check of every area's tables: null when they are sound, else a
// description of the first fault found. For tests and debugging.
const char *gc_check_tables(void);
