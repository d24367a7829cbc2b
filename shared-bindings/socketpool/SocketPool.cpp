// SocketPool(radio): socket() and getaddrinfo(), and the gaierror exception.
#include <stdio.h>
#include <string.h>

#include "py/runtime.h"
#include "py/objexcept.h"
#include "py/builtin.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-bindings/wifi/Radio.h"

// Gives Python its way into the network stack: SocketPool(radio) makes a pool, and the pool's
// methods unpack Python arguments and hand them to the common_hal functions that do the work. The
// pool object holds nothing beyond its type header, so there is no per-pool state to keep in step.
// The constructor takes exactly one argument and compares it by address with the built-in radio
// object; another object raises ValueError before a pool is allocated. The tables at the end
// publish the methods, constants and exception type to Python by name.
static ks_obj_t socketpool_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    if (args[0] != KS_OBJ_FROM_PTR(&common_hal_wifi_radio_obj)) {
        ks_raise_ValueError(KS_ERROR_TEXT("SocketPool can only be used with wifi.radio or hostnetwork.HostNetwork"));
    }
    socketpool_socketpool_obj_t *self = ks_obj_malloc(socketpool_socketpool_obj_t, &socketpool_socketpool_type);
    return KS_OBJ_FROM_PTR(self);
}

// Omitted arguments fall back to an IPv4 stream socket: a bare socket() asks for family 2, type 1,
// protocol 0. The numbers go on in Python's numbering and are not range-checked here.
static ks_obj_t socketpool_socket_new(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_family, ARG_type, ARG_proto };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_family, KS_ARG_INT, {.u_int = SOCKETPOOL_AF_INET}},
        {KS_QSTR_type, KS_ARG_INT, {.u_int = SOCKETPOOL_SOCK_STREAM}},
        {KS_QSTR_proto, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    // pos_args[0] is the pool itself, so parsing starts one entry later and counts one entry
    // fewer. Without both shifts the pool would be taken for the family argument.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    socketpool_socketpool_obj_t *self = (socketpool_socketpool_obj_t *)KS_OBJ_TO_PTR(pos_args[0]);
    return KS_OBJ_FROM_PTR(common_hal_socketpool_socket(self, (int)args[ARG_family].u_int, (int)args[ARG_type].u_int,
                                                        (int)args[ARG_proto].u_int));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(socketpool_socket_new_obj, 1, socketpool_socket_new);

// Host and port are required; the other four default to 0 and are passed on without being judged
// here. The port is parsed as an integer, so a service name cannot stand in for it.
static ks_obj_t socketpool_getaddrinfo(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_host, ARG_port, ARG_family, ARG_type, ARG_proto, ARG_flags };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_host, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_port, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_family, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_type, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_proto, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_flags, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    socketpool_socketpool_obj_t *self = (socketpool_socketpool_obj_t *)KS_OBJ_TO_PTR(pos_args[0]);
    // The type check runs before the string is extracted, so a host that is not a str raises an
    // error that names the argument.
    const char *host = ks_obj_str_get_str(ks_arg_validate_type_string(args[ARG_host].u_obj, KS_QSTR_host));
    return common_hal_socketpool_getaddrinfo_raise(self, host, (int)args[ARG_port].u_int, (int)args[ARG_family].u_int,
                                                   (int)args[ARG_type].u_int, (int)args[ARG_proto].u_int,
                                                   (int)args[ARG_flags].u_int);
}
// The minimum of 3 counts the pool, the host and the port.
static KS_DEFINE_CONST_FUN_OBJ_KW(socketpool_getaddrinfo_obj, 3, socketpool_getaddrinfo);

// Deriving from OSError lets a script's "except OSError" catch a failed lookup too.
KS_DEFINE_EXCEPTION_TYPE(socketpool_gaierror_type, KS_QSTR_gaierror, &ks_type_OSError);

// Raises gaierror(-2, text), with the number first as in other OSError arguments. nlr_jump does
// not return, which is what the KS_NORETURN in the header promises to callers.
void common_hal_socketpool_raise_gaierror_noname(void) {
    ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(SOCKETPOOL_EAI_NONAME),
                        ks_obj_new_str_from_cstr("Name or service not known")};
    nlr_jump(KS_OBJ_TO_PTR(ks_obj_new_exception_args(&socketpool_gaierror_type, 2, args)));
}

// These are the type's locals, so a script reaches them through a pool object as well as the
// class, for example pool.SOCK_DGRAM or "except pool.gaierror".
static const ks_rom_map_elem_t socketpool_socketpool_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_socket), KS_ROM_PTR(&socketpool_socket_new_obj)},
    {KS_ROM_QSTR(KS_QSTR_getaddrinfo), KS_ROM_PTR(&socketpool_getaddrinfo_obj)},
    {KS_ROM_QSTR(KS_QSTR_gaierror), KS_ROM_PTR(&socketpool_gaierror_type)},
    {KS_ROM_QSTR(KS_QSTR_AF_INET), KS_ROM_INT(SOCKETPOOL_AF_INET)},
    {KS_ROM_QSTR(KS_QSTR_AF_INET6), KS_ROM_INT(SOCKETPOOL_AF_INET6)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_STREAM), KS_ROM_INT(SOCKETPOOL_SOCK_STREAM)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_DGRAM), KS_ROM_INT(SOCKETPOOL_SOCK_DGRAM)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_RAW), KS_ROM_INT(SOCKETPOOL_SOCK_RAW)},
    {KS_ROM_QSTR(KS_QSTR_SOL_SOCKET), KS_ROM_INT(0xFFF)},
    {KS_ROM_QSTR(KS_QSTR_SO_REUSEADDR), KS_ROM_INT(4)},
    {KS_ROM_QSTR(KS_QSTR_TCP_NODELAY), KS_ROM_INT(1)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_IP), KS_ROM_INT(0)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_ICMP), KS_ROM_INT(1)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_TCP), KS_ROM_INT(6)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_UDP), KS_ROM_INT(17)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_IPV6), KS_ROM_INT(41)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_RAW), KS_ROM_INT(255)},
    {KS_ROM_QSTR(KS_QSTR_IP_MULTICAST_TTL), KS_ROM_INT(5)},
    {KS_ROM_QSTR(KS_QSTR_EAI_NONAME), KS_ROM_INT(SOCKETPOOL_EAI_NONAME)},
};
static KS_DEFINE_CONST_DICT(socketpool_socketpool_locals_dict, socketpool_socketpool_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(socketpool_socketpool_type, KS_QSTR_SocketPool, KS_TYPE_FLAG_NONE,
    make_new, socketpool_make_new,
    locals_dict, &socketpool_socketpool_locals_dict);

static const ks_rom_map_elem_t socketpool_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_socketpool)},
    {KS_ROM_QSTR(KS_QSTR_SocketPool), KS_ROM_PTR(&socketpool_socketpool_type)},
    {KS_ROM_QSTR(KS_QSTR_Socket), KS_ROM_PTR(&socketpool_socket_type)},
};
static KS_DEFINE_CONST_DICT(socketpool_module_globals, socketpool_module_globals_table);

// A const object at namespace scope has internal linkage in C++; this declaration ahead of the
// definition makes the module visible to other translation units.
extern const ks_obj_module_t socketpool_module;
const ks_obj_module_t socketpool_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&socketpool_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_socketpool, socketpool_module);
