// The SD card protocol in SPI mode. Every card operation runs with the bus locked
// and configured and the card selected; afterwards the card is deselected and given
// eight more clocks. All waits are bounded by the supervisor millisecond clock.
#include "shared-module/sdcardio/SDCard.h"

#include <errno.h>
#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/time/__init__.h"

namespace {

// Limits in milliseconds. wait_for checks its limit only after a byte has been read, so a wait
// reads at least one byte and may overrun by one transfer.
constexpr uint32_t READY_MS = 300, RESPONSE_MS = 500, TOKEN_MS = 500, WRITE_RESPONSE_MS = 500, BUSY_MS = 500,
                   INIT_MS = 500, BUS_LOCK_MS = 250, V2_RETRY_MS = 50;
constexpr uint8_t TOKEN_DATA = 0xFE, TOKEN_MULTI_WRITE = 0xFC, TOKEN_STOP = 0xFD;

// What the host clocks out while reading.
const uint8_t idle_bytes[512] = {
#define X8 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
#define X64 X8, X8, X8, X8, X8, X8, X8, X8
    X64, X64, X64, X64, X64, X64, X64, X64
#undef X64
#undef X8
};

uint64_t now_ms(void) { return common_hal_time_monotonic_ms(); }

// A card sends only while it is clocked, so reading means writing 0xFF for the same length.
// idle_bytes limits one transfer to 512 bytes: a 600-byte read would go out as 512 and then 88.
bool bus_read(sdcardio_sdcard_obj_t *self, uint8_t *buf, size_t len) {
    while (len > 0) {
        size_t n = len < sizeof idle_bytes ? len : sizeof idle_bytes;
        if (!common_hal_busio_spi_transfer(self->bus, idle_bytes, buf, n)) return false;
        buf += n;
        len -= n;
    }
    return true;
}

bool bus_write(sdcardio_sdcard_obj_t *self, const uint8_t *buf, size_t len) {
    return common_hal_busio_spi_write(self->bus, buf, len);
}

// Reads bytes until `accept` takes one, for at most `ms`; -1 on time-out or bus error.
template <typename Accept>
int wait_for(sdcardio_sdcard_obj_t *self, uint32_t ms, Accept accept) {
    uint64_t start = now_ms();
    do {
        uint8_t b;
        if (!bus_read(self, &b, 1)) return -1;
        if (accept(b)) return b;
    } while (now_ms() - start < ms);
    return -1;
}

bool wait_ready(sdcardio_sdcard_obj_t *self, uint32_t ms) {
    return wait_for(self, ms, [](uint8_t b) { return b == 0xFF; }) >= 0;
}

// CRC-7, most significant bit first, with the spare top bit masked off at the end. For CMD0 with
// argument 0 the bytes 40 00 00 00 00 give 0x4A, which cmd shifts and completes with the end bit
// to 0x95.
uint8_t crc7(const uint8_t *data, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t d = data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc <<= 1;
            if ((d ^ crc) & 0x80) crc ^= 0x09;
            d <<= 1;
        }
    }
    return crc & 0x7F;
}

// On true the bus is locked and the card selected, so extraclock_and_unlock_bus has to follow on
// every path. On false nothing is held and the caller must return without it.
bool lock_and_configure_bus(sdcardio_sdcard_obj_t *self) {
    if (common_hal_sdcardio_sdcard_deinited(self)) return false;
    if (!common_hal_busio_spi_wait_for_lock(self->bus, BUS_LOCK_MS)) return false;
    // Without a usable collected heap only a card marked persistent_mount may go on. The lock is
    // already taken by now, so it is given back before refusing.
    if (!gc_alloc_possible() && !self->persistent_mount) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    common_hal_busio_spi_configure(self->bus, (uint32_t)self->baudrate, 0, 0, 8);
    common_hal_digitalio_digitalinout_set_value(self->cs, false);
    return true;
}

// Deselect first, then clock: a card lets go of its output line only on clocks that follow the
// rise of chip select. The lock is kept until then so that no other device meets a driven line.
void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t *self) {
    common_hal_digitalio_digitalinout_set_value(self->cs, true);
    bus_write(self, idle_bytes, 1);
    common_hal_busio_spi_unlock(self->bus);
}

// Ends an open multi-block write: the stop token, then the card's busy signal.
int end_multi_write(sdcardio_sdcard_obj_t *self) {
    // Cleared before anything can fail, so a stop that goes wrong is not sent again by the next
    // command.
    self->in_cmd25 = false;
    const uint8_t stop[2] = {TOKEN_STOP, 0xFF};
    if (!bus_write(self, stop, sizeof stop)) return -EIO;
    return wait_for(self, BUSY_MS, [](uint8_t b) { return b == 0x00; }) >= 0 ? 0 : -EIO;
}

// One command; the R1 answer (>= 0) or a negative errno.
int cmd(sdcardio_sdcard_obj_t *self, uint8_t command, uint32_t arg, uint8_t *response, size_t response_len,
    bool data_block, bool wait) {
    // An open write stream has to be ended before another command, so it is closed here and
    // callers need not check for it.
    if (self->in_cmd25 && end_multi_write(self) != 0) return -EIO;
    uint8_t frame[6] = {uint8_t(0x40 | command), uint8_t(arg >> 24), uint8_t(arg >> 16), uint8_t(arg >> 8),
                        uint8_t(arg), 0};
    frame[5] = uint8_t(crc7(frame, 5) << 1 | 1);
    if (wait && !wait_ready(self, READY_MS)) return -ETIMEDOUT;
    if (!bus_write(self, frame, sizeof frame)) return -EIO;
    // R1 is the first byte with its top bit clear; the idle 0xFF bytes before it are skipped.
    // Status bits set in it come back as a positive value, not as an errno.
    int r1 = wait_for(self, RESPONSE_MS, [](uint8_t b) { return !(b & 0x80); });
    if (r1 < 0) return -EIO;
    if (response == nullptr) return r1;
    if (data_block && wait_for(self, TOKEN_MS, [](uint8_t b) { return b == TOKEN_DATA; }) < 0) return -EIO;
    if (!bus_read(self, response, response_len)) return -EIO;
    // The block's CRC has to be clocked out too, or its bytes would be taken for the next answer.
    if (data_block) {
        uint8_t crc[2];
        if (!bus_read(self, crc, sizeof crc)) return -EIO;
    }
    return r1;
}

// The capacity from the CSD register, in 512-byte blocks; 0 for an unknown format.
uint32_t sectors_from_csd(const uint8_t *csd) {
    // Every value but 1 is decoded with the older layout, so initialise_card turns away 2 and 3
    // before calling.
    int version = csd[0] >> 6;
    if (version == 1) {
        // C_SIZE is 22 bits (69:48): the low six bits of byte 7, then bytes 8 and 9.
        uint32_t c_size = uint32_t(csd[7] & 0x3F) << 16 | uint32_t(csd[8]) << 8 | csd[9];
        // The unit is 1024 blocks: C_SIZE 15159 gives 15160 * 1024 = 15523840 blocks, about 7.9
        // GB.
        return (c_size + 1) * 1024;
    }
    // With a length code of 10, a multiplier code of 7 and C_SIZE 3839 this gives (1024 / 512) *
    // 512 * 3840 = 3932160 blocks.
    uint32_t block_length = 1u << (csd[5] & 0x0F);
    uint32_t mult = 1u << ((((csd[9] & 0x03) << 1) | (csd[10] >> 7)) + 2);
    uint32_t c_size = uint32_t(csd[6] & 0x03) << 10 | uint32_t(csd[7]) << 2 | csd[8] >> 6;
    return (block_length / 512) * mult * (c_size + 1);
}

// Runs with the bus locked and at the slow rate. The order matters: CMD0 resets the card into SPI
// mode, CMD8 tells the generations apart, CMD41 finishes initialisation, and only then are the CSD
// and the block length dealt with.
ks_rom_error_text_t initialise_card(sdcardio_sdcard_obj_t *self) {
    common_hal_digitalio_digitalinout_set_value(self->cs, true);
    uint8_t wake[10];
    memset(wake, 0xFF, sizeof wake);
    // Ten bytes are 80 clocks with the card deselected; a card needs at least 74 before its first
    // command.
    bus_write(self, wake, sizeof wake);
    common_hal_digitalio_digitalinout_set_value(self->cs, false);
    self->in_cmd25 = false;

    bool idle = false;
    for (int attempt = 0; attempt < 5 && !idle; attempt++) {
        wait_ready(self, READY_MS);
        // The answer 1 is the idle bit alone. wait_ready has just run and its time-out is not
        // fatal, so cmd is told not to wait and CMD0 goes out even to a card that seems busy.
        idle = cmd(self, 0, 0, nullptr, 0, true, false) == 1;
    }
    if (!idle) return KS_ERROR_TEXT("no SD card");

    uint8_t r7[4];
    // A card that knows CMD8 answers 1 (idle); an older one answers 5, which is idle plus illegal
    // command.
    int r1 = cmd(self, 8, 0x1AA, r7, sizeof r7, false, true);
    if (r1 == 1) {
        uint64_t start = now_ms();
        uint8_t ocr[4];
        while (true) {
            if (now_ms() - start >= INIT_MS) return KS_ERROR_TEXT("timeout waiting for v2 card");
            common_hal_time_delay_ms(V2_RETRY_MS);
            cmd(self, 58, 0, ocr, sizeof ocr, false, true);
            cmd(self, 55, 0, nullptr, 0, false, true);
            // Bit 30 announces that the host handles high-capacity cards. CMD55 marks the
            // following command as application-specific, so nothing may come between the two.
            if (cmd(self, 41, 0x40000000, nullptr, 0, false, true) == 0) break;
        }
        // The capacity bit counts only once initialisation is over, hence another CMD58 after the
        // loop.
        if (cmd(self, 58, 0, ocr, sizeof ocr, false, true) >= 0 && (ocr[0] & 0x40)) self->cdv = 1;
    } else if (r1 == 5) {
        uint64_t start = now_ms();
        while (cmd(self, 41, 0, nullptr, 0, false, true) != 0) {
            if (now_ms() - start >= INIT_MS) return KS_ERROR_TEXT("timeout waiting for v1 card");
        }
    } else {
        return KS_ERROR_TEXT("couldn't determine SD card version");
    }

    uint8_t csd[16];
    if (cmd(self, 9, 0, csd, sizeof csd, true, true) != 0) return KS_ERROR_TEXT("no response from SD card");
    int version = csd[0] >> 6;
    if (version >= 2) return KS_ERROR_TEXT("SD card CSD format not supported");
    self->sectors = sectors_from_csd(csd);

    if (cmd(self, 16, 512, nullptr, 0, false, true) != 0) return KS_ERROR_TEXT("can't set 512 block size");
    return nullptr;
}

}  // namespace

ks_rom_error_text_t common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus,
    digitalio_digitalinout_obj_t *cs, int baudrate, bool *bus_unavailable) {
    self->bus = bus;
    self->cs = cs;
    self->cdv = 512;
    // Cards are identified at 400 kHz or less. The caller's rate is stored only after success and
    // takes effect the next time the bus is configured.
    self->baudrate = 250000;
    self->sectors = 0;
    self->next_block = 0;
    self->in_cmd25 = false;
    self->persistent_mount = false;
    common_hal_digitalio_digitalinout_switch_to_output(cs, true, DRIVE_MODE_PUSH_PULL);
    *bus_unavailable = false;
    if (!lock_and_configure_bus(self)) {
        *bus_unavailable = true;
        return nullptr;
    }
    ks_rom_error_text_t failure = initialise_card(self);
    extraclock_and_unlock_bus(self);
    if (failure == nullptr) self->baudrate = baudrate;
    return failure;
}

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) {
    return self->bus == nullptr || common_hal_busio_spi_deinited(self->bus);
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (self->bus == nullptr) return;
    // Sync needs the bus and the select line, so it comes before both are cleared. Its result is
    // dropped: deinitialising goes on even if the bus cannot be locked.
    common_hal_sdcardio_sdcard_sync(self);
    if (self->own_cs && self->cs != nullptr) common_hal_digitalio_digitalinout_deinit(self->cs);
    self->cs = nullptr;
    self->bus = nullptr;
}

uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) { return self->sectors; }

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!lock_and_configure_bus(self)) return -ETIMEDOUT;
    int r = self->in_cmd25 ? end_multi_write(self) : 0;
    extraclock_and_unlock_bus(self);
    return r;
}

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, uint8_t *buf,
    uint32_t count) {
    if (!lock_and_configure_bus(self)) return -ETIMEDOUT;
    int r;
    if (count == 1) {
        // With cdv 512, block 8 becomes byte address 4096; with cdv 1 it stays 8.
        r = cmd(self, 17, start_block * (uint32_t)self->cdv, buf, 512, true, true);
    } else {
        r = cmd(self, 18, start_block * (uint32_t)self->cdv, nullptr, 0, false, true);
        for (uint32_t i = 0; r == 0 && i < count; i++, buf += 512) {
            uint8_t crc[2];
            if (wait_for(self, TOKEN_MS, [](uint8_t b) { return b == TOKEN_DATA; }) < 0) {
                r = -EIO;
            } else if (!bus_read(self, buf, 512) || !bus_read(self, crc, sizeof crc)) {
                r = -EIO;
            }
        }
        // Sent even after a failure, to stop a card that may still be streaming. It cannot wait
        // for 0xFF first, because the line may be carrying block data.
        int status = cmd(self, 12, 0, nullptr, 0, false, false);
        if (r == 0) {
            // The card may answer busy bytes after the stop; bounded like any answer.
            uint64_t start = now_ms();
            while (status > 0) {
                uint8_t b;
                if (!bus_read(self, &b, 1) || now_ms() - start >= RESPONSE_MS) {
                    status = -EIO;
                    break;
                }
                if (b & 0x80) break;
                status = b;
            }
            r = status;
        }
    }
    extraclock_and_unlock_bus(self);
    return r;
}

int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, const uint8_t *buf,
    uint32_t count) {
    if (!lock_and_configure_bus(self)) return -ETIMEDOUT;
    int r = 0;
    // A call that continues where the last one ended needs no command: after four blocks written
    // at 100, next_block is 104 and a write at 104 goes straight to its data. Any other start
    // makes cmd end the old stream before opening the new one.
    if (!self->in_cmd25 || start_block != self->next_block) {
        r = cmd(self, 25, start_block * (uint32_t)self->cdv, nullptr, 0, false, true);
        if (r < 0) {
            extraclock_and_unlock_bus(self);
            return r;
        }
        self->in_cmd25 = true;
    }
    for (uint32_t i = 0; r == 0 && i < count; i++, buf += 512) {
        self->next_block = start_block + i;
        if (!wait_ready(self, READY_MS)) {
            r = -ETIMEDOUT;
            break;
        }
        const uint8_t token = TOKEN_MULTI_WRITE;
        const uint8_t crc[2] = {0xFF, 0xFF};
        if (!bus_write(self, &token, 1) || !bus_write(self, buf, 512) || !bus_write(self, crc, 2)) {
            r = -EIO;
            break;
        }
        // A data response has the form xxx0sss1, so the mask skips idle 0xFF bytes. 0xE5 ends in
        // 0x05, which means accepted; 0x0B and 0x0D match the form but report errors.
        int response = wait_for(self, WRITE_RESPONSE_MS, [](uint8_t b) { return (b & 0x11) == 0x01; });
        if (response < 0 || (response & 0x1F) != 0x05) {
            r = -EIO;
            break;
        }
        if (wait_for(self, BUSY_MS, [](uint8_t b) { return b != 0x00; }) < 0) r = -EIO;
    }
    if (r == 0) {
        // in_cmd25 stays set, so the stream remains open until another command or a sync ends it.
        self->next_block = start_block + count;
    } else {
        self->in_cmd25 = false;
    }
    extraclock_and_unlock_bus(self);
    return r;
}
