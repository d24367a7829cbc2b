// What the supervisor needs from the port: start-up, the tick clock, sleeping and
// waking the main thread, resets, the saved word and the main thread's stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init(void);
void reset_port(void);
void reset_board(void);
void board_init(void);
[[noreturn]] void reset_cpu(void);

// Supervisor ticks are 1/1024 s; `subticks` (1/32768 s within the tick) may be null.
uint64_t port_get_raw_ticks(uint8_t *subticks);
void port_enable_tick(void);
void port_disable_tick(void);
// Arms a wake-up `ticks` supervisor ticks from now (kept only if it is the earliest).
void port_interrupt_after_ticks(uint32_t ticks);
// Sleeps until the armed wake-up or port_wake_main_task, whichever comes first.
void port_idle_until_interrupt(void);
void port_wake_main_task(void);
void port_task_sleep_ms(int ms);

uint32_t port_get_saved_word(void);
void port_set_saved_word(uint32_t value);
bool port_boot_button_pressed(void);
void port_boot_info(void);

// The current thread's stack: lowest usable address and top.
char *port_stack_get_limit(void);
char *port_stack_get_top(void);

void port_background_task(void);
void port_start_background_tick(void);
void port_finish_background_tick(void);
void port_background_tick(void);

// The console UART behind the supervisor's serial output (the USB CDC console on the
// board).
void port_serial_early_init(void);
void port_serial_init(void);
bool port_serial_connected(void);
uint32_t port_serial_bytes_available(void);
char port_serial_read(void);
void port_serial_write_substring(const char *text, size_t length);
