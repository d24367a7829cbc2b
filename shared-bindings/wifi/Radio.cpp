// The Radio type (wifi.radio): argument rules and messages of every operation.
// Association, addressing, the access point, DHCP and ping keep their Python
// signatures and checks and give this radio layer's fixed results.
#include <string.h>

#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/enums.h"

static wifi_radio_obj_t *radio(ks_obj_t self_in) {
    return (wifi_radio_obj_t *)KS_OBJ_TO_PTR(self_in);
}


static ks_obj_t radio_get_none(ks_obj_t self_in) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_none_obj, radio_get_none);
static KS_DEFINE_CONST_PROP_GET(radio_none_prop_obj, &radio_get_none_obj);

static ks_obj_t radio_get_false(ks_obj_t self_in) {
    return ks_const_false;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_false_obj, radio_get_false);
static KS_DEFINE_CONST_PROP_GET(radio_false_prop_obj, &radio_get_false_obj);

static ks_obj_t radio_set_ignored(ks_obj_t self_in, ks_obj_t value) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_ignored_obj, radio_set_ignored);

// enabled
static ks_obj_t radio_get_enabled(ks_obj_t self_in) {
    return ks_obj_new_bool(common_hal_wifi_radio_get_enabled(radio(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_enabled_obj, radio_get_enabled);
static ks_obj_t radio_set_enabled(ks_obj_t self_in, ks_obj_t value) {
    common_hal_wifi_radio_set_enabled(radio(self_in), ks_obj_is_true(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_enabled_obj, radio_set_enabled);
static KS_DEFINE_CONST_PROP_GETSET(radio_enabled_obj, &radio_get_enabled_obj, &radio_set_enabled_obj);

// hostname
static bool hostname_valid(const char *name, size_t len) {
    if (len > 0 && name[len - 1] == '.') {
        len--;  // one trailing dot
    }
    size_t label = 0;
    for (size_t i = 0; i <= len; i++) {
        if (i == len || name[i] == '.') {
            if (label == 0 || label > 63) {
                return false;
            }
            label = 0;
            continue;
        }
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok || (label == 0 && c == '-')) {
            return false;
        }
        label++;
    }
    return true;
}

static ks_obj_t radio_get_hostname(ks_obj_t self_in) {
    return common_hal_wifi_radio_get_hostname(radio(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_hostname_obj, radio_get_hostname);
static ks_obj_t radio_set_hostname(ks_obj_t self_in, ks_obj_t value) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(value, &info, KS_BUFFER_READ);
    ks_arg_validate_length_range(info.len, 1, 253, KS_QSTR_hostname);
    if (!hostname_valid((const char *)info.buf, info.len)) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid hostname"));
    }
    common_hal_wifi_radio_set_hostname(radio(self_in), (const char *)info.buf, info.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_hostname_obj, radio_set_hostname);
static KS_DEFINE_CONST_PROP_GETSET(radio_hostname_obj, &radio_get_hostname_obj, &radio_set_hostname_obj);

static ks_obj_t radio_get_mac_address(ks_obj_t self_in) {
    return common_hal_wifi_radio_get_mac_address(radio(self_in));
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_mac_address_obj, radio_get_mac_address);
static KS_DEFINE_CONST_PROP_GET(radio_mac_address_obj, &radio_get_mac_address_obj);

static ks_obj_t radio_get_tx_power(ks_obj_t self_in) {
    return ks_obj_new_float(0.0f);
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_tx_power_obj, radio_get_tx_power);
static ks_obj_t radio_set_tx_power(ks_obj_t self_in, ks_obj_t value) {
    (void)ks_obj_get_float(value);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_tx_power_obj, radio_set_tx_power);
static KS_DEFINE_CONST_PROP_GETSET(radio_tx_power_obj, &radio_get_tx_power_obj, &radio_set_tx_power_obj);

static ks_obj_t radio_get_power_management(ks_obj_t self_in) {
    return KS_OBJ_FROM_PTR(&wifi_powermanagement_unknown_obj);
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_power_management_obj, radio_get_power_management);
static ks_obj_t radio_set_power_management(ks_obj_t self_in, ks_obj_t value) {
    if (wifi_enum_value(value, &wifi_powermanagement_type, KS_QSTR_power_management) == WIFI_POWER_MANAGEMENT_UNKNOWN) {
        ks_arg_error_invalid(KS_QSTR_power_management);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_power_management_obj, radio_set_power_management);
static KS_DEFINE_CONST_PROP_GETSET(radio_power_management_obj, &radio_get_power_management_obj,
                                   &radio_set_power_management_obj);

// Scanning
static ks_obj_t radio_start_scanning_networks(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_start_channel, ARG_stop_channel };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_start_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_stop_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 11}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    uint8_t start = (uint8_t)ks_arg_validate_int_range(args[ARG_start_channel].u_int, 1, 14, KS_QSTR_start_channel);
    uint8_t stop = (uint8_t)ks_arg_validate_int_range(args[ARG_stop_channel].u_int, 1, 14, KS_QSTR_stop_channel);
    if (start > stop) {
        uint8_t t = start;
        start = stop;
        stop = t;
    }
    return common_hal_wifi_radio_start_scanning_networks(radio(pos_args[0]), start, stop);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_scanning_networks_obj, 1, radio_start_scanning_networks);

static ks_obj_t radio_stop_scanning_networks(ks_obj_t self_in) {
    common_hal_wifi_radio_stop_scanning_networks(radio(self_in));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_stop_scanning_networks_obj, radio_stop_scanning_networks);

static ks_obj_t radio_no_effect(ks_obj_t self_in) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_no_effect_obj, radio_no_effect);

// Passwords: empty, or min-64 bytes; exactly 64 bytes must be hexadecimal.
static void validate_password(size_t len, const uint8_t *pw, size_t min) {
    ks_arg_validate_length_range(len, min, 64, KS_QSTR_password);
    if (len == 64) {
        for (size_t i = 0; i < 64; i++) {
            uint8_t c = pw[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
                ks_raise_ValueError(KS_ERROR_TEXT("Invalid hex password"));
            }
        }
    }
}

static ks_obj_t radio_start_ap(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_ssid, ARG_password, ARG_channel, ARG_authmode, ARG_max_connections };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ssid, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_password, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_)}},
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_authmode, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_PTR(&ks_const_empty_tuple_obj)}},
        {KS_QSTR_max_connections, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 4}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_buffer_info_t ssid, password;
    ks_get_buffer_raise(args[ARG_ssid].u_obj, &ssid, KS_BUFFER_READ);
    ks_arg_validate_length_range(ssid.len, 1, 32, KS_QSTR_ssid);
    ks_get_buffer_raise(args[ARG_password].u_obj, &password, KS_BUFFER_READ);
    uint32_t authmode = 0;
    ks_obj_t iter = ks_getiter(args[ARG_authmode].u_obj, nullptr);
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        authmode |= wifi_enum_value(item, &wifi_authmode_type, KS_QSTR_authmode);
    }
    if (authmode == 0) {
        authmode = password.len > 0 ? (WIFI_AUTHMODE_WPA2 | WIFI_AUTHMODE_WPA | WIFI_AUTHMODE_PSK) : WIFI_AUTHMODE_OPEN;
    }
    ks_arg_validate_int_range(args[ARG_channel].u_int, 1, 13, KS_QSTR_channel);
    if (authmode == WIFI_AUTHMODE_OPEN) {
        if (password.len > 0) {
            ks_raise_ValueError(KS_ERROR_TEXT("AuthMode.OPEN is not used with password"));
        }
    } else {
        validate_password(password.len, (const uint8_t *)password.buf, 8);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_ap_obj, 1, radio_start_ap);

static ks_obj_t radio_get_stations_ap(ks_obj_t self_in) {
    return ks_obj_new_list(0, nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_stations_ap_obj, radio_get_stations_ap);
static KS_DEFINE_CONST_PROP_GET(radio_stations_ap_obj, &radio_get_stations_ap_obj);

static ks_obj_t radio_start_dhcp(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ipv4, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_ipv6, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_dhcp_obj, 1, radio_start_dhcp);

static ks_obj_t radio_connect(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_ssid, ARG_password, ARG_channel, ARG_bssid, ARG_timeout };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ssid, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_password, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_)}},
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_bssid, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_timeout, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_buffer_info_t ssid, password = {nullptr, 0, 0}, bssid = {nullptr, 0, 0};
    ks_get_buffer_raise(args[ARG_ssid].u_obj, &ssid, KS_BUFFER_READ);
    ks_arg_validate_length_range(ssid.len, 1, 32, KS_QSTR_ssid);
    if (args[ARG_password].u_obj != ks_const_none) {
        ks_get_buffer_raise(args[ARG_password].u_obj, &password, KS_BUFFER_READ);
        if (password.len > 0) {
            validate_password(password.len, (const uint8_t *)password.buf, 8);
        }
    }
    if (args[ARG_bssid].u_obj != ks_const_none) {
        ks_get_buffer_raise(args[ARG_bssid].u_obj, &bssid, KS_BUFFER_READ);
        if (bssid.len != 6) {
            ks_raise_ValueError(KS_ERROR_TEXT("Invalid BSSID"));
        }
    }
    ks_float_t timeout = 0;
    if (args[ARG_timeout].u_obj != ks_const_none) {
        timeout = ks_obj_get_float(args[ARG_timeout].u_obj);
    }
    int rc = common_hal_wifi_radio_connect(radio(pos_args[0]), (const uint8_t *)ssid.buf, ssid.len,
                                           (const uint8_t *)password.buf, password.len,
                                           (uint8_t)args[ARG_channel].u_int, timeout, (const uint8_t *)bssid.buf,
                                           bssid.len);
    if (rc == 201) {
        ks_raise_ConnectionError(KS_ERROR_TEXT("No network with that ssid"));
    } else if (rc == 202) {
        ks_raise_ConnectionError(KS_ERROR_TEXT("Authentication failure"));
    } else if (rc != 0) {
        ks_raise_msg_varg(&ks_type_ConnectionError, KS_ERROR_TEXT("Unknown failure %d"), rc);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_connect_obj, 1, radio_connect);

static ks_obj_t radio_get_dns(ks_obj_t self_in) {
    return KS_OBJ_FROM_PTR(&ks_const_empty_tuple_obj);
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_dns_obj, radio_get_dns);
static KS_DEFINE_CONST_PROP_GETSET(radio_dns_obj, &radio_get_dns_obj, &radio_set_ignored_obj);
static KS_DEFINE_CONST_PROP_GETSET(radio_ipv4_dns_obj, &radio_get_none_obj, &radio_set_ignored_obj);

static ks_obj_t radio_set_ipv4_address(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ipv4, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_netmask, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_gateway, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_ipv4_dns, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_obj, 1, radio_set_ipv4_address);

static ks_obj_t radio_set_ipv4_address_ap(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ipv4, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_netmask, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_gateway, KS_ARG_OBJ | KS_ARG_KW_ONLY | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_ap_obj, 1, radio_set_ipv4_address_ap);

static ks_obj_t radio_ping(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_ip, ARG_timeout };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_ip, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_timeout, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_float_t timeout = 0.5f;
    if (args[ARG_timeout].u_obj != ks_const_none) {
        timeout = ks_arg_validate_type_float(args[ARG_timeout].u_obj, KS_QSTR_timeout);
    }
    int32_t ms = common_hal_wifi_radio_ping(radio(pos_args[0]), args[ARG_ip].u_obj, timeout);
    if (ms < 0) {
        return ks_const_none;
    }
    return ks_obj_new_float((ks_float_t)ms / 1000.0f);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_ping_obj, 1, radio_ping);

static const ks_rom_map_elem_t radio_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_enabled), KS_ROM_PTR(&radio_enabled_obj)},
    {KS_ROM_QSTR(KS_QSTR_hostname), KS_ROM_PTR(&radio_hostname_obj)},
    {KS_ROM_QSTR(KS_QSTR_mac_address), KS_ROM_PTR(&radio_mac_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_mac_address_ap), KS_ROM_PTR(&radio_mac_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_tx_power), KS_ROM_PTR(&radio_tx_power_obj)},
    {KS_ROM_QSTR(KS_QSTR_power_management), KS_ROM_PTR(&radio_power_management_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_scanning_networks), KS_ROM_PTR(&radio_start_scanning_networks_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_scanning_networks), KS_ROM_PTR(&radio_stop_scanning_networks_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_station), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_station), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_ap), KS_ROM_PTR(&radio_start_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_ap), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_ap_active), KS_ROM_PTR(&radio_false_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_stations_ap), KS_ROM_PTR(&radio_stations_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_dhcp), KS_ROM_PTR(&radio_start_dhcp_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_dhcp), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_dhcp_ap), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_dhcp_ap), KS_ROM_PTR(&radio_no_effect_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&radio_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_connected), KS_ROM_PTR(&radio_false_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ap_info), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_address), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_address_ap), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_gateway), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_gateway_ap), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_subnet), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_subnet_ap), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_dns), KS_ROM_PTR(&radio_ipv4_dns_obj)},
    {KS_ROM_QSTR(KS_QSTR_addresses), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_addresses_ap), KS_ROM_PTR(&radio_none_prop_obj)},
    {KS_ROM_QSTR(KS_QSTR_dns), KS_ROM_PTR(&radio_dns_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_ipv4_address), KS_ROM_PTR(&radio_set_ipv4_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_ipv4_address_ap), KS_ROM_PTR(&radio_set_ipv4_address_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_ping), KS_ROM_PTR(&radio_ping_obj)},
};
static KS_DEFINE_CONST_DICT(radio_locals_dict, radio_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(wifi_radio_type, KS_QSTR_Radio, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    locals_dict, &radio_locals_dict);
