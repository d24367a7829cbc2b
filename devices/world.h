// The simulated world: device models created from the device file, by name, for the
// control socket. Host code (normal C++).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vx/sim.h"

namespace world {

struct pin_ref {
    int port = -1, line = -1;
};

// A push button or switch: pressed drives `active`, released drives `idle`.
struct button {
    pin_ref pin;
    int active = 0;
    int idle = VX_LEVEL_FLOAT;
    void set(bool pressed) const { vx_gpio_drive(pin.port, pin.line, pressed ? active : idle); }
};

// A quadrature encoder on two lines; positive steps go A-leading.
struct encoder {
    pin_ref a, b;
    int phase = 0;  // index into the Gray sequence
    void edges(long n);
};

struct sd_card;
struct registers;
struct shift_register;
// Models own their state in their own files; the world holds them through these.
struct deleter {
    void operator()(sd_card *) const;
    void operator()(registers *) const;
    void operator()(shift_register *) const;
};
template <typename T>
using owned = std::unique_ptr<T, deleter>;

owned<sd_card> make_sd_card(const std::string &name, pin_ref cs, const std::string &image,
                                      const std::string &type, uint32_t blocks, bool inserted, std::string *error);
void sd_card_insert(sd_card &card, bool inserted);
bool sd_card_inserted(const sd_card &card);
// Replaces the CSD structure field (0: version 1, 1: version 2, 2 and 3 reserved).
void sd_card_set_csd_structure(sd_card &card, int structure);

owned<registers> make_registers(uint16_t address, size_t size, const std::vector<uint8_t> &initial);
vx_i2c_target *registers_target(registers &r);
uint8_t *registers_data(registers &r, size_t *size);

owned<shift_register> make_shift_register(const std::string &name, pin_ref cs, int mode,
                                                    uint32_t max_frequency);

// The board UART (FLEXCOMM3) on a pseudo-terminal; returns its path or "".
std::string board_uart_start(const std::string &link);

struct models {
    std::map<std::string, button> buttons;
    std::map<std::string, pin_ref> named_pins;  // LEDs and every named line
    std::map<std::string, encoder> encoders;
    std::map<std::string, owned<sd_card>> sd_cards;
    std::vector<owned<registers>> register_files;
    std::vector<owned<shift_register>> shift_registers;
    std::string uart_path;
};

models &the_models();
// Reads the device file into the_models(); false with *error set on a fault.
bool load_device_file(const std::string &path, std::string *error);
// A pin named by a model name, a board name or P0_07.
bool resolve_pin(const std::string &text, pin_ref *out);
// Starts the control socket thread; false with *error set.
bool control_start(const std::string &path, std::string *error);
void control_stop();
// One control command line to its answer (without the final newline).
std::string control_execute(const std::string &line);

}  // namespace world
