// The board's drive as a disk of 512-byte sectors, reached either over USB/IP
// (mass storage on a running board) or straight in a flash image (no board runs
// on it: the image is locked while in use). Sector 0 is the generated partition
// record; the volume starts at sector 1.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class drive_disk {
public:
    virtual ~drive_disk() = default;
    virtual uint32_t sectors() = 0;
    // Throw std::runtime_error on failure.
    virtual void read(uint32_t sector, uint32_t count, uint8_t *buf) = 0;
    virtual void write(uint32_t sector, uint32_t count, const uint8_t *buf) = 0;
    // Ends a write burst (SYNCHRONIZE CACHE on a board: its program reloads).
    virtual void sync() = 0;
    virtual std::string where() = 0;
};

// Imports bus id 1-1 from the USB/IP server at 127.0.0.1:port.
std::unique_ptr<drive_disk> drive_disk_usbip(int port);
// The OMBRIXDSK partition of a flash image, locked for the tool's use; throws when a
// board (or another tool) holds the image.
std::unique_ptr<drive_disk> drive_disk_image(const std::string &path);

// The lock that keeps a board and the tool off the same image: takes an exclusive
// lock on the file (created if missing) and returns its descriptor (close-on-exec),
// or -1 with errno EWOULDBLOCK when someone else holds it.
int flash_image_lock(const std::string &path);
