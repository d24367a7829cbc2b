// Settings lookups over /settings.toml on the flash volume, read byte by byte
// through the FAT library (its file record holds one sector, so a lookup reads each
// sector of the file once), and the typed getters with their console reports.
#include "supervisor/shared/settings.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lib/oxfat/oxfat.h"
#include "py/mpprint.h"
#include "py/nlr.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/translate/translate.h"

namespace {

int next_file_byte(void *ctx) {
    uint8_t b;
    UINT n = 0;
    if (f_read(static_cast<FIL *>(ctx), &b, 1, &n) != FR_OK || n != 1) return -1;
    return b;
}

void report(const char *key, settings_err_t err) {
    ks_rom_error_text_t what;
    switch (err) {
        case SETTINGS_ERR_UNICODE: what = KS_ERROR_TEXT("Invalid unicode escape"); break;
        case SETTINGS_ERR_LENGTH: what = KS_ERROR_TEXT("Internal error"); break;
        case SETTINGS_ERR_BAD_VALUE: what = KS_ERROR_TEXT("Invalid format"); break;
        default: return;
    }
    ks_cprintf(&ks_plat_print, KS_ERROR_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    ks_cprintf(&ks_plat_print, what);
    ks_printf(&ks_plat_print, "\n");
}

// A bare value of at most len - 1 bytes into buf.
settings_err_t get_bare(const char *key, char *buf, size_t len) {
    bool quoted;
    settings_err_t err = settings_get_buf_terminated(key, buf, len, &quoted);
    if (err == SETTINGS_OK && quoted) err = SETTINGS_ERR_BAD_VALUE;
    return err;
}

settings_err_t parse_int(const char *text, ks_int_t *value) {
    char *end;
    errno = 0;
    long v = strtol(text, &end, 0);
    if (end == text) return SETTINGS_ERR_BAD_VALUE;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n' || *end == '\v' || *end == '\f') end++;
    if (*end) return SETTINGS_ERR_BAD_VALUE;
    *value = ks_int_t(v);
    return SETTINGS_OK;
}

// Bare "inf"/"nan" with an optional sign, or what the float parser takes whole.
bool parse_float(const char *text, size_t len, ks_obj_t *value) {
    const char *body = text + (*text == '+' || *text == '-');
    if (strcmp(body, "inf") == 0 || strcmp(body, "nan") == 0) {
        ks_float_t f = strcmp(body, "inf") == 0 ? (ks_float_t)INFINITY : (ks_float_t)NAN;
        *value = ks_obj_new_float(*text == '-' ? -f : f);
        return true;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        *value = ks_parse_num_decimal(text, len, false, false, nullptr);
        nlr_pop();
        return ks_obj_is_float(*value);
    }
    return false;
}

}  // namespace

settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    *quoted = false;
    fs_user_mount_t *vfs = filesystem_ombrixdsk();
    if (!vfs) return SETTINGS_ERR_OPEN;
    FIL file;
    if (f_open(&vfs->fatfs, &file, "/settings.toml", FA_READ) != FR_OK) return SETTINGS_ERR_OPEN;
    settings_source_t src = {next_file_byte, &file};
    settings_err_t err = settings_scan(&src, key, vstr, quoted);
    f_close(&file);
    return err;
}

settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, len, buf);
    settings_err_t err = settings_get_vstr(key, &vstr, quoted);
    if (err != SETTINGS_OK) {
        if (len) buf[0] = 0;
        return err;
    }
    if (vstr.len >= len) {
        if (len) buf[len - 1] = 0;
        return SETTINGS_ERR_LENGTH;
    }
    buf[vstr.len] = 0;
    return SETTINGS_OK;
}

settings_err_t settings_get_str(const char *key, char *buf, size_t len) {
    bool quoted;
    settings_err_t err = settings_get_buf_terminated(key, buf, len, &quoted);
    if (err == SETTINGS_OK && !quoted) err = SETTINGS_ERR_BAD_VALUE;
    report(key, err);
    return err;
}

settings_err_t settings_get_int(const char *key, ks_int_t *value) {
    char buf[16];
    settings_err_t err = get_bare(key, buf, sizeof buf);
    if (err == SETTINGS_OK) err = parse_int(buf, value);
    report(key, err);
    return err;
}

int settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted;
    return settings_get_vstr(key, vstr, &quoted);
}

settings_err_t settings_get_obj(const char *key, ks_obj_t *value) {
    char buf[48];
    bool quoted;
    vstr_t vstr;
    vstr_init(&vstr, 16);
    settings_err_t err = settings_get_vstr(key, &vstr, &quoted);
    if (err != SETTINGS_OK) {
        vstr_clear(&vstr);
        return err;
    }
    if (quoted) {
        *value = ks_obj_new_str(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return SETTINGS_OK;
    }
    size_t len = vstr.len;
    if (len >= sizeof buf) {
        vstr_clear(&vstr);
        return SETTINGS_ERR_BAD_VALUE;
    }
    memcpy(buf, vstr.buf, len);
    buf[len] = 0;
    vstr_clear(&vstr);
    ks_int_t i;
    if (strcmp(buf, "true") == 0 || strcmp(buf, "false") == 0) {
        *value = ks_obj_new_bool(buf[0] == 't');
    } else if (len < 16 && parse_int(buf, &i) == SETTINGS_OK) {
        *value = ks_obj_new_int(i);
    } else if (!parse_float(buf, len, value)) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}
