// The wifi module: wifi.radio, the enumerations, Monitor, Network, Station and
// the import-time initialiser. Monitor keeps its contract but captures nothing.
#include "py/runtime.h"
#include "py/builtin.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/enums.h"

extern wifi_monitor_obj_t *wifi_current_monitor;

static ks_obj_t monitor_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *all_args) {
    enum { ARG_channel, ARG_queue };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_queue, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 128}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all_kw_array(n_args, n_kw, all_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_arg_validate_int_range(args[ARG_channel].u_int, 1, 13, KS_QSTR_channel);
    ks_arg_validate_int_min(args[ARG_queue].u_int, 0, KS_QSTR_queue);
    wifi_monitor_obj_t *self = ks_obj_malloc(wifi_monitor_obj_t, &wifi_monitor_type);
    self->channel = 0;
    self->lost = 0;
    self->queue_length = 0;
    wifi_current_monitor = self;
    return KS_OBJ_FROM_PTR(self);
}

static wifi_monitor_obj_t *monitor(ks_obj_t self_in) {
    return (wifi_monitor_obj_t *)KS_OBJ_TO_PTR(self_in);
}

static ks_obj_t monitor_get_channel(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(monitor(self_in)->channel);
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_channel_obj, monitor_get_channel);
static ks_obj_t monitor_set_channel(ks_obj_t self_in, ks_obj_t value) {
    ks_int_t c = ks_obj_get_int(value);
    if (c < 1 || c > 13) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q out of bounds"), KS_QSTR_channel);
    }
    monitor(self_in)->channel = (uint8_t)c;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(monitor_set_channel_obj, monitor_set_channel);
static KS_DEFINE_CONST_PROP_GETSET(monitor_channel_obj, &monitor_get_channel_obj, &monitor_set_channel_obj);

static ks_obj_t monitor_get_queue(ks_obj_t self_in) {
    return ks_obj_new_int_from_uint(monitor(self_in)->queue_length);
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_queue_obj, monitor_get_queue);
static KS_DEFINE_CONST_PROP_GET(monitor_queue_obj, &monitor_get_queue_obj);

static ks_obj_t monitor_get_lost(ks_obj_t self_in) {
    uint32_t lost = monitor(self_in)->lost;
    monitor(self_in)->lost = 0;
    return ks_obj_new_int_from_uint(lost);
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_lost_obj, monitor_get_lost);
static KS_DEFINE_CONST_PROP_GET(monitor_lost_obj, &monitor_get_lost_obj);

static ks_obj_t monitor_get_queued(ks_obj_t self_in) {
    return KS_OBJ_NEW_SMALL_INT(0);
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_get_queued_obj, monitor_get_queued);
static KS_DEFINE_CONST_PROP_GET(monitor_queued_obj, &monitor_get_queued_obj);

static ks_obj_t monitor_packet(ks_obj_t self_in) {
    ks_raise_ValueError(KS_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_packet_obj, monitor_packet);

static ks_obj_t monitor_deinit(ks_obj_t self_in) {
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(monitor_deinit_obj, monitor_deinit);

static const ks_rom_map_elem_t monitor_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_channel), KS_ROM_PTR(&monitor_channel_obj)},
    {KS_ROM_QSTR(KS_QSTR_queue), KS_ROM_PTR(&monitor_queue_obj)},
    {KS_ROM_QSTR(KS_QSTR_lost), KS_ROM_PTR(&monitor_lost_obj)},
    {KS_ROM_QSTR(KS_QSTR_queued), KS_ROM_PTR(&monitor_queued_obj)},
    {KS_ROM_QSTR(KS_QSTR_packet), KS_ROM_PTR(&monitor_packet_obj)},
    {KS_ROM_QSTR(KS_QSTR_deinit), KS_ROM_PTR(&monitor_deinit_obj)},
};
static KS_DEFINE_CONST_DICT(monitor_locals_dict, monitor_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(wifi_monitor_type, KS_QSTR_Monitor, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, monitor_make_new,
    locals_dict, &monitor_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(wifi_station_type, KS_QSTR_Station, KS_TYPE_FLAG_NONE);

static ks_obj_t wifi___init__(void) {
    common_hal_wifi_init(true);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(wifi___init___obj, wifi___init__);

static const ks_rom_map_elem_t wifi_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_wifi)},
    {KS_ROM_QSTR(KS_QSTR___init__), KS_ROM_PTR(&wifi___init___obj)},
    {KS_ROM_QSTR(KS_QSTR_AuthMode), KS_ROM_PTR(&wifi_authmode_type)},
    {KS_ROM_QSTR(KS_QSTR_Monitor), KS_ROM_PTR(&wifi_monitor_type)},
    {KS_ROM_QSTR(KS_QSTR_Network), KS_ROM_PTR(&wifi_network_type)},
    {KS_ROM_QSTR(KS_QSTR_Packet), KS_ROM_PTR(&wifi_packet_type)},
    {KS_ROM_QSTR(KS_QSTR_PowerManagement), KS_ROM_PTR(&wifi_powermanagement_type)},
    {KS_ROM_QSTR(KS_QSTR_Radio), KS_ROM_PTR(&wifi_radio_type)},
    {KS_ROM_QSTR(KS_QSTR_Station), KS_ROM_PTR(&wifi_station_type)},
    {KS_ROM_QSTR(KS_QSTR_radio), KS_ROM_PTR(&common_hal_wifi_radio_obj)},
};
static KS_DEFINE_CONST_DICT(wifi_module_globals, wifi_module_globals_table);

extern const ks_obj_module_t wifi_module;
const ks_obj_module_t wifi_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&wifi_module_globals,
};

KS_REGISTER_MODULE(KS_QSTR_wifi, wifi_module);
