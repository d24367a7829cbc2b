// The ipaddress module: ip_address(value) and IPv4Address(address) for an int
// (low byte first), a dotted string or (IPv4Address only) a 4-byte buffer.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-module/ipaddress/__init__.h"

// Builds IPv4Address objects from integers, dotted text or raw bytes and gives them printing,
// equality and hashing. Integers and text are first reduced to a 32-bit number, while a buffer
// goes to the constructor as it is. Whichever way an object is made, its address is then read from
// ip_bytes, the one field that the methods below share. This helper parses by pointer and length
// and raises ValueError when the parser refuses the text, so ip is read only after a successful
// parse.
static uint32_t parse_text_or_raise(ks_obj_t text) {
    size_t len;
    const char *s = ks_obj_str_get_data(text, &len);
    uint32_t ip;
    if (!ipaddress_parse_ipv4address(s, len, &ip)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Not a valid IP string"));
    }
    return ip;
}

static ks_obj_t ipaddress_ip_address(ks_obj_t value) {
    uint32_t ip;
    if (ks_obj_is_int(value)) {
        // Just the low 32 bits are kept, so an int outside that range wraps instead of raising: -1
        // becomes 0xFFFFFFFF. With the low byte first, 0x01020304 stands for the bytes 4, 3, 2, 1.
        ip = (uint32_t)ks_obj_get_int_truncated(value);
    } else if (ks_obj_is_str(value)) {
        ip = parse_text_or_raise(value);
    } else {
        ks_raise_ValueError(KS_ERROR_TEXT("Only int or string supported for ip"));
    }
    return common_hal_ipaddress_new_ipv4address(ip);
}
static KS_DEFINE_CONST_FUN_OBJ_1(ipaddress_ip_address_obj, ipaddress_ip_address);

static ks_obj_t ipv4address_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    ks_obj_t address = args[0];
    // Strings are handled before the buffer test, so a four-character string is parsed as dotted
    // text and not taken as four raw bytes. Ints and strings share the path of ip_address(),
    // errors included.
    if (ks_obj_is_int(address) || ks_obj_is_str(address)) {
        return ipaddress_ip_address(address);
    }
    ks_buffer_info_t info;
    if (!ks_get_buffer(address, &info, KS_BUFFER_READ)) {
        ks_raise_ValueError(KS_ERROR_TEXT("Only int or string supported for ip"));
    }
    // The constructor below is told the length is 4, so any other buffer length has to be refused
    // first.
    if (info.len != 4) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Address must be %d bytes long"), 4);
    }
    ipaddress_ipv4address_obj_t *self = ks_obj_malloc(ipaddress_ipv4address_obj_t, &ipaddress_ipv4address_type);
    common_hal_ipaddress_ipv4address_construct(self, (const uint8_t *)info.buf, 4);
    return KS_OBJ_FROM_PTR(self);
}

// Returns a pointer into the data of ip_bytes, so it is good only while that object lives. The
// length is dropped: callers index bytes 0 to 3 and rely on ip_bytes holding four.
static const uint8_t *packed_of(ks_obj_t self_in) {
    ipaddress_ipv4address_obj_t *self = (ipaddress_ipv4address_obj_t *)KS_OBJ_TO_PTR(self_in);
    size_t len;
    return (const uint8_t *)ks_obj_str_get_data(self->ip_bytes, &len);
}

static void ipv4address_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const uint8_t *b = packed_of(self_in);
    ks_printf(print, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// KS_OBJ_NULL tells the runtime that the operator is not supported here. Comparing with an object
// of another type is not an error but gives False, and two addresses are equal when their ip_bytes
// are.
static ks_obj_t ipv4address_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    if (!ks_obj_is_type(rhs, &ipaddress_ipv4address_type)) {
        return ks_const_false;
    }
    ipaddress_ipv4address_obj_t *a = (ipaddress_ipv4address_obj_t *)KS_OBJ_TO_PTR(lhs);
    ipaddress_ipv4address_obj_t *b = (ipaddress_ipv4address_obj_t *)KS_OBJ_TO_PTR(rhs);
    return ks_binary_op(KS_BINARY_OP_EQUAL, a->ip_bytes, b->ip_bytes);
}

static ks_obj_t ipv4address_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    if (op != KS_UNARY_OP_HASH) {
        return KS_OBJ_NULL;
    }
    // Hashing the same field that equality compares keeps the two in step, so equal addresses find
    // the same dict or set entry. A change to one must be made to the other.
    return ks_unary_op(KS_UNARY_OP_HASH, ((ipaddress_ipv4address_obj_t *)KS_OBJ_TO_PTR(self_in))->ip_bytes);
}

static ks_obj_t ipv4address_get_packed(ks_obj_t self_in) {
    return ((ipaddress_ipv4address_obj_t *)KS_OBJ_TO_PTR(self_in))->ip_bytes;
}
static KS_DEFINE_CONST_FUN_OBJ_1(ipv4address_get_packed_obj, ipv4address_get_packed);
static KS_DEFINE_CONST_PROP_GET(ipv4address_packed_obj, &ipv4address_get_packed_obj);

static const ks_rom_map_elem_t ipv4address_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_packed), KS_ROM_PTR(&ipv4address_packed_obj)},
};
static KS_DEFINE_CONST_DICT(ipv4address_locals_dict, ipv4address_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(ipaddress_ipv4address_type, KS_QSTR_IPv4Address,
    KS_TYPE_FLAG_SPECIAL_ACCESSORS | KS_TYPE_FLAG_EQ_OTHER_TYPES,
    make_new, ipv4address_make_new,
    print, ipv4address_print,
    unary_op, ipv4address_unary_op,
    binary_op, ipv4address_binary_op,
    locals_dict, &ipv4address_locals_dict);

static const ks_rom_map_elem_t ipaddress_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_ipaddress)},
    {KS_ROM_QSTR(KS_QSTR_ip_address), KS_ROM_PTR(&ipaddress_ip_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_IPv4Address), KS_ROM_PTR(&ipaddress_ipv4address_type)},
};
static KS_DEFINE_CONST_DICT(ipaddress_module_globals, ipaddress_module_globals_table);

extern const ks_obj_module_t ipaddress_module;
const ks_obj_module_t ipaddress_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&ipaddress_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_ipaddress, ipaddress_module);
