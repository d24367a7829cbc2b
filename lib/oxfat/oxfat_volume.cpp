// Volume calls: finding and checking the boot sector (whole device or MBR partition),
// mount and unmount, free space, labels and serial numbers, current directory.
#include "lib/oxfat/oxfat_internal.h"

using namespace oxfat;

// Mounting and unmounting put a new value in fs->id, so an id copied under an earlier mount stops
// matching, until the 16-bit counter wraps round.
static uint16_t mount_gen;

enum BootKind { BK_FAT, BK_EXFAT, BK_OTHER };

// exFAT goes first because it is known by its signature, while its bytes 11 to 63 are zero and
// could not pass the FAT checks. A partition table sector can start with a jump as well, so the
// FAT fields must also be plausible.
static BootKind boot_kind(const uint8_t *b) {
    if (!memcmp(b + 3, "EXFAT   ", 8) && ld16(b + 510) == 0xAA55) return BK_EXFAT;
    bool jump = (b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9;
    if (!jump) return BK_OTHER;
    uint8_t cs = b[13];
    // cs & (cs - 1) is 0 only for powers of two: 8 & 7 is 0, but 12 & 11 is 8.
    if (ld16(b + 11) != 512 || cs == 0 || (cs & (cs - 1)) || ld16(b + 14) == 0 || b[16] == 0 || b[16] > 2) {
        return BK_OTHER;
    }
    return BK_FAT;
}

// 0 means the size is unknown, and the callers then skip their checks against the end of the
// device.
static uint32_t dev_sectors(FATFS *fs) {
    uint32_t n = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &n) != RES_OK) return 0;
    return n;
}

// Expects the boot sector in the window. b points into that window, so all its fields must be read
// before the FSInfo sector is loaded near the end.
static FRESULT init_fat(FATFS *fs, LBA_t base, uint32_t devn) {
    const uint8_t *b = fs->win;
    uint32_t rsvd = ld16(b + 14), nf = b[16], nroot = ld16(b + 17);
    uint32_t tot = ld16(b + 19) ? ld16(b + 19) : ld32(b + 32);
    uint32_t fsz = ld16(b + 22) ? ld16(b + 22) : ld32(b + 36);
    uint32_t cs = b[13];
    // A 512-byte sector holds 16 entries of 32 bytes, so the root directory has to fill whole
    // sectors.
    if (nroot % 16 || fsz == 0 || tot == 0) return FR_NO_FILESYSTEM;
    uint64_t sys = (uint64_t)rsvd + (uint64_t)nf * fsz + nroot / 16;
    if (sys >= tot) return FR_NO_FILESYSTEM;
    // A floppy with 2880 sectors, 1 reserved, two FATs of 9 and 224 root entries has sys = 1 + 18
    // + 14 = 33. With one sector per cluster this leaves 2847 clusters, hence FAT12.
    uint32_t ncl = (uint32_t)((tot - sys) / cs);
    if (ncl == 0) return FR_NO_FILESYSTEM;
    // The cluster count decides between FAT12 and FAT16; a FAT32-form boot sector (no
    // 16-bit FAT size) is FAT32 even with fewer clusters, as some format tools make it.
    uint8_t type = ncl <= 4084 ? FS_FAT12 : ncl <= 65524 ? FS_FAT16 : FS_FAT32;
    if (ld16(b + 22) == 0 && ld32(b + 36) != 0 && nroot == 0) type = FS_FAT32;
    else if (type == FS_FAT32) return FR_NO_FILESYSTEM;
    // The highest cluster number is ncl + 1, here at most 0x0FFFFFF6, just below the FAT32
    // bad-cluster mark 0x0FFFFFF7.
    if (ncl > 0x0FFFFFF5) return FR_NO_FILESYSTEM;
    // FAT12 packs an entry into one and a half bytes. The floppy above needs (2849 * 3 + 1) / 2 =
    // 4274 bytes, which fits its 9 sectors.
    uint64_t need = type == FS_FAT12 ? ((uint64_t)(ncl + 2) * 3 + 1) / 2 : (uint64_t)(ncl + 2) * (type == FS_FAT16 ? 2 : 4);
    if ((need + SS - 1) / SS > fsz) return FR_NO_FILESYSTEM;
    if (devn && (uint64_t)base + tot > devn) return FR_NO_FILESYSTEM;
    // Sector numbers are kept in 32 bits, so this bound keeps the sums below from wrapping.
    if ((uint64_t)base + tot > 0xFFFFFFFFull) return FR_NO_FILESYSTEM;
    if (type == FS_FAT32) {
        if (nroot || ld16(b + 22) || ld16(b + 42)) return FR_NO_FILESYSTEM;
        uint32_t rc = ld32(b + 44);
        if (rc < 2 || rc >= ncl + 2) return FR_NO_FILESYSTEM;
        // dirbase is a cluster number here, but a sector number for the fixed root area of FAT12
        // and FAT16.
        fs->dirbase = rc;
    } else {
        if (!nroot) return FR_NO_FILESYSTEM;
        fs->dirbase = base + rsvd + nf * fsz;
    }
    fs->fs_type = type;
    fs->csize = cs;
    fs->n_fats = (uint16_t)nf;
    fs->n_rootdir = nroot;
    fs->fsize = fsz;
    fs->n_fatent = ncl + 2;
    fs->volbase = base;
    fs->volsize = tot;
    fs->fatbase = base + rsvd;
    fs->database = base + (uint32_t)sys;
    fs->free_clst = FREE_UNKNOWN;
    fs->last_clst = 2;
    // Stays 0x80 unless a valid FSInfo sector is found below. An unreadable or damaged one does
    // not fail the mount; it only leaves the free count unknown.
    fs->fsi_flag = 0x80;
    if (type == FS_FAT32) {
        uint32_t fsi = ld16(b + 48);
        if (fsi >= 1 && fsi < rsvd) {
            fs->bitbase = base + fsi;   // FSInfo sector on FAT32
            if (win_move(fs, base + fsi) == FR_OK && ld32(fs->win) == 0x41615252 &&
                ld32(fs->win + 484) == 0x61417272 && ld32(fs->win + 508) == 0xAA550000) {
                fs->fsi_flag = 0;
                uint32_t fr = ld32(fs->win + 488), nx = ld32(fs->win + 492);
                // Both FSInfo values are hints, taken only when in range; 0xFFFFFFFF, the mark for
                // unknown, fails both tests.
                if (fr <= ncl) fs->free_clst = fr;
                if (nx >= 2 && nx < ncl + 2) fs->last_clst = nx;
            }
        }
    }
    return FR_OK;
}

// Takes the geometry from the boot sector in the window, which may be the backup copy, while base
// is still the start of the volume.
static FRESULT init_exfat(FATFS *fs, LBA_t base, uint32_t devn) {
    const uint8_t *b = fs->win;
    for (int i = 11; i < 64; i++) if (b[i]) return FR_NO_FILESYSTEM;
    // Shift 9 means 512-byte sectors, and a cluster shift of 16 gives 65536 sectors, or 32 MiB,
    // the largest exFAT cluster.
    if (b[108] != 9 || b[109] > 16 || b[110] < 1 || b[110] > 2) return FR_NO_FILESYSTEM;
    uint64_t vlen = ld64(b + 72);
    uint32_t fo = ld32(b + 80), fl = ld32(b + 84), ho = ld32(b + 88), cc = ld32(b + 92), rc = ld32(b + 96);
    uint32_t cs = 1u << b[109];
    if (vlen > 0xFFFFFFFFull || (uint64_t)base + vlen > 0xFFFFFFFFull) return FR_NO_FILESYSTEM;
    if (devn && base + vlen > devn) return FR_NO_FILESYSTEM;
    // The main and backup boot regions take 12 sectors each, so the FAT can't start before sector
    // 24.
    if (fo < 24 || fl == 0 || (uint64_t)fo + (uint64_t)fl * b[110] > ho || cc == 0 || cc > 0xFFFFFFF5) {
        return FR_NO_FILESYSTEM;
    }
    if ((uint64_t)ho + (uint64_t)cc * cs > vlen) return FR_NO_FILESYSTEM;
    if (((uint64_t)cc + 2) * 4 > (uint64_t)fl * SS) return FR_NO_FILESYSTEM;
    if (rc < 2 || rc >= cc + 2) return FR_NO_FILESYSTEM;
    fs->fs_type = FS_EXFAT;
    fs->csize = cs;
    fs->n_fats = 1;
    fs->n_rootdir = 0;
    fs->fsize = fl;
    fs->n_fatent = cc + 2;
    fs->volbase = base;
    fs->volsize = (uint32_t)vlen;
    fs->fatbase = base + fo;
    fs->database = base + ho;
    fs->dirbase = rc;
    fs->free_clst = FREE_UNKNOWN;
    fs->last_clst = 2;
    fs->fsi_flag = 0x80;
    // The allocation bitmap is found through its entry in the root directory.
    FF_DIR d;
    memset(&d, 0, sizeof(d));
    // The directory walk relies on the geometry stored above and reuses the window, so b must not
    // be read from here on.
    dir_open_obj(fs, &d.obj, 0);
    FRESULT r = dir_sdi(&d, 0);
    while (r == FR_OK) {
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r != FR_OK) break;
        if (e[0] == 0) { r = FR_NO_FILE; break; }
        // Bit 0 of the flags picks the bitmap of the second FAT; only the first one is used.
        if (e[0] == ET_BITMAP && !(e[1] & 1)) {
            uint32_t bc = ld32(e + 20);
            uint64_t bl = ld64(e + 24);
            LBA_t bs = clst2sect(fs, bc);
            // The bitmap has one bit per cluster, so 1000 clusters need at least 125 bytes. It
            // must also lie wholly inside the volume as one run of sectors from bs.
            if (!bs || bl < (cc + 7) / 8 || bs + (bl + SS - 1) / SS > (uint64_t)base + vlen) return FR_NO_FILESYSTEM;
            fs->bitbase = bs;
            return FR_OK;
        }
        r = dir_next(&d, false);
    }
    // A missing bitmap or broken root chain counts as no file system, which lets mount_exfat try
    // the backup region; other errors are passed on.
    return (r == FR_NO_FILE || r == FR_INT_ERR) ? FR_NO_FILESYSTEM : r;
}

// Is the exFAT boot region at `first` intact (sectors 0-10 against the checksum sector)?
static FRESULT ex_boot_ok(FATFS *fs, LBA_t first, uint32_t devn, bool *ok) {
    *ok = false;
    // A region that doesn't fit on the device is reported as damaged through *ok, while the return
    // value is kept for read errors.
    if (devn && (uint64_t)first + 12 > devn) return FR_OK;
    uint32_t sum = 0;
    for (uint32_t s = 0; s < 11; s++) {
        FRESULT r = win_move(fs, first + s);
        if (r != FR_OK) return r;
        for (uint32_t i = 0; i < SS; i++) {
            // The volume flags and the percent-in-use byte change during normal use without a new
            // checksum, so the sum leaves them out.
            if (s == 0 && (i == 106 || i == 107 || i == 112)) continue;
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + fs->win[i];
        }
    }
    FRESULT r = win_move(fs, first + 11);
    if (r != FR_OK) return r;
    // The checksum sector repeats the 32-bit sum 128 times, and every copy must match.
    for (uint32_t k = 0; k < SS / 4; k++) if (ld32(fs->win + k * 4) != sum) return FR_OK;
    *ok = true;
    return FR_OK;
}

// exFAT: the main boot region, or the backup one when the main one is damaged.
static FRESULT mount_exfat(FATFS *fs, LBA_t base, uint32_t devn) {
    bool ok;
    FRESULT r = ex_boot_ok(fs, base, devn, &ok);
    if (r != FR_OK) return r;
    if (ok) {
        // The checksum pass leaves the window on sector 11, so the boot sector has to be loaded
        // again before it is parsed.
        r = win_move(fs, base);
        if (r != FR_OK) return r;
        r = init_exfat(fs, base, devn);
        if (r != FR_NO_FILESYSTEM) return r;
        // init_exfat sets fs_type before it looks for the bitmap, so a refusal can leave it set.
        fs->fs_type = 0;
    }
    bool bok;
    r = ex_boot_ok(fs, base + 12, devn, &bok);
    if (r == FR_OK && bok) {
        r = win_move(fs, base + 12);
        if (r != FR_OK) return r;
        // A zeroed region passes the checksum too, with sum 0 against a zeroed checksum sector, so
        // the signature is still needed.
        if (boot_kind(fs->win) == BK_EXFAT) {
            r = init_exfat(fs, base, devn);
            if (r != FR_NO_FILESYSTEM) return r;
            fs->fs_type = 0;
        }
    }
    // An intact main region that was refused is not tried again.
    if (ok) return FR_NO_FILESYSTEM;
    // Neither region checks out: take the main one as it stands.
    r = win_move(fs, base);
    if (r != FR_OK) return r;
    return init_exfat(fs, base, devn);
}

// Finds and checks the volume: at sector 0 or in an MBR partition.
static FRESULT find_volume(FATFS *fs) {
    uint32_t devn = dev_sectors(fs);
    FRESULT r = win_move(fs, 0);
    if (r != FR_OK) return r;
    BootKind k = boot_kind(fs->win);
    LBA_t base = 0;
    // A file system at sector 0 is accepted for part 0 or 1; a higher part goes to the partition
    // table.
    if (!(k != BK_OTHER && (fs->part == 0 || fs->part == 1))) {
        if (ld16(fs->win + 510) != 0xAA55) return FR_NO_FILESYSTEM;
        LBA_t cand[4];
        int nc = 0;
        for (int i = 0; i < 4; i++) {
            const uint8_t *pe = fs->win + 446 + 16 * i;
            if (fs->part && i != fs->part - 1) continue;
            // Type 0 is an unused slot, and 0xEE only guards a GPT disk. The start sectors are
            // collected now because loading a candidate replaces the table in the window.
            if (pe[4] && pe[4] != 0xEE && ld32(pe + 8)) cand[nc++] = ld32(pe + 8);
        }
        if (fs->part > 4) return FR_INVALID_DRIVE;
        k = BK_OTHER;
        // With part 0 the first partition holding a known file system wins; otherwise there is at
        // most one candidate.
        for (int i = 0; i < nc && k == BK_OTHER; i++) {
            if (devn && cand[i] >= devn) continue;
            r = win_move(fs, cand[i]);
            if (r != FR_OK) return r;
            k = boot_kind(fs->win);
            base = cand[i];
        }
        if (k == BK_OTHER) return FR_NO_FILESYSTEM;
    }
    return k == BK_EXFAT ? mount_exfat(fs, base, devn) : init_fat(fs, base, devn);
}

// The caller sets drv and part beforehand; they survive the clearing, while all other state starts
// anew. Changes still pending in fs are dropped, not written.
extern "C" FRESULT f_mount(FATFS *fs) {
    if (!fs) return FR_INVALID_OBJECT;
    void *drv = fs->drv;
    uint8_t part = fs->part;
    memset(fs, 0, sizeof(*fs));
    fs->drv = drv;
    fs->part = part;
    // The clearing left winsect 0, which would make the empty window pass for sector 0.
    fs->winsect = NO_SECT;
    fs->id = ++mount_gen;
    fs->cwd[0] = '/';
    uint16_t ss = 512;
    // A driver that doesn't answer this query is taken to have 512-byte sectors.
    if (disk_ioctl(drv, GET_SECTOR_SIZE, &ss) == RES_OK && ss != 512) return FR_NO_FILESYSTEM;
    FRESULT r = find_volume(fs);
    if (r != FR_OK) {
        fs->fs_type = 0;
        fs->winsect = NO_SECT;
        fs->wflag = 0;
    }
    return r;
}

// The volume ends up unmounted even when the final sync fails, and the result tells of that
// failure.
extern "C" FRESULT f_umount(FATFS *fs) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    r = fs_sync(fs);
    fs->fs_type = 0;
    fs->id = ++mount_gen;
    return r;
}

extern "C" FRESULT f_getfree(FATFS *fs, uint32_t *nclst) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    uint32_t n;
    r = count_free(fs, &n);
    if (r == FR_OK && nclst) *nclst = n;
    return r;
}

// Either output may be null. label must hold OXFAT_LABEL_BUF bytes, and a volume without a label
// entry yields an empty string and FR_OK.
extern "C" FRESULT f_getlabel(FATFS *fs, char *label, uint32_t *serial) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    if (label) {
        label[0] = 0;
        FF_DIR d;
        memset(&d, 0, sizeof(d));
        dir_open_obj(fs, &d.obj, 0);
        r = dir_sdi(&d, 0);
        if (r == FR_OK) r = dir_read(&d, true);
        if (r == FR_OK) {
            uint16_t u[12];
            uint32_t n = 0;
            if (is_ex(fs)) {
                // The stored count comes from the disk, so it is capped at 11 to leave u room for
                // its terminator.
                uint32_t cnt = fs->dirbuf[1] > 11 ? 11 : fs->dirbuf[1];
                for (; n < cnt; n++) u[n] = ld16(fs->dirbuf + 2 + n * 2);
            } else {
                for (; n < 11; n++) u[n] = fs->dirbuf[n];
                if (u[0] == 0x05) u[0] = 0xE5;
                while (n && u[n - 1] == ' ') n--;
            }
            u[n] = 0;
            utf16_to_utf8(u, n, label, OXFAT_LABEL_BUF);
        } else if (r != FR_NO_FILE) {
            return r;
        }
    }
    if (serial) {
        // The serial number is at byte 100 on exFAT, 67 on FAT32 and 39 on FAT12 and FAT16.
        r = win_move(fs, fs->volbase);
        if (r != FR_OK) return r;
        *serial = ld32(fs->win + (is_ex(fs) ? 100 : fs->fs_type == FS_FAT32 ? 67 : 39));
    }
    return FR_OK;
}

// FAT label: upper-case ASCII, 11 bytes padded with spaces. FR_INVALID_NAME otherwise.
static FRESULT fat_label(const char *s, uint8_t *out, uint32_t *n) {
    memset(out, ' ', 11);
    uint32_t k = 0;
    for (; *s; s++) {
        uint8_t c = (uint8_t)*s;
        if (c < 0x20 || c >= 0x7F || strchr("\"*+,./:;<=>?[\\]|", c)) return FR_INVALID_NAME;
        if (c >= 'a' && c <= 'z') c = (uint8_t)(c - 32);
        if (k == 11) return FR_INVALID_NAME;
        out[k++] = c;
    }
    while (k && out[k - 1] == ' ') k--;
    // A label made only of spaces has been trimmed to length 0 and passes as empty; a leading
    // space before other text is refused.
    if (k && out[0] == ' ') return FR_INVALID_NAME;
    *n = k;
    return FR_OK;
}

// Changes the root directory's label entry and, on FAT, the copy in the boot sector. An empty
// label removes the entry.
extern "C" FRESULT f_setlabel(FATFS *fs, const char *label) {
    FRESULT r = check_wp(fs);
    if (r != FR_OK) return r;
    if (!label) return FR_INVALID_PARAMETER;
    uint8_t fl[11];
    uint32_t n = 0;
    uint16_t u[12];
    if (is_ex(fs)) {
        uint32_t len = 0;
        size_t bl = strlen(label);
        // name_from_utf8 refuses empty names, so an empty label must bypass it.
        if (bl) {
            r = name_from_utf8(fs, label, (uint32_t)bl, &len);
            if (r != FR_OK || len > 11) return FR_INVALID_NAME;
            memcpy(u, fs->lfnbuf, len * 2);
        }
        n = len;
    } else {
        r = fat_label(label, fl, &n);
        if (r != FR_OK) return r;
    }
    FF_DIR d;
    memset(&d, 0, sizeof(d));
    dir_open_obj(fs, &d.obj, 0);
    r = dir_sdi(&d, 0);
    if (r == FR_OK) r = dir_read(&d, true);
    if (r == FR_NO_FILE) {
        // There is no entry to remove, but on FAT the boot sector may still carry an old label.
        if (n == 0) goto boot;
        r = FR_OK;
        // no entry yet: make one
        FF_DIR a = d;
        r = dir_sdi(&a, 0);
        if (r != FR_OK) return r;
        for (;;) {
            uint8_t *e;
            r = dir_ptr(&a, &e);
            if (r != FR_OK) return r;
            // On exFAT a clear top bit marks an entry not in use; on FAT the first byte is 0 for
            // never used or 0xE5 for deleted.
            if (is_ex(fs) ? !(e[0] & 0x80) : (e[0] == 0 || e[0] == 0xE5)) break;
            r = dir_next(&a, true);
            if (r != FR_OK) return r;
        }
        d = a;
    } else if (r != FR_OK) {
        return r;
    }
    {
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r != FR_OK) return r;
        memset(e, 0, 32);
        if (is_ex(fs)) {
            // Without its top bit the type still says label, but the entry is not in use.
            e[0] = n ? ET_LABEL : (ET_LABEL & 0x7F);
            e[1] = (uint8_t)n;
            for (uint32_t i = 0; i < n; i++) st16(e + 2 + i * 2, u[i]);
        } else if (n) {
            memcpy(e, fl, 11);
            if (e[0] == 0xE5) e[0] = 0x05;
            e[11] = 0x08;
            uint32_t t = get_fattime();
            st16(e + 22, (uint16_t)t);
            st16(e + 24, (uint16_t)(t >> 16));
        } else {
            e[0] = 0xE5;
        }
        fs->wflag = 1;
    }
boot:
    if (!is_ex(fs)) {
        // The boot sector (and the FAT32 backup) carry the label too.
        uint32_t ofs = fs->fs_type == FS_FAT32 ? 71 : 43;
        uint8_t lab[11];
        if (n) memcpy(lab, fl, 11); else memcpy(lab, "NO NAME    ", 11);
        r = win_move(fs, fs->volbase);
        if (r != FR_OK) return r;
        // Signature 0x29, at byte 66 on FAT32 and 38 otherwise, says that the label field exists;
        // without it those bytes may be something else.
        if (fs->win[ofs - 5] == 0x29) {
            uint32_t bk = fs->fs_type == FS_FAT32 ? ld16(fs->win + 50) : 0;
            memcpy(fs->win + ofs, lab, 11);
            fs->wflag = 1;
            // The backup must lie within the reserved sectors before the FAT; 0 and 0xFFFF mean
            // there is none.
            if (bk && bk < fs->fatbase - fs->volbase && bk != 0xFFFF) {
                r = win_move(fs, fs->volbase + bk);
                if (r != FR_OK) return r;
                if (fs->win[ofs - 5] == 0x29 && ld16(fs->win + 510) == 0xAA55) {
                    memcpy(fs->win + ofs, lab, 11);
                    fs->wflag = 1;
                }
            }
        }
    }
    return fs_sync(fs);
}

// follow_path writes the absolute form of the path into norm, and fs->cwd changes only after every
// check, so a failed call keeps the old directory.
extern "C" FRESULT f_chdir(FATFS *fs, const char *path) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    char norm[OXFAT_MAX_PATH];
    FF_DIR d;
    PathInfo pi = {false, 0, norm, sizeof(norm)};
    r = follow_path(fs, &d, path, &pi);
    if (r == FR_NOT_ENOUGH_CORE) return FR_INVALID_NAME;
    if (r == FR_NO_FILE) return FR_NO_PATH;
    if (r != FR_OK) return r;
    if (!pi.root) {
        uint8_t a = is_ex(fs) ? fs->dirbuf[4] : fs->dirbuf[11];
        if (!(a & AM_DIR)) return FR_NO_PATH;
    }
    strcpy(fs->cwd, norm);
    return FR_OK;
}

extern "C" FRESULT f_getcwd(FATFS *fs, char *buf, UINT len) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    size_t n = strlen(fs->cwd);
    // The length includes the terminator, and a buffer too small for it is left untouched.
    if (!buf || n + 1 > len) return FR_NOT_ENOUGH_CORE;
    memcpy(buf, fs->cwd, n + 1);
    return FR_OK;
}
