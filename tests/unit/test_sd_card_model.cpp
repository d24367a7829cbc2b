// The SD card model byte by byte over the simulated SPI bus: command frames and
// their CRC7, answers R1/R3/R7, CRC checking after CMD59, CSD fields, data tokens
// with CRC16, multi-block reads ended by CMD12, and a write with a bad data CRC.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zephyr/devicetree_board.h>
#include <zephyr/drivers/gpio.h>
#include <zephyr/drivers/spi.h>

#include <string>
#include <vector>

#include "devices/world.h"

namespace {

// Drives an SD card model over SPI with the test acting as host. Whatever is sent goes through
// exchange(); frame() builds a command, command() sends it and polls for the answer, and
// data_block() waits for a data token and checks the block that follows. The CRC helpers are
// computed here bit by bit, so the card's checksums are compared with a separate calculation.
// Tests that need a card call make() first, which creates the image and selects the card, and
// those for version 2 cards then run init_v2() before any data command.
constexpr int CS_LINE = 10;  // P0_10
// The null chip-select entry leaves the select line to the fixture, which holds it low across many
// transfers.
spi_config config = {400000, SPI_WORD_SET(8), 0, nullptr};

// SPI is full duplex, so the result has exactly as many bytes as were sent. To read, callers send
// 0xFF filler.
std::vector<uint8_t> exchange(const std::vector<uint8_t> &out) {
    std::vector<uint8_t> in(out.size());
    spi_buf tx = {const_cast<uint8_t *>(out.data()), out.size()}, rx = {in.data(), in.size()};
    spi_buf_set txs = {&tx, 1}, rxs = {&rx, 1};
    EXPECT_EQ(spi_transceive(device_get_binding("flexcomm1"), &config, &txs, &rxs), 0);
    return in;
}

// Bitwise, highest bit first, starting from 0, with polynomial x^7 + x^3 + 1. Bit 6 is tested
// before the shift because the mask drops it. The five bytes of CMD0 give 0x4A.
uint8_t crc7(const uint8_t *p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++)
        for (int b = 7; b >= 0; b--) {
            bool top = crc & 0x40;
            crc = uint8_t((crc << 1) & 0x7F);
            if (top ^ ((p[i] >> b) & 1)) crc ^= 0x09;
        }
    return crc;
}

// Same scheme at 16 bits with polynomial 0x1021 and start value 0. The result travels high byte
// first.
uint16_t crc16(const uint8_t *p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++)
        for (int b = 7; b >= 0; b--) {
            bool top = crc & 0x8000;
            crc = uint16_t(crc << 1);
            if (top ^ ((p[i] >> b) & 1)) crc ^= 0x1021;
        }
    return crc;
}

std::vector<uint8_t> frame(uint8_t cmd, uint32_t arg, bool good_crc = true) {
    std::vector<uint8_t> f = {uint8_t(0x40 | cmd), uint8_t(arg >> 24), uint8_t(arg >> 16), uint8_t(arg >> 8),
                              uint8_t(arg)};
    // The CRC sits in the upper seven bits above an end bit that is 1: 0x4A becomes 0x95. A bad
    // CRC flips bit 1 only, giving 0x97, so the end bit stays valid.
    f.push_back(uint8_t((crc7(f.data(), 5) << 1 | 1) ^ (good_crc ? 0 : 2)));
    return f;
}

// Sends a command and returns the answer bytes from R1 on (`extra` more bytes).
std::vector<uint8_t> command(uint8_t cmd, uint32_t arg, size_t extra = 0, bool good_crc = true) {
    exchange(frame(cmd, arg, good_crc));
    std::vector<uint8_t> answer;
    // The card may answer some bytes late. R1 is recognised by its clear top bit, so 0xFF filler
    // is skipped, for at most 16 bytes.
    for (int i = 0; i < 16 && answer.empty(); i++) {
        uint8_t b = exchange({0xFF})[0];
        if (!(b & 0x80)) answer.push_back(b);
    }
    // Without an answer the result is a single 0xFF, whatever `extra` was, so callers can index
    // [0] without a check.
    if (answer.empty()) return {0xFF};
    std::vector<uint8_t> rest = exchange(std::vector<uint8_t>(extra, 0xFF));
    answer.insert(answer.end(), rest.begin(), rest.end());
    return answer;
}

// A data block after a read command: the 512 bytes, checked against their CRC16.
std::vector<uint8_t> data_block(size_t len = 512) {
    std::vector<uint8_t> in;
    for (int tries = 0; tries < 16; tries++) {
        // Polling goes one byte at a time so that nothing of the block is consumed before the 0xFE
        // token is seen.
        uint8_t b = exchange({0xFF})[0];
        if (b == 0xFE) {
            in = exchange(std::vector<uint8_t>(len + 2, 0xFF));
            break;
        }
    }
    EXPECT_EQ(in.size(), len + 2);
    // The failed expectation does not stop the test, so the empty result is what callers must
    // check before indexing.
    if (in.size() != len + 2) return {};
    EXPECT_EQ(uint16_t(in[len] << 8 | in[len + 1]), crc16(in.data(), len));
    in.resize(len);
    return in;
}

struct SdModel : ::testing::Test {
    char dir[64] = "/tmp/ombrix-sdmodel-XXXXXX";
    std::string image;
    world::owned<world::sd_card> card;

    void make(const char *type, uint32_t size = 8 << 20) {
        ASSERT_NE(mkdtemp(dir), nullptr);
        image = std::string(dir) + "/card.img";
        FILE *f = fopen(image.c_str(), "wb");
        std::vector<uint8_t> block(512);
        for (uint32_t b = 0; b < size / 512; b++) {
            // Byte i of block b holds (b * 7 + i) modulo 256, so neighbouring blocks differ: block
            // 3 starts with 21, block 5 with 35.
            for (int i = 0; i < 512; i++) block[size_t(i)] = uint8_t(b * 7 + uint32_t(i));
            fwrite(block.data(), 1, 512, f);
        }
        fclose(f);
        world::pin_ref cs{0, CS_LINE};
        std::string error;
        card = world::make_sd_card("t", cs, image, type, 0, true, &error);
        ASSERT_TRUE(card) << error;
        gpio_pin_configure(DEVICE_DT_GET_GPIO0, CS_LINE, GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW);
    }
    void TearDown() override {
        gpio_pin_set_raw(DEVICE_DT_GET_GPIO0, CS_LINE, 1);
        if (!image.empty()) unlink(image.c_str());
        rmdir(dir);
    }
    void init_v2() {
        ASSERT_EQ(command(0, 0)[0], 0x01);
        ASSERT_EQ(command(8, 0x1AA, 4), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x01, 0xAA}));
        uint8_t r1 = 1;
        // CMD55 marks the next command as application-specific, so it is repeated before each
        // CMD41. Bit 30 of the argument announces high-capacity support. R1 drops from 1 to 0 once
        // the card leaves the idle state.
        for (int i = 0; i < 10 && r1; i++) {
            command(55, 0);
            r1 = command(41, 0x40000000)[0];
        }
        ASSERT_EQ(r1, 0);
    }
};

TEST_F(SdModel, CommandFramesCarryTheirCrc7) {
    EXPECT_EQ(frame(0, 0), (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x00, 0x00, 0x95}));
    EXPECT_EQ(frame(8, 0x1AA), (std::vector<uint8_t>{0x48, 0x00, 0x00, 0x01, 0xAA, 0x87}));
}

TEST_F(SdModel, Cmd0AndCmd8AreAlwaysCrcChecked) {
    make("sdhc");
    EXPECT_EQ(command(0, 0, 0, false)[0], 0x09);  // idle | CRC error
    EXPECT_EQ(command(0, 0)[0], 0x01);
    EXPECT_EQ(command(8, 0x1AA, 0, false)[0], 0x09);
    EXPECT_EQ(command(55, 0, 0, false)[0], 0x01);  // others only after CMD59
}

TEST_F(SdModel, Version1CardRejectsCmd8AndInitialisesWithCmd41) {
    make("v1");
    EXPECT_EQ(command(0, 0)[0], 0x01);
    // 0x05 is idle (0x01) plus illegal command (0x04).
    EXPECT_EQ(command(8, 0x1AA)[0], 0x05);
    uint8_t r1 = 1;
    for (int i = 0; i < 10 && r1; i++) r1 = command(41, 0)[0];
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(command(58, 0, 4), (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0x80, 0x00}));  // ready, no CCS
    // Byte addresses: block 3 is argument 3 * 512; an unaligned one is an address error.
    EXPECT_EQ(command(17, 3 * 512)[0], 0x00);
    std::vector<uint8_t> block = data_block();
    ASSERT_EQ(block.size(), 512u);
    EXPECT_EQ(block[0], uint8_t(3 * 7));
    EXPECT_EQ(command(17, 100)[0], 0x20);
}

TEST_F(SdModel, SdhcCardReportsCcsAndItsCsdVersion2) {
    make("sdhc");
    // ACMD41 without the host's high-capacity bit never finishes on SDHC.
    command(0, 0);
    command(8, 0x1AA, 4);
    for (int i = 0; i < 6; i++) {
        command(55, 0);
        EXPECT_EQ(command(41, 0)[0], 0x01);
    }
    init_v2();
    EXPECT_EQ(command(58, 0, 4), (std::vector<uint8_t>{0x00, 0xC0, 0xFF, 0x80, 0x00}));
    EXPECT_EQ(command(9, 0)[0], 0x00);
    std::vector<uint8_t> csd = data_block(16);
    ASSERT_EQ(csd.size(), 16u);
    EXPECT_EQ(csd[0] >> 6, 1);
    uint32_t c_size = uint32_t(csd[7] & 0x3F) << 16 | uint32_t(csd[8]) << 8 | csd[9];
    // C_SIZE counts units of 512 KiB, or 1024 blocks, less one: 8 MiB is 16384 blocks, so the
    // field must be 15.
    EXPECT_EQ((c_size + 1) * 1024, (8u << 20) / 512);
    EXPECT_EQ(csd[15], uint8_t(crc7(csd.data(), 15) << 1 | 1));
}

TEST_F(SdModel, StandardCapacityCsdVersion1GivesTheCapacity) {
    make("v2", 16 << 20);
    init_v2();
    EXPECT_EQ(command(9, 0)[0], 0x00);
    std::vector<uint8_t> csd = data_block(16);
    ASSERT_EQ(csd.size(), 16u);
    EXPECT_EQ(csd[0] >> 6, 0);
    uint32_t block_len = 1u << (csd[5] & 0x0F);
    uint32_t mult = 1u << ((((csd[9] & 3) << 1) | (csd[10] >> 7)) + 2);
    // The 12-bit C_SIZE is spread over three bytes as 2 + 8 + 2 bits. Capacity is (C_SIZE + 1) *
    // mult * block_len, compared here in 512-byte blocks: 32768 for 16 MiB.
    uint32_t c_size = uint32_t(csd[6] & 3) << 10 | uint32_t(csd[7]) << 2 | csd[8] >> 6;
    EXPECT_EQ(block_len / 512 * mult * (c_size + 1), (16u << 20) / 512);
}

TEST_F(SdModel, MultiBlockReadStreamsUntilCmd12) {
    make("sdhc");
    init_v2();
    EXPECT_EQ(command(18, 5)[0], 0x00);
    for (uint32_t b = 5; b < 8; b++) {
        std::vector<uint8_t> block = data_block();
        ASSERT_EQ(block.size(), 512u);
        EXPECT_EQ(block[1], uint8_t(b * 7 + 1));
    }
    std::vector<uint8_t> r = command(12, 0);
    EXPECT_EQ(r[0], 0x00);
    // CMD13 answers with two bytes; both zero means the stopped read left no error behind.
    EXPECT_EQ(command(13, 0, 1), (std::vector<uint8_t>{0x00, 0x00}));
}

TEST_F(SdModel, WritesAreCrcCheckedOnceCmd59TurnsItOn) {
    make("sdhc");
    init_v2();
    EXPECT_EQ(command(59, 1)[0], 0x00);
    EXPECT_EQ(command(17, 0, 0, false)[0], 0x08);  // command CRC now checked
    EXPECT_EQ(command(24, 2)[0], 0x00);
    std::vector<uint8_t> data(512, 0x5A);
    std::vector<uint8_t> packet = {0xFE};
    packet.insert(packet.end(), data.begin(), data.end());
    uint16_t crc = crc16(data.data(), 512);
    packet.push_back(uint8_t(crc >> 8));
    packet.push_back(uint8_t(crc ^ 1));  // a wrong CRC
    exchange(packet);
    // Only the low five bits of the data response are defined, hence the mask. After a rejection
    // the write command has to be sent again.
    EXPECT_EQ(exchange({0xFF})[0] & 0x1F, 0x0B);  // data rejected: CRC error
    EXPECT_EQ(command(24, 2)[0], 0x00);
    packet.back() = uint8_t(crc);
    exchange(packet);
    EXPECT_EQ(exchange({0xFF})[0] & 0x1F, 0x05);
    // While programming, the card holds the line at 0x00. These bytes clock it until it is ready,
    // before the read back.
    std::vector<uint8_t> busy = exchange(std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(busy[0], 0x00);
    EXPECT_EQ(busy.back(), 0xFF);
    EXPECT_EQ(command(17, 2)[0], 0x00);
    EXPECT_EQ(data_block(), data);
}

TEST_F(SdModel, RemovedCardLeavesTheLineHigh) {
    make("sdhc");
    init_v2();
    world::sd_card_insert(*card, false);
    // Uses exchange() directly to see each byte on the line, since command() would reduce silence
    // to one 0xFF.
    EXPECT_EQ(exchange(frame(0, 0)), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(exchange(std::vector<uint8_t>(8, 0xFF)), std::vector<uint8_t>(8, 0xFF));
    world::sd_card_insert(*card, true);
    EXPECT_EQ(command(0, 0)[0], 0x01);
}

}  // namespace
