// The interrupt character: the byte that, arriving on a console receive path,
// interrupts running Python code instead of being queued. It is armed (3, Ctrl-C)
// only while compiled code executes; at the prompt Ctrl-C is an ordinary key.
#pragma once

// -1 = none. Read by the receive paths (interrupt context), written by the main
// thread.
extern int ks_interrupt_char;

void ks_hal_set_interrupt_char(int c);
// True while an exception is pending for the interpreter.
bool ks_hal_is_interrupted(void);
