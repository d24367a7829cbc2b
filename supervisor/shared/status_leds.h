// The status LED: one single-colour LED (board pin P0_12, lit when the pin is low),
// taken only while a pattern shows and released otherwise, so programs may use the
// pin. Colours are 24-bit RGB scaled by a brightness of 0-255.
#pragma once

#include <stdint.h>

void status_led_init(void);
void status_led_deinit(void);
void new_status_color(uint32_t rgb);
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness(void);
void init_rxtx_leds(void);
void toggle_rx_led(void);
void toggle_tx_led(void);

// The port's LED pin: claim as a push-pull output with a value, set it, release it.
void port_status_led_claim(bool value);
void port_status_led_set(bool value);
void port_status_led_release(void);
