// Auto-reload: a file change (a USB host sync that touched content, a web-workflow
// write) stops the running program and restarts it once 750 ms have passed since
// the latest change. Suspension bits hold triggers off while the REPL runs or a
// host is in the middle of writing.
#pragma once

#include <stdint.h>

#include "supervisor/shared/run_cycle_hooks.h"

#define AUTORELOAD_DELAY_MS 750

void autoreload_enable(void);
void autoreload_disable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t mask);
void autoreload_resume(uint32_t mask);
// Any context.
void autoreload_trigger(void);
bool autoreload_ready(void);
bool autoreload_pending(void);
void autoreload_reset(void);
// Makes the reload exception pending (the program stops at its next check) and
// wakes the main thread.
void reload_initiate(supervisor_run_reason_t run_reason);
void supervisor_set_run_reason(supervisor_run_reason_t run_reason);
supervisor_run_reason_t supervisor_get_run_reason(void);
