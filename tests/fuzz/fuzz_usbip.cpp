// Fuzzing of the USB/IP session and, through it, the device's standard requests,
// the CDC ACM class and the bulk-only transport with its SCSI commands, over a RAM
// disk. The first byte of an input picks the start: 0 speaks the protocol from its
// handshake, anything else imports the device (and sets configuration 1) first. The
// rest is fed in pieces whose sizes come from the input, with the queued requests
// retried after each piece. Whatever comes in, replies must be well formed and the
// RAM disk's guard bytes stay untouched.
//
// Standalone driver (every build): --corpus DIR replays files; --random SEED N
// mutates corpus seeds N times. With -DOMBRIX_LIBFUZZER=ON the libFuzzer target
// fuzz_usbip_libfuzzer is built (clang, ASan).
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "devices/usbip/usbip_session.h"
#include "vx/usb_udc.h"

namespace {

constexpr uint32_t SECTORS = 256;
constexpr size_t GUARD = 4096;
uint8_t disk_mem[GUARD + SECTORS * 512 + GUARD];
uint8_t *const ram = disk_mem + GUARD;

int ram_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector >= SECTORS || count > SECTORS - sector) abort();  // the class let a bad range through
    memcpy(buf, ram + sector * 512, count * 512);
    return 0;
}
int ram_write(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    if (sector >= SECTORS || count > SECTORS - sector) abort();
    memcpy(ram + sector * 512, buf, count * 512);
    return 0;
}
int ram_status(disk_info *) { return DISK_STATUS_OK; }
int ram_ioctl(disk_info *, uint8_t cmd, void *buff) {
    if (cmd == DISK_IOCTL_GET_SECTOR_COUNT) *static_cast<uint32_t *>(buff) = SECTORS;
    return 0;
}
const disk_operations ram_ops = {nullptr, ram_status, ram_read, ram_write, ram_ioctl, nullptr};
disk_info ram_disk = {nullptr, "FUZZDISK", &ram_ops, nullptr, nullptr};

USBD_DEVICE_DEFINE(fuzz_usbd, nullptr, 0x1209, 0x000C);
USBD_DESC_LANG_DEFINE(fuzz_lang);
USBD_DESC_MANUFACTURER_DEFINE(fuzz_mfr, "NXP Semiconductors");
USBD_DESC_CONFIG_DEFINE(fuzz_fs, "FS Configuration");
USBD_DESC_CONFIG_DEFINE(fuzz_hs, "HS Configuration");
USBD_CONFIGURATION_DEFINE(fuzz_fs_config, 0x80, 0x64, &fuzz_fs);
USBD_CONFIGURATION_DEFINE(fuzz_hs_config, 0x80, 0x64, &fuzz_hs);

}  // namespace

USBD_DEFINE_MSC_LUN(fuzz, "FUZZDISK", "Zephyr", "FlashDisk", "0.00")

namespace {

void set_up_device() {
    static bool done;
    if (done) return;
    done = true;
    memset(disk_mem, 0xA5, sizeof disk_mem);
    disk_access_register(&ram_disk);
    usbd_add_descriptor(&fuzz_usbd, &fuzz_lang);
    usbd_add_descriptor(&fuzz_usbd, &fuzz_mfr);
    for (usbd_speed speed : {USBD_SPEED_HS, USBD_SPEED_FS}) {
        usbd_add_configuration(&fuzz_usbd, speed, speed == USBD_SPEED_HS ? &fuzz_hs_config : &fuzz_fs_config);
        for (const char *name : {"cdc_acm_0", "cdc_acm_1", "msc_0"}) usbd_register_class(&fuzz_usbd, name, speed, 1);
    }
    usbd_init(&fuzz_usbd);
    usbd_enable(&fuzz_usbd);
}

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Checks every reply (one send is one whole reply): the handshake's version, then
// only RET_SUBMIT and RET_UNLINK headers with a bounded length.
struct reply_checker {
    bool imported = false;
    void take(const uint8_t *d, size_t n) {
        if (!imported) {
            if (n < 8 || d[0] != 0x01 || d[1] != 0x11) abort();
            // A successful import reply: USB traffic follows.
            if (d[2] == 0x00 && d[3] == 0x03 && be32(d + 4) == 0) {
                if (n != 8 + 312) abort();
                imported = true;
            }
            return;
        }
        if (n < 48) abort();
        uint32_t cmd = be32(d);
        if (cmd != 3 && cmd != 4) abort();
        if (cmd == 3 && (be32(d + 24) > usbip::MAX_TRANSFER || n > 48 + size_t(be32(d + 24)))) abort();
    }
};

void import_request(std::vector<uint8_t> &v) {
    const uint8_t head[8] = {0x01, 0x11, 0x80, 0x03, 0, 0, 0, 0};
    v.insert(v.end(), head, head + 8);
    char busid[32] = "1-1";
    v.insert(v.end(), busid, busid + 32);
    // SET_CONFIGURATION 1
    const uint8_t submit[48] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 9, 1, 0, 0, 0, 0, 0};
    v.insert(v.end(), submit, submit + 48);
}

void run_one(const uint8_t *data, size_t size) {
    set_up_device();
    if (size == 0) return;
    reply_checker check;
    {
        usbip::session s([&](const uint8_t *d, size_t n) { check.take(d, n); });
        std::vector<uint8_t> start;
        if (data[0] != 0) {
            import_request(start);
            s.feed(start.data(), 8 + 32);
            if (s.imported()) s.feed(start.data() + 40, 48);
        }
        size_t pos = 1;
        while (pos < size) {
            size_t piece = 1 + data[pos] % 97;
            pos++;
            if (piece > size - pos) piece = size - pos;
            if (!s.feed(data + pos, piece)) break;
            s.service();
            pos += piece;
        }
    }
    for (size_t i = 0; i < GUARD; i++)
        if (disk_mem[i] != 0xA5 || disk_mem[GUARD + SECTORS * 512 + i] != 0xA5) abort();
}

}  // namespace

#ifdef OMBRIX_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run_one(data, size);
    return 0;
}
#else

namespace {
std::vector<std::string> read_corpus(const char *dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(std::string(dir) + "/" + e->d_name, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            out.push_back(ss.str());
        }
        closedir(d);
    }
    return out;
}
}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> corpus;
    long seed = -1, rounds = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--corpus") && i + 1 < argc) corpus = read_corpus(argv[++i]);
        else if (!strcmp(argv[i], "--random") && i + 2 < argc) {
            seed = atol(argv[++i]);
            rounds = atol(argv[++i]);
        }
    }
    if (corpus.empty()) {
        fprintf(stderr, "fuzz_usbip: no corpus\n");
        return 2;
    }
    for (const std::string &c : corpus) run_one(reinterpret_cast<const uint8_t *>(c.data()), c.size());
    if (seed >= 0) {
        std::mt19937 rng{uint32_t(seed)};
        for (long r = 0; r < rounds; r++) {
            std::string in = corpus[rng() % corpus.size()];
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits && !in.empty(); e++) {
                size_t at = rng() % in.size();
                switch (rng() % 4) {
                    case 0: in[at] = char(rng()); break;
                    case 1: in.insert(at, 1, char(rng())); break;
                    case 2: in.erase(at, 1); break;
                    default: in[at] = char(in[at] ^ (1 << (rng() % 8))); break;
                }
            }
            run_one(reinterpret_cast<const uint8_t *>(in.data()), in.size());
        }
    }
    printf("fuzz_usbip: %zu corpus inputs%s\n", corpus.size(), seed >= 0 ? " and the random rounds passed" : "");
    return 0;
}
#endif
