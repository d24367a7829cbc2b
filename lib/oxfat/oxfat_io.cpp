// Disk access of the FAT library: the disk hooks' results mapped to FRESULT, the
// per-volume sector window (FAT, directory and boot sectors pass through it; a dirty
// FAT sector is written to every FAT copy) and the checks at the start of each call.
#include "lib/oxfat/oxfat_internal.h"

namespace oxfat {

FRESULT dres(DRESULT r) {
    switch (r) {
        case RES_OK: return FR_OK;
        case RES_WRPRT: return FR_WRITE_PROTECTED;
        case RES_NOTRDY: return FR_NOT_READY;
        default: return FR_DISK_ERR;
    }
}

FRESULT disk_rd(FATFS *fs, uint8_t *buf, LBA_t sect, uint32_t n) {
    if (n == 0) return FR_OK;
    if (fs->fs_type && (sect < fs->volbase || sect - fs->volbase + (uint64_t)n > fs->volsize)) {
        return FR_INT_ERR;
    }
    return dres(disk_read(fs->drv, buf, sect, n));
}

FRESULT disk_wr(FATFS *fs, const uint8_t *buf, LBA_t sect, uint32_t n) {
    if (n == 0) return FR_OK;
    // Never write outside the mounted volume, whatever the volume's tables claim.
    if (fs->fs_type && (sect < fs->volbase || sect - fs->volbase + (uint64_t)n > fs->volsize)) {
        return FR_INT_ERR;
    }
    return dres(disk_write(fs->drv, buf, sect, n));
}

FRESULT win_sync(FATFS *fs) {
    if (!fs->wflag) return FR_OK;
    LBA_t s = fs->winsect;
    FRESULT r = disk_wr(fs, fs->win, s, 1);
    if (r != FR_OK) return r;
    fs->wflag = 0;
    // A FAT sector goes to the second FAT as well.
    if (fs->n_fats == 2 && s >= fs->fatbase && s - fs->fatbase < fs->fsize) {
        r = disk_wr(fs, fs->win, s + fs->fsize, 1);
    }
    return r;
}

FRESULT win_move(FATFS *fs, LBA_t sect) {
    if (sect == fs->winsect) return FR_OK;
    FRESULT r = win_sync(fs);
    if (r != FR_OK) return r;
    r = disk_rd(fs, fs->win, sect, 1);
    if (r != FR_OK) {
        fs->winsect = NO_SECT;
        return r;
    }
    fs->winsect = sect;
    return FR_OK;
}

FRESULT win_fresh(FATFS *fs, LBA_t sect) {
    FRESULT r = win_sync(fs);
    if (r != FR_OK) return r;
    memset(fs->win, 0, SS);
    fs->winsect = sect;
    fs->wflag = 1;
    return FR_OK;
}

FRESULT fs_sync(FATFS *fs) {
    FRESULT r = win_sync(fs);
    if (r != FR_OK) return r;
    if (fs->fs_type == FS_FAT32 && (fs->fsi_flag & 0x81) == 0x01) {
        r = win_fresh(fs, fs->volbase + 1);
        if (r != FR_OK) return r;
        uint8_t *w = fs->win;
        st32(w, 0x41615252);
        st32(w + 484, 0x61417272);
        st32(w + 488, fs->free_clst);
        st32(w + 492, fs->last_clst);
        st32(w + 508, 0xAA550000);
        r = win_sync(fs);
        if (r != FR_OK) return r;
        fs->fsi_flag &= (uint8_t)~0x01;
    }
    return dres(disk_ioctl(fs->drv, CTRL_SYNC, 0));
}

FRESULT check_fs(FATFS *fs) {
    if (!fs) return FR_INVALID_OBJECT;
    if (!fs->fs_type) return FR_NOT_ENABLED;
    return FR_OK;
}

FRESULT check_wp(FATFS *fs) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    bool wp = false;
    if (disk_ioctl(fs->drv, IOCTL_WRITE_PROTECTED, &wp) == RES_OK && wp) return FR_WRITE_PROTECTED;
    return FR_OK;
}

FRESULT check_obj(const FFOBJID *obj) {
    if (!obj || !obj->fs || !obj->fs->fs_type || obj->id != obj->fs->id) return FR_INVALID_OBJECT;
    return FR_OK;
}

LBA_t clst2sect(const FATFS *fs, uint32_t clst) {
    if (clst < 2 || clst >= fs->n_fatent) return 0;
    return fs->database + (clst - 2) * fs->csize;
}

uint32_t root_clust(const FATFS *fs) {
    return (fs->fs_type == FS_FAT32 || fs->fs_type == FS_EXFAT) ? fs->dirbase : 0;
}

}  // namespace oxfat
