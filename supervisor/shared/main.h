// The run cycle: start-up, then for ever a fresh interpreter per program or REPL
// pass. What survives a pass lives here, outside the collected heap: the next-code
// configuration and the text of the last uncaught exception.
#pragma once

#include <stdint.h>

#include "py/obj.h"

int ombrix_main(void);
// True from the end of interpreter creation until its teardown.
bool vm_is_running(void);
// The execution part of the status bar: the running file, "REPL" or "Done".
void supervisor_execution_status(void);

// Next-code configuration (supervisor.set_next_code_file). The record and its two
// strings are one supervisor-heap block: the record, the file name, the directory.
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS (0x01)
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR (0x02)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS (0x04)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR (0x08)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD (0x10)
#define SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET (0x20)
typedef struct {
    uint8_t options;
    const char *working_directory;  // or null
    const char *filename;           // may be ""
} supervisor_next_code_info_t;
extern supervisor_next_code_info_t *next_code_configuration;
// Replaces the configuration (the caller has checked that the file and directory
// exist). With options 0 and an empty file name it is only cleared. Returns false
// when the supervisor heap has no room (the configuration is then cleared); the
// binding raises the memory error for *needed bytes.
bool supervisor_set_next_code_file(const char *filename, const char *working_directory, uint8_t options,
    size_t *needed);

// The text of the last uncaught exception (NUL-terminated), or null.
const char *supervisor_get_previous_traceback_text(void);
// supervisor.get_previous_traceback(): None, or a str over the saved text (no copy).
ks_obj_t supervisor_get_previous_traceback(void);
