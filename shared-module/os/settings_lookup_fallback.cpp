// Until the settings layer's lookups are in the build, every lookup finds no
// file (1, "no volume or no file"; the generated stand-in would stop the
// program instead). The real definition replaces this one.
#include "py/misc.h"

__attribute__((weak)) int settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    return 1;
}
