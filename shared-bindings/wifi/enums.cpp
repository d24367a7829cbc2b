// Enumeration members print as Class.NAME and compare by identity.
#include "py/runtime.h"
#include "shared-bindings/wifi/enums.h"

// Builds the three constant enumeration classes, whose members sit in read-only data and are
// reached as attributes through each class's locals dictionary. Every class shares this print
// function, which takes the class name from the object's type and the member name from the object,
// giving for example wifi.AuthMode.WPA2. Native code goes the other way through wifi_enum_value,
// which turns a member back into its number.
static void enum_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const wifi_enum_obj_t *self = (const wifi_enum_obj_t *)KS_OBJ_TO_PTR(self_in);
    ks_printf(print, "wifi.%q.%q", (qstr)self->base.type->name, (qstr)self->name);
}

// The type check has to come before the cast: value is read at a fixed offset, so another kind of
// object would yield unrelated memory. For the WPA2 member the result is 8.
uint16_t wifi_enum_value(ks_obj_t obj, const ks_obj_type_t *type, uint16_t arg_name) {
    ks_arg_validate_type(obj, type, arg_name);
    return ((const wifi_enum_obj_t *)KS_OBJ_TO_PTR(obj))->value;
}

#define MEMBER(cls, NAME, name_qstr, value) \
    static const wifi_enum_obj_t cls##_##NAME##_obj = {{&cls##_type}, name_qstr, value}
// Pastes the same object name as MEMBER, so an entry compiles only if its member was defined with
// the same cls and NAME.
#define ENTRY(cls, NAME, name_qstr) {KS_ROM_QSTR(name_qstr), KS_ROM_PTR(&cls##_##NAME##_obj)}

MEMBER(wifi_authmode, OPEN, KS_QSTR_OPEN, WIFI_AUTHMODE_OPEN);
MEMBER(wifi_authmode, WEP, KS_QSTR_WEP, WIFI_AUTHMODE_WEP);
MEMBER(wifi_authmode, WPA, KS_QSTR_WPA, WIFI_AUTHMODE_WPA);
MEMBER(wifi_authmode, WPA2, KS_QSTR_WPA2, WIFI_AUTHMODE_WPA2);
MEMBER(wifi_authmode, WPA3, KS_QSTR_WPA3, WIFI_AUTHMODE_WPA3);
MEMBER(wifi_authmode, PSK, KS_QSTR_PSK, WIFI_AUTHMODE_PSK);
MEMBER(wifi_authmode, ENTERPRISE, KS_QSTR_ENTERPRISE, WIFI_AUTHMODE_ENTERPRISE);
static const ks_rom_map_elem_t wifi_authmode_locals_table[] = {
    ENTRY(wifi_authmode, OPEN, KS_QSTR_OPEN), ENTRY(wifi_authmode, WEP, KS_QSTR_WEP), ENTRY(wifi_authmode, WPA, KS_QSTR_WPA), ENTRY(wifi_authmode, WPA2, KS_QSTR_WPA2),
    ENTRY(wifi_authmode, WPA3, KS_QSTR_WPA3), ENTRY(wifi_authmode, PSK, KS_QSTR_PSK), ENTRY(wifi_authmode, ENTERPRISE, KS_QSTR_ENTERPRISE),
};
static KS_DEFINE_CONST_DICT(wifi_authmode_locals_dict, wifi_authmode_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_authmode_type, KS_QSTR_AuthMode, KS_TYPE_FLAG_NONE,
    print, enum_print,
    locals_dict, &wifi_authmode_locals_dict);

MEMBER(wifi_powermanagement, NONE, KS_QSTR_NONE, WIFI_POWER_MANAGEMENT_NONE);
MEMBER(wifi_powermanagement, MIN, KS_QSTR_MIN, WIFI_POWER_MANAGEMENT_MIN);
MEMBER(wifi_powermanagement, MAX, KS_QSTR_MAX, WIFI_POWER_MANAGEMENT_MAX);
// Written out without MEMBER because enums.h exports this object under a lower-case name, while
// the macro makes its objects static.
const wifi_enum_obj_t wifi_powermanagement_unknown_obj = {{&wifi_powermanagement_type}, KS_QSTR_UNKNOWN,
                                                          WIFI_POWER_MANAGEMENT_UNKNOWN};
static const ks_rom_map_elem_t wifi_powermanagement_locals_table[] = {
    ENTRY(wifi_powermanagement, NONE, KS_QSTR_NONE), ENTRY(wifi_powermanagement, MIN, KS_QSTR_MIN), ENTRY(wifi_powermanagement, MAX, KS_QSTR_MAX),
    {KS_ROM_QSTR(KS_QSTR_UNKNOWN), KS_ROM_PTR(&wifi_powermanagement_unknown_obj)},
};
static KS_DEFINE_CONST_DICT(wifi_powermanagement_locals_dict, wifi_powermanagement_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_powermanagement_type, KS_QSTR_PowerManagement, KS_TYPE_FLAG_NONE,
    print, enum_print,
    locals_dict, &wifi_powermanagement_locals_dict);

// These numbers have no constants in enums.h, so native code that tells the members apart must
// agree with the literals here.
MEMBER(wifi_packet, CH, KS_QSTR_CH, 0);
MEMBER(wifi_packet, LEN, KS_QSTR_LEN, 1);
MEMBER(wifi_packet, RAW, KS_QSTR_RAW, 2);
MEMBER(wifi_packet, RSSI, KS_QSTR_RSSI, 3);
static const ks_rom_map_elem_t wifi_packet_locals_table[] = {
    ENTRY(wifi_packet, CH, KS_QSTR_CH), ENTRY(wifi_packet, LEN, KS_QSTR_LEN), ENTRY(wifi_packet, RAW, KS_QSTR_RAW), ENTRY(wifi_packet, RSSI, KS_QSTR_RSSI),
};
static KS_DEFINE_CONST_DICT(wifi_packet_locals_dict, wifi_packet_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_packet_type, KS_QSTR_Packet, KS_TYPE_FLAG_NONE,
    print, enum_print,
    locals_dict, &wifi_packet_locals_dict);
