// `ombrix drive`: the board's drive from this computer. A running board is reached
// over USB/IP, so a saved file reaches it as a computer's save does (changed
// sectors written, then SYNCHRONIZE CACHE, which reloads the program); without a
// board the flash image is used directly, locked so that a board cannot start on
// it meanwhile. The file-system work is done by mtools on a working copy of the
// volume, and only the sectors that changed go back to the drive.
#include "board/drive_command.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "board/drive_disk.h"
#include "board/options.h"

extern char **environ;

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t CHUNK = 2048;  // sectors per transfer while copying

struct working_copy {
    std::string dir, image;
    std::vector<uint8_t> original;

    explicit working_copy(drive_disk &disk) {
        char tmpl[] = "/tmp/ombrix-drive-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error(std::string("cannot make a temporary folder: ") + strerror(errno));
        dir = tmpl;
        image = dir + "/volume.img";
        uint32_t n = disk.sectors() - 1;
        original.resize(size_t(n) * SECTOR);
        for (uint32_t s = 0; s < n; s += CHUNK) {
            uint32_t k = n - s < CHUNK ? n - s : CHUNK;
            disk.read(1 + s, k, original.data() + size_t(s) * SECTOR);
        }
        std::ofstream f(image, std::ios::binary);
        f.write(reinterpret_cast<const char *>(original.data()), std::streamsize(original.size()));
        if (!f) throw std::runtime_error("cannot write the working copy in " + dir);
    }
    ~working_copy() {
        unlink(image.c_str());
        unlink((dir + "/out").c_str());
        rmdir(dir.c_str());
    }
    // Writes back the sectors that differ, in runs; returns how many.
    uint32_t write_back(drive_disk &disk) {
        std::ifstream f(image, std::ios::binary);
        std::vector<uint8_t> now((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (now.size() != original.size()) throw std::runtime_error("the working copy changed size");
        uint32_t n = uint32_t(now.size() / SECTOR), written = 0;
        auto differs = [&](uint32_t s) {
            return memcmp(now.data() + size_t(s) * SECTOR, original.data() + size_t(s) * SECTOR, SECTOR) != 0;
        };
        for (uint32_t s = 0; s < n;) {
            if (!differs(s)) {
                s++;
                continue;
            }
            uint32_t e = s;
            while (e < n && e - s < 128 && differs(e)) e++;
            disk.write(1 + s, e - s, now.data() + size_t(s) * SECTOR);
            written += e - s;
            s = e;
        }
        if (written) disk.sync();
        original.swap(now);
        return written;
    }
};

// Runs an mtools program on the working copy; its output and errors go to out_fd
// and err_fd (-1: ours).
int mtool(const std::vector<std::string> &args, int out_fd = -1, int err_fd = -1) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLS_NO_VFAT", "0", 1);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error(std::string("cannot run ") + args[0] + " (is mtools installed?)");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int quiet() {
    static int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

std::string on_drive(const std::string &path) { return "::" + (path.empty() || path[0] != '/' ? "/" + path : path); }

void require(int rc, const std::string &what) {
    if (rc != 0) throw std::runtime_error(what);
}

std::unique_ptr<drive_disk> open_disk(const std::string &flash, int usbip_port) {
    if (usbip_port) return drive_disk_usbip(usbip_port);
    return drive_disk_image(flash);
}

}  // namespace

int ombrix_drive_main(int argc, char **argv) {
    CLI::App app{"Lists and changes the files on the board's drive. With --usbip the drive of a running board "
                 "is used over USB/IP (saving a file reloads its program); otherwise the flash image, which no "
                 "board may be running on.",
                 "ombrix drive"};
    std::string flash = default_flash_path();
    int usbip_port = 0;
    app.add_option("--flash", flash, "flash image (default: $XDG_DATA_HOME/ombrix/flash.img)");
    app.add_option("--usbip", usbip_port, "USB/IP port of a running board on 127.0.0.1 (the board's --usbip)")
        ->expected(0, 1)
        ->default_str("3240");
    app.require_subcommand(1);
    std::string path, local, target;
    auto *ls = app.add_subcommand("ls", "list a folder of the drive");
    ls->add_option("path", path, "folder (default: the top)");
    auto *cat = app.add_subcommand("cat", "write a file of the drive to standard output");
    cat->add_option("path", path, "file on the drive")->required();
    auto *get = app.add_subcommand("get", "copy a file from the drive");
    get->add_option("path", path, "file on the drive")->required();
    get->add_option("local", local, "where to put it (default: its name, here)");
    auto *put = app.add_subcommand("put", "copy a file to the drive");
    put->add_option("local", local, "file on this computer")->required()->check(CLI::ExistingFile);
    put->add_option("path", path, "where on the drive (default: its name, at the top)");
    auto *rm = app.add_subcommand("rm", "remove a file or an empty folder");
    rm->add_option("path", path, "file or folder on the drive")->required();
    auto *mkdir_cmd = app.add_subcommand("mkdir", "make a folder");
    mkdir_cmd->add_option("path", path, "folder on the drive")->required();
    auto *mv = app.add_subcommand("mv", "rename or move a file or folder");
    mv->add_option("old", path, "file or folder on the drive")->required();
    mv->add_option("new", target, "its new path")->required();
    auto *df = app.add_subcommand("df", "show the drive's size and free space");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e);
    }
    if (app.count("--usbip") && usbip_port == 0) usbip_port = 3240;
    try {
        std::unique_ptr<drive_disk> disk = open_disk(flash, usbip_port);
        working_copy copy(*disk);
        const std::string img = copy.image;
        if (*ls) {
            require(mtool({"mdir", "-i", img, on_drive(path)}), "no folder " + path + " on the drive");
        } else if (*cat || *get) {
            std::string out = *cat ? copy.dir + "/out" : (local.empty() ? path.substr(path.rfind('/') + 1) : local);
            require(mtool({"mcopy", "-n", "-o", "-i", img, on_drive(path), out}), "no file " + path + " on the drive");
            if (*cat) {
                std::ifstream f(out, std::ios::binary);
                std::cout << f.rdbuf();
            }
        } else if (*put) {
            if (path.empty()) path = local.substr(local.rfind('/') + 1);
            require(mtool({"mcopy", "-o", "-i", img, local, on_drive(path)}), "cannot put " + local + " as " + path);
        } else if (*rm) {
            if (mtool({"mdel", "-i", img, on_drive(path)}, -1, quiet()) != 0)
                require(mtool({"mrd", "-i", img, on_drive(path)}), "cannot remove " + path);
        } else if (*mkdir_cmd) {
            require(mtool({"mmd", "-i", img, on_drive(path)}), "cannot make the folder " + path);
        } else if (*mv) {
            require(mtool({"mmove", "-i", img, on_drive(path), on_drive(target)}), "cannot move " + path);
        } else if (*df) {
            uint32_t total = disk->sectors() - 1;
            printf("%s: %u sectors of 512 bytes (%.1f MB)\n", disk->where().c_str(), total, total * 512.0 / 1e6);
            std::string out = copy.dir + "/out";
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            int rc = mtool({"mdir", "-i", img, "::"}, fd, quiet());
            close(fd);
            require(rc, "no FAT volume on the drive");
            std::ifstream f(out);
            for (std::string line; std::getline(f, line);)
                if (line.find("bytes free") != std::string::npos) printf("%s\n", line.substr(line.find_first_not_of(' ')).c_str());
        }
        copy.write_back(*disk);
    } catch (const std::exception &e) {
        fprintf(stderr, "ombrix drive: %s\n", e.what());
        return 1;
    }
    return 0;
}
