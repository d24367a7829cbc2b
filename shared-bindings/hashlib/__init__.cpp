// The hashlib module: new(name, data=None) gives a Hash for "sha1" or "sha256";
// Hash has update(data), digest() and digest_size.
#include <string.h>

#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/hashlib/Hash.h"

// Exposes incremental SHA-1 and SHA-256 hashing to Python. hashlib_new maps the name to an
// algorithm number, allocates the Hash and constructs its state, and this method then feeds it
// bytes from anything that offers a readable buffer. The state lives in the Hash object and is
// worked on by the common_hal functions, so the bindings just convert arguments and results.
// Construction has to come before update or digest, which hashlib_new ensures by returning the
// object last.
static ks_obj_t hashlib_hash_update(ks_obj_t self_in, ks_obj_t data) {
    hashlib_hash_obj_t *self = (hashlib_hash_obj_t *)KS_OBJ_TO_PTR(self_in);
    ks_buffer_info_t info;
    ks_get_buffer_raise(data, &info, KS_BUFFER_READ);
    common_hal_hashlib_hash_update(self, (const uint8_t *)info.buf, info.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(hashlib_hash_update_obj, hashlib_hash_update);

static ks_obj_t hashlib_hash_digest(ks_obj_t self_in) {
    hashlib_hash_obj_t *self = (hashlib_hash_obj_t *)KS_OBJ_TO_PTR(self_in);
    // The buffer has the 32 bytes of a SHA-256 digest. SHA-1 yields 20, and the digest size passed
    // below cuts the bytes object to that length. An algorithm with a longer digest would need a
    // larger buffer here.
    uint8_t out[32];
    memset(out, 0, sizeof out);
    common_hal_hashlib_hash_digest(self, out);
    return ks_obj_new_bytes(out, common_hal_hashlib_hash_get_digest_size(self));
}
static KS_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_digest_obj, hashlib_hash_digest);

static ks_obj_t hashlib_hash_get_digest_size(ks_obj_t self_in) {
    hashlib_hash_obj_t *self = (hashlib_hash_obj_t *)KS_OBJ_TO_PTR(self_in);
    return KS_OBJ_NEW_SMALL_INT(common_hal_hashlib_hash_get_digest_size(self));
}
static KS_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_get_digest_size_obj, hashlib_hash_get_digest_size);
// Wrapping the getter as a property makes digest_size read as a plain attribute, while digest and
// update stay methods that must be called.
static KS_DEFINE_CONST_PROP_GET(hashlib_hash_digest_size_obj, &hashlib_hash_get_digest_size_obj);

static const ks_rom_map_elem_t hashlib_hash_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_update), KS_ROM_PTR(&hashlib_hash_update_obj)},
    {KS_ROM_QSTR(KS_QSTR_digest), KS_ROM_PTR(&hashlib_hash_digest_obj)},
    {KS_ROM_QSTR(KS_QSTR_digest_size), KS_ROM_PTR(&hashlib_hash_digest_size_obj)},
};
static KS_DEFINE_CONST_DICT(hashlib_hash_locals_dict, hashlib_hash_locals_table);

// The type has no make_new entry, so Python code gets its Hash objects from new() rather than by
// calling the type.
KS_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, KS_QSTR_Hash, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    locals_dict, &hashlib_hash_locals_dict);

static ks_obj_t hashlib_new(size_t n_args, const ks_obj_t *args) {
    const char *name = ks_obj_str_get_str(ks_arg_validate_type_string(args[0], KS_QSTR_name));
    uint32_t alg;
    // The comparison is exact and case-sensitive: "SHA256" raises ValueError. The name is settled
    // before the allocation, so a bad one creates no object.
    if (strcmp(name, "sha1") == 0) {
        alg = HASHLIB_ALG_SHA1;
    } else if (strcmp(name, "sha256") == 0) {
        alg = HASHLIB_ALG_SHA256;
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("Unsupported hash algorithm"));
    }
    hashlib_hash_obj_t *self = ks_obj_malloc(hashlib_hash_obj_t, &hashlib_hash_type);
    common_hal_hashlib_hash_construct(self, alg);
    // An explicit None counts the same as leaving data out. Other values go through the update
    // method, so a value without a buffer raises from new() just as it would from update().
    if (n_args > 1 && args[1] != ks_const_none) {
        hashlib_hash_update(KS_OBJ_FROM_PTR(self), args[1]);
    }
    return KS_OBJ_FROM_PTR(self);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_new_obj, 1, 2, hashlib_new);

static const ks_rom_map_elem_t hashlib_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_hashlib)},
    {KS_ROM_QSTR(KS_QSTR_new), KS_ROM_PTR(&hashlib_new_obj)},
    {KS_ROM_QSTR(KS_QSTR_Hash), KS_ROM_PTR(&hashlib_hash_type)},
};
static KS_DEFINE_CONST_DICT(hashlib_module_globals, hashlib_module_globals_table);

extern const ks_obj_module_t hashlib_module;
const ks_obj_module_t hashlib_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&hashlib_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_hashlib, hashlib_module);
