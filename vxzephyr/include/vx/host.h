// Host side of our Zephyr-like layer: what the virtual board program (not firmware)
// uses to set the kernel up before the firmware's main thread starts.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The application's entry, run on the kernel's main thread (Zephyr's `main`).
int app_main(void);

// Runs `entry` on a new main thread (CONFIG_MAIN_STACK_SIZE, priority
// CONFIG_MAIN_THREAD_PRIORITY) and returns its result when it ends.
int vx_kernel_run(int (*entry)(void));

// Kernel clock speed: kernel ticks advance `scale` times faster than real time.
void vx_clock_set_scale(double scale);
double vx_clock_get_scale(void);

// Kernel log sink: a path (appended to), or "-" for stderr. Returns 0 or -errno.
int vx_log_open(const char *path);
// Sends every printk text to `sink` instead (tests); null restores the file.
void vx_log_capture(void (*sink)(const char *text, size_t len));

// What sys_reboot does; the default ends the process with status 0.
void vx_set_reboot_handler(void (*handler)(int type));

// Interrupt context for device models: the callback runs holding the interrupt lock
// with k_is_in_isr() true.
void vx_isr_enter(void);
void vx_isr_exit(void);
