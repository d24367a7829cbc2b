// `ombrix drive`: the board's drive from this computer. A running board is reached
// over USB/IP, so a saved file reaches it as a computer's save does (changed
// sectors written, then SYNCHRONIZE CACHE, which reloads the program); without a
// board the flash image is used directly, locked so that a board cannot start on
// it meanwhile. The file-system work is done by the firmware's FAT library.
#include "board/drive_command.h"

#include <stdio.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "board/drive_disk.h"
#include "board/drive_files.h"
#include "board/options.h"

namespace {

// Turns one command line into one operation on the drive. The parsed options choose a disk, over
// USB/IP or in the flash image, and a file layer opened on that disk carries out the chosen
// subcommand. Failures below arrive as exceptions, which end in one message and exit status 1.
// finish() must follow a successful operation, since that is where changes are completed and
// synced.
std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// Reads the whole file into memory, in binary mode so that the bytes stay as they are.
std::string slurp(const std::string &local) {
    std::ifstream f(local, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + local);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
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
    // Exactly one subcommand is required, so exactly one branch of the chain below runs.
    app.require_subcommand(1);
    // The subcommands share these variables, which works because only one of them is parsed: mv,
    // for example, stores its old name in path.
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
        // A request for help also arrives as this exception; exit() prints the fitting text and
        // returns the exit status.
        return app.exit(e);
    }
    // Port 0 means "use the flash image" below, so a bare --usbip must get the default port here.
    if (app.count("--usbip") && usbip_port == 0) usbip_port = 3240;
    try {
        // The file layer works through the disk, so the disk is declared first and destroyed last.
        std::unique_ptr<drive_disk> disk = usbip_port ? drive_disk_usbip(usbip_port) : drive_disk_image(flash);
        std::unique_ptr<drive_files> files = drive_files_open(*disk);
        if (*ls) {
            files->ls(path);
        } else if (*cat) {
            std::cout << files->read(path);
        } else if (*get) {
            std::string data = files->read(path);
            // Without a local name, lib/a.py is saved as a.py in the current folder.
            std::string out = local.empty() ? base_name(path) : local;
            std::ofstream f(out, std::ios::binary);
            f << data;
            if (!f) throw std::runtime_error("cannot write " + out);
        } else if (*put) {
            files->write(path.empty() ? base_name(local) : path, slurp(local));
        } else if (*rm) {
            files->remove(path);
        } else if (*mkdir_cmd) {
            files->mkdir(path);
        } else if (*mv) {
            files->rename(path, target);
        } else if (*df) {
            uint64_t total = 0, free = 0;
            files->space(&total, &free);
            // The casts match %llu whatever type uint64_t is on the platform.
            printf("%s: %llu bytes, %llu bytes free\n", disk->where().c_str(), (unsigned long long)total,
                   (unsigned long long)free);
        }
        // Runs after reading commands too. An exception from the operation jumps past it, so a
        // failed command does not reach the sync.
        files->finish();
    } catch (const std::exception &e) {
        fprintf(stderr, "ombrix drive: %s\n", e.what());
        return 1;
    }
    return 0;
}
