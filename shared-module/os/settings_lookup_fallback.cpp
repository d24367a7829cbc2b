// Until the settings layer is in the build, every lookup finds no file.
#include "shared-module/os/settings_lookup.h"

__attribute__((weak)) int settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    return 1;
}
