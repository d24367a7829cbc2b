// The status LED's pin P0_12, driven through digitalio like any program's pin: a
// claim constructs a private DigitalInOut and makes it a push-pull output, a release
// deinitialises it. Pins keep their configuration when released, so the line stays
// at its last level until the LED or a program takes it again.
#include "common-hal/microcontroller/Pin.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/shared/status_leds.h"

namespace {
digitalio_digitalinout_obj_t single_color_led;
bool led_ready;
}  // namespace

void port_status_led_claim(bool value) {
    led_ready = common_hal_digitalio_digitalinout_construct(&single_color_led, &pin_P0_12) == DIGITALINOUT_OK;
    if (led_ready) common_hal_digitalio_digitalinout_switch_to_output(&single_color_led, value, DRIVE_MODE_PUSH_PULL);
}

void port_status_led_set(bool value) {
    if (led_ready) common_hal_digitalio_digitalinout_set_value(&single_color_led, value);
}

void port_status_led_release(void) {
    if (!led_ready) return;
    common_hal_digitalio_digitalinout_deinit(&single_color_led);
    led_ready = false;
}
