// Fuzz target of the FAT library: the input is a disk image (a 3-byte header gives the
// device size in sectors, the partition number and after how many writes the disk starts
// failing, the rest is the start of the image, the remainder reads as zeros). It is mounted, walked, read, written, renamed,
// truncated, relabelled and remounted. Disk accesses outside the device abort, so
// libFuzzer reports them like crashes; loops show up as timeouts.
//
// Built two ways: with -DOXFAT_LIBFUZZER as a libFuzzer target (clang, AddressSanitizer),
// and as a standalone driver for ctest:
//   fuzz_oxfat --corpus DIR            run every file of DIR once
//   fuzz_oxfat --random SEED N DIR     N mutations of the files of DIR, fixed seed
#include "lib/oxfat/oxfat.h"
#include <algorithm>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Turns a byte string into a small disk in memory and drives the FAT library over it. The entry
// point builds the image, points g_disk at it and mounts it; the disk hooks reach the same struct
// through fs.drv. A first walk collects the paths that exercise() then changes, and a second mount
// and walk read back whatever those changes left, with write failures switched off. Without
// libFuzzer, main() feeds the same entry point from a folder, either as is or mutated.
struct FuzzDisk {
    uint8_t *img;
    uint32_t sectors;
    // Counts write calls, not sectors: with fail_after 7 the first seven calls succeed and each
    // later one fails.
    uint32_t writes, fail_after;   // fail_after 0: writes never fail
};

FuzzDisk g_disk;
// Scratch space shared by reads and writes; the data read into it is never checked.
uint8_t g_buf[65536];

// Lists a directory depth first. A damaged image can hold directories that loop back on
// themselves, so three limits apply: 64 entries per directory, no descent below depth 4, and a
// budget passed by reference that the whole recursion shares.
void walk(FATFS *fs, const std::string &path, int depth, std::vector<std::string> &files,
          std::vector<std::string> &dirs, int &budget) {
    FF_DIR d;
    if (f_opendir(fs, &d, path.c_str()) != FR_OK) return;
    for (int n = 0; n < 64 && budget > 0; n++, budget--) {
        FILINFO fi;
        // An empty name marks the end of the directory; a read error ends the listing too.
        if (f_readdir(&d, &fi) != FR_OK || !fi.fname[0]) break;
        // The root is dropped before joining, so its entry A becomes /A and not //A.
        std::string p = (path == "/" ? "" : path) + "/" + fi.fname;
        FILINFO st;
        // The result is ignored; the call makes the library look up by path a name it has just
        // listed.
        f_stat(fs, p.c_str(), &st);
        if (fi.fattrib & AM_DIR) {
            dirs.push_back(p);
            if (depth < 4) walk(fs, p, depth + 1, files, dirs, budget);
        } else {
            files.push_back(p);
            FIL f;
            if (f_open(fs, &f, p.c_str(), FA_READ) == FR_OK) {
                UINT br;
                f_read(&f, g_buf, 1000, &br);
                f_lseek(&f, f_size(&f) / 2);
                f_read(&f, g_buf, sizeof(g_buf), &br);
                uint32_t need = 0;
                static uint32_t tbl[64];
                // The first call passes no table and only asks for the size; the second offers
                // room for 64 entries and may be refused for a very fragmented file.
                if (f_linkmap(&f, nullptr, &need) == FR_OK) {
                    uint32_t len = 64;
                    if (f_linkmap(&f, tbl, &len) == FR_OK) {
                        f_lseek(&f, 3);
                        f_read(&f, g_buf, 5000, &br);
                    }
                }
                f_close(&f);
            }
        }
    }
    f_closedir(&d);
}

// Results are mostly ignored because a damaged, full or failing disk may refuse any step, and the
// later steps must still run on what is left.
void exercise(FATFS *fs) {
    std::vector<std::string> files, dirs;
    int budget = 300;
    walk(fs, "/", 0, files, dirs, budget);
    char label[OXFAT_LABEL_BUF];
    uint32_t serial, nfree;
    f_getlabel(fs, label, &serial);
    f_getfree(fs, &nfree);
    FIL f;
    memset(g_buf, 'x', 4000);
    if (f_open(fs, &f, "/fuzz new file with a long name.txt", FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        UINT bw;
        f_write(&f, g_buf, 3000, &bw);
        // The seek lands 7000 bytes past the 3000 just written, so the file has to grow across a
        // gap.
        f_lseek(&f, 10000);
        f_write(&f, g_buf, 100, &bw);
        f_close(&f);
    }
    f_mkdir(fs, "/fuzzdir");
    f_rename(fs, "/fuzz new file with a long name.txt", "/fuzzdir/moved.txt");
    if (!files.empty()) {
        const std::string &p = files[0];
        if (f_open(fs, &f, p.c_str(), FA_READ | FA_WRITE) == FR_OK) {
            UINT bw;
            // For a file of 1000 bytes this seeks to 1700, writes up to 3200, then cuts the file
            // back to 100.
            f_lseek(&f, f_size(&f) + 700);
            f_write(&f, g_buf, 1500, &bw);
            f_lseek(&f, 100);
            f_truncate(&f);
            f_close(&f);
        }
        f_rename(fs, p.c_str(), "/fuzzdir/renamed");
        if (files.size() > 1) f_unlink(fs, files[1].c_str());
    }
    if (!dirs.empty()) {
        // Makes the directory current so that the relative name below resolves inside it, then
        // renames it while it is still current.
        f_chdir(fs, dirs[0].c_str());
        char cwd[OXFAT_MAX_PATH];
        f_getcwd(fs, cwd, sizeof(cwd));
        f_mkdir(fs, "sub made here");
        f_rename(fs, dirs[0].c_str(), "/fuzzdir/dir moved");
        f_chdir(fs, "/");
        // The paths date from before the rename: if /A was moved, a last entry /A/B no longer
        // resolves.
        if (dirs.size() > 1) f_unlink(fs, dirs.back().c_str());
    }
    // Grow a directory and interleave two growing files (exFAT: the first one stops
    // being contiguous).
    FIL g;
    if (f_open(fs, &f, "/fuzzdir/grow1", FA_WRITE | FA_OPEN_ALWAYS) == FR_OK) {
        if (f_open(fs, &g, "/fuzzdir/grow2", FA_WRITE | FA_OPEN_ALWAYS) == FR_OK) {
            UINT bw;
            for (int i = 0; i < 6; i++) {
                f_write(&f, g_buf, 1100, &bw);
                f_write(&g, g_buf, 700, &bw);
                // Syncing one file in each round writes out its state while the other is still
                // open and growing.
                f_sync(&f);
            }
            f_close(&g);
        }
        f_close(&f);
    }
    char name[40];
    // Each name needs two long-name entries and a short one on FAT, so 24 files take 72 entries of
    // 32 bytes, or 2304 bytes, which pushes the directory past four sectors.
    for (int i = 0; i < 24; i++) {
        snprintf(name, sizeof(name), "/fuzzdir/entry with long name %d", i);
        if (f_open(fs, &f, name, FA_WRITE | FA_CREATE_NEW) == FR_OK) f_close(&f);
    }
    // Frees the space that was allocated in turns with grow2, which stays.
    f_unlink(fs, "/fuzzdir/grow1");
    f_setlabel(fs, "FUZZ");
    f_unlink(fs, "/fuzzdir/moved.txt");
}

}  // namespace

extern "C" DRESULT disk_read(void *drv, uint8_t *buf, uint32_t sector, uint32_t count) {
    FuzzDisk *d = (FuzzDisk *)drv;
    if (sector >= d->sectors || count > d->sectors - sector) abort();
    memcpy(buf, d->img + (size_t)sector * 512, (size_t)count * 512);
    return RES_OK;
}

extern "C" DRESULT disk_write(void *drv, const uint8_t *buf, uint32_t sector, uint32_t count) {
    FuzzDisk *d = (FuzzDisk *)drv;
    if (sector >= d->sectors || count > d->sectors - sector) abort();
    // A failed write leaves the image unchanged, as if the disk had stopped at that point.
    if (d->fail_after && ++d->writes > d->fail_after) return RES_ERROR;
    memcpy(d->img + (size_t)sector * 512, buf, (size_t)count * 512);
    return RES_OK;
}

extern "C" DRESULT disk_ioctl(void *drv, uint8_t cmd, void *buf) {
    FuzzDisk *d = (FuzzDisk *)drv;
    switch (cmd) {
        case CTRL_SYNC: return RES_OK;
        case GET_SECTOR_COUNT: *(uint32_t *)buf = d->sectors; return RES_OK;
        case GET_SECTOR_SIZE: *(uint16_t *)buf = 512; return RES_OK;
        case GET_BLOCK_SIZE: *(uint32_t *)buf = 1; return RES_OK;
        default: return RES_PARERR;
    }
}

extern "C" uint32_t get_fattime(void) { return 0x58A6645C; }
extern "C" uint32_t make_volid(void) { return 0x01020304; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    // Gives 1 to 6144 sectors, at most 3 MiB. Bytes 0x00 0x20 make 8192, which leaves 2048 and so
    // 2049 sectors.
    uint32_t sectors = 1 + ((data[0] | (data[1] << 8)) % 6144);
    uint8_t part = data[2] % 3;
    std::vector<uint8_t> img((size_t)sectors * 512, 0);
    size_t n = size - 3;
    if (n > img.size()) n = img.size();
    memcpy(img.data(), data + 3, n);
    g_disk.img = img.data();
    g_disk.sectors = sectors;
    g_disk.writes = 0;
    // A third byte of 5 selects partition 2 and failure after 7 writes; values below 4 give 0, so
    // no write fails.
    g_disk.fail_after = (data[2] >> 2) * 7u;
    // Static, so it keeps its contents from one input to the next; only drv and part are set again
    // before mounting.
    static FATFS fs;
    fs.drv = &g_disk;
    fs.part = part;
    if (f_mount(&fs) != FR_OK) return 0;
    exercise(&fs);
    f_umount(&fs);
    // The second mount must see the image as the interrupted writes left it, without new failures.
    g_disk.fail_after = 0;
    if (f_mount(&fs) == FR_OK) {
        std::vector<std::string> files, dirs;
        int budget = 300;
        walk(&fs, "/", 0, files, dirs, budget);
        f_umount(&fs);
    }
    return 0;
}

#ifndef OXFAT_LIBFUZZER
static std::vector<std::vector<uint8_t>> load_dir(const char *dir) {
    std::vector<std::vector<uint8_t>> out;
    DIR *d = opendir(dir);
    if (!d) { perror(dir); exit(2); }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order, and the random run picks files by index, so sorting is what
    // makes a seed repeatable.
    std::sort(names.begin(), names.end());
    for (auto &n : names) {
        std::string p = std::string(dir) + "/" + n;
        FILE *f = fopen(p.c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> v;
        int c;
        while ((c = fgetc(f)) != EOF) v.push_back((uint8_t)c);
        fclose(f);
        out.push_back(v);
    }
    return out;
}

int main(int argc, char **argv) {
    if (argc == 3 && !strcmp(argv[1], "--corpus")) {
        auto all = load_dir(argv[2]);
        for (auto &v : all) LLVMFuzzerTestOneInput(v.data(), v.size());
        printf("%zu corpus inputs ran\n", all.size());
        return 0;
    }
    if (argc == 5 && !strcmp(argv[1], "--random")) {
        // The added 1 turns seed 0 into state 1; a xorshift generator started at zero would return
        // only zeros.
        uint64_t s = strtoull(argv[2], 0, 0) * 0x9E3779B97F4A7C15ull + 1;
        long n = strtol(argv[3], 0, 0);
        auto all = load_dir(argv[4]);
        // An empty list would make the pick below divide by zero.
        if (all.empty()) return 2;
        auto rnd = [&](uint32_t m) { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return (uint32_t)(s % m); };
        for (long i = 0; i < n; i++) {
            std::vector<uint8_t> v = all[rnd((uint32_t)all.size())];
            int flips = 1 + rnd(16);
            // Edits never change the length, so an input of three bytes or fewer runs unmodified.
            for (int k = 0; k < flips && v.size() > 3; k++) {
                size_t at = rnd((uint32_t)v.size());
                if (rnd(2)) v[at] ^= (uint8_t)(1u << rnd(8)); else v[at] = (uint8_t)rnd(256);
            }
            LLVMFuzzerTestOneInput(v.data(), v.size());
        }
        printf("%ld mutated inputs ran\n", n);
        return 0;
    }
    fprintf(stderr, "usage: fuzz_oxfat --corpus DIR | --random SEED N DIR\n");
    return 2;
}
#endif
