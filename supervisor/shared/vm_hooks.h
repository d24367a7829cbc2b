// The interpreter calls the run cycle makes, gathered for the supervisor.
#pragma once

void gc_init(void *start, void *end);
void gc_deinit(void);
void ks_pystack_init(void *start, void *end);
void ks_init(void);
void ks_deinit(void);
// Called by the console receive path (interrupt context) on the interrupt character.
void ks_sched_keyboard_interrupt(void);
// The character that interrupts running code, -1 for none.
extern int ks_interrupt_char;
