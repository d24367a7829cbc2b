// The enumeration classes of wifi (AuthMode, PowerManagement, Packet): each
// member is a constant object of its class holding its number.
#pragma once

#include "py/obj.h"

typedef struct {
    ks_obj_base_t base;
    uint16_t name;
    uint16_t value;
} wifi_enum_obj_t;

extern const ks_obj_type_t wifi_authmode_type;
extern const ks_obj_type_t wifi_powermanagement_type;
extern const ks_obj_type_t wifi_packet_type;

#define WIFI_AUTHMODE_OPEN (1)
#define WIFI_AUTHMODE_WEP (2)
#define WIFI_AUTHMODE_WPA (4)
#define WIFI_AUTHMODE_WPA2 (8)
#define WIFI_AUTHMODE_WPA3 (16)
#define WIFI_AUTHMODE_PSK (32)
#define WIFI_AUTHMODE_ENTERPRISE (64)

#define WIFI_POWER_MANAGEMENT_NONE (0)
#define WIFI_POWER_MANAGEMENT_MIN (1)
#define WIFI_POWER_MANAGEMENT_MAX (2)
#define WIFI_POWER_MANAGEMENT_UNKNOWN (3)

extern const wifi_enum_obj_t wifi_powermanagement_unknown_obj;

// The member's number; raises TypeError naming arg_name for another object.
uint16_t wifi_enum_value(ks_obj_t obj, const ks_obj_type_t *type, uint16_t arg_name);
