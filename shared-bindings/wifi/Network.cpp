// Network (one scan result) and ScannedNetworks (the scan iterator).
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

static wifi_network_obj_t *network(ks_obj_t self_in) {
    return (wifi_network_obj_t *)KS_OBJ_TO_PTR(self_in);
}

static ks_obj_t network_get_ssid(ks_obj_t self_in) {
    const struct wifi_scan_result *r = &network(self_in)->scan_result;
    size_t len = r->ssid_length <= WIFI_SSID_MAX_LEN ? r->ssid_length : WIFI_SSID_MAX_LEN;
    return ks_obj_new_str((const char *)r->ssid, len);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_ssid_obj, network_get_ssid);
static KS_DEFINE_CONST_PROP_GET(network_ssid_obj, &network_get_ssid_obj);

static ks_obj_t network_get_bssid(ks_obj_t self_in) {
    const struct wifi_scan_result *r = &network(self_in)->scan_result;
    size_t len = r->mac_length <= WIFI_MAC_ADDR_LEN ? r->mac_length : WIFI_MAC_ADDR_LEN;
    return ks_obj_new_bytes(r->mac, len);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_bssid_obj, network_get_bssid);
static KS_DEFINE_CONST_PROP_GET(network_bssid_obj, &network_get_bssid_obj);

static ks_obj_t network_get_rssi(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(network(self_in)->scan_result.rssi);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_rssi_obj, network_get_rssi);
static KS_DEFINE_CONST_PROP_GET(network_rssi_obj, &network_get_rssi_obj);

static ks_obj_t network_get_channel(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(network(self_in)->scan_result.channel);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_channel_obj, network_get_channel);
static KS_DEFINE_CONST_PROP_GET(network_channel_obj, &network_get_channel_obj);

static ks_obj_t network_get_country(ks_obj_t self_in) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_country_obj, network_get_country);
static KS_DEFINE_CONST_PROP_GET(network_country_obj, &network_get_country_obj);

static ks_obj_t network_get_authmode(ks_obj_t self_in) {
    return ks_obj_new_list(0, nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_authmode_obj, network_get_authmode);
static KS_DEFINE_CONST_PROP_GET(network_authmode_obj, &network_get_authmode_obj);

static const ks_rom_map_elem_t network_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_ssid), KS_ROM_PTR(&network_ssid_obj)},
    {KS_ROM_QSTR(KS_QSTR_bssid), KS_ROM_PTR(&network_bssid_obj)},
    {KS_ROM_QSTR(KS_QSTR_rssi), KS_ROM_PTR(&network_rssi_obj)},
    {KS_ROM_QSTR(KS_QSTR_channel), KS_ROM_PTR(&network_channel_obj)},
    {KS_ROM_QSTR(KS_QSTR_country), KS_ROM_PTR(&network_country_obj)},
    {KS_ROM_QSTR(KS_QSTR_authmode), KS_ROM_PTR(&network_authmode_obj)},
};
static KS_DEFINE_CONST_DICT(network_locals_dict, network_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(wifi_network_type, KS_QSTR_Network, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    locals_dict, &network_locals_dict);

static ks_obj_t scannednetworks_iternext(ks_obj_t self_in) {
    return common_hal_wifi_scannednetworks_next((wifi_scannednetworks_obj_t *)KS_OBJ_TO_PTR(self_in));
}

KS_DEFINE_CONST_OBJ_TYPE(wifi_scannednetworks_type, KS_QSTR_ScannedNetworks, KS_TYPE_FLAG_ITER_IS_ITERNEXT,
    iter, (const void *)scannednetworks_iternext);
