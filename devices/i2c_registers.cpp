// An I2C target with a register file, as most sensors have: the first byte written
// after a start sets the register pointer, further written bytes fill registers
// from there, reads return registers from the pointer; the pointer advances and
// wraps at the end of the file.
#include <errno.h>

#include "devices/world.h"

namespace world {

struct registers {
    vx_i2c_target target{};
    std::vector<uint8_t> data;
    size_t pointer = 0;
    ~registers() { vx_i2c_detach(&target); }
};

namespace {
registers &of(vx_i2c_target *t) { return *reinterpret_cast<registers *>(t); }

int reg_write(vx_i2c_target *t, const uint8_t *p, size_t n) {
    registers &r = of(t);
    for (size_t i = 0; i < n; i++) {
        if (i == 0) {
            r.pointer = p[0] % r.data.size();
        } else {
            r.data[r.pointer] = p[i];
            r.pointer = (r.pointer + 1) % r.data.size();
        }
    }
    return 0;
}

int reg_read(vx_i2c_target *t, uint8_t *p, size_t n) {
    registers &r = of(t);
    for (size_t i = 0; i < n; i++) {
        p[i] = r.data[r.pointer];
        r.pointer = (r.pointer + 1) % r.data.size();
    }
    return 0;
}
}  // namespace

owned<registers> make_registers(uint16_t address, size_t size, const std::vector<uint8_t> &initial) {
    auto r = owned<registers>(new registers());
    static_assert(offsetof(registers, target) == 0, "the target record comes first");
    r->target.address = address;
    r->target.write = reg_write;
    r->target.read = reg_read;
    r->data.assign(size, 0);
    for (size_t i = 0; i < initial.size() && i < size; i++) r->data[i] = initial[i];
    vx_i2c_attach(&r->target);
    return r;
}

vx_i2c_target *registers_target(registers &r) { return &r.target; }

uint8_t *registers_data(registers &r, size_t *size) {
    *size = r.data.size();
    return r.data.data();
}

void deleter::operator()(registers *p) const { delete p; }

}  // namespace world
