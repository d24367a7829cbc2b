// Interrupt lock of our Zephyr-like layer. "Interrupt" contexts on the host (timer
// expiry, device receive callbacks) run while holding one process-wide recursive
// lock, so irq_lock() on a thread keeps them out exactly as disabling interrupts does
// on the board. Do not block while holding it.
#pragma once

unsigned int irq_lock(void);
void irq_unlock(unsigned int key);
