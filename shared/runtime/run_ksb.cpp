// The .ksb branch of the host run command: a file whose name ends in .ksb is
// loaded with the precompiled-module loader and its module function is run in
// the current globals, as the source branch runs a compiled file.
#include <string.h>

#include "shared/runtime/run_ksb.h"
#include "py/persistentcode.h"
#include "py/runtime.h"

bool ombrix_run_ksb_maybe(const char *path, const char *data, size_t len) {
    size_t n = path != nullptr ? strlen(path) : 0;
    if (n < 4 || strcmp(path + n - 4, ".ksb") != 0) {
        return false;
    }
    ks_compiled_module_t cm = {nullptr, nullptr};
    ks_raw_code_load_mem((const uint8_t *)data, len, &cm);
    ks_locals_set(ks_globals_get());  // module code stores its names in the globals
    ks_obj_t module_fun = ks_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
    ks_call_function_0(module_fun);
    return true;
}
