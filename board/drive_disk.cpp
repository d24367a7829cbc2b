// The two ways to the drive's sectors. Over USB/IP the tool is a small USB host:
// it imports the device, configures it and speaks the bulk-only transport (READ
// CAPACITY, READ(10), WRITE(10), SYNCHRONIZE CACHE) to the mass-storage interface.
// In an image file it reads and writes the partition directly, with the generated
// partition record in front, like the board's flash layer presents it.
#include "board/drive_disk.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Implements the sector interface twice, once as a USB/IP client and once on a flash image file.
// In usbip_disk every sector transfer becomes a SCSI command, which scsi() sends as bulk
// transfers, which urb() wraps in USB/IP messages on one socket. The steps are strictly
// sequential: each request waits for its reply before the next one goes out. image_disk turns
// sector numbers into file offsets instead and holds a lock for its whole life. Both report
// trouble by throwing through fail().
constexpr uint32_t SECTOR = 512;
constexpr off_t PARTITION_OFFSET = 0x620000;
// Offset and size add up to 0x4000000, so the partition ends at 64 MiB, and a shorter image is
// refused.
constexpr uint64_t PARTITION_SIZE = 0x39E0000;
constexpr uint32_t PAGE = 4096;
// At 512 bytes a sector this limits one command to 64 KiB of data.
constexpr uint32_t MAX_BLOCKS_PER_COMMAND = 128;

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void put32be(std::vector<uint8_t> &v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
uint32_t get32be(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class usbip_disk : public drive_disk {
public:
    // The order matters: import the device, read its record, configure it, find the bulk
    // endpoints, and only then send SCSI commands through them.
    explicit usbip_disk(int port) : port_(port) {
        // A client that just let the device go may not be gone from the server yet.
        for (int attempt = 0;; attempt++) {
            // Up to 21 attempts with 20 pauses of 0.1 s, about two seconds in all. Each attempt
            // uses a new socket. A failed connection is not retried, because import_device throws.
            if (import_device()) break;
            close(fd_);
            fd_ = -1;
            if (attempt == 20) fail("the board's USB device is in use by another USB/IP client");
            usleep(100000);
        }
        // The device record follows a successful import reply and must be read in full, or its
        // bytes would be taken for the first transfer's reply. Bus and device number sit at 288
        // and 292; bus 1, device 2 gives the id 0x00010002.
        uint8_t dev[312];
        recv_all(dev, sizeof dev);
        devid_ = get32be(dev + 288) << 16 | get32be(dev + 292);
        control_out(0x00, 9, 1, 0);  // SET_CONFIGURATION 1
        find_endpoints();
        uint8_t cap[8];
        scsi({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, cap, 8, nullptr, 0);
        // READ CAPACITY reports the address of the last block, so the count is one more.
        sectors_ = get32be(cap) + 1;
    }
    ~usbip_disk() override {
        if (fd_ >= 0) close(fd_);
    }
    // Connects and asks for bus id 1-1; false when another client holds it.
    bool import_device() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            fail("no board offers USB/IP on 127.0.0.1:" + std::to_string(port_) + " (" + strerror(errno) + ")");
        // Requests are small and each is awaited, so TCP must not hold them back to gather more
        // data.
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Protocol version, import command and a zero status, followed by the bus id padded with
        // zeros to 32 bytes: 40 bytes in all.
        std::vector<uint8_t> req = {0x01, 0x11, 0x80, 0x03, 0, 0, 0, 0};
        const char busid[32] = "1-1";
        req.insert(req.end(), busid, busid + 32);
        send_all(req.data(), req.size());
        uint8_t rep[8];
        recv_all(rep, 8);
        // Only a zero status is followed by the device record, so on any other value the caller
        // closes the socket without reading on.
        return get32be(rep + 4) == 0;
    }
    uint32_t sectors() override { return sectors_; }
    void read(uint32_t sector, uint32_t count, uint8_t *buf) override {
        while (count) {
            // A read of 300 sectors is sent as 128, 128 and 44.
            uint32_t n = count < MAX_BLOCKS_PER_COMMAND ? count : MAX_BLOCKS_PER_COMMAND;
            scsi(rw10(0x28, sector, n), buf, n * SECTOR, nullptr, 0);
            sector += n;
            count -= n;
            buf += n * SECTOR;
        }
    }
    void write(uint32_t sector, uint32_t count, const uint8_t *buf) override {
        while (count) {
            uint32_t n = count < MAX_BLOCKS_PER_COMMAND ? count : MAX_BLOCKS_PER_COMMAND;
            scsi(rw10(0x2A, sector, n), nullptr, 0, buf, n * SECTOR);
            sector += n;
            count -= n;
            buf += n * SECTOR;
        }
    }
    void sync() override { scsi({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0, nullptr, 0); }
    std::string where() override { return "the board at USB/IP port " + std::to_string(port_); }

private:
    // Builds a ten-byte command with big-endian fields: sector 0x1234 becomes 00 00 12 34. The
    // count has 16 bits, which the callers' limit of 128 respects.
    static std::vector<uint8_t> rw10(uint8_t op, uint32_t lba, uint32_t n) {
        return {op, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
                uint8_t(n >> 8), uint8_t(n), 0};
    }
    void send_all(const uint8_t *p, size_t n) {
        while (n) {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return instead of a SIGPIPE that would end the program.
            ssize_t w = send(fd_, p, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail("the board closed the USB/IP connection");
            p += w;
            n -= size_t(w);
        }
    }
    void recv_all(uint8_t *p, size_t n) {
        while (n) {
            ssize_t r = recv(fd_, p, n, 0);
            if (r < 0 && errno == EINTR) continue;
            // Zero bytes means the other side closed the connection, so a partly received message
            // is an error as well.
            if (r <= 0) fail("the board closed the USB/IP connection");
            p += r;
            n -= size_t(r);
        }
    }
    // One request; returns the status and fills `in` (IN transfers) with what came.
    int32_t urb(uint32_t ep, bool dir_in, const uint8_t setup[8], const uint8_t *out, uint32_t out_len, uint8_t *in,
                uint32_t in_len, uint32_t *actual) {
        // The header is ten big-endian words and eight setup bytes, 48 bytes in all. Outgoing data
        // follows it directly; for an IN transfer only the wanted length is sent.
        std::vector<uint8_t> h;
        put32be(h, 1);
        put32be(h, ++seq_);
        put32be(h, devid_);
        put32be(h, dir_in ? 1 : 0);
        put32be(h, ep);
        put32be(h, 0);
        put32be(h, dir_in ? in_len : out_len);
        put32be(h, 0);
        put32be(h, 0);
        put32be(h, 0);
        for (int i = 0; i < 8; i++) h.push_back(setup ? setup[i] : 0);
        if (!dir_in && out_len) h.insert(h.end(), out, out + out_len);
        send_all(h.data(), h.size());
        uint8_t r[48];
        recv_all(r, 48);
        // Only one request is outstanding at a time, so the next message has to be a submit reply
        // with this sequence number. Anything else means the stream is out of step.
        if (get32be(r) != 3 || get32be(r + 4) != seq_) fail("unexpected USB/IP reply");
        int32_t status = int32_t(get32be(r + 20));
        uint32_t got = get32be(r + 24);
        if (dir_in && status == 0) {
            // The length comes from the server, so it is checked before that many bytes are
            // received into the caller's buffer.
            if (got > in_len) fail("USB/IP reply longer than asked");
            recv_all(in, got);
        }
        if (actual) *actual = got;
        return status;
    }
    void control_out(uint8_t bm, uint8_t req, uint16_t value, uint16_t index) {
        // Setup fields are little-endian, unlike the USB/IP header around them. The last two bytes
        // are a zero length: these requests carry no data.
        uint8_t setup[8] = {bm, req, uint8_t(value), uint8_t(value >> 8), uint8_t(index), uint8_t(index >> 8), 0, 0};
        if (urb(0, false, setup, nullptr, 0, nullptr, 0, nullptr) != 0) fail("the device refused a USB request");
    }
    // Clears the halt feature of one endpoint. For an IN endpoint the address must include bit 7,
    // so endpoint 1 is passed as 0x81.
    void clear_halt(uint8_t ep) { control_out(0x02, 1, 0, ep); }
    void find_endpoints() {
        uint8_t cfg[512];
        uint8_t setup[8] = {0x80, 6, 0, 2, 0, 0, 0x00, 0x02};
        uint32_t n = 0;
        if (urb(0, true, setup, nullptr, 0, cfg, sizeof cfg, &n) != 0) fail("no configuration descriptor");
        bool msc = false;
        // Each descriptor starts with its own length and type. A length below 2 ends the walk,
        // since a zero would keep it on the same spot forever.
        for (uint32_t i = 0; i + 2 <= n && cfg[i] >= 2; i += cfg[i]) {
            // Endpoint descriptors follow the interface they belong to, so this flag holds until
            // the next interface descriptor. Class 8 is mass storage, and the endpoint test below
            // accepts only bulk endpoints.
            if (cfg[i + 1] == 4) msc = cfg[i + 5] == 0x08;
            if (cfg[i + 1] == 5 && msc && (cfg[i + 3] & 3) == 2) {
                if (cfg[i + 2] & 0x80) ep_in_ = cfg[i + 2] & 0x0F;
                else ep_out_ = cfg[i + 2] & 0x0F;
            }
        }
        // Endpoint 0 is the control endpoint, so 0 can stand for "not found".
        if (!ep_in_ || !ep_out_) fail("the device has no mass-storage interface");
    }
    // One command takes a 31-byte wrapper, an optional data stage and a 13-byte status, in that
    // order. The status has to be fetched even after a stalled data stage, or the next command
    // would meet it.
    void scsi(std::vector<uint8_t> cdb, uint8_t *in, uint32_t in_len, const uint8_t *out, uint32_t out_len) {
        uint8_t cbw[31] = {'U', 'S', 'B', 'C'};
        uint32_t tag = ++tag_, len = in ? in_len : out_len;
        // The wrapper's tag and length are little-endian; copying them as they lie in memory
        // relies on a little-endian host.
        memcpy(cbw + 4, &tag, 4);
        memcpy(cbw + 8, &len, 4);
        cbw[12] = in ? 0x80 : 0;
        cbw[14] = uint8_t(cdb.size());
        memcpy(cbw + 15, cdb.data(), cdb.size());
        if (urb(ep_out_, false, nullptr, cbw, 31, nullptr, 0, nullptr) != 0) fail("the drive refused a command");
        if (in && in_len) {
            uint32_t got = 0;
            int32_t st = urb(ep_in_, true, nullptr, nullptr, 0, in, in_len, &got);
            // -32 is EPIPE, a stalled endpoint, which is how a drive cuts a data stage short. It
            // is not an error yet: the halt is cleared and the status below tells the result.
            if (st == -32) clear_halt(uint8_t(0x80 | ep_in_));
            else if (st != 0) fail("reading from the drive failed");
        } else if (out && out_len) {
            int32_t st = urb(ep_out_, false, nullptr, out, out_len, nullptr, 0, nullptr);
            if (st == -32) clear_halt(ep_out_);
            else if (st != 0) fail("writing to the drive failed");
        }
        uint8_t csw[13];
        uint32_t got = 0;
        int32_t st = urb(ep_in_, true, nullptr, nullptr, 0, csw, 13, &got);
        // The status transfer may itself meet a stall; it is asked for once more after clearing
        // it.
        if (st == -32) {
            clear_halt(uint8_t(0x80 | ep_in_));
            st = urb(ep_in_, true, nullptr, nullptr, 0, csw, 13, &got);
        }
        if (st != 0 || got != 13 || memcmp(csw, "USBS", 4) != 0) fail("the drive's status was lost");
        if (csw[12] != 0) {
            std::vector<uint8_t> rs = {0x03, 0, 0, 0, 18, 0};
            uint8_t sense[18] = {};
            // A refused command leaves its reason in the sense data. The test keeps a refused
            // REQUEST SENSE from calling itself without end. Byte 2 holds the sense key, of which
            // 7 means write-protected, and byte 12 the additional code.
            if (cdb[0] != 0x03) scsi(rs, sense, 18, nullptr, 0);
            char text[96];
            snprintf(text, sizeof text, "the drive refused command %02x (sense %x/%02x%s)", cdb[0], sense[2] & 0x0F,
                     sense[12], (sense[2] & 0x0F) == 7 ? ": the drive is write-protected" : "");
            fail(text);
        }
    }

    int port_;
    int fd_ = -1;
    uint32_t devid_ = 0, seq_ = 0, tag_ = 0;
    uint8_t ep_in_ = 0, ep_out_ = 0;
    uint32_t sectors_ = 0;
};

class image_disk : public drive_disk {
public:
    explicit image_disk(const std::string &path) : path_(path) {
        // The lock comes before the file is opened for use and lasts until lock_ is closed. A
        // missing file is created empty by this call and then refused by the size check.
        lock_ = flash_image_lock(path);
        if (lock_ < 0) {
            if (errno == EWOULDBLOCK)
                fail("the flash image " + path + " is in use by a running board (start the board with --usbip and "
                     "use ombrix drive --usbip PORT)");
            fail("cannot open the flash image " + path + ": " + strerror(errno));
        }
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) fail("cannot open the flash image " + path + ": " + strerror(errno));
        off_t size = lseek(fd_, 0, SEEK_END);
        if (size < PARTITION_OFFSET + off_t(PARTITION_SIZE)) fail("the flash image " + path + " has no OMBRIXDSK partition");
        // The last erase page of the partition is the flash layer's scratch page.
        blocks_ = uint32_t(((PARTITION_SIZE - SECTOR) & ~uint64_t(PAGE - 1)) / SECTOR);
    }
    ~image_disk() override {
        if (fd_ >= 0) close(fd_);
        if (lock_ >= 0) close(lock_);
    }
    // One more than the volume's sectors, for the generated record at sector 0.
    uint32_t sectors() override { return blocks_ + 1; }
    void read(uint32_t sector, uint32_t count, uint8_t *buf) override {
        for (uint32_t i = 0; i < count; i++, buf += SECTOR) {
            uint32_t s = sector + i;
            if (s == 0) {
                partition_record(buf);
                continue;
            }
            // The image does not contain sector 0, so disk sector 1 lies at the very start of the
            // partition.
            if (s > blocks_ || pread(fd_, buf, SECTOR, PARTITION_OFFSET + off_t(s - 1) * SECTOR) != SECTOR)
                fail("reading the flash image failed");
        }
    }
    void write(uint32_t sector, uint32_t count, const uint8_t *buf) override {
        for (uint32_t i = 0; i < count; i++, buf += SECTOR) {
            uint32_t s = sector + i;
            if (s == 0) continue;  // the partition record is generated
            if (s > blocks_ || pwrite(fd_, buf, SECTOR, PARTITION_OFFSET + off_t(s - 1) * SECTOR) != SECTOR)
                fail("writing the flash image failed");
        }
    }
    void sync() override { fsync(fd_); }
    std::string where() override { return "the flash image " + path_; }

private:
    void partition_record(uint8_t *b) {
        memset(b, 0, SECTOR);
        // The first partition entry starts at byte 446. The old cylinder fields are filled with
        // 0xFF, so only the start sector, 1, and the length count. The length is little-endian:
        // 118520 is stored as F8 CE 01 00.
        b[447] = b[448] = b[449] = 0xFF;
        b[450] = 0x06;
        b[451] = b[452] = b[453] = 0xFF;
        b[454] = 1;
        for (int i = 0; i < 4; i++) b[458 + i] = uint8_t(blocks_ >> (8 * i));
        b[510] = 0x55;
        b[511] = 0xAA;
    }
    std::string path_;
    int fd_ = -1, lock_ = -1;
    uint32_t blocks_ = 0;
};

}  // namespace

int flash_image_lock(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, which callers read to tell a held lock from other failures.
        int e = errno;
        close(fd);
        errno = e == EWOULDBLOCK ? EWOULDBLOCK : e;
        return -1;
    }
    return fd;
}

std::unique_ptr<drive_disk> drive_disk_usbip(int port) { return std::make_unique<usbip_disk>(port); }
std::unique_ptr<drive_disk> drive_disk_image(const std::string &path) { return std::make_unique<image_disk>(path); }
