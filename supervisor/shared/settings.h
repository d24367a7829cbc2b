// The settings file /settings.toml: one `key = value` per line before the first
// table header, looked up on demand (nothing is cached: every lookup opens, scans
// and closes the file). Values are basic strings in double quotes (with escapes) or
// bare values up to a comment or the end of the line.
#pragma once

#include <stdbool.h>
#include <stddef.h>

#include "py/misc.h"
#include "py/obj.h"

typedef enum {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,       // no volume or no file
    SETTINGS_ERR_UNICODE = 2,    // a code-point escape above U+10FFFF
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND = 4,
    SETTINGS_ERR_BAD_VALUE = 5,  // malformed value or wrong type
} settings_err_t;

// The raw lookup: the value is appended to vstr (a fixed-size vstr only counts the
// bytes beyond its capacity: its length grows, the bytes are dropped).
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
// Into buf of len bytes with a NUL; SETTINGS_ERR_LENGTH when value + NUL exceed len.
settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted);
// A quoted string; errors are printed to the console.
settings_err_t settings_get_str(const char *key, char *buf, size_t len);
// A bare integer (strtol rules, base 0, saturating); errors are printed.
settings_err_t settings_get_int(const char *key, ks_int_t *value);
// The raw lookup without the quoted flag and without printing (os.getenv): a
// settings_err_t value.
int settings_get_raw_vstr(const char *key, vstr_t *vstr);
// A Python object: a quoted value is a str, else a bool, an int or a float
// (supervisor.get_setting). Needs a running interpreter.
settings_err_t settings_get_obj(const char *key, ks_obj_t *value);

// ---- the scanner behind every lookup, over any byte source
typedef struct {
    // Next byte, or -1 at the end of the file or on a read error.
    int (*next)(void *ctx);
    void *ctx;
} settings_source_t;
settings_err_t settings_scan(const settings_source_t *src, const char *key, vstr_t *vstr, bool *quoted);
