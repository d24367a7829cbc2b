// `ombrix drive` file operations with mtools, for a build without the FAT library:
// the volume is copied into a working image, changed there, and only the sectors
// that differ are written back.
#include "board/drive_files.h"

#if !(__has_include("lib/oxfat/oxfat.h") && __has_include("extmod/vfs_fat.h") && \
      __has_include("supervisor/shared/filesystem_rules.h"))
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

// Carries out the file operations by running mtools programs on a copy of the volume. The
// constructor reads the whole volume into memory and into a file in a temporary folder, and the
// operations change only that file. File contents and captured output pass through one scratch
// file beside it. Nothing reaches the drive until finish() compares the file with the copy in
// memory and writes the differences, so leaving without it discards the changes.
extern char **environ;

namespace {

constexpr uint32_t SECTOR = 512;
// 2048 sectors are 1 MiB; the disk may split that further.
constexpr uint32_t CHUNK = 2048;  // sectors per transfer while copying

int quiet() {
    // Opened on the first call and then kept for all later ones.
    static int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// Runs an mtools program; its output and errors go to out_fd and err_fd (-1: ours).
int mtool(const std::vector<std::string> &args, int out_fd = -1, int err_fd = -1) {
    // The pointers borrow the strings in args, which stay alive until the program has ended. The
    // list has to end with a null pointer.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicated descriptors do not inherit close-on-exec, so the program keeps its output
    // while our own copy closes.
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    // Keeps mtools from rejecting the image over its strict checks of the disk geometry. The
    // program inherits the setting through environ.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    pid_t pid;
    // Returns an error number rather than setting errno.
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error(std::string("cannot run ") + args[0] + " (is mtools installed?)");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// "::" is how mtools names the image given with -i: lib becomes ::/lib.
std::string on_drive(const std::string &path) { return "::" + (path.empty() || path[0] != '/' ? "/" + path : path); }

void require(int rc, const std::string &what) {
    if (rc != 0) throw std::runtime_error(what);
}

class mtools_files : public drive_files {
public:
    explicit mtools_files(drive_disk &disk) : disk_(disk) {
        char tmpl[] = "/tmp/ombrix-drive-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("cannot make a temporary folder: ") + strerror(errno));
        dir_ = tmpl;
        image_ = dir_ + "/volume.img";
        // The partition record at disk sector 0 is left out, so volume sector s is always disk
        // sector 1 + s.
        uint32_t n = disk.sectors() - 1;
        original_.resize(size_t(n) * SECTOR);
        // The last piece may be shorter: 5000 sectors are read as 2048, 2048 and 904.
        for (uint32_t s = 0; s < n; s += CHUNK) disk.read(1 + s, n - s < CHUNK ? n - s : CHUNK, original_.data() + size_t(s) * SECTOR);
        std::ofstream f(image_, std::ios::binary);
        f.write(reinterpret_cast<const char *>(original_.data()), std::streamsize(original_.size()));
        if (!f) throw std::runtime_error("cannot write the working copy in " + dir_);
    }
    ~mtools_files() override {
        // The folder can only be removed once it is empty. The scratch file may not exist, in
        // which case its unlink fails without effect.
        unlink(image_.c_str());
        unlink(scratch().c_str());
        rmdir(dir_.c_str());
    }
    void ls(const std::string &path) override {
        require(mtool({"mdir", "-i", image_, on_drive(path)}), "no folder " + path + " on the drive");
    }
    std::string read(const std::string &path) override {
        // The scratch file may be left from an earlier operation; the options keep mcopy from
        // stopping to ask about overwriting.
        require(mtool({"mcopy", "-n", "-o", "-i", image_, on_drive(path), scratch()}, -1, quiet()),
                "no file " + path + " on the drive");
        std::ifstream f(scratch(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    void write(const std::string &path, const std::string &data) override {
        // The unnamed stream is closed at the end of this statement, so the data is in the file
        // before mcopy reads it.
        std::ofstream(scratch(), std::ios::binary) << data;
        require(mtool({"mcopy", "-o", "-i", image_, scratch(), on_drive(path)}), "cannot write " + path);
    }
    void remove(const std::string &path) override {
        // mdel removes files and mrd empty folders. The path may be either, so a failure of the
        // first is not yet an error.
        if (mtool({"mdel", "-i", image_, on_drive(path)}, -1, quiet()) != 0)
            require(mtool({"mrd", "-i", image_, on_drive(path)}, -1, quiet()), "cannot remove " + path);
    }
    void mkdir(const std::string &path) override {
        require(mtool({"mmd", "-i", image_, on_drive(path)}, -1, quiet()), "cannot make the folder " + path);
    }
    void rename(const std::string &old_path, const std::string &new_path) override {
        require(mtool({"mmove", "-i", image_, on_drive(old_path), on_drive(new_path)}, -1, quiet()),
                "cannot move " + old_path);
    }
    void space(uint64_t *total, uint64_t *free) override {
        // The listing has to be parsed, so it goes into the scratch file, emptied first so that
        // nothing older is read.
        int fd = open(scratch().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int rc = mtool({"mdir", "-i", image_, "::"}, fd, quiet());
        close(fd);
        require(rc, "no FAT volume on the drive");
        *total = uint64_t(disk_.sectors() - 1) * SECTOR;
        *free = 0;
        std::ifstream f(scratch());
        for (std::string line; std::getline(f, line);) {
            if (line.find("bytes free") == std::string::npos) continue;
            std::string digits;
            // mdir may group the digits with spaces, so they are collected one by one: "1 234 567
            // bytes free" gives 1234567.
            for (char c : line)
                if (c >= '0' && c <= '9') digits += c;
            *free = std::stoull(digits);
        }
    }
    // Writes every changed sector back (runs of them in one command), then syncs.
    void finish() override {
        std::ifstream f(image_, std::ios::binary);
        std::vector<uint8_t> now((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Equal sizes keep the comparison below inside both buffers.
        if (now.size() != original_.size()) throw std::runtime_error("the working copy changed size");
        uint32_t n = uint32_t(now.size() / SECTOR), written = 0;
        auto differs = [&](uint32_t s) {
            return memcmp(now.data() + size_t(s) * SECTOR, original_.data() + size_t(s) * SECTOR, SECTOR) != 0;
        };
        for (uint32_t s = 0; s < n;) {
            if (!differs(s)) {
                s++;
                continue;
            }
            // Extends the run over neighbouring changed sectors, up to 128. If volume sectors 10
            // to 12 and 20 changed, disk sectors 11 to 13 go out in one write and sector 21 in
            // another.
            uint32_t e = s;
            while (e < n && e - s < 128 && differs(e)) e++;
            disk_.write(1 + s, e - s, now.data() + size_t(s) * SECTOR);
            written += e - s;
            s = e;
        }
        // With nothing written there is no sync, so reading does not reload a board's program.
        if (written) disk_.sync();
        // The written state becomes the new basis for comparison, so a second call would write
        // only later changes.
        original_.swap(now);
    }

private:
    std::string scratch() const { return dir_ + "/out"; }
    drive_disk &disk_;
    std::string dir_, image_;
    std::vector<uint8_t> original_;
};

}  // namespace

std::unique_ptr<drive_files> drive_files_open(drive_disk &disk) { return std::make_unique<mtools_files>(disk); }
#endif
