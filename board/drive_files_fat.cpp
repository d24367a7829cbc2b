// `ombrix drive` file operations through the firmware's FAT library: a volume object
// whose native block operations are the drive's sectors (a running board over
// USB/IP, or the flash image), mounted as partition 1 of that disk.
#include "board/drive_files.h"

#include <stdio.h>
#include <string.h>

#include <stdexcept>

#include "extmod/vfs_fat.h"
#include "lib/oxfat/oxfat.h"

namespace {

// Runs the firmware's FAT library on top of a drive_disk. fat_files mounts a volume whose block
// callbacks forward to the disk, so each f_ call that needs sectors ends up in the disk's read or
// write. Exceptions from the disk stop at the callbacks and become error codes; check() turns the
// library's result codes back into exceptions. The operations that change something set a flag,
// and finish() uses it to decide whether the disk needs a sync.
const char *const FR_TEXT[] = {"ok", "disk error", "internal error", "not ready", "no such file",
                               "no such folder", "invalid name", "access denied (not empty, or a folder)",
                               "already exists", "invalid object", "write-protected", "invalid drive",
                               "not enabled", "no FAT volume", "format aborted", "timeout", "locked",
                               "not enough memory", "too many open files", "invalid parameter"};

// The library hands the address of this whole structure back to the callbacks, and that is how
// they find the disk.
struct volume {
    fs_user_mount_t vfs;
    drive_disk *disk;
};

volume *of(ks_obj_t self) { return static_cast<volume *>(KS_OBJ_TO_PTR(self)); }

// A C++ exception must not travel through the library's C code, so the detailed message is printed
// here and only a failure code is returned. The caller's check() then throws with the library's
// general text.
ks_uint_t read_blocks(ks_obj_t self, uint8_t *dest, uint32_t block, uint32_t n) {
    try {
        of(self)->disk->read(block, n, dest);
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "ombrix drive: %s\n", e.what());
        return 1;
    }
}

ks_uint_t write_blocks(ks_obj_t self, const uint8_t *src, uint32_t block, uint32_t n) {
    try {
        of(self)->disk->write(block, n, src);
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "ombrix drive: %s\n", e.what());
        return 1;
    }
}

bool ioctl(ks_obj_t self, uint32_t cmd, uint32_t, ks_int_t *out) {
    switch (cmd) {
        case KS_BLOCKDEV_IOCTL_INIT: *out = 0; return true;
        case KS_BLOCKDEV_IOCTL_SYNC: *out = 0; return true;  // the session syncs once, at its end
        // The count includes sector 0, because the library sees the whole disk and finds the
        // volume through the partition record there.
        case KS_BLOCKDEV_IOCTL_BLOCK_COUNT: *out = ks_int_t(of(self)->disk->sectors()); return true;
        case KS_BLOCKDEV_IOCTL_BLOCK_SIZE: *out = 512; return true;
        default: return false;
    }
}

void check(int res, const std::string &what) {
    if (res == FR_OK) return;
    // Result codes index the table, so its order must follow theirs: 4 gives "no such file". A
    // code outside the table becomes plain "error".
    const char *text = res >= 0 && res < int(sizeof FR_TEXT / sizeof *FR_TEXT) ? FR_TEXT[res] : "error";
    throw std::runtime_error(what + ": " + text);
}

// lib/a.py becomes /lib/a.py, and an empty path becomes the top folder.
std::string absolute(const std::string &path) { return path.empty() || path[0] != '/' ? "/" + path : path; }

class fat_files : public drive_files {
public:
    explicit fat_files(drive_disk &disk) {
        // Clears the whole structure first, so it must stay ahead of the assignments that follow.
        memset(&vol_, 0, sizeof vol_);
        vol_.disk = &disk;
        vol_.vfs.base.type = &ks_fat_vfs_type;
        ks_vfs_blockdev_init_native(&vol_.vfs.blockdev, KS_OBJ_FROM_PTR(&vol_), read_blocks, write_blocks, ioctl);
        // Has to be set before mounting, which uses it to pick the first entry of the partition
        // record.
        vol_.vfs.fatfs.part = 1;
        check(ks_vfs_fat_mount_volume(&vol_.vfs), "the drive");
    }
    ~fat_files() override {
        // Reached without finish() when an operation threw; the volume is unmounted but the disk
        // is not synced.
        if (!finished_) f_umount(fs());
    }

    void ls(const std::string &path) override {
        FF_DIR dir;
        FILINFO fno;
        check(f_opendir(fs(), &dir, absolute(path).c_str()), path.empty() ? "/" : path);
        for (;;) {
            int res = f_readdir(&dir, &fno);
            // An empty name marks the end of the folder.
            if (res != FR_OK || fno.fname[0] == 0) break;
            if (fno.fattrib & AM_DIR) printf("%10s  %s/\n", "", fno.fname);
            else printf("%10llu  %s\n", (unsigned long long)fno.fsize, fno.fname);
        }
        f_closedir(&dir);
    }
    std::string read(const std::string &path) override {
        FIL f;
        check(f_open(fs(), &f, absolute(path).c_str(), FA_READ), path);
        std::string data;
        char buf[4096];
        for (;;) {
            UINT got = 0;
            int res = f_read(&f, buf, sizeof buf, &got);
            if (res != FR_OK) {
                // check() throws here, so the file is closed first.
                f_close(&f);
                check(res, path);
            }
            data.append(buf, got);
            // A short read means the end of the file. A file of exactly 4096 bytes takes a second
            // read, which returns nothing.
            if (got < sizeof buf) break;
        }
        f_close(&f);
        return data;
    }
    void write(const std::string &path, const std::string &data) override {
        FIL f;
        check(f_open(fs(), &f, absolute(path).c_str(), FA_WRITE | FA_CREATE_ALWAYS), path);
        UINT put = 0;
        int res = f_write(&f, data.data(), UINT(data.size()), &put);
        // The file is closed before any result is checked, so that no throw leaves it open. The
        // close has its own result because the library may write the last data and the folder
        // entry only then.
        int closed = f_close(&f);
        check(res, path);
        check(closed, path);
        // On a full volume the library reports success with a short count, so the count has to be
        // compared.
        if (put != data.size()) throw std::runtime_error(path + ": the drive is full");
        changed_ = true;
    }
    void remove(const std::string &path) override {
        check(f_unlink(fs(), absolute(path).c_str()), path);
        changed_ = true;
    }
    void mkdir(const std::string &path) override {
        check(f_mkdir(fs(), absolute(path).c_str()), path);
        changed_ = true;
    }
    void rename(const std::string &old_path, const std::string &new_path) override {
        check(f_rename(fs(), absolute(old_path).c_str(), absolute(new_path).c_str()), old_path);
        changed_ = true;
    }
    void space(uint64_t *total, uint64_t *free) override {
        uint32_t clusters = 0;
        check(f_getfree(fs(), &clusters), "the drive");
        // Sizes are counted in clusters: 8 sectors to a cluster make 4096 bytes. The table's first
        // two entries are reserved and stand for no cluster, hence the 2 taken off below.
        uint64_t cluster_bytes = uint64_t(fs()->csize) * 512;
        *total = uint64_t(fs()->n_fatent - 2) * cluster_bytes;
        *free = uint64_t(clusters) * cluster_bytes;
    }
    void finish() override {
        // Unmounting comes before the sync, so the library is done with the disk by then. Without
        // a change there is no sync, so listing or reading does not reload a board's program.
        f_umount(fs());
        finished_ = true;
        if (changed_) vol_.disk->sync();
    }

private:
    FATFS *fs() { return &vol_.vfs.fatfs; }
    volume vol_;
    bool changed_ = false;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<drive_files> drive_files_open(drive_disk &disk) { return std::make_unique<fat_files>(disk); }
