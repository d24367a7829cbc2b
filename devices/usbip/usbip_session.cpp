// USB/IP protocol (version 1.1.1) for the board's one device on bus id "1-1".
// All fields are big-endian. Every request from the host is checked for size and
// kind before anything is done with it.
#include "devices/usbip/usbip_session.h"

#include <errno.h>
#include <string.h>

#include <atomic>

#include "vx/usb_udc.h"

namespace usbip {

namespace {

// Parses the USB/IP byte stream and runs its requests on the virtual controller. feed() appends to
// in_ and lets handle_op, or handle_command once imported_ is set, take whole messages off the
// front. Submitted transfers wait in pending_ until service() gets try_complete to finish them,
// and replies leave through send_. device_claimed is shared by all sessions and admits one
// importer at a time. A session has no lock of its own, so its calls must come from one thread at
// a time.
std::atomic<bool> device_claimed{false};

constexpr size_t OP_HEADER = 8, CMD_HEADER = 48;
constexpr uint32_t MAX_ISO_PACKETS = 1024;

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put32(std::vector<uint8_t> &v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
void put16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
// Writes exactly `width` bytes: "1-1" in a field of 32 gives 3 characters and 29 zeros. Text that
// fills the field gets no terminator.
void put_text(std::vector<uint8_t> &v, const char *text, size_t width) {
    size_t n = strlen(text);
    for (size_t i = 0; i < width; i++) v.push_back(i < n ? uint8_t(text[i]) : 0);
}

// The interface triples of the current configuration, read from its descriptor.
std::vector<uint8_t> interface_triples(uint8_t *num_interfaces, uint8_t *config_value) {
    std::vector<uint8_t> out;
    uint8_t cfg[1024];
    size_t n = vx_udc_get_descriptor(2, 0, 0, cfg, sizeof cfg);
    *num_interfaces = n >= 9 ? cfg[4] : 0;
    *config_value = vx_udc_configuration();
    // Starts after the 9-byte configuration header and steps by each descriptor's length byte. A
    // length below 2 stops the walk, since a zero would loop forever.
    for (size_t i = 9; i + 2 <= n && cfg[i] >= 2; i += cfg[i]) {
        // Only alternate setting 0 counts, so an interface with several settings is listed once.
        // The entry is class, subclass, protocol and a padding byte.
        if (cfg[i + 1] == 4 && cfg[i] >= 9 && i + 9 <= n && cfg[i + 3] == 0) {
            out.push_back(cfg[i + 5]);
            out.push_back(cfg[i + 6]);
            out.push_back(cfg[i + 7]);
            out.push_back(0);
        }
    }
    return out;
}

}  // namespace

bool claim_device() {
    bool expected = false;
    // The test and the set are one atomic step, so of two sessions importing at once only one gets
    // true.
    return device_claimed.compare_exchange_strong(expected, true);
}

// Clears the claim without checking who holds it, so only the session that made the claim may call
// it.
void release_device() { device_claimed = false; }

// The fixed part adds up to 256 + 32 + 3 * 4 + 3 * 2 + 6 = 312 bytes.
std::vector<uint8_t> device_record(bool with_interfaces) {
    std::vector<uint8_t> v;
    uint8_t dev[18] = {};
    vx_udc_get_descriptor(1, 0, 0, dev, sizeof dev);
    uint8_t num_interfaces = 0, config_value = 0;
    std::vector<uint8_t> triples = interface_triples(&num_interfaces, &config_value);
    put_text(v, "/sys/devices/platform/vx-udc/usb1/1-1", 256);
    put_text(v, BUS_ID, 32);
    put32(v, BUS_NUM);
    put32(v, DEV_NUM);
    put32(v, vx_udc_speed() == USBD_SPEED_HS ? 3 : 2);  // USB_SPEED_HIGH / FULL
    // Descriptor fields are little-endian and the record is big-endian: bytes 34 12 are read as
    // 0x1234 and sent as 12 34.
    put16(v, uint16_t(dev[8] | dev[9] << 8));
    put16(v, uint16_t(dev[10] | dev[11] << 8));
    put16(v, uint16_t(dev[12] | dev[13] << 8));
    v.push_back(dev[4]);
    v.push_back(dev[5]);
    v.push_back(dev[6]);
    v.push_back(config_value);
    v.push_back(dev[17]);
    v.push_back(num_interfaces);
    if (with_interfaces) v.insert(v.end(), triples.begin(), triples.end());
    return v;
}

session::~session() {
    if (imported_) {
        // Detach comes before release; otherwise a new importer could attach first and then be cut
        // off by this call.
        vx_udc_host_attach(false);
        release_device();
    }
}

bool session::feed(const uint8_t *data, size_t len) {
    if (dead_) return false;
    in_.insert(in_.end(), data, data + len);
    for (;;) {
        // The handlers return true both when they consumed a message and when they need more
        // bytes; only a shrinking in_ tells the two apart. imported_ is looked at again on each
        // round, so commands that arrive in the same read as the import request are parsed as
        // commands.
        size_t before = in_.size();
        bool ok = imported_ ? handle_command() : handle_op();
        if (!ok) {
            dead_ = true;
            return false;
        }
        if (in_.size() == before) break;  // waiting for more bytes
    }
    service();
    return !dead_;
}

void session::send_devlist() {
    std::vector<uint8_t> v;
    put16(v, VERSION);
    put16(v, OP_REP_DEVLIST);
    put32(v, 0);
    bool present = vx_udc_enabled();
    put32(v, present ? 1 : 0);
    if (present) {
        std::vector<uint8_t> rec = device_record(true);
        v.insert(v.end(), rec.begin(), rec.end());
    }
    send_(v.data(), v.size());
}

void session::send_import(const uint8_t *busid) {
    char id[33];
    memcpy(id, busid, 32);
    id[32] = 0;
    // The claim comes last, so a wrong bus id or a disabled device never leaves it held. A refused
    // import gets an 8-byte reply with status 1 and the session goes on.
    bool ok = strcmp(id, BUS_ID) == 0 && vx_udc_enabled() && claim_device();
    std::vector<uint8_t> v;
    put16(v, VERSION);
    put16(v, OP_REP_IMPORT);
    put32(v, ok ? 0 : 1);
    if (ok) {
        vx_udc_host_attach(true);
        imported_ = true;
        std::vector<uint8_t> rec = device_record(false);
        v.insert(v.end(), rec.begin(), rec.end());
    }
    send_(v.data(), v.size());
}

bool session::handle_op() {
    if (in_.size() < OP_HEADER) return true;
    uint16_t version = get16(&in_[0]), code = get16(&in_[2]);
    if (code == OP_REQ_DEVLIST) {
        in_.erase(in_.begin(), in_.begin() + OP_HEADER);
        if (version != VERSION) return false;
        send_devlist();
        return true;
    }
    if (code == OP_REQ_IMPORT) {
        if (in_.size() < OP_HEADER + 32) return true;
        if (version != VERSION) return false;
        uint8_t busid[32];
        memcpy(busid, &in_[OP_HEADER], 32);
        in_.erase(in_.begin(), in_.begin() + OP_HEADER + 32);
        send_import(busid);
        return true;
    }
    return false;
}

bool session::handle_command() {
    if (in_.size() < CMD_HEADER) return true;
    // h points into in_, so every field must be read before the erase calls below.
    const uint8_t *h = in_.data();
    uint32_t command = get32(h), seqnum = get32(h + 4), devid = get32(h + 8), direction = get32(h + 12),
             ep = get32(h + 16);
    if (command == CMD_UNLINK) {
        uint32_t victim = get32(h + 20);
        in_.erase(in_.begin(), in_.begin() + CMD_HEADER);
        int32_t status = 0;
        // A request still queued is dropped and gets no RET_SUBMIT, only this reply with
        // -ECONNRESET. Status 0 means it was not in the queue, for instance because it had already
        // completed.
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->seqnum == victim) {
                pending_.erase(it);
                status = -ECONNRESET;
                break;
            }
        std::vector<uint8_t> v;
        put32(v, RET_UNLINK);
        put32(v, seqnum);
        put32(v, 0);
        put32(v, 0);
        put32(v, 0);
        put32(v, uint32_t(status));
        v.resize(CMD_HEADER, 0);
        send_(v.data(), v.size());
        return true;
    }
    if (command != CMD_SUBMIT) return false;
    uint32_t length = get32(h + 24), packets = get32(h + 36);
    if (direction > 1 || ep > 15 || length > MAX_TRANSFER) return false;
    // Both 0 and 0xFFFFFFFF mark a request that is not isochronous.
    bool iso = packets != 0 && packets != 0xFFFFFFFF;
    if (iso && packets > MAX_ISO_PACKETS) return false;
    // Payload follows the header only for OUT (direction 0), then 16 bytes per isochronous packet.
    // An OUT of 512 bytes needs 560, an IN of 512 only 48.
    size_t need = CMD_HEADER + (direction == 0 ? length : 0) + (iso ? size_t(packets) * 16 : 0);
    if (in_.size() < need) return true;
    urb u;
    u.seqnum = seqnum;
    u.direction = direction;
    u.ep = ep;
    memcpy(u.setup, h + 40, 8);
    if (direction == 0) u.buffer.assign(in_.begin() + CMD_HEADER, in_.begin() + CMD_HEADER + length);
    else u.buffer.assign(length, 0);
    in_.erase(in_.begin(), in_.begin() + need);
    // Refused only after the whole request has left in_, so the next header is still found at the
    // front.
    if (devid != DEV_ID) {
        send_ret_submit(u, -ENODEV, 0);
        return true;
    }
    if (iso) {  // no isochronous endpoints
        send_ret_submit(u, -EINVAL, 0);
        return true;
    }
    if (pending_.size() >= MAX_PENDING) return false;
    pending_.push_back(std::move(u));
    return true;
}

void session::send_ret_submit(const urb &u, int32_t status, uint32_t actual) {
    std::vector<uint8_t> v;
    put32(v, RET_SUBMIT);
    put32(v, u.seqnum);
    put32(v, 0);
    put32(v, 0);
    put32(v, 0);
    put32(v, uint32_t(status));
    put32(v, actual);
    put32(v, 0);
    put32(v, 0xFFFFFFFF);
    put32(v, 0);
    v.resize(CMD_HEADER, 0);
    // Data follows only a successful IN. `actual` must not exceed the buffer size.
    if (u.direction == 1 && status == 0) v.insert(v.end(), u.buffer.begin(), u.buffer.begin() + actual);
    send_(v.data(), v.size());
}

bool session::try_complete(urb &u) {
    int rc;
    if (u.ep == 0) {
        usb_setup_packet s;
        s.bmRequestType = u.setup[0];
        s.bRequest = u.setup[1];
        s.wValue = uint16_t(u.setup[2] | u.setup[3] << 8);
        s.wIndex = uint16_t(u.setup[4] | u.setup[5] << 8);
        s.wLength = uint16_t(u.setup[6] | u.setup[7] << 8);
        // The setup packet and the USB/IP header each give a length and the smaller one counts:
        // wLength 18 with a 64-byte buffer transfers 18.
        size_t len = u.buffer.size() < s.wLength ? u.buffer.size() : s.wLength;
        rc = vx_udc_control(&s, u.buffer.data(), len);
        // A host-to-device control request that returns 0 is reported with its full data length.
        if (rc == 0 && !(s.bmRequestType & 0x80)) rc = int(len);
    } else {
        uint8_t addr = uint8_t(u.ep | (u.direction ? 0x80 : 0));
        rc = vx_udc_transfer(addr, u.buffer.data(), u.buffer.size());
    }
    // Not ready yet: no reply is sent and the request stays queued.
    if (rc == -EAGAIN) return false;
    if (rc < 0) send_ret_submit(u, rc, 0);
    else send_ret_submit(u, 0, uint32_t(rc));
    return true;
}

void session::service() {
    bool progress = true;
    while (progress && !dead_) {
        progress = false;
        uint32_t blocked = 0;  // endpoints (bit per number and direction) waiting
        for (auto it = pending_.begin(); it != pending_.end();) {
            // OUT endpoints use bits 0-15 and IN endpoints bits 16-31, so endpoint 1 IN is bit 17.
            // handle_command's limit of 15 keeps the shift in range.
            uint32_t bit = 1u << (it->ep + (it->direction ? 16 : 0));
            // An earlier request on this endpoint and direction is still waiting; running this one
            // now would break their order.
            if (blocked & bit) {
                ++it;
                continue;
            }
            if (try_complete(*it)) {
                it = pending_.erase(it);
                // Finishing one request may make another endpoint ready, so a further pass follows
                // until one completes nothing.
                progress = true;
            } else {
                blocked |= bit;
                ++it;
            }
        }
    }
}

}  // namespace usbip
