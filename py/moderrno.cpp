// The errno module and the errno texts used when printing OSError. The
// errorcode dict maps each number to its name; its keys are small ints, so its
// read-only map is declared without the all-qstr-keys flag.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/builtin.h"

// One list of name and number pairs feeds two constant tables: number to name for errorcode, and
// name to number for the module globals. Error printing reads the same data, since
// ks_common_errno_to_str picks a readable sentence for common numbers and falls back on
// ks_errno_to_str for the symbolic name. An entry added here therefore shows up in both tables and
// in printed errors.
#define ERRNO_LIST(X) \
    X(EPERM, 1) X(ENOENT, 2) X(EIO, 5) X(EBADF, 9) X(EAGAIN, 11) X(ENOMEM, 12) X(EACCES, 13) \
    X(EEXIST, 17) X(ENODEV, 19) X(EISDIR, 21) X(EINVAL, 22) X(ENOSPC, 28) X(EROFS, 30) \
    X(EOPNOTSUPP, 95) X(ECONNRESET, 104) X(ENOBUFS, 105) X(ECONNREFUSED, 111) X(EADDRINUSE, 112) \
    X(ECONNABORTED, 113) X(ETIMEDOUT, 116) X(EHOSTUNREACH, 118) X(EINPROGRESS, 119) X(EALREADY, 120) \
    X(ENOTCONN, 128)

#define ERRORCODE_ENTRY(name, num) {KS_ROM_INT(num), KS_ROM_QSTR(KS_QSTR_##name)},
static const ks_rom_map_elem_t errorcode_table[] = {ERRNO_LIST(ERRORCODE_ENTRY)};

// Used and allocated sizes are equal because the table has no free slots. The cast only drops
// const from the pointer; the entries remain constant data, so nothing may write through this map.
static ks_obj_dict_t errorcode_dict = {
    {&ks_type_dict},
    {0, 1, 1, KS_ARRAY_SIZE(errorcode_table), KS_ARRAY_SIZE(errorcode_table), (ks_map_elem_t *)errorcode_table}};

#define CONSTANT_ENTRY(name, num) {KS_ROM_QSTR(KS_QSTR_##name), KS_ROM_INT(num)},
static const ks_rom_map_elem_t errno_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_errno)},
    {KS_ROM_QSTR(KS_QSTR_errorcode), KS_ROM_PTR(&errorcode_dict)},
    ERRNO_LIST(CONSTANT_ENTRY)
};
static KS_DEFINE_CONST_DICT(errno_module_globals, errno_module_globals_table);

const ks_obj_module_t ks_module_errno = {{&ks_type_module}, &errno_module_globals};
KS_REGISTER_EXTENSIBLE_MODULE(KS_QSTR_errno, ks_module_errno);

// Scans linearly and compares object words, not decoded numbers, which works because a small int
// carries its value in the word. The object for 11 gives EAGAIN; an unlisted number such as 3
// gives 0, which callers must treat as no name.
qstr ks_errno_to_str(ks_obj_t errno_val) {
    for (size_t i = 0; i < KS_ARRAY_SIZE(errorcode_table); i++) {
        if (errorcode_table[i].key == errno_val) {
            return KS_OBJ_QSTR_VALUE(errorcode_table[i].value);
        }
    }
    return 0;
}

// The result may point into buf, at interned qstr text, or be nullptr for an unlisted number, so
// callers must use the returned pointer and not read buf. The value is decoded without a type
// check and has to be a small int.
const char *ks_common_errno_to_str(ks_obj_t errno_val, char *buf, size_t len) {
    ks_rom_error_text_t text;
    switch (KS_OBJ_SMALL_INT_VALUE(errno_val)) {
        case 1: text = KS_ERROR_TEXT("Operation not permitted"); break;
        case 2: text = KS_ERROR_TEXT("No such file/directory"); break;
        case 5: text = KS_ERROR_TEXT("Input/output error"); break;
        case 13: text = KS_ERROR_TEXT("Permission denied"); break;
        case 17: text = KS_ERROR_TEXT("File exists"); break;
        case 19: text = KS_ERROR_TEXT("No such device"); break;
        case 22: text = KS_ERROR_TEXT("Invalid argument"); break;
        case 28: text = KS_ERROR_TEXT("No space left on device"); break;
        case 30: text = KS_ERROR_TEXT("Read-only filesystem"); break;
        default: {
            qstr name = ks_errno_to_str(errno_val);
            return name == 0 ? nullptr : qstr_str(name);
        }
    }
    // The extra one leaves room for the terminating null.
    if ((size_t)decompress_length(text) + 1 <= len) {
        return decompress(text, buf);
    }
    // With too small a buffer, 2 prints as ENOENT. The name is not tested for 0 here, which holds
    // because the numbers with a case above are all in ERRNO_LIST; a new case needs an entry there
    // too.
    return qstr_str(ks_errno_to_str(errno_val));
}
