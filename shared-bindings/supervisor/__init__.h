// The supervisor module and what it needs from the rest of the firmware: the run
// cycle's next-code record and saved traceback, the settings reader, the primary
// display and the display terminal. Subsystems that are absent behave as on a board
// without them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// From the run cycle (supervisor/shared/main.h): the next-code record and the text
// of the last uncaught exception.
#ifndef SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS (0x01)
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR (0x02)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS (0x04)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR (0x08)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD (0x10)
#define SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET (0x20)
#endif
// Replaces the configuration; false when the supervisor heap has no room (the
// binding raises the memory error for *needed bytes).
bool supervisor_set_next_code_file(const char *filename, const char *working_directory, uint8_t options,
    size_t *needed);
const char *supervisor_get_previous_traceback_text(void);
// None, or a str over the saved text.
ks_obj_t supervisor_get_previous_traceback(void);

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
