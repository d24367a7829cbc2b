// str and bytes: heap records share ks_obj_str_t (hash, byte length, data that
// may belong to another object); str words may also be interned strings. The
// methods are one table shared with bytearray and array; its function objects
// are exported here so those types can list them in their own tables.
#pragma once

#include "py/obj.h"

// The type of a str, bytes or other word, reading a heap object's header
// directly (the common case in these types' own operations).
static inline const ks_obj_type_t *ks_str_type_of(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return &ks_type_str;
    }
    return ks_obj_is_obj(o) ? ((const ks_obj_base_t *)o)->type : ks_obj_get_type(o);
}

// Operators, printing and buffers of both types.
ks_obj_t ks_obj_str_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);
void ks_str_uni_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind);
int ks_str_get_buffer(ks_obj_t self_in, ks_buffer_info_t *bufinfo, ks_uint_t flags);

ks_obj_t ks_obj_bytes_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args);

// qstr_find_strn that also gives the string's 8-bit hash (what
// qstr_compute_hash returns), so a new str object needs one pass over its
// text for both.
qstr qstr_find_strn_hash(const char *str, size_t len, size_t *hash);

// A str, bytes or bytearray of the given type with a copy of the data.
ks_obj_t ks_obj_new_str_of_type(const ks_obj_type_t *type, const uint8_t *data, size_t len);
// The same for text known to be valid UTF-8 because it was cut from, or put
// together out of, existing str data at code-point boundaries (pieces of a
// split, a slice, a join, a case change, a replacement): the check that text
// of unknown origin gets is skipped. Bytes from anywhere else (decoding,
// raw buffers, files) must go through the checking constructors.
ks_obj_t ks_obj_new_str_valid(const char *data, size_t len);
ks_obj_t ks_obj_new_str_of_type_valid(const ks_obj_type_t *type, const uint8_t *data, size_t len);
ks_obj_t ks_obj_new_str_type_from_vstr_valid(const ks_obj_type_t *type, vstr_t *vstr);
// A result of known length written in place: a str's text goes straight
// into the new object's data block, other types (bytes, bytearray) use a
// vstr that the object adopts. Write exactly len bytes at the pointer init
// returns, then finish: the text must be valid UTF-8 for a str (the
// _checked form checks it); a str equal to an interned string becomes it.
typedef struct {
    const ks_obj_type_t *type;
    ks_obj_str_t *obj;  // null when the vstr is used
    vstr_t vstr;
} ks_str_result_t;
uint8_t *ks_str_result_init(ks_str_result_t *r, const ks_obj_type_t *type, size_t len);
ks_obj_t ks_str_result_finish(ks_str_result_t *r);
ks_obj_t ks_str_result_finish_checked(ks_str_result_t *r);
// ks_obj_new_str_type_from_vstr(_valid) for a vstr begun with vstr_init_local
// over `local` (which it may still be in); valid: the text is known to be
// valid UTF-8.
ks_obj_t ks_str_from_local_vstr(const ks_obj_type_t *type, vstr_t *vstr, const char *local, bool valid);
// The bytes of any str/bytes word or byte-buffer object; str and bytes
// records are read here, other objects through their buffer.
const uint8_t *ks_str_buffer_data_of(ks_obj_t o, size_t *len);
static inline const uint8_t *ks_str_data_of(ks_obj_t o, size_t *len) {
    if (ks_obj_is_qstr(o)) {
        return qstr_data(KS_OBJ_QSTR_VALUE(o), len);
    }
    if (ks_obj_is_obj(o)) {
        const ks_obj_str_t *s = (const ks_obj_str_t *)o;
        if (s->base.type == &ks_type_str || s->base.type == &ks_type_bytes) {
            *len = s->len;
            return s->data;
        }
    }
    return ks_str_buffer_data_of(o, len);
}
// The data of a method argument that must be of self's kind (str, or bytes-like).
const uint8_t *ks_str_arg_data(const ks_obj_type_t *self_type, ks_obj_t arg, size_t *len);
KS_NORETURN void ks_str_bad_implicit_conversion(ks_obj_t arg, const ks_obj_type_t *want);
// First (direction > 0) or last occurrence of needle in hay, or NULL.
const uint8_t *ks_str_find_bytes(const uint8_t *hay, size_t hlen, const uint8_t *needle, size_t nlen, int direction);
// The byte position of a code-point (str) or byte (bytes) index given as an object.
const uint8_t *ks_str_index_to_ptr(const ks_obj_type_t *type, const uint8_t *self_data, size_t self_len,
    ks_obj_t index, bool is_slice);

// Formatting: str % args, str.format, and one value with a format spec (the
// builtin format() calls ks_str_format_value; spec may be null or empty).
ks_obj_t ks_str_modulo_format(ks_obj_t pattern, ks_obj_t args);
ks_obj_t ks_str_format_value(ks_obj_t value, ks_obj_t spec);
void ks_str_format_spec(const ks_print_t *print, ks_obj_t value, const char *spec, size_t spec_len);
extern const ks_obj_fun_builtin_var_t ks_str_format_obj;

// chr(): the one-character str of a code point; ValueError outside 0..0x10FFFF.
ks_obj_t ks_str_chr(ks_int_t code);

// The shared method table. bytearray lists these plus its own append/extend.
extern ks_obj_dict_t ks_str_locals_dict;
extern ks_obj_dict_t ks_bytes_locals_dict;
extern const ks_obj_fun_builtin_var_t ks_str_find_obj, ks_str_rfind_obj, ks_str_index_obj, ks_str_rindex_obj,
    ks_str_split_obj, ks_str_rsplit_obj, ks_str_startswith_obj, ks_str_endswith_obj, ks_str_strip_obj,
    ks_str_lstrip_obj, ks_str_rstrip_obj, ks_str_replace_obj, ks_str_count_obj, ks_str_splitlines_obj,
    ks_str_decode_obj, ks_str_encode_obj, ks_bytes_hex_obj;
extern const ks_obj_fun_builtin_fixed_t ks_str_join_obj, ks_str_partition_obj, ks_str_rpartition_obj,
    ks_str_center_obj, ks_str_lower_obj, ks_str_upper_obj, ks_str_isspace_obj, ks_str_isalpha_obj,
    ks_str_isdigit_obj, ks_str_isupper_obj, ks_str_islower_obj;
extern const ks_rom_obj_static_class_method_t ks_bytes_fromhex_obj;

// Table entries of the 26 methods bytes shares with bytearray (find ... islower),
// for a type that builds its own member table.
#define KS_STR_BYTES_SHARED_METHODS \
    {KS_ROM_QSTR(KS_QSTR_find), KS_ROM_PTR(&ks_str_find_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_rfind), KS_ROM_PTR(&ks_str_rfind_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&ks_str_index_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_rindex), KS_ROM_PTR(&ks_str_rindex_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_join), KS_ROM_PTR(&ks_str_join_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_split), KS_ROM_PTR(&ks_str_split_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_splitlines), KS_ROM_PTR(&ks_str_splitlines_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_rsplit), KS_ROM_PTR(&ks_str_rsplit_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_startswith), KS_ROM_PTR(&ks_str_startswith_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_endswith), KS_ROM_PTR(&ks_str_endswith_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_strip), KS_ROM_PTR(&ks_str_strip_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_lstrip), KS_ROM_PTR(&ks_str_lstrip_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_rstrip), KS_ROM_PTR(&ks_str_rstrip_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_format), KS_ROM_PTR(&ks_str_format_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_replace), KS_ROM_PTR(&ks_str_replace_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&ks_str_count_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_partition), KS_ROM_PTR(&ks_str_partition_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_rpartition), KS_ROM_PTR(&ks_str_rpartition_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_center), KS_ROM_PTR(&ks_str_center_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_lower), KS_ROM_PTR(&ks_str_lower_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_upper), KS_ROM_PTR(&ks_str_upper_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_isspace), KS_ROM_PTR(&ks_str_isspace_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_isalpha), KS_ROM_PTR(&ks_str_isalpha_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_isdigit), KS_ROM_PTR(&ks_str_isdigit_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_isupper), KS_ROM_PTR(&ks_str_isupper_obj)}, \
    {KS_ROM_QSTR(KS_QSTR_islower), KS_ROM_PTR(&ks_str_islower_obj)}
