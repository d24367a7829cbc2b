// The settings-file lookup os.getenv relies on: the raw value of key appended
// to vstr; 0 on success, else the settings error code (no volume or file, no
// key, malformed value, ...). The settings layer of the supervisor defines it.
#pragma once

#include "py/misc.h"

int settings_get_raw_vstr(const char *key, vstr_t *vstr);
