// Status LED colour state. The pin's value is true exactly when the brightness-
// scaled colour is black (the LED is wired to light on a low pin). A current colour
// of 0x1000000 forces the next update.
#include "supervisor/shared/status_leds.h"

namespace {
constexpr uint32_t FORCE_UPDATE = 0x1000000;
uint32_t current_status_color = FORCE_UPDATE;
uint8_t rgb_status_brightness = 255;
bool status_led_init_in_progress;
bool led_claimed;

uint32_t scale(uint32_t rgb) {
    uint32_t r = ((rgb >> 16) & 0xFF) * rgb_status_brightness / 255;
    uint32_t g = ((rgb >> 8) & 0xFF) * rgb_status_brightness / 255;
    uint32_t b = (rgb & 0xFF) * rgb_status_brightness / 255;
    return (r << 16) | (g << 8) | b;
}
}  // namespace

void status_led_init(void) {
    if (status_led_init_in_progress) return;
    status_led_init_in_progress = true;
    if (!led_claimed) {
        port_status_led_claim(false);
        led_claimed = true;
    }
    uint32_t colour = current_status_color & 0xFFFFFF;
    current_status_color = FORCE_UPDATE;
    new_status_color(colour);
    status_led_init_in_progress = false;
}

void status_led_deinit(void) {
    if (!led_claimed) return;
    port_status_led_release();
    led_claimed = false;
}

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color) return;
    current_status_color = rgb;
    if (led_claimed) port_status_led_set(scale(rgb) == 0);
}

void set_status_brightness(uint8_t level) {
    rgb_status_brightness = level;
    // Re-apply the colour at the new brightness.
    uint32_t colour = current_status_color & 0xFFFFFF;
    current_status_color = FORCE_UPDATE;
    new_status_color(colour);
}

uint8_t get_status_brightness(void) { return rgb_status_brightness; }

void init_rxtx_leds(void) {}
void toggle_rx_led(void) {}
void toggle_tx_led(void) {}
