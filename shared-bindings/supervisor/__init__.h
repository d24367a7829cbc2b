// The supervisor module and what it needs from the rest of the firmware: the run
// cycle's next-code record and saved traceback, the settings reader, the primary
// display and the display terminal. Subsystems that are absent behave as on a board
// without them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS 0x01
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR 0x02
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS 0x04
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR 0x08
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD 0x10
#define SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET 0x20

// From the run cycle: replaces the next-code record (freeing the old one); options
// 0 with an empty file name only clears it. False when the supervisor heap had no
// room (the record is then cleared).
bool supervisor_set_next_code(const char *filename, const char *working_directory, uint8_t options);
// Size of the record block, for the memory error's message.
size_t supervisor_next_code_block_size(const char *filename, const char *working_directory);
// The saved text of the last uncaught exception, or null.
const char *supervisor_previous_traceback_text(void);

// From the display layer.
ks_obj_t common_hal_supervisor_runtime_get_display(void);
void common_hal_supervisor_runtime_set_display(ks_obj_t display);
void common_hal_supervisor_reset_terminal(ks_int_t x_pixels, ks_int_t y_pixels);

// supervisor.ticks_ms(): milliseconds since start-up, offset to wrap (at 2**29) 65,536 ms
// after start.
uint32_t supervisor_ticks_ms_wrapped(void);

extern const ks_obj_type_t supervisor_run_reason_type;
extern const ks_obj_type_t supervisor_runtime_type;
extern const ks_obj_type_t supervisor_status_bar_type;
// The RunReason member of a run reason.
ks_obj_t supervisor_run_reason_obj(int reason);
extern const ks_obj_base_t supervisor_runtime_obj;
extern const ks_obj_base_t supervisor_status_bar_obj;
