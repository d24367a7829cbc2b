// The aesio module: AES(key, mode=MODE_ECB, IV=None, counter=None, segment_size=8)
// with encrypt_into, decrypt_into, rekey and a writable mode. counter and
// segment_size are accepted and have no effect.
#include <string.h>

#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/aesio/aes.h"

// Exposes an AES cipher object to Python code and turns its arguments into calls on the
// common_hal_aesio functions. The constructor and rekey pass key and IV through the same
// validators, and the constructor and the mode setter share the mode check, so bad values raise
// before the cipher state is touched. Encryption and decryption follow one path: prepare checks
// both buffers against the current mode and copies the source into the destination, then the
// cipher runs in place on that copy. The tables at the end bind these functions to the type and
// the module.
extern const ks_obj_type_t aesio_aes_type;

// Returns a pointer into the caller's buffer, not a copy, and stores the length through len. The
// three accepted lengths are those of AES-128, AES-192 and AES-256.
static const uint8_t *validate_key(ks_obj_t key_in, size_t *len) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(key_in, &info, KS_BUFFER_READ);
    if (info.len != 16 && info.len != 24 && info.len != 32) {
        ks_raise_ValueError(KS_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
    *len = info.len;
    return (const uint8_t *)info.buf;
}

// None yields a null pointer, which is how the absence of an IV reaches the cipher layer.
// Otherwise the buffer must hold exactly 16 bytes, one AES block, whatever the key length.
static const uint8_t *validate_iv(ks_obj_t iv_in) {
    if (iv_in == ks_const_none) {
        return nullptr;
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(iv_in, &info, KS_BUFFER_READ);
    ks_arg_validate_length(info.len, 16, KS_QSTR_IV);
    return (const uint8_t *)info.buf;
}

// The integer comes straight from Python, so it is compared with the three known modes before the
// cast to the enum.
static aes_mode_t validate_mode(ks_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Requested AES mode is unsupported"));
    }
    return (aes_mode_t)mode;
}

static ks_obj_t aesio_aes_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    // These indices must stay in the order of allowed_args, since args is filled by position in
    // that table.
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_mode, KS_ARG_INT, {.u_int = AES_MODE_ECB}},
        {KS_QSTR_IV, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_counter, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_segment_size, KS_ARG_INT, {.u_int = 8}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t key_len;
    // Key, mode and IV are all checked before the object is allocated, so a bad argument raises
    // without leaving a half-built cipher.
    const uint8_t *key = validate_key(args[ARG_key].u_obj, &key_len);
    aes_mode_t mode = validate_mode(args[ARG_mode].u_int);
    const uint8_t *iv = validate_iv(args[ARG_IV].u_obj);
    aesio_aes_obj_t *self = ks_obj_malloc(aesio_aes_obj_t, &aesio_aes_type);
    common_hal_aesio_aes_construct(self, key, key_len, iv, mode, 0);
    return KS_OBJ_FROM_PTR(self);
}

// args[0] is the object itself, then the key and an optional IV. Leaving the IV out is the same as
// passing None. No mode is passed on.
static ks_obj_t aesio_aes_rekey(size_t n_args, const ks_obj_t *args) {
    aesio_aes_obj_t *self = (aesio_aes_obj_t *)KS_OBJ_TO_PTR(args[0]);
    size_t key_len;
    const uint8_t *key = validate_key(args[1], &key_len);
    const uint8_t *iv = validate_iv(n_args > 2 ? args[2] : ks_const_none);
    common_hal_aesio_aes_rekey(self, key, key_len, iv);
    return ks_const_none;
}
// The limits count self, so Python callers give one or two arguments.
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(aesio_aes_rekey_obj, 2, 3, aesio_aes_rekey);

// Checks the buffers for the mode, copies src into dest and returns dest's bytes.
static uint8_t *prepare(aesio_aes_obj_t *self, ks_obj_t src_in, ks_obj_t dest_in, size_t *len) {
    ks_buffer_info_t src, dest;
    ks_get_buffer_raise(src_in, &src, KS_BUFFER_READ);
    ks_get_buffer_raise(dest_in, &dest, KS_BUFFER_WRITE);
    // The cipher runs in place on dest, so its length has to equal that of src. Every check comes
    // before the copy, so a rejected call leaves dest as it was.
    if (src.len != dest.len) {
        ks_raise_ValueError(KS_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    // ECB takes exactly one block per call: 16 bytes pass, 32 raise.
    if (self->mode == AES_MODE_ECB && src.len != 16) {
        ks_raise_ValueError(KS_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
    }
    // CBC takes whole blocks: 48 bytes pass, 20 raise, and an empty buffer passes because 0 % 16
    // is 0. CTR has no length rule here.
    if (self->mode == AES_MODE_CBC && src.len % 16 != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
    // memmove rather than memcpy, because both arguments may be the same buffer or overlapping
    // views of one.
    memmove(dest.buf, src.buf, src.len);
    *len = src.len;
    return (uint8_t *)dest.buf;
}

static ks_obj_t crypt_into(ks_obj_t self_in, ks_obj_t src, ks_obj_t dest, bool encrypt) {
    aesio_aes_obj_t *self = (aesio_aes_obj_t *)KS_OBJ_TO_PTR(self_in);
    size_t len;
    uint8_t *buf = prepare(self, src, dest, &len);
    if (encrypt) {
        common_hal_aesio_aes_encrypt(self, buf, len);
    } else {
        common_hal_aesio_aes_decrypt(self, buf, len);
    }
    return ks_const_none;
}

static ks_obj_t aesio_aes_encrypt_into(ks_obj_t self_in, ks_obj_t src, ks_obj_t dest) {
    return crypt_into(self_in, src, dest, true);
}
static KS_DEFINE_CONST_FUN_OBJ_3(aesio_aes_encrypt_into_obj, aesio_aes_encrypt_into);

static ks_obj_t aesio_aes_decrypt_into(ks_obj_t self_in, ks_obj_t src, ks_obj_t dest) {
    return crypt_into(self_in, src, dest, false);
}
static KS_DEFINE_CONST_FUN_OBJ_3(aesio_aes_decrypt_into_obj, aesio_aes_decrypt_into);

static ks_obj_t aesio_aes_get_mode(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(((aesio_aes_obj_t *)KS_OBJ_TO_PTR(self_in))->mode);
}
static KS_DEFINE_CONST_FUN_OBJ_1(aesio_aes_get_mode_obj, aesio_aes_get_mode);

// The new mode takes effect for the length rules in prepare on the next call, since those read
// self->mode each time.
static ks_obj_t aesio_aes_set_mode(ks_obj_t self_in, ks_obj_t mode) {
    common_hal_aesio_aes_set_mode((aesio_aes_obj_t *)KS_OBJ_TO_PTR(self_in), validate_mode(ks_obj_get_int(mode)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(aesio_aes_set_mode_obj, aesio_aes_set_mode);
static KS_DEFINE_CONST_PROP_GETSET(aesio_aes_mode_obj, &aesio_aes_get_mode_obj, &aesio_aes_set_mode_obj);

static const ks_rom_map_elem_t aesio_aes_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_rekey), KS_ROM_PTR(&aesio_aes_rekey_obj)},
    {KS_ROM_QSTR(KS_QSTR_encrypt_into), KS_ROM_PTR(&aesio_aes_encrypt_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_decrypt_into), KS_ROM_PTR(&aesio_aes_decrypt_into_obj)},
    {KS_ROM_QSTR(KS_QSTR_mode), KS_ROM_PTR(&aesio_aes_mode_obj)},
};
static KS_DEFINE_CONST_DICT(aesio_aes_locals_dict, aesio_aes_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, KS_QSTR_AES, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, aesio_aes_make_new,
    locals_dict, &aesio_aes_locals_dict);

// A constant tuple laid out by hand: type, item count, items. It lists the lengths validate_key
// accepts, so the two must change together.
static const ks_rom_obj_tuple_t aesio_key_size_obj = {
    {&ks_type_tuple}, 3, {KS_ROM_INT(16), KS_ROM_INT(24), KS_ROM_INT(32)}};

static const ks_rom_map_elem_t aesio_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_aesio)},
    {KS_ROM_QSTR(KS_QSTR_AES), KS_ROM_PTR(&aesio_aes_type)},
    {KS_ROM_QSTR(KS_QSTR_MODE_ECB), KS_ROM_INT(AES_MODE_ECB)},
    {KS_ROM_QSTR(KS_QSTR_MODE_CBC), KS_ROM_INT(AES_MODE_CBC)},
    {KS_ROM_QSTR(KS_QSTR_MODE_CTR), KS_ROM_INT(AES_MODE_CTR)},
    {KS_ROM_QSTR(KS_QSTR_block_size), KS_ROM_INT(16)},
    {KS_ROM_QSTR(KS_QSTR_key_size), KS_ROM_PTR(&aesio_key_size_obj)},
};
static KS_DEFINE_CONST_DICT(aesio_module_globals, aesio_module_globals_table);

// In C++ a const object at namespace scope has internal linkage by default; this prior extern
// declaration gives the module object external linkage.
extern const ks_obj_module_t aesio_module;
const ks_obj_module_t aesio_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&aesio_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_aesio, aesio_module);
