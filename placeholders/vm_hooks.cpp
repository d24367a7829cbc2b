// Weak placeholders of the interpreter calls the run cycle makes (see vm_hooks.h).
#include "supervisor/shared/vm_hooks.h"

__attribute__((weak)) void ks_sched_keyboard_interrupt(void) {}
__attribute__((weak)) int ks_interrupt_char = 3;
