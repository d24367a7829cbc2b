// The board's USB device: a composite device (interface association) with the CDC
// ACM console channel, the optional CDC ACM data channel and the mass-storage drive
// bound to the OMBRIXDSK disk, in that function order. It is brought up once per
// hardware reset, after boot.py, with the channels boot.py chose through usb_cdc;
// only the console channel comes up before boot.py.
// Progress and failures go to the kernel log.
#include <zephyr/device.h>
#include <zephyr/kernel.h>
#include <zephyr/sys/printk.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr-vx/common-hal/usb_cdc/Serial.h"
#include "ports/zephyr-vx/supervisor/usb.h"
#include "ports/zephyr-vx/supervisor/usb_disk.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "supervisor/shared/run_cycle_hooks.h"
#include "supervisor/shared/workflow.h"

namespace {

constexpr uint16_t VENDOR_ID = 0x1209, PRODUCT_ID = 0x000C, DEVICE_RELEASE = 0x0404;
constexpr uint8_t CONFIG_ATTRIBUTES = 0x80;  // bus powered, no remote wake-up
constexpr uint8_t CONFIG_MAX_POWER = 0x64;   // 200 mA

USBD_DEVICE_DEFINE(ombrix_usbd, nullptr, VENDOR_ID, PRODUCT_ID);
USBD_DESC_LANG_DEFINE(ombrix_lang);
USBD_DESC_MANUFACTURER_DEFINE(ombrix_mfr, "NXP Semiconductors");
USBD_DESC_PRODUCT_DEFINE(ombrix_product, "FRDM-RW612");
USBD_DESC_CONFIG_DEFINE(fs_cfg_desc, "FS Configuration");
USBD_DESC_CONFIG_DEFINE(hs_cfg_desc, "HS Configuration");
USBD_CONFIGURATION_DEFINE(ombrix_fs_config, CONFIG_ATTRIBUTES, CONFIG_MAX_POWER, &fs_cfg_desc);
USBD_CONFIGURATION_DEFINE(ombrix_hs_config, CONFIG_ATTRIBUTES, CONFIG_MAX_POWER, &hs_cfg_desc);

// Not on the collected heap: they live for the life of the firmware.
usb_cdc_serial_obj_t usb_cdc_console_obj;
usb_cdc_serial_obj_t usb_cdc_data_obj;
bool console_created;

void msg_cb(usbd_context *const ctx, const usbd_msg *const msg) {
    if (msg->type == USBD_MSG_VBUS_READY) {
        if (usbd_enable(ctx)) printk("Failed to enable device support");
    } else if (msg->type == USBD_MSG_VBUS_REMOVED) {
        if (usbd_disable(ctx)) printk("Failed to disable device support");
    }
}

bool make_channel(usb_cdc_serial_obj_t *obj, const char *uart_name, bool console) {
    return common_hal_usb_cdc_serial_construct(obj, device_get_binding(uart_name), console);
}

bool register_classes(usbd_speed speed, bool high_speed) {
    const struct {
        bool enabled;
        const char *name;
    } channels[] = {{usb_cdc_console_enabled(), "cdc_acm_0"}, {usb_cdc_data_enabled(), "cdc_acm_1"}};
    int err;
    for (const auto &channel : channels) {
        if (!channel.enabled) continue;
        if (!high_speed) printk("Registering Full-Speed cdc_acm class\n");
        if ((err = usbd_register_class(&ombrix_usbd, channel.name, speed, 1))) {
            if (high_speed) printk("Failed to add register classes %d\n", err);
            else printk("Failed to add register classes\n");
            return false;
        }
    }
    if ((err = usbd_register_class(&ombrix_usbd, "msc_0", speed, 1))) {
        printk("Failed to add register MSC class %d\n", err);
        return false;
    }
    return true;
}

}  // namespace

USBD_DEFINE_MSC_LUN(ombrixdsk, "OMBRIXDSK", "Zephyr", "FlashDisk", "0.00")

void usb_set_defaults(void) { usb_cdc_set_defaults(); }
void usb_setup_with_vm(void) {}
bool usb_connected(void) { return false; }
void usb_disconnect(void) {}

ks_obj_t usb_cdc_serial_get_console(void) { return console_created ? KS_OBJ_FROM_PTR(&usb_cdc_console_obj) : KS_OBJ_NULL; }

// The console channel works over its UART before the device is up, so the
// console carries boot.py's output; usb_init then completes the device.
void usb_console_init(void) {
    if (!console_created && usb_cdc_console_enabled())
        console_created = make_channel(&usb_cdc_console_obj, "cdc_acm_0", true);
    usb_cdc_set_console_obj(console_created ? KS_OBJ_FROM_PTR(&usb_cdc_console_obj) : KS_OBJ_NULL);
}

void usb_init(void) {
    int err;
    printk("Initializing USB\n");
    printk("Adding language descriptor\n");
    if ((err = usbd_add_descriptor(&ombrix_usbd, &ombrix_lang))) {
        printk("Failed to initialize language descriptor (%d)", err);
        return;
    }
    if ((err = usbd_add_descriptor(&ombrix_usbd, &ombrix_mfr))) {
        printk("Failed to initialize manufacturer descriptor (%d)", err);
        return;
    }
    if ((err = usbd_add_descriptor(&ombrix_usbd, &ombrix_product))) {
        printk("Failed to initialize product descriptor (%d)", err);
        return;
    }

    // boot.py may have turned the console channel off (or back on).
    if (console_created && !usb_cdc_console_enabled()) {
        common_hal_usb_cdc_serial_deinit(&usb_cdc_console_obj);
        console_created = false;
    }
    usb_console_init();
    bool data_created = usb_cdc_data_enabled() && make_channel(&usb_cdc_data_obj, "cdc_acm_1", false);
    usb_cdc_set_data_obj(data_created ? KS_OBJ_FROM_PTR(&usb_cdc_data_obj) : KS_OBJ_NULL);

    if ((err = usb_disk_register())) {
        printk("Failed to register disk access %d\n", err);
        return;
    }

    if (usbd_caps_speed(&ombrix_usbd) == USBD_SPEED_HS) {
        printk("Adding High-Speed configuration\n");
        if (usbd_add_configuration(&ombrix_usbd, USBD_SPEED_HS, &ombrix_hs_config)) {
            printk("Failed to add High-Speed configuration");
            return;
        }
        printk("Registering High-Speed cdc_acm class\n");
        if (!register_classes(USBD_SPEED_HS, true)) return;
        printk("Registered MSC class for high speed\n");
        usbd_device_set_code_triple(&ombrix_usbd, USBD_SPEED_HS, 0xEF, 0x02, 0x01);
    }

    printk("Adding Full-Speed configuration\n");
    if (usbd_add_configuration(&ombrix_usbd, USBD_SPEED_FS, &ombrix_fs_config)) {
        printk("Failed to add Full-Speed configuration");
        return;
    }
    if (!register_classes(USBD_SPEED_FS, false)) return;
    usbd_device_set_code_triple(&ombrix_usbd, USBD_SPEED_FS, 0xEF, 0x02, 0x01);
    usbd_device_set_bcd_device(&ombrix_usbd, DEVICE_RELEASE);

    printk("Setting self powered\n");
    usbd_self_powered(&ombrix_usbd, false);
    printk("Registering callback\n");
    if (usbd_msg_register_cb(&ombrix_usbd, msg_cb)) {
        printk("Failed to register message callback");
        return;
    }
    printk("usbd_init\n");
    if (usbd_init(&ombrix_usbd)) {
        printk("Failed to initialize device support");
        return;
    }
    printk("USB initialized\n");
    if (usbd_can_detect_vbus(&ombrix_usbd)) return;
    if (usbd_enable(&ombrix_usbd)) {
        printk("Failed to enable device support");
        return;
    }
    printk("usbd enabled\n");
}
