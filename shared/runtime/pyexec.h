// The execution layer: compile and run source from a text buffer, a file or a byte
// reader and report how the run ended, and the two interactive front ends on the
// console (the friendly REPL with line editing, the raw REPL for host tools).
#pragma once

#include <stdint.h>

#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"

typedef enum {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
} pyexec_mode_kind_t;

// Survives soft reboots: the run cycle goes back to the REPL of this kind.
extern pyexec_mode_kind_t pyexec_mode_kind;

typedef struct _pyexec_result_t {
    int return_code;
    ks_obj_t exception;
    int exception_line;
    char exception_filename[33];
} pyexec_result_t;

// Result codes.
#define PYEXEC_FORCED_EXIT (0x100)
#define PYEXEC_DEEP_SLEEP (0x400)
#define PYEXEC_RELOAD (0x800)
#define PYEXEC_EXCEPTION (1)
#define PYEXEC_KEYBOARD_INTERRUPT (130)

// Execution flags.
#define EXEC_FLAG_PRINT_EOF (0x01)
#define EXEC_FLAG_ALLOW_DEBUGGING (0x02)
#define EXEC_FLAG_IS_REPL (0x04)
#define EXEC_FLAG_SOURCE_IS_VSTR (0x10)
#define EXEC_FLAG_SOURCE_IS_FILENAME (0x20)
#define EXEC_FLAG_SOURCE_IS_READER (0x40)
#define EXEC_FLAG_NO_INTERRUPT (0x80)

// `source` is a vstr_t *, a NUL-terminated file name or a ks_reader_t *, as the
// flags say. `result` may be null.
int parse_compile_execute(const void *source, ks_parse_input_kind_t input_kind, uint32_t exec_flags,
    pyexec_result_t *result);
int pyexec_file(const char *filename, pyexec_result_t *result);
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);

// The raw-paste upload reader: a flow-controlled byte source over the console.
typedef struct _ks_reader_stdin_t {
    bool eof;
    uint16_t window_max;
    uint16_t window_remain;
} ks_reader_stdin_t;

// The banner's version line.
#define OMBRIX_VERSION_LINE "Corvane Ombrix " KS_FIRMWARE_VERSION " on " KS_FIRMWARE_DATE "; FRDM-RW612 with rw612"
