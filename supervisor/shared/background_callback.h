// The background-callback queue: work that other contexts (timers, USB, network)
// hand to the main thread. Records are owned by their callers and never allocated
// here; a record is queued at most once however often it is added.
#pragma once

#include <stdint.h>

typedef void (*background_callback_fun)(void *data);

typedef struct background_callback {
    background_callback_fun fun;
    void *data;
    struct background_callback *next;
    struct background_callback *prev;
} background_callback_t;

extern struct background_callback *volatile callback_head;

// Any context: queue the record (storing fun and data first) and wake the main thread.
void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
void background_callback_add_core(background_callback_t *cb);
// Main thread: run everything queued now; records added meanwhile run next time.
void background_callback_run_all(void);
// Interpreter teardown: drop records that live on, or point into, the collected heap.
void background_callback_reset(void);
// Collector root contribution: the data of every queued record.
void background_callback_gc_collect(void);
