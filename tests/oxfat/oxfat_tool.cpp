// Host command-line front end of the FAT library over an image file, used by the tests
// against the host's FAT tools:
//   oxfat_tool [--part N] [--create SECTORS] IMAGE CMD ARGS [+ CMD ARGS ...]
// Commands: mkfs OPT AU | ls PATH | tree | cat PATH | put HOSTFILE PATH |
//   putgen PATH SIZE SEED | mkdir PATH | rm PATH | mv OLD NEW | stat PATH |
//   label [NEW] | free | cd PATH | pwd | utime PATH FDATE FTIME | chmod PATH ATTR MASK
// Each failure prints "error <cmd>: <result>" and makes the exit status 1.
#include "disk_image.h"
#include "lib/oxfat/oxfat.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Shared by the commands of one call, so a directory set by cd still holds for the commands after
// the next "+".
static FATFS g_fs;
// Set by the first successful mount; main unmounts only when it is true.
static bool g_mounted;

// Steps the generator, then takes its top byte. The bytes depend only on the seed, so a test can
// rebuild the content of a putgen file from SIZE and SEED.
static uint8_t gen_byte(uint64_t &s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (uint8_t)(s >> 56);
}

// Prints the entries of one folder, then goes down into its subfolders in the same order. Their
// paths are collected first, so the directory object is closed before the recursion. The first
// error ends the whole walk.
static FRESULT tree(const std::string &path) {
    FF_DIR d;
    FRESULT r = f_opendir(&g_fs, &d, path.c_str());
    if (r != FR_OK) return r;
    std::vector<std::string> subdirs;
    for (;;) {
        FILINFO fi;
        r = f_readdir(&d, &fi);
        if (r != FR_OK || !fi.fname[0]) break;
        // "/" is replaced by an empty prefix, which gives "/a" instead of "//a".
        std::string p = (path == "/" ? "" : path) + "/" + fi.fname;
        if (fi.fattrib & AM_DIR) {
            printf("%s/\n", p.c_str());
            subdirs.push_back(p);
        } else {
            printf("%s %llu\n", p.c_str(), (unsigned long long)fi.fsize);
        }
    }
    f_closedir(&d);
    if (r != FR_OK) return r;
    for (auto &s : subdirs) {
        r = tree(s);
        if (r != FR_OK) return r;
    }
    return FR_OK;
}

// Runs one command, with its name in a[0]. Missing arguments and unknown commands leave through
// exit(2) without the unmount in main; library errors are returned for main to print.
static FRESULT run(const std::vector<std::string> &a) {
    const std::string &c = a[0];
    auto need = [&](size_t n) { if (a.size() < n + 1) { fprintf(stderr, "%s: missing arguments\n", c.c_str()); exit(2); } };
    // Handled before the mount below, because a new image has nothing to mount yet.
    if (c == "mkfs") {
        need(2);
        static uint8_t work[512];
        FRESULT r = f_mkfs(&g_fs, (uint8_t)strtoul(a[1].c_str(), 0, 0), (uint32_t)strtoul(a[2].c_str(), 0, 0), work, sizeof(work));
        if (r != FR_OK) return r;
        r = f_mount(&g_fs);
        g_mounted = (r == FR_OK);
        return r;
    }
    // A failed mount leaves g_mounted false, so the next command tries again.
    if (!g_mounted) {
        FRESULT r = f_mount(&g_fs);
        if (r != FR_OK) return r;
        g_mounted = true;
    }
    if (c == "ls") {
        need(1);
        FF_DIR d;
        FRESULT r = f_opendir(&g_fs, &d, a[1].c_str());
        if (r != FR_OK) return r;
        for (;;) {
            FILINFO fi;
            r = f_readdir(&d, &fi);
            // An empty name marks the end with r still FR_OK, so the returned value tells a
            // complete listing from a broken one.
            if (r != FR_OK || !fi.fname[0]) break;
            printf("%c %llu %02x %04x %04x %s\n", (fi.fattrib & AM_DIR) ? 'D' : 'F',
                   (unsigned long long)fi.fsize, fi.fattrib, fi.fdate, fi.ftime, fi.fname);
        }
        f_closedir(&d);
        return r;
    }
    if (c == "tree") return tree("/");
    if (c == "cat") {
        need(1);
        FIL f;
        FRESULT r = f_open(&g_fs, &f, a[1].c_str(), FA_READ);
        if (r != FR_OK) return r;
        static uint8_t buf[65536];
        for (;;) {
            UINT n;
            r = f_read(&f, buf, sizeof(buf), &n);
            if (r != FR_OK || n == 0) break;
            fwrite(buf, 1, n, stdout);
        }
        f_close(&f);
        return r;
    }
    if (c == "put" || c == "putgen") {
        need(2);
        std::vector<uint8_t> data;
        std::string dst;
        if (c == "put") {
            FILE *h = fopen(a[1].c_str(), "rb");
            // The host file is read in full before the target is opened, so a missing one does not
            // empty an existing target.
            if (!h) { perror(a[1].c_str()); exit(2); }
            int ch;
            while ((ch = fgetc(h)) != EOF) data.push_back((uint8_t)ch);
            fclose(h);
            dst = a[2];
        } else {
            need(3);
            dst = a[1];
            uint64_t s = strtoull(a[3].c_str(), 0, 0);
            size_t n = strtoull(a[2].c_str(), 0, 0);
            data.resize(n);
            for (auto &b : data) b = gen_byte(s);
        }
        FIL f;
        FRESULT r = f_open(&g_fs, &f, dst.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
        if (r != FR_OK) return r;
        size_t o = 0;
        while (o < data.size() && r == FR_OK) {
            // 3000 is 5 * 512 + 440, so chunks begin and end inside sectors.
            UINT n = (UINT)std::min<size_t>(data.size() - o, 3000);   // odd chunks on purpose
            UINT w;
            r = f_write(&f, data.data() + o, n, &w);
            // The library reports a full volume as FR_OK with fewer bytes written; here that
            // becomes an error and ends the loop.
            if (r == FR_OK && w < n) r = FR_DENIED;
            o += n;
        }
        // The file is closed even after a failed write, and the write error is then the one
        // returned.
        FRESULT r2 = f_close(&f);
        return r != FR_OK ? r : r2;
    }
    if (c == "mkdir") { need(1); return f_mkdir(&g_fs, a[1].c_str()); }
    if (c == "rm") { need(1); return f_unlink(&g_fs, a[1].c_str()); }
    if (c == "mv") { need(2); return f_rename(&g_fs, a[1].c_str(), a[2].c_str()); }
    if (c == "cd") { need(1); return f_chdir(&g_fs, a[1].c_str()); }
    if (c == "pwd") {
        char buf[OXFAT_MAX_PATH];
        FRESULT r = f_getcwd(&g_fs, buf, sizeof(buf));
        if (r == FR_OK) printf("%s\n", buf);
        return r;
    }
    if (c == "stat") {
        need(1);
        FILINFO fi;
        FRESULT r = f_stat(&g_fs, a[1].c_str(), &fi);
        if (r == FR_OK) {
            printf("%llu %02x %04x %04x %s %s\n", (unsigned long long)fi.fsize, fi.fattrib, fi.fdate, fi.ftime,
                   fi.fname, fi.altname);
        }
        return r;
    }
    if (c == "label") {
        // An empty NEW still counts as an argument and removes the label.
        if (a.size() > 1) return f_setlabel(&g_fs, a[1].c_str());
        char lab[OXFAT_LABEL_BUF];
        uint32_t serial;
        FRESULT r = f_getlabel(&g_fs, lab, &serial);
        if (r == FR_OK) printf("%s %08X\n", lab, serial);
        return r;
    }
    if (c == "free") {
        uint32_t n;
        FRESULT r = f_getfree(&g_fs, &n);
        // The first two numbers, free clusters and sectors per cluster, multiplied by 512 give the
        // free bytes.
        if (r == FR_OK) printf("%u %u %u %u\n", n, g_fs.csize, g_fs.n_fatent, g_fs.fs_type);
        return r;
    }
    if (c == "utime") {
        need(3);
        FILINFO fi;
        memset(&fi, 0, sizeof(fi));
        // Base 0 needs the "0x" for hex: 0x2821 is 2000-01-01. ls and stat print such values
        // without the prefix.
        fi.fdate = (uint16_t)strtoul(a[2].c_str(), 0, 0);
        fi.ftime = (uint16_t)strtoul(a[3].c_str(), 0, 0);
        return f_utime(&g_fs, a[1].c_str(), &fi);
    }
    if (c == "chmod") {
        need(3);
        // MASK selects the bits to change and ATTR gives their new values, so ATTR 0 clears the
        // selected bits.
        return f_chmod(&g_fs, a[1].c_str(), (uint8_t)strtoul(a[2].c_str(), 0, 0), (uint8_t)strtoul(a[3].c_str(), 0, 0));
    }
    // The mount has already been tried by now, so on an image that cannot be mounted a wrong
    // command gives the mount error instead.
    fprintf(stderr, "unknown command %s\n", c.c_str());
    exit(2);
}

int main(int argc, char **argv) {
    int i = 1;
    uint8_t part = 0;
    uint32_t create = 0;
    // Options are pairs of name and value and must stand before the image name.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        if (i + 1 >= argc) return 2;
        if (!strcmp(argv[i], "--part")) part = (uint8_t)atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--create")) create = (uint32_t)strtoul(argv[i + 1], 0, 0);
        else return 2;
    }
    if (i >= argc) {
        fprintf(stderr, "usage: oxfat_tool [--part N] [--create SECTORS] IMAGE CMD ARGS [+ CMD ...]\n");
        return 2;
    }
    static DiskImage disk;
    if (!disk_open_file(&disk, argv[i], create, false)) {
        perror(argv[i]);
        return 2;
    }
    g_fs.drv = &disk;
    g_fs.part = part;
    int status = 0;
    std::vector<std::string> cmd;
    // Goes one past the last argument so that the final command needs no closing "+". The i ==
    // argc test must come first, as argv[argc] is null.
    for (i++; i <= argc; i++) {
        if (i == argc || !strcmp(argv[i], "+")) {
            if (!cmd.empty()) {
                // A failure sets the exit status, but the commands after it still run.
                FRESULT r = run(cmd);
                if (r != FR_OK) {
                    printf("error %s: %d\n", cmd[0].c_str(), (int)r);
                    status = 1;
                }
            }
            cmd.clear();
        } else {
            cmd.push_back(argv[i]);
        }
    }
    if (g_mounted) {
        FRESULT r = f_umount(&g_fs);
        if (r != FR_OK) { printf("error umount: %d\n", (int)r); status = 1; }
    }
    fflush(stdout);
    disk_close(&disk);
    return status;
}
