// Start of the simulated world: the built-in board wiring (the board UART), then the
// device file's models, then the control socket.
#include <errno.h>
#include <stdio.h>

#include "devices/wifi_radio.h"
#include "devices/world.h"
#include "vx/devices.h"

namespace {
std::string device_file;
}

namespace world {
// Never destroyed: host threads (control socket, buses) may still use the models
// while the process exits.
models &the_models() {
    static models *m = new models();
    return *m;
}

bool resolve_pin(const std::string &text, pin_ref *out) {
    models &m = the_models();
    auto named = m.named_pins.find(text);
    if (named != m.named_pins.end()) {
        *out = named->second;
        return true;
    }
    auto b = m.buttons.find(text);
    if (b != m.buttons.end()) {
        *out = b->second.pin;
        return true;
    }
    return vx_pin_parse(text.c_str(), &out->port, &out->line);
}

// Gray sequence in the positive direction: A<<1|B = 0, 2, 3, 1.
void encoder::edges(long n) {
    static const int seq[4] = {0, 2, 3, 1};
    while (n != 0) {
        phase = (phase + (n > 0 ? 1 : 3)) & 3;
        n += n > 0 ? -1 : 1;
        int s = seq[phase];
        vx_gpio_drive(a.port, a.line, (s >> 1) & 1);
        vx_gpio_drive(b.port, b.line, s & 1);
    }
}
}  // namespace world

extern "C" const char *vx_device_file_path(void) { return device_file.empty() ? nullptr : device_file.c_str(); }

extern "C" int vx_world_start(const char *file, const char *control) {
    std::string error;
    world::models &m = world::the_models();
    if (file && *file) {
        device_file = file;
        if (!world::load_device_file(file, &error)) {
            fprintf(stderr, "ombrix: %s: %s\n", file, error.c_str());
            return -1;
        }
        // The [wifi] section: the networks the simulated radio hears.
        if (vx_wifi_load_networks(file) == -EINVAL) return -1;
    }
    if (m.uart_path.empty()) m.uart_path = world::board_uart_start("");
    if (control && *control && !world::control_start(control, &error)) {
        fprintf(stderr, "ombrix: control socket %s: %s\n", control, error.c_str());
        return -1;
    }
    return 0;
}

extern "C" void vx_world_stop(void) { world::control_stop(); }
