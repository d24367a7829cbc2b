// The background queue's part of the collector's roots: the data word of every
// queued record (its own file, so a program that replaces the queue keeps it).
#include "py/gc.h"
#include "supervisor/shared/background_callback.h"

void background_callback_gc_collect(void) {
    for (background_callback_t *cb = callback_head; cb; cb = cb->next) gc_collect_root(&cb->data, 1);
}
