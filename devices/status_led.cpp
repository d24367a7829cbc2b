// Status LED model: records each pin change with its kernel time in the kernel log.
#include "devices/status_led.h"

#include <zephyr/kernel.h>

namespace {
int last_state = -2;

void led_set(const device *, int state) {
    if (state == last_state) return;
    last_state = state;
    long long ms = (long long)k_uptime_get();
    if (state < 0) printk("led P0_12 %lld z\n", ms);
    else printk("led P0_12 %lld %d\n", ms, state);
}

const vx_status_led_api api = {led_set};
device led_device = {"status_led", &api, nullptr, true, nullptr};
}  // namespace

void vx_status_led_attach(void) { vx_device_register(&led_device); }
