// The portable part of os: uname's fixed answers and getenv, which reads the
// raw value of a key of the settings file (escapes of quoted values decoded,
// bare values as written) and falls back to the default on any failure.
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objtuple.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/settings.h"

static const qstr_short_t os_uname_info_fields[] = {
    KS_QSTR_sysname, KS_QSTR_nodename, KS_QSTR_release, KS_QSTR_version, KS_QSTR_machine,
};
static KS_DEFINE_STR_OBJ(os_uname_info_sysname_obj, "rw612");
static KS_DEFINE_STR_OBJ(os_uname_info_release_obj, "10.3.0");
static KS_DEFINE_STR_OBJ(os_uname_info_version_obj, KS_FIRMWARE_VERSION " on " KS_FIRMWARE_DATE);
static KS_DEFINE_STR_OBJ(os_uname_info_machine_obj, "FRDM-RW612 with rw612");

ks_obj_t common_hal_os_uname(void) {
    ks_obj_t items[5] = {
        KS_OBJ_FROM_PTR(&os_uname_info_sysname_obj),
        KS_OBJ_FROM_PTR(&os_uname_info_sysname_obj),
        KS_OBJ_FROM_PTR(&os_uname_info_release_obj),
        KS_OBJ_FROM_PTR(&os_uname_info_version_obj),
        KS_OBJ_FROM_PTR(&os_uname_info_machine_obj),
    };
    return ks_obj_new_attrtuple(os_uname_info_fields, 5, items);
}

ks_obj_t common_hal_os_getenv(const char *key, ks_obj_t default_value) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    if (settings_get_raw_vstr(key, &vstr) != SETTINGS_OK) {
        vstr_clear(&vstr);
        return default_value;
    }
    return ks_obj_new_str_from_vstr(&vstr);
}
