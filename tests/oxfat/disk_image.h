// Disk hooks of the FAT library over a host image: a file (pread/pwrite) or a memory
// buffer. The `drv` pointer handed to the library is a DiskImage.
#pragma once
#include <stdint.h>
#include <stddef.h>

struct DiskImage {
    int fd = -1;                 // file-backed when >= 0
    uint8_t *mem = nullptr;      // memory-backed otherwise
    uint32_t sectors = 0;
    bool write_protected = false;
    bool fail_io = false;        // every read/write fails (tests of error paths)
    uint64_t reads = 0, writes = 0;
};

// Opens (and with create_sectors != 0 creates/resizes) an image file.
bool disk_open_file(DiskImage *d, const char *path, uint32_t create_sectors, bool readonly);
void disk_close(DiskImage *d);
void disk_use_memory(DiskImage *d, uint8_t *mem, uint32_t sectors);
