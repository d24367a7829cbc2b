// An SPI target that behaves as an 8-bit shift register looped back to MISO: each
// byte clocked in comes back out during the next byte (0 after power-up). It only
// understands its own clock mode and speed: in another mode, or faster than its
// maximum frequency, it answers 0x00 and the trace says why.
#include "devices/world.h"

namespace world {

struct shift_register {
    vx_spi_target target{};
    std::string name;
    int mode = 0;
    uint32_t max_frequency = 0;
    uint8_t held = 0;
    ~shift_register() { vx_spi_detach(&target); }
};

namespace {
uint8_t exchange(vx_spi_target *t, uint8_t mosi, const spi_config *config) {
    shift_register &s = *reinterpret_cast<shift_register *>(t);
    int mode = ((config->operation & SPI_MODE_CPOL) ? 2 : 0) | ((config->operation & SPI_MODE_CPHA) ? 1 : 0);
    if (mode != s.mode || (s.max_frequency && config->frequency > s.max_frequency)) {
        s.held = 0;
        return 0x00;
    }
    uint8_t out = s.held;
    s.held = mosi;
    return out;
}
}  // namespace

owned<shift_register> make_shift_register(const std::string &name, pin_ref cs, int mode,
                                                    uint32_t max_frequency) {
    auto s = owned<shift_register>(new shift_register());
    s->name = name;
    s->mode = mode;
    s->max_frequency = max_frequency;
    s->target.name = s->name.c_str();
    s->target.cs_port = cs.port;
    s->target.cs_line = cs.line;
    s->target.cs_active = 0;
    s->target.exchange = exchange;
    vx_spi_attach(&s->target);
    return s;
}

void deleter::operator()(shift_register *p) const { delete p; }

}  // namespace world
