// `ombrix run FILE.ksb`: running a precompiled program on the host.
#pragma once

#include <stddef.h>

// When path names a .ksb file, loads data (its len bytes) as a precompiled
// module and runs it in the current globals, raising what loading or running
// raises, and returns true. Returns false, doing nothing, for any other path
// (or none).
bool ombrix_run_ksb_maybe(const char *path, const char *data, size_t len);
