// One USB/IP connection as a byte-stream state machine, apart from sockets so that
// tests and the fuzz target can drive it. Before import it answers the device list
// and import requests; once the device is imported it turns CMD_SUBMIT into
// transfers on the virtual controller (keeping requests whose endpoint is not ready
// queued in order, per endpoint) and answers CMD_UNLINK. Malformed input ends the
// session: the server then closes the connection.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <vector>

namespace usbip {

constexpr uint16_t VERSION = 0x0111;
constexpr uint16_t OP_REQ_DEVLIST = 0x8005, OP_REP_DEVLIST = 0x0005;
constexpr uint16_t OP_REQ_IMPORT = 0x8003, OP_REP_IMPORT = 0x0003;
constexpr uint32_t CMD_SUBMIT = 1, CMD_UNLINK = 2, RET_SUBMIT = 3, RET_UNLINK = 4;
constexpr const char *BUS_ID = "1-1";
constexpr uint32_t BUS_NUM = 1, DEV_NUM = 2;
constexpr uint32_t DEV_ID = BUS_NUM << 16 | DEV_NUM;
// Largest transfer accepted in one request, and most requests waiting at once (a
// host keeps a few per endpoint; more end the session rather than the memory).
constexpr uint32_t MAX_TRANSFER = 1u << 20;
constexpr size_t MAX_PENDING = 64;

// Claims the single device for one session at a time.
bool claim_device();
void release_device();

class session {
public:
    using sender = std::function<void(const uint8_t *data, size_t len)>;
    explicit session(sender send) : send_(std::move(send)) {}
    ~session();
    // Takes received bytes; false when the session must end.
    bool feed(const uint8_t *data, size_t len);
    // Retries queued requests; call when an endpoint may have become ready.
    void service();
    bool imported() const { return imported_; }
    bool has_pending() const { return !pending_.empty(); }

private:
    struct urb {
        uint32_t seqnum;
        uint32_t direction;
        uint32_t ep;
        uint8_t setup[8];
        std::vector<uint8_t> buffer;
    };
    bool handle_op();
    bool handle_command();
    bool try_complete(urb &u);
    void send_ret_submit(const urb &u, int32_t status, uint32_t actual);
    void send_devlist();
    void send_import(const uint8_t *busid);

    sender send_;
    std::vector<uint8_t> in_;
    std::deque<urb> pending_;
    bool imported_ = false;
    bool dead_ = false;
};

// The device record of the device list and the import reply (312 bytes), with the
// interface triples appended for the list.
std::vector<uint8_t> device_record(bool with_interfaces);

}  // namespace usbip
