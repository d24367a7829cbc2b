// The status LED's pin P0_12 over the board's LED device. Without the device the
// LED calls do nothing.
#include <zephyr/device.h>

#include "vx/status_led.h"
#include "supervisor/shared/status_leds.h"

namespace {
void drive(int state) {
    const device *dev = device_get_binding("status_led");
    if (!device_is_ready(dev)) return;
    static_cast<const vx_status_led_api *>(dev->api)->set(dev, state);
}
}  // namespace

void port_status_led_claim(bool value) { drive(value ? 1 : 0); }
void port_status_led_set(bool value) { drive(value ? 1 : 0); }
void port_status_led_release(void) { drive(-1); }
