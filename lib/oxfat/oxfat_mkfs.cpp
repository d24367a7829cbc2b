// Formatting: f_mkfs chooses the place (whole device, a new MBR partition or an existing
// one) and the type, and FAT12/16/32 volumes are laid out here. Cluster sizes follow
// the usual host defaults by volume size; the FAT type follows from the cluster count,
// as every FAT driver determines it.
#include "lib/oxfat/oxfat_internal.h"

namespace oxfat {

// Runs a format in two stages: f_mkfs fills one MkfsTarget with the place and requested cluster
// size, then tries volume types until a layout fits. mkfs_fat settles its layout through
// fat_layout and ncl_fits before the first write, so FR_MKFS_ABORTED from it means nothing was
// written and another type can be tried. Sectors are built in the caller's single 512-byte buffer,
// which mk_zero clears, so contents must be rebuilt or restored after a zero fill. A new partition
// table goes out last, once the type made is known.
FRESULT mk_write(MkfsTarget *t, LBA_t sect, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        FRESULT r = dres(disk_write(t->drv, t->buf, sect + i, 1));
        if (r != FR_OK) return r;
    }
    return FR_OK;
}

FRESULT mk_zero(MkfsTarget *t, LBA_t sect, uint32_t n) {
    memset(t->buf, 0, SS);
    return mk_write(t, sect, n);
}

// au, rsvd and fatsz are in sectors, fatsz for one FAT copy; nroot counts 32-byte entries of the
// fixed root area and ncl counts data clusters.
struct FatLayout {
    uint32_t au, rsvd, nroot, fatsz, ncl;
};

// FAT size and cluster count depend on each other, so the FAT starts at one sector and grows to
// what the clusters need. A larger FAT can only lower the cluster count, so the second pass
// settles it. For 2880 sectors of FAT12 with one-sector clusters, pass one finds 2863 clusters
// needing 9 FAT sectors; pass two finds 2847, which still need 9.
static FRESULT fat_layout(uint8_t type, uint32_t sz, uint32_t au, FatLayout *L) {
    L->au = au;
    L->rsvd = type == FS_FAT32 ? 32 : 1;
    L->nroot = type == FS_FAT32 ? 0 : (sz <= 2880 ? 224 : 512);
    uint32_t rootsecs = L->nroot / 16;
    uint32_t fatsz = 1;
    for (int it = 0; it < 64; it++) {
        // Signed 64-bit, so a volume smaller than its own tables gives a negative value and is
        // refused instead of wrapping.
        int64_t data = (int64_t)sz - L->rsvd - 2 * (int64_t)fatsz - rootsecs;
        if (data < (int64_t)au) return FR_MKFS_ABORTED;
        uint32_t ncl = (uint32_t)(data / au);
        // The 2 added covers the reserved entries 0 and 1; FAT12 packs an entry into 1.5 bytes,
        // rounded up.
        uint64_t need = type == FS_FAT12 ? ((uint64_t)(ncl + 2) * 3 + 1) / 2
                                         : (uint64_t)(ncl + 2) * (type == FS_FAT16 ? 2 : 4);
        uint32_t nfs = (uint32_t)((need + SS - 1) / SS);
        if (nfs <= fatsz) {
            L->fatsz = fatsz;
            L->ncl = ncl;
            return FR_OK;
        }
        fatsz = nfs;
    }
    return FR_MKFS_ABORTED;
}

static bool ncl_fits(uint8_t type, uint32_t ncl) {
    switch (type) {
        case FS_FAT12: return ncl >= 16 && ncl <= 4084;
        case FS_FAT16: return ncl >= 4085 && ncl <= 65524;
        default: return ncl >= 65525 && ncl <= 0x0FFFFFF5;
    }
}

static uint32_t auto_au(uint8_t type, uint32_t sz) {
    if (type == FS_FAT12) return 1;
    if (type == FS_FAT16) {
        return sz <= 32680 ? 2 : sz <= 262144 ? 4 : sz <= 524288 ? 8 : sz <= 1048576 ? 16
             : sz <= 2097152 ? 32 : 64;
    }
    return sz <= 532480 ? 1 : sz <= 16777216 ? 8 : sz <= 33554432 ? 16 : sz <= 67108864 ? 32 : 64;
}

FRESULT mkfs_fat(MkfsTarget *t, uint8_t type) {
    FatLayout L;
    uint32_t sz = t->size;
    FRESULT r;
    if (t->au) {
        // The boot sector stores the cluster size in one byte, and 128 is the largest power of two
        // that fits.
        if (t->au > 128) return FR_MKFS_ABORTED;
        r = fat_layout(type, sz, t->au, &L);
        if (r != FR_OK || !ncl_fits(type, L.ncl)) return FR_MKFS_ABORTED;
    } else {
        uint32_t au = auto_au(type, sz);
        // Halves or doubles the cluster size until the count suits the type; the tries limit stops
        // it swinging between two sizes. FAT12 on 8400 sectors goes from 1 (8317 clusters) to 2
        // (4170, still over 4084) to 4 (2088, accepted).
        for (int tries = 0;; tries++) {
            r = fat_layout(type, sz, au, &L);
            if (tries > 16) return FR_MKFS_ABORTED;
            if (r == FR_OK && ncl_fits(type, L.ncl)) break;
            bool small = (r != FR_OK) || L.ncl < (type == FS_FAT12 ? 16u : type == FS_FAT16 ? 4085u : 65525u);
            if (small) {
                if (au == 1) return FR_MKFS_ABORTED;
                au /= 2;
            } else {
                if (au >= 64) return FR_MKFS_ABORTED;   // beyond 32 KiB clusters: another type
                au *= 2;
            }
        }
    }
    uint8_t *b = t->buf;
    LBA_t base = t->base;
    uint32_t vid = make_volid();
    // Boot sector
    memset(b, 0, SS);
    b[0] = 0xEB;
    // Jump distance counted from byte 2: 2 + 0x58 = 90 and 2 + 0x3C = 62, which is bs + 26, where
    // the boot code is placed.
    b[1] = type == FS_FAT32 ? 0x58 : 0x3C;
    b[2] = 0x90;
    memcpy(b + 3, "MSDOS5.0", 8);
    st16(b + 11, SS);
    b[13] = (uint8_t)L.au;
    st16(b + 14, (uint16_t)L.rsvd);
    b[16] = 2;
    st16(b + 17, (uint16_t)L.nroot);
    // Only one of the two size fields is filled; the other stays 0 from the memset, which tells a
    // reader to use its partner.
    if (sz < 0x10000 && type != FS_FAT32) st16(b + 19, (uint16_t)sz); else st32(b + 32, sz);
    b[21] = 0xF8;
    st16(b + 24, 63);
    st16(b + 26, 255);
    st32(b + 28, base);
    uint32_t bs;   // offset of the extended boot record fields
    if (type == FS_FAT32) {
        st32(b + 36, L.fatsz);
        st32(b + 44, 2);
        st16(b + 48, 1);
        st16(b + 50, 6);
        bs = 64;
    } else {
        st16(b + 22, (uint16_t)L.fatsz);
        bs = 36;
    }
    b[bs] = 0x80;
    b[bs + 2] = 0x29;
    st32(b + bs + 3, vid);
    memcpy(b + bs + 7, "NO NAME    ", 11);
    memcpy(b + bs + 18, type == FS_FAT12 ? "FAT12   " : type == FS_FAT16 ? "FAT16   " : "FAT32   ", 8);
    b[bs + 26] = 0xEB;   // boot code: wait forever
    b[bs + 27] = 0xFE;
    st16(b + 510, 0xAA55);
    // Clear the reserved area first, then the boot sector (and FAT32's backup).
    uint8_t boot[SS];
    // mk_zero clears the shared buffer even for a count of 0, as on FAT12/16 here, so the boot
    // sector is kept aside.
    memcpy(boot, b, SS);
    r = mk_zero(t, base + 1, L.rsvd - 1);
    if (r != FR_OK) return r;
    memcpy(b, boot, SS);
    r = mk_write(t, base, 1);
    if (r == FR_OK && type == FS_FAT32) r = mk_write(t, base + 6, 1);
    if (r != FR_OK) return r;
    if (type == FS_FAT32) {
        memset(b, 0, SS);
        st32(b, 0x41615252);
        st32(b + 484, 0x61417272);
        // The root directory takes cluster 2, so one cluster less is free and the search hint
        // starts at 3.
        st32(b + 488, L.ncl - 1);
        st32(b + 492, 3);
        st32(b + 508, 0xAA550000);
        r = mk_write(t, base + 1, 1);
        if (r == FR_OK) r = mk_write(t, base + 7, 1);
        if (r != FR_OK) return r;
    }
    // FATs and root directory
    LBA_t fat = base + L.rsvd;
    for (int i = 0; i < 2; i++) {
        LBA_t f = fat + i * L.fatsz;
        r = mk_zero(t, f + 1, L.fatsz - 1);
        if (r != FR_OK) return r;
        memset(b, 0, SS);
        if (type == FS_FAT12) {
            b[0] = 0xF8; b[1] = 0xFF; b[2] = 0xFF;
        } else if (type == FS_FAT16) {
            st16(b, 0xFFF8); st16(b + 2, 0xFFFF);
        } else {
            // The third entry ends the chain of the root directory, a single cluster at 2.
            st32(b, 0x0FFFFFF8); st32(b + 4, 0x0FFFFFFF); st32(b + 8, 0x0FFFFFFF);
        }
        r = mk_write(t, f, 1);
        if (r != FR_OK) return r;
    }
    LBA_t data = fat + 2 * L.fatsz;
    r = mk_zero(t, data, type == FS_FAT32 ? L.au : L.nroot / 16);
    if (r != FR_OK) return r;
    t->type = type;
    return FR_OK;
}

static uint8_t part_type(uint8_t type, uint32_t sz) {
    switch (type) {
        case FS_FAT12: return 0x01;
        case FS_FAT16: return sz < 65536 ? 0x04 : 0x06;
        case FS_FAT32: return 0x0C;
        default: return 0x07;
    }
}

// Packs an LBA for 255 heads and 63 sectors per track; sectors count from 1, and cylinder bits 8-9
// go above the sector number. LBA 2048 is cylinder 0, head 32, sector 33. Past cylinder 1023 a
// fixed maximum is stored, leaving the LBA fields to give the place.
static void chs(uint8_t *p, uint32_t lba) {
    uint32_t cyl = lba / (255 * 63);
    if (cyl > 1023) { p[0] = 0xFE; p[1] = 0xFF; p[2] = 0xFF; return; }
    uint32_t head = (lba / 63) % 255, sec = lba % 63 + 1;
    p[0] = (uint8_t)head;
    p[1] = (uint8_t)(sec | ((cyl >> 2) & 0xC0));
    p[2] = (uint8_t)cyl;
}

}  // namespace oxfat

using namespace oxfat;

extern "C" FRESULT f_mkfs(FATFS *fs, uint8_t opt, uint32_t au_bytes, void *work, uint32_t worklen) {
    if (!fs) return FR_INVALID_OBJECT;
    if (!work || worklen < SS) return FR_NOT_ENOUGH_CORE;
    if (au_bytes % SS || (au_bytes & (au_bytes - 1))) return FR_INVALID_PARAMETER;
    if (fs->fs_type) f_umount(fs);
    fs->fs_type = 0;
    bool wp = false;
    if (disk_ioctl(fs->drv, IOCTL_WRITE_PROTECTED, &wp) == RES_OK && wp) return FR_WRITE_PROTECTED;
    uint16_t ss = 512;
    if (disk_ioctl(fs->drv, GET_SECTOR_SIZE, &ss) == RES_OK && ss != 512) return FR_MKFS_ABORTED;
    uint32_t devn = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &devn) != RES_OK) return FR_DISK_ERR;
    MkfsTarget t;
    t.drv = fs->drv;
    t.buf = (uint8_t *)work;
    t.au = au_bytes / SS;
    t.type = 0;
    bool mbr = false;
    if (fs->part) {
        if (fs->part > 4) return FR_INVALID_DRIVE;
        FRESULT r = dres(disk_read(fs->drv, t.buf, 0, 1));
        if (r != FR_OK) return r;
        const uint8_t *pe = t.buf + 446 + 16 * (fs->part - 1);
        if (ld16(t.buf + 510) != 0xAA55 || !pe[4]) return FR_MKFS_ABORTED;
        t.base = ld32(pe + 8);
        t.size = ld32(pe + 12);
        // The 64-bit sum keeps a damaged table entry from wrapping past the device size check.
        if (!t.base || (uint64_t)t.base + t.size > devn) return FR_MKFS_ABORTED;
    } else if (opt & FM_SFD) {
        t.base = 0;
        t.size = devn;
    } else {
        t.base = devn >= 131072 ? 2048 : 63;
        // Also keeps the subtraction below from wrapping on a tiny device.
        if (devn < t.base + 128) return FR_MKFS_ABORTED;
        t.size = devn - t.base;
        mbr = true;
    }
    if (t.size < 128) return FR_MKFS_ABORTED;
    uint8_t allowed = opt & FM_ANY;
    if (!allowed) allowed = FM_ANY;
    // Preferred type for the size, then the other allowed ones.
    uint8_t order[4];
    int n = 0;
    uint8_t pref;
    // Sizes are in sectors: exFAT is preferred from 32 GiB and FAT32 above 512 MiB. Below those,
    // each is preferred only when the smaller types are not allowed.
    if ((allowed & FM_EXFAT) && (t.size >= 67108864 || !(allowed & (FM_FAT | FM_FAT32)))) pref = FM_EXFAT;
    else if ((allowed & FM_FAT32) && (t.size > 1048576 || !(allowed & FM_FAT))) pref = FM_FAT32;
    else pref = FM_FAT;
    order[n++] = pref;
    const uint8_t all[3] = {FM_FAT, FM_FAT32, FM_EXFAT};
    for (uint8_t a : all) if ((allowed & a) && a != pref) order[n++] = a;
    FRESULT r = FR_MKFS_ABORTED;
    // Only FR_MKFS_ABORTED moves on to the next type; a disk error ends the loop, since writing
    // may have begun.
    for (int i = 0; i < n && r == FR_MKFS_ABORTED; i++) {
        if (order[i] == FM_EXFAT) {
            r = mkfs_exfat(&t);
        } else if (order[i] == FM_FAT32) {
            r = mkfs_fat(&t, FS_FAT32);
        } else {
            r = FR_MKFS_ABORTED;
            // FAT16 falls back to FAT12 when a requested cluster size leaves too few clusters:
            // 20000 sectors with 16-sector clusters give 1247, below 4085.
            if (t.size > 8400) r = mkfs_fat(&t, FS_FAT16);
            if (r == FR_MKFS_ABORTED) r = mkfs_fat(&t, FS_FAT12);
        }
    }
    if (r != FR_OK) return r;
    // The volume starts at sector 63 or later, so a format that failed above has left sector 0
    // alone. The table is built from zeros, which drops any earlier partitions.
    if (mbr) {
        uint8_t *b = t.buf;
        memset(b, 0, SS);
        uint8_t *pe = b + 446;
        chs(pe + 1, t.base);
        pe[4] = part_type(t.type, t.size);
        chs(pe + 5, t.base + t.size - 1);
        st32(pe + 8, t.base);
        st32(pe + 12, t.size);
        st16(b + 510, 0xAA55);
        r = mk_write(&t, 0, 1);
        if (r != FR_OK) return r;
    }
    return dres(disk_ioctl(fs->drv, CTRL_SYNC, 0));
}
