// File operations of `ombrix drive` on the drive's FAT volume (disk sector 1 on).
// Each throws std::runtime_error with a message for the user. finish() ends the
// session: changes reach the disk, which is then synced (on a board: its program
// reloads).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "board/drive_disk.h"

class drive_files {
public:
    virtual ~drive_files() = default;
    virtual void ls(const std::string &path) = 0;
    virtual std::string read(const std::string &path) = 0;
    virtual void write(const std::string &path, const std::string &data) = 0;
    virtual void remove(const std::string &path) = 0;
    virtual void mkdir(const std::string &path) = 0;
    virtual void rename(const std::string &old_path, const std::string &new_path) = 0;
    // Bytes in all and free.
    virtual void space(uint64_t *total, uint64_t *free) = 0;
    virtual void finish() = 0;
};

// Over the firmware's FAT library.
std::unique_ptr<drive_files> drive_files_open(drive_disk &disk);
