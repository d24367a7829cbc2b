// The board I2C bus (FLEXCOMM2, device "flexcomm2"): targets attach by address; a
// transfer goes message by message to the addressed target, a missing target NACKs
// its address (-EIO), and a target with injected faults fails whole transfers. Every
// transfer is traced as one line: "i2c 0x40 W 01 02 / R 2a ok".
#include <errno.h>
#include <string.h>
#include <string>
#include <zephyr/drivers/i2c.h>

#include "vx/sim.h"

namespace {

vx_i2c_target *targets;

void hex(std::string &out, const uint8_t *p, size_t n) {
    char b[4];
    size_t shown = n < 32 ? n : 32;
    for (size_t i = 0; i < shown; i++) {
        snprintf(b, sizeof b, " %02x", p[i]);
        out += b;
    }
    if (shown < n) out += " ...";
}

int configure(const device *, uint32_t) { return 0; }

int transfer(const device *, i2c_msg *msgs, uint8_t num, uint16_t addr) {
    unsigned key = irq_lock();
    vx_i2c_target *t = vx_i2c_find(addr);
    int rc = 0;
    std::string line;
    char head[16];
    snprintf(head, sizeof head, "i2c 0x%02x", addr);
    line = head;
    if (!t) {
        rc = -EIO;
    } else if (t->fail_count > 0) {
        t->fail_count--;
        rc = t->fail_errno ? -t->fail_errno : -EIO;
    } else {
        for (uint8_t i = 0; i < num && rc == 0; i++) {
            i2c_msg &m = msgs[i];
            if (i) line += " /";
            if ((m.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ) {
                rc = t->read ? t->read(t, m.buf, m.len) : -EIO;
                line += " R";
                if (rc == 0) hex(line, m.buf, m.len);
            } else {
                rc = t->write ? t->write(t, m.buf, m.len) : -EIO;
                line += " W";
                hex(line, m.buf, m.len);
            }
        }
        if (t->stop) t->stop(t);
    }
    line += rc == 0 ? " ok" : rc == -EIO ? " nack" : " error";
    vx_trace("%s", line.c_str());
    irq_unlock(key);
    return rc;
}

const i2c_driver_api api = {configure, transfer};
device bus = {"flexcomm2", &api, nullptr, true, nullptr};

struct registrar {
    registrar() { vx_device_register(&bus); }
} registered;

}  // namespace

void vx_i2c_attach(vx_i2c_target *t) {
    unsigned key = irq_lock();
    t->next = targets;
    targets = t;
    irq_unlock(key);
}

vx_i2c_target *vx_i2c_find(uint16_t address) {
    for (vx_i2c_target *t = targets; t; t = t->next)
        if (t->address == address) return t;
    return nullptr;
}

void vx_i2c_detach(vx_i2c_target *t) {
    unsigned key = irq_lock();
    for (vx_i2c_target **p = &targets; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    irq_unlock(key);
}
