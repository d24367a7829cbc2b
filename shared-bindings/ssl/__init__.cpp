// The ssl module: create_default_context(), SSLContext and SSLSocket.
#include <string.h>

#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-bindings/ssl/SSLSocket.h"

// Lets Python set up TLS contexts and wrap sockets with them. A script makes a context, optionally
// changes its authorities, certificate chain or host name check, and then calls wrap_socket(),
// which returns a session. The functions here validate argument types and combinations and read
// certificate files; the common_hal functions receive ready objects. Those settings live in the
// context object, and wrap_socket() consults the host name setting as it stands at the time of the
// call.
static ssl_sslcontext_obj_t *context(ks_obj_t self_in) {
    return (ssl_sslcontext_obj_t *)KS_OBJ_TO_PTR(self_in);
}

// The one place where contexts are made, so SSLContext() and create_default_context() start out
// with the same settings. The construct call must stay ahead of the return, since Python can reach
// the object from then on.
static ks_obj_t new_context(void) {
    ssl_sslcontext_obj_t *self = ks_obj_malloc(ssl_sslcontext_obj_t, &ssl_sslcontext_type);
    common_hal_ssl_sslcontext_construct(self);
    return KS_OBJ_FROM_PTR(self);
}

// Accepts no arguments at all, so passing a protocol number raises.
static ks_obj_t sslcontext_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 0, false);
    return new_context();
}

static ks_obj_t ssl_create_default_context(void) {
    return new_context();
}
static KS_DEFINE_CONST_FUN_OBJ_0(ssl_create_default_context_obj, ssl_create_default_context);

// cafile and capath are recognised but refused with NotImplementedError unless they are None. They
// come first in the table, so a lone positional argument counts as cafile; PEM text has to be
// given as cadata=text.
static ks_obj_t sslcontext_load_verify_locations(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_cafile, ARG_capath, ARG_cadata };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_cafile, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_capath, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_cadata, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    if (args[ARG_cafile].u_obj != ks_const_none) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q"), KS_QSTR_cafile);
    }
    if (args[ARG_capath].u_obj != ks_const_none) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q"), KS_QSTR_capath);
    }
    // The data must be a str. If it is None as well, the call succeeds and leaves the context as
    // it was.
    if (args[ARG_cadata].u_obj != ks_const_none) {
        ks_arg_validate_type_string(args[ARG_cadata].u_obj, KS_QSTR_cadata);
        common_hal_ssl_sslcontext_load_verify_locations(context(pos_args[0]), args[ARG_cadata].u_obj);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_load_verify_locations_obj, 1, sslcontext_load_verify_locations);

static ks_obj_t sslcontext_set_default_verify_paths(ks_obj_t self_in) {
    common_hal_ssl_sslcontext_set_default_verify_paths(context(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslcontext_set_default_verify_paths_obj, sslcontext_set_default_verify_paths);

// The whole contents of a file, opened "rb" through the built-in open.
static ks_obj_t read_whole_file(ks_obj_t path) {
    ks_obj_t open_fun = ks_load_global(KS_QSTR_open);
    // A failure to open raises here and passes straight through to the script.
    ks_obj_t file = ks_call_function_2(open_fun, path, KS_OBJ_NEW_QSTR(KS_QSTR_rb));
    // ks_load_method fills two slots, the method and its self. A call without arguments needs no
    // more, and the same pair is reused for close once read is done.
    ks_obj_t call[2];
    ks_load_method(file, KS_QSTR_read, call);
    ks_obj_t data = ks_call_method_n_kw(0, 0, call);
    ks_load_method(file, KS_QSTR_close, call);
    ks_call_method_n_kw(0, 0, call);
    return data;
}

// Both files are read completely before the context is touched, so an unreadable key file leaves
// the previous chain and key in place.
static ks_obj_t sslcontext_load_cert_chain(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_certfile, ARG_keyfile };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_certfile, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_keyfile, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_obj_t cert = read_whole_file(args[ARG_certfile].u_obj);
    // Without a keyfile the certificate's contents serve as the key too, which lets one PEM file
    // carry both. The file is read once and both names refer to the same object.
    ks_obj_t key = args[ARG_keyfile].u_obj == ks_const_none ? cert : read_whole_file(args[ARG_keyfile].u_obj);
    common_hal_ssl_sslcontext_load_cert_chain(context(pos_args[0]), cert, key);
    return ks_const_none;
}
// The minimum of 2 counts the context and certfile.
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_load_cert_chain_obj, 2, sslcontext_load_cert_chain);

static ks_obj_t sslcontext_get_check_hostname(ks_obj_t self_in) {
    return ks_obj_new_bool(context(self_in)->check_name);
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslcontext_get_check_hostname_obj, sslcontext_get_check_hostname);
// Takes the truth value of whatever is assigned, so 1 and True have the same effect.
static ks_obj_t sslcontext_set_check_hostname(ks_obj_t self_in, ks_obj_t value) {
    context(self_in)->check_name = ks_obj_is_true(value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslcontext_set_check_hostname_obj, sslcontext_set_check_hostname);
// Pairs the two functions as a property, so scripts read and assign context.check_hostname without
// calling a method.
static KS_DEFINE_CONST_PROP_GETSET(sslcontext_check_hostname_obj, &sslcontext_get_check_hostname_obj,
                                   &sslcontext_set_check_hostname_obj);

// The socket may be an object of whatever type, as it is not checked here. server_side and
// server_hostname can be given by keyword only.
static ks_obj_t sslcontext_wrap_socket(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_sock, ARG_server_side, ARG_server_hostname };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_sock, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_server_side, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_server_hostname, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    bool server_side = args[ARG_server_side].u_bool;
    // A null pointer stands for "no name given", and both checks below depend on it.
    const char *hostname = nullptr;
    if (args[ARG_server_hostname].u_obj != ks_const_none) {
        hostname = ks_obj_str_get_str(ks_arg_validate_type_string(args[ARG_server_hostname].u_obj, KS_QSTR_server_hostname));
    }
    // The name describes the server that a client expects to reach, so it makes no sense on the
    // server side. For servers the next check is skipped, and check_hostname may stay on.
    if (server_side && hostname != nullptr) {
        ks_raise_ValueError(KS_ERROR_TEXT("Server side context cannot have hostname"));
    }
    // A context that checks host names needs the name to check against.
    if (!server_side && hostname == nullptr && context(pos_args[0])->check_name) {
        ks_raise_ValueError(KS_ERROR_TEXT("check_hostname requires server_hostname"));
    }
    // Three combinations get this far: a server without a name, a client with a name, and a client
    // without a name whose context has check_hostname off.
    return KS_OBJ_FROM_PTR(common_hal_ssl_sslcontext_wrap_socket(context(pos_args[0]), args[ARG_sock].u_obj, server_side,
                                                                hostname));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_wrap_socket_obj, 2, sslcontext_wrap_socket);

static const ks_rom_map_elem_t sslcontext_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_load_verify_locations), KS_ROM_PTR(&sslcontext_load_verify_locations_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_default_verify_paths), KS_ROM_PTR(&sslcontext_set_default_verify_paths_obj)},
    {KS_ROM_QSTR(KS_QSTR_load_cert_chain), KS_ROM_PTR(&sslcontext_load_cert_chain_obj)},
    {KS_ROM_QSTR(KS_QSTR_check_hostname), KS_ROM_PTR(&sslcontext_check_hostname_obj)},
    {KS_ROM_QSTR(KS_QSTR_wrap_socket), KS_ROM_PTR(&sslcontext_wrap_socket_obj)},
};
static KS_DEFINE_CONST_DICT(sslcontext_locals_dict, sslcontext_locals_table);

// The special accessors flag goes with the check_hostname property in the locals table; SSLSocket,
// whose table holds only methods, does without it.
KS_DEFINE_CONST_OBJ_TYPE(ssl_sslcontext_type, KS_QSTR_SSLContext, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, sslcontext_make_new,
    locals_dict, &sslcontext_locals_dict);

// SSLSocket is listed so that scripts can refer to the type, for example in isinstance(); it has
// no constructor.
static const ks_rom_map_elem_t ssl_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_ssl)},
    {KS_ROM_QSTR(KS_QSTR_create_default_context), KS_ROM_PTR(&ssl_create_default_context_obj)},
    {KS_ROM_QSTR(KS_QSTR_SSLContext), KS_ROM_PTR(&ssl_sslcontext_type)},
    {KS_ROM_QSTR(KS_QSTR_SSLSocket), KS_ROM_PTR(&ssl_sslsocket_type)},
};
static KS_DEFINE_CONST_DICT(ssl_module_globals, ssl_module_globals_table);

// Gives the const module object external linkage, which C++ would otherwise not do at namespace
// scope.
extern const ks_obj_module_t ssl_module;
const ks_obj_module_t ssl_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&ssl_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_ssl, ssl_module);
