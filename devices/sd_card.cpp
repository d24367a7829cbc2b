// An SD memory card in SPI mode over an image file: the command state machine with
// R1/R3/R7 answers, the OCR, CSD version 1 (standard capacity) or 2 (SDHC), data
// tokens for single and multiple block reads and writes, busy signalling, the stop
// tokens, and CRC checking once CMD59 turns it on (CMD0 and CMD8 are always checked).
// Card types: "v1" (answers CMD8 as illegal, initialised with CMD41), "v2" (standard
// capacity, byte addresses) and "sdhc" (block addresses, OCR bit CCS). A removed
// card leaves MISO high and forgets its state.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "devices/world.h"

namespace world {

namespace {
// Plays an SD card byte by byte on the SPI bus. Each bus byte goes through card_exchange to
// sd_card::exchange, which takes the next answer byte from the queue out and then gives the
// received byte to take. take sorts input into command frames, tokens and block data; a full frame
// runs command, and take_data_byte stores a full block in the image file. Answers go into the
// queue, so the host gets them by clocking further bytes. make_sd_card must set type and blocks
// before build_csd, and attaches the card last.
uint8_t crc7(const uint8_t *p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t d = p[i];
        for (int b = 0; b < 8; b++) {
            crc <<= 1;
            if ((d ^ crc) & 0x80) crc ^= 0x09;
            d <<= 1;
        }
    }
    return crc & 0x7F;
}

// CRC of a data block, high bit first, with polynomial 0x1021 and start value 0; 512 bytes of 0xFF
// give 0x7FA1.
uint16_t crc16(const uint8_t *p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= uint16_t(p[i]) << 8;
        for (int b = 0; b < 8; b++) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

enum class kind { v1, v2, sdhc };
// The two token states wait for the start token of a block, and data collects the block.
// Afterwards a multiple write goes back to multi_token and a single one to none.
enum class write_state { none, single_token, multi_token, data };
constexpr int INIT_POLLS = 3;  // ACMD41 answers busy this many times first
constexpr int BUSY_BYTES = 4;  // programming time after a block, in bytes
}  // namespace

struct sd_card {
    // Must stay the first member, because card_exchange casts the target pointer straight to the
    // card.
    vx_spi_target target{};
    std::string name;
    kind type = kind::sdhc;
    int fd = -1;
    uint32_t blocks = 0;
    bool inserted = true;
    // Card state.
    bool idle = true, ready = false, app_cmd = false, crc_on = false;
    int polls = 0;
    uint8_t cmd[6];
    int cmd_len = 0;
    std::deque<uint8_t> out;
    bool streaming = false;
    // The next block to send while streaming, or to store while writing.
    uint32_t next_block = 0;
    write_state writing = write_state::none;
    bool multi = false;
    // 512 data bytes followed by their two CRC bytes.
    uint8_t block[514];
    size_t block_len = 0;
    uint8_t csd[16];

    ~sd_card() {
        // exchange is set just before the card is attached, so null means that there is nothing to
        // detach.
        if (target.exchange) vx_spi_detach(&target);
        if (fd >= 0) close(fd);
    }

    void reset() {
        idle = true;
        ready = app_cmd = crc_on = streaming = false;
        polls = cmd_len = 0;
        out.clear();
        writing = write_state::none;
    }

    void build_csd() {
        memset(csd, 0, sizeof csd);
        if (type == kind::sdhc) {
            // C_SIZE is the number of 1024-block units (512 KiB) less one. 66000 blocks hold 64
            // whole units, which gives 63, and blocks is then cut to 65536 so that address()
            // agrees with the CSD.
            uint32_t c_size = blocks / 1024 ? blocks / 1024 - 1 : 0;
            const uint8_t v2[16] = {0x40, 0x0E, 0x00, 0x32, 0x5B, 0x59, 0x00, uint8_t((c_size >> 16) & 0x3F),
                                    uint8_t(c_size >> 8), uint8_t(c_size), 0x7F, 0x80, 0x0A, 0x40, 0x00, 0};
            memcpy(csd, v2, 16);
            blocks = (c_size + 1) * 1024;
        } else {
            // capacity = (C_SIZE + 1) * 2^(MULT + 2) * 2^READ_BL_LEN
            int bl_len = 9;
            uint64_t units = blocks;
            // With 512-byte read blocks the fields reach 4096 * 512 units, which is 1 GiB. Larger
            // cards double the read block length and halve the unit count, up to 2048 bytes.
            while (units > 4096ull * 512 && bl_len < 11) {
                bl_len++;
                units /= 2;
            }
            int mult = 0;
            while (mult < 7 && (units >> (mult + 2)) > 4096) mult++;
            // For 20005 blocks the loop above stops at mult = 1, so this is 20005 / 8 = 2500;
            // C_SIZE becomes 2499 and blocks is rounded down to 20000.
            uint32_t c_size = uint32_t(units >> (mult + 2));
            if (c_size > 4096) c_size = 4096;
            if (c_size) c_size--;
            blocks = uint32_t((uint64_t(c_size) + 1) << (mult + 2) << (bl_len - 9));
            const uint8_t v1[16] = {0x00, 0x0E, 0x00, 0x32, 0x5B, uint8_t(0x50 | bl_len), uint8_t(0x80 | ((c_size >> 10) & 3)),
                                    uint8_t(c_size >> 2), uint8_t(((c_size & 3) << 6) | 0x3F),
                                    uint8_t((7 << 5) | (6 << 2) | (mult >> 1)), uint8_t(((mult & 1) << 7) | 0x7F), 0x80,
                                    0x0A, 0x40, 0x00, 0};
            memcpy(csd, v1, 16);
        }
        // The last byte holds the CRC in its upper seven bits and a fixed 1 below, so it must be
        // computed after the other 15.
        csd[15] = uint8_t(crc7(csd, 15) << 1 | 1);
    }

    // Queues a gap byte, the start token 0xFE, the data and the CRC with its high byte first; a
    // 512-byte block takes 516 bytes.
    void queue_data(const uint8_t *p, size_t n) {
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.insert(out.end(), p, p + n);
        uint16_t c = crc16(p, n);
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }

    bool read_block(uint32_t n, uint8_t *buf) {
        // Cleared first, so that blocks beyond the end of a short image read as zeros; only a
        // failing pread counts as an error.
        memset(buf, 0, 512);
        ssize_t got = pread(fd, buf, 512, off_t(n) * 512);
        return got >= 0;
    }

    // Block number of a data command's argument; false (R1 bits set) when invalid.
    uint8_t address(uint32_t arg, uint32_t *blk) {
        if (type != kind::sdhc) {
            // These types use byte addresses: 1024 becomes block 2, while 1000 is refused because
            // it is not on a block boundary.
            if (arg % 512) return 0x20;  // address error
            arg /= 512;
        }
        if (arg >= blocks) return 0x40;  // parameter (out of range)
        *blk = arg;
        return 0;
    }

    void command() {
        uint8_t index = cmd[0] & 0x3F;
        uint32_t arg = uint32_t(cmd[1]) << 24 | uint32_t(cmd[2]) << 16 | uint32_t(cmd[3]) << 8 | cmd[4];
        // CMD55 marks only the next command as an application command, so the flag is taken and
        // cleared before anything can return.
        bool app = app_cmd;
        app_cmd = false;
        // Drops what is left of an earlier answer or data block, which is how CMD12 breaks into a
        // running read.
        out.clear();
        out.push_back(0xFF);  // one byte of response time
        bool check = crc_on || index == 0 || index == 8;
        if (check && (cmd[5] >> 1) != crc7(cmd, 5)) {
            out.push_back(uint8_t((idle ? 1 : 0) | 0x08));
            vx_trace("sd %s CMD%u crc error", name.c_str(), index);
            return;
        }
        uint8_t r1 = idle ? 1 : 0;
        auto reply = [&](uint8_t v) { out.push_back(v); };
        bool data_cmd = index == 9 || index == 16 || index == 17 || index == 18 || index == 24 || index == 25;
        // Before initialisation is finished these commands get 0x05: the idle bit 0x01 and the
        // illegal command bit 0x04.
        if (idle && data_cmd) {
            reply(0x05);
            return;
        }
        if (index != 12) streaming = false;
        switch (index) {
            case 0:
                // reset also empties the queue, so the response time byte has to be queued again.
                reset();
                out.push_back(0xFF);
                reply(0x01);
                return;
            case 8:
                if (type == kind::v1) return reply(r1 | 0x04);
                reply(r1);
                reply(0x00);
                reply(0x00);
                // Echoes the voltage field and the check pattern: argument 0x1AA returns 0x01 and
                // 0xAA.
                reply(uint8_t((arg >> 8) & 0x0F));
                reply(uint8_t(arg));
                return;
            case 55:
                app_cmd = true;
                return reply(r1);
            case 41:
                if (!app && type != kind::v1) return reply(r1 | 0x04);
                if (idle) {
                    // An SDHC card stays idle until the host sets bit 30 of the argument, and such
                    // polls are not counted. Otherwise the third poll ends the idle state and
                    // answers 0.
                    bool hcs_needed = type == kind::sdhc && !(arg & 0x40000000);
                    if (!hcs_needed && ++polls >= INIT_POLLS) idle = false, ready = true;
                }
                return reply(idle ? 1 : 0);
            case 58: {
                uint32_t ocr = 0x00FF8000;
                // Bit 31 reports that power-up is complete and bit 30 is CCS, so a ready SDHC card
                // answers C0 FF 80 00 after R1.
                if (ready) ocr |= 0x80000000u | (type == kind::sdhc ? 0x40000000u : 0);
                reply(r1);
                for (int s = 24; s >= 0; s -= 8) reply(uint8_t(ocr >> s));
                return;
            }
            case 59:
                crc_on = arg & 1;
                return reply(r1);
            case 13:
                reply(r1);
                return reply(0);
            case 9:
                reply(r1);
                return queue_data(csd, 16);
            case 16:
                // Only a length of 512 is accepted; an SDHC card takes any value, as its block
                // length is fixed.
                return reply(type == kind::sdhc || arg == 512 ? r1 : uint8_t(r1 | 0x40));
            case 17: {
                uint32_t blk;
                uint8_t err = address(arg, &blk);
                if (err) return reply(err);
                uint8_t buf[512];
                if (!read_block(blk, buf)) return reply(0x08);
                reply(0);
                queue_data(buf, 512);
                vx_trace("sd %s read %u", name.c_str(), blk);
                return;
            }
            case 18: {
                uint32_t blk;
                uint8_t err = address(arg, &blk);
                if (err) return reply(err);
                reply(0);
                // Only R1 is queued here. exchange fetches the blocks one at a time whenever the
                // queue runs empty.
                streaming = true;
                next_block = blk;
                return;
            }
            case 12:
                streaming = false;
                out.push_back(0xFF);  // stuff byte
                reply(0);
                // Zeros hold MISO low, which the host reads as busy until 0xFF returns.
                for (int i = 0; i < BUSY_BYTES; i++) out.push_back(0x00);
                return;
            case 24:
            case 25: {
                uint32_t blk;
                uint8_t err = address(arg, &blk);
                if (err) return reply(err);
                reply(0);
                next_block = blk;
                multi = index == 25;
                // The block itself comes later: take now waits for the start token that fits the
                // command.
                writing = multi ? write_state::multi_token : write_state::single_token;
                if (multi) vx_trace("sd %s CMD25 %u", name.c_str(), blk);
                return;
            }
            default:
                return reply(r1 | 0x04);
        }
    }

    void take_data_byte(uint8_t b) {
        block[block_len++] = b;
        if (block_len < 514) return;
        // Set before the checks, so that after a CRC error a multiple write waits for another
        // block, with next_block unchanged.
        writing = multi ? write_state::multi_token : write_state::none;
        uint16_t got = uint16_t(block[512] << 8 | block[513]);
        if (crc_on && got != crc16(block, 512)) {
            out.push_back(0x0B);
            return;
        }
        // address() checked only the first block, so a multiple write that runs past the end is
        // caught here. 0x0D reports the write error and ends the write.
        if (next_block >= blocks || pwrite(fd, block, 512, off_t(next_block) * 512) != 512) {
            out.push_back(0x0D);
            writing = write_state::none;
            return;
        }
        vx_trace("sd %s write %u", name.c_str(), next_block);
        next_block++;
        out.push_back(0x05);
        for (int i = 0; i < BUSY_BYTES; i++) out.push_back(0x00);
    }

    void take(uint8_t b) {
        // Block data comes first, because its bytes may look like tokens or commands.
        if (writing == write_state::data) return take_data_byte(b);
        if (cmd_len == 0 && (writing == write_state::single_token || writing == write_state::multi_token)) {
            if (b == (writing == write_state::multi_token ? 0xFC : 0xFE)) {
                writing = write_state::data;
                block_len = 0;
                return;
            }
            // The stop token of a multiple write: the card answers with a gap byte and then busy.
            if (b == 0xFD && writing == write_state::multi_token) {
                writing = write_state::none;
                out.push_back(0xFF);
                for (int i = 0; i < BUSY_BYTES; i++) out.push_back(0x00);
                return;
            }
            // 0xFF is filler between blocks. Other bytes fall through, so that a new command can
            // replace the awaited block.
            if (b == 0xFF) return;
        }
        // A frame starts with the bits 01, as in 0x51 for CMD17; once it has started, the next
        // five bytes belong to it whatever their value.
        if (cmd_len > 0 || (b & 0xC0) == 0x40) {
            cmd[cmd_len++] = b;
            if (cmd_len == 6) {
                cmd_len = 0;
                writing = write_state::none;
                command();
            }
        }
    }

    uint8_t exchange(uint8_t mosi) {
        if (!inserted) return 0xFF;
        // The queue is not refilled while a command frame is coming in. Reaching the end of the
        // card or failing to read ends the stream, and MISO then stays at 0xFF.
        if (streaming && out.empty() && cmd_len == 0) {
            uint8_t buf[512];
            if (next_block < blocks && read_block(next_block, buf)) {
                vx_trace("sd %s read %u", name.c_str(), next_block);
                next_block++;
                queue_data(buf, 512);
            } else {
                streaming = false;
            }
        }
        uint8_t miso = 0xFF;
        if (!out.empty()) {
            miso = out.front();
            out.pop_front();
        }
        // Runs after the output byte is taken, because both directions move at once: an answer to
        // this byte can go out with the next one at the earliest.
        take(mosi);
        return miso;
    }
};

namespace {
uint8_t card_exchange(vx_spi_target *t, uint8_t mosi, const spi_config *) {
    return reinterpret_cast<sd_card *>(t)->exchange(mosi);
}
}  // namespace

owned<sd_card> make_sd_card(const std::string &name, pin_ref cs, const std::string &image,
                                      const std::string &type, uint32_t blocks, bool inserted, std::string *error) {
    // On the early returns below the deleter frees the card and closes its image if that was
    // opened.
    auto card = owned<sd_card>(new sd_card());
    if (type == "v1") card->type = kind::v1;
    else if (type == "v2") card->type = kind::v2;
    else if (type == "sdhc") card->type = kind::sdhc;
    else return *error = "type must be v1, v2 or sdhc", nullptr;
    card->fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (card->fd < 0) return *error = "cannot open image " + image + ": " + strerror(errno), nullptr;
    struct stat st;
    fstat(card->fd, &st);
    // A given block count wins over the file size; otherwise a partial block at the end of the
    // image is left out.
    card->blocks = blocks ? blocks : uint32_t(st.st_size / 512);
    if (card->blocks < 1024 && card->type == kind::sdhc) return *error = "an SDHC image needs at least 512 KiB", nullptr;
    card->build_csd();
    card->name = name;
    card->inserted = inserted;
    // Points into card->name, so the name must be set before this and stay unchanged while the
    // card is attached.
    card->target.name = card->name.c_str();
    card->target.cs_port = cs.port;
    card->target.cs_line = cs.line;
    card->target.cs_active = 0;
    card->target.exchange = card_exchange;
    vx_spi_attach(&card->target);
    return card;
}

void sd_card_insert(sd_card &card, bool inserted) {
    // The lock keeps the new presence and the cleared state together for code that takes the same
    // lock. The CSD is not rebuilt, so a changed structure field survives.
    unsigned key = irq_lock();
    card.inserted = inserted;
    card.reset();
    irq_unlock(key);
    vx_trace("sd %s %s", card.name.c_str(), inserted ? "inserted" : "removed");
}

bool sd_card_inserted(const sd_card &card) { return card.inserted; }

void sd_card_set_csd_structure(sd_card &card, int structure) {
    // The field is the top two bits of byte 0: structure 3 turns 0x40 into 0xC0. The CRC covers
    // that byte and is computed again.
    card.csd[0] = uint8_t((card.csd[0] & 0x3F) | (structure & 3) << 6);
    card.csd[15] = uint8_t(crc7(card.csd, 15) << 1 | 1);
}

// Defined where sd_card is complete, so that delete runs the destructor, which detaches the card
// and closes the image.
void deleter::operator()(sd_card *p) const { delete p; }

}  // namespace world
