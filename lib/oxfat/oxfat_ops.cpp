// Directory and name calls: listing, stat, remove, rename/move, mkdir, time stamps and
// attributes.
#include "lib/oxfat/oxfat_internal.h"

using namespace oxfat;

// Reads the entry that follow_path left in fs->dirbuf, so it must run before another lookup
// replaces that buffer.
static uint8_t ent_attr(const FATFS *fs) { return is_ex(fs) ? fs->dirbuf[4] : fs->dirbuf[11]; }

// Works on a local handle and copies it to *dp only on success; until then dp->obj.fs stays 0, so
// a failed open leaves no volume in it.
extern "C" FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const char *path) {
    if (!dp) return FR_INVALID_OBJECT;
    dp->obj.fs = 0;
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    FF_DIR d;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &d, path, &pi);
    if (r == FR_NO_FILE) return FR_NO_PATH;
    if (r != FR_OK) return r;
    if (!pi.root) {
        if (!(ent_attr(fs) & AM_DIR)) return FR_NO_PATH;
        FFOBJID sub;
        obj_from_entry(&d, &sub);
        // Clusters 0 and 1 hold no data, and n_fatent counts those two as well, so the valid
        // numbers are 2 to n_fatent - 1.
        if (sub.sclust < 2 || sub.sclust >= fs->n_fatent) return FR_INT_ERR;
        d.obj = sub;
    }
    r = dir_sdi(&d, 0);
    if (r == FR_NO_FILE) {
        // sect 0 is the end mark that f_readdir tests; an open directory with nothing to list is
        // not an error.
        d.sect = 0;
    } else if (r != FR_OK) {
        return r;
    }
    *dp = d;
    return FR_OK;
}

// A null fno rewinds the listing. The end is reported as FR_OK with an empty fname, not as an
// error.
extern "C" FRESULT f_readdir(FF_DIR *dp, FILINFO *fno) {
    if (!dp) return FR_INVALID_OBJECT;
    FRESULT r = check_obj(&dp->obj);
    if (r != FR_OK) return r;
    if (!fno) {
        r = dir_sdi(dp, 0);
        if (r == FR_NO_FILE) { dp->sect = 0; r = FR_OK; }
        return r;
    }
    fno->fname[0] = 0;
    fno->altname[0] = 0;
    if (!dp->sect) return FR_OK;
    r = dir_read(dp, false);
    if (r == FR_NO_FILE) {
        dp->sect = 0;
        return FR_OK;
    }
    if (r != FR_OK) return r;
    // The details must be taken before dir_next moves the position off this entry.
    get_fileinfo(dp, fno);
    r = dir_next(dp, false);
    // Running out here concerns the next call only; the entry just filled in is still returned.
    if (r == FR_NO_FILE) {
        dp->sect = 0;
        r = FR_OK;
    }
    return r;
}

extern "C" FRESULT f_closedir(FF_DIR *dp) {
    if (!dp) return FR_INVALID_OBJECT;
    FRESULT r = check_obj(&dp->obj);
    // Cleared even when the check fails, so the handle is finished either way.
    dp->obj.fs = 0;
    return r;
}

// A null fno turns the call into a plain existence test. The root has no entry of its own and is
// refused.
extern "C" FRESULT f_stat(FATFS *fs, const char *path, FILINFO *fno) {
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    FF_DIR d;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &d, path, &pi);
    if (r != FR_OK) return r;
    if (pi.root) return FR_INVALID_NAME;
    if (!fno) return FR_OK;
    if (!is_ex(fs)) {
        // Read the entry again for the name as stored.
        r = dir_sdi(&d, d.blk_ofs);
        if (r == FR_OK) r = dir_read(&d, false);
        // The entry was found a moment ago, so its absence now points to an inconsistent volume.
        if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    }
    get_fileinfo(&d, fno);
    return FR_OK;
}

extern "C" FRESULT f_unlink(FATFS *fs, const char *path) {
    FRESULT r = check_wp(fs);
    if (r != FR_OK) return r;
    // The current directory may not be removed.
    uint32_t cwd_clust = 0;
    // The current directory is looked up before the target because both lookups share fs->dirbuf.
    // cwd_clust stays 0 for the root or when the lookup fails.
    if (strcmp(fs->cwd, "/") != 0) {
        FF_DIR c;
        PathInfo cp = {false, 0, 0, 0};
        if (follow_path(fs, &c, fs->cwd, &cp) == FR_OK && !cp.root) {
            FFOBJID o;
            obj_from_entry(&c, &o);
            cwd_clust = o.sclust;
        }
    }
    FF_DIR d;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &d, path, &pi);
    if (r != FR_OK) return r;
    if (pi.root) return FR_INVALID_NAME;
    FFOBJID obj;
    obj_from_entry(&d, &obj);
    if (obj.attr & AM_RDO) return FR_DENIED;
    // Start cluster 0 is allowed, as it means a file without data; a directory is held to a
    // stricter rule below.
    if (obj.sclust && (obj.sclust < 2 || obj.sclust >= fs->n_fatent)) return FR_INT_ERR;
    if (obj.attr & AM_DIR) {
        if (!obj.sclust) return FR_INT_ERR;
        if (obj.sclust == cwd_clust) return FR_DENIED;
        r = dir_empty(&obj);
        if (r != FR_OK) return r;
    }
    // The entry goes before its chain. If freeing then fails, clusters are lost, but no entry
    // points at clusters that may be handed out again.
    r = dir_remove(&d);
    if (r != FR_OK) return r;
    if (obj.sclust) {
        r = chain_remove(&obj, obj.sclust, 0);
        if (r != FR_OK) return r;
    }
    return fs_sync(fs);
}

// Only FR_NO_FILE lets the call go on: the parent was found and the last name is missing. The
// cluster is allocated and filled first, and the name is registered last.
extern "C" FRESULT f_mkdir(FATFS *fs, const char *path) {
    FRESULT r = check_wp(fs);
    if (r != FR_OK) return r;
    FF_DIR d;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &d, path, &pi);
    if (r == FR_OK) return FR_EXIST;
    if (r != FR_NO_FILE) return r;
    FFOBJID nobj;
    dir_open_obj(fs, &nobj, 0);
    uint32_t c;
    r = chain_stretch(&nobj, 0, &c);
    if (r != FR_OK) return r;
    nobj.sclust = c;
    uint32_t t = get_fattime();
    // Zeroed entries mean end of directory, so old data in the cluster can't show up as files.
    r = clust_zero(fs, c);
    if (r == FR_OK && !is_ex(fs)) {
        r = win_move(fs, clst2sect(fs, c));
        if (r == FR_OK) {
            uint8_t *e = fs->win;
            // FAT directories start with "." for the directory itself and ".." for its parent;
            // exFAT has neither entry.
            for (int i = 0; i < 2; i++, e += 32) {
                memset(e, ' ', 11);
                e[0] = '.';
                if (i) e[1] = '.';
                e[11] = AM_DIR;
                st16(e + 14, (uint16_t)t);
                st16(e + 16, (uint16_t)(t >> 16));
                st16(e + 18, (uint16_t)(t >> 16));
                st16(e + 22, (uint16_t)t);
                st16(e + 24, (uint16_t)(t >> 16));
                ent_set_clust(fs, e, i ? d.obj.sclust : c);
            }
            fs->wflag = 1;
        }
    }
    if (r == FR_OK) r = dir_register(&d);
    if (r == FR_OK) {
        if (is_ex(fs)) {
            // The set starts with the file entry, and the stream entry follows at byte 32. Its
            // valid length at 40 and data length at 56 are both one cluster, since a directory's
            // size covers its whole allocation.
            uint8_t *b = fs->dirbuf;
            st16(b + 4, AM_DIR);
            st32(b + 8, t);
            st32(b + 12, t);
            st32(b + 16, t);
            b[33] = (uint8_t)(0x01 | (nobj.stat & ST_CONTIG));
            st64(b + 40, clus_bytes(fs));
            st32(b + 52, c);
            st64(b + 56, clus_bytes(fs));
            r = ex_store_at(&d);
        } else {
            uint8_t *e;
            r = dir_ptr(&d, &e);
            if (r == FR_OK) {
                e[11] = AM_DIR;
                st16(e + 14, (uint16_t)t);
                st16(e + 16, (uint16_t)(t >> 16));
                st16(e + 18, (uint16_t)(t >> 16));
                st16(e + 22, (uint16_t)t);
                st16(e + 24, (uint16_t)(t >> 16));
                ent_set_clust(fs, e, c);
                // e points into the shared sector window, and without this flag the change would
                // not be marked for writing.
                fs->wflag = 1;
            }
        }
    }
    if (r != FR_OK) {
        chain_remove(&nobj, c, 0);
        return r;
    }
    return fs_sync(fs);
}

// Registers the new name first, copies the old entry's details into it, and removes the old name
// last. A failure in between can leave two names for the same data, but not none.
extern "C" FRESULT f_rename(FATFS *fs, const char *path_old, const char *path_new) {
    FRESULT r = check_wp(fs);
    if (r != FR_OK) return r;
    FF_DIR dold, dnew;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &dold, path_old, &pi);
    if (r != FR_OK) return r;
    if (pi.root) return FR_INVALID_NAME;
    // The lookup of the new path reuses fs->dirbuf, so the old entry is saved first. Nineteen
    // entries are a full exFAT set: file, stream and 17 name entries.
    uint8_t saved[19 * 32];
    memcpy(saved, fs->dirbuf, sizeof(saved));
    FFOBJID mobj;
    obj_from_entry(&dold, &mobj);
    bool isdir = mobj.attr & AM_DIR;
    PathInfo pn = {false, isdir ? mobj.sclust : 0, 0, 0};
    r = follow_path(fs, &dnew, path_new, &pn);
    if (r == FR_OK) {
        if (pn.root) return FR_EXIST;
        // Only a change of letter case of the same entry may "exist" already.
        if (dnew.obj.sclust != dold.obj.sclust || dnew.blk_ofs != dold.blk_ofs) return FR_EXIST;
        // fs->lfnbuf still holds the new name.
    } else if (r != FR_NO_FILE) {
        return r;
    }
    if (isdir && mobj.sclust == 0) return FR_INT_ERR;
    r = dir_register(&dnew);
    if (r != FR_OK) return r;
    if (is_ex(fs)) {
        uint8_t *b = fs->dirbuf;
        // Bytes 0 to 3 hold the type, entry count and checksum of the new set and must stay;
        // likewise bytes 34 to 39, where the new name's length and hash lie.
        memcpy(b + 4, saved + 4, 28);
        b[33] = saved[33];
        memcpy(b + 40, saved + 40, 24);
        r = ex_store_at(&dnew);
        if (r != FR_OK) return r;
    } else {
        uint8_t *e;
        r = dir_ptr(&dnew, &e);
        if (r != FR_OK) return r;
        memcpy(e + 11, saved + 11, 1);
        // Byte 12 is left out because its case bits describe the new short name, not the old one.
        memcpy(e + 13, saved + 13, 19);
        fs->wflag = 1;
        // Within the same parent ".." is already right.
        if (isdir && dnew.obj.sclust != dold.obj.sclust) {
            // The moved directory's ".." names its new parent.
            r = win_move(fs, clst2sect(fs, mobj.sclust));
            if (r != FR_OK) return r;
            uint8_t *dd = fs->win + 32;
            if (dd[0] == '.' && dd[1] == '.') {
                ent_set_clust(fs, dd, dnew.obj.sclust);
                fs->wflag = 1;
            }
        }
    }
    r = dir_remove(&dold);
    if (r != FR_OK) return r;
    return fs_sync(fs);
}

// Finds path's entry for an in-place change; FR_INVALID_NAME for the root.
static FRESULT find_entry(FATFS *fs, FF_DIR *d, const char *path) {
    FRESULT r = check_wp(fs);
    if (r != FR_OK) return r;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, d, path, &pi);
    if (r != FR_OK) return r;
    if (pi.root) return FR_INVALID_NAME;
    return FR_OK;
}

extern "C" FRESULT f_utime(FATFS *fs, const char *path, const FILINFO *fno) {
    if (!fno) return FR_INVALID_PARAMETER;
    FF_DIR d;
    FRESULT r = find_entry(fs, &d, path);
    if (r != FR_OK) return r;
    if (is_ex(fs)) {
        uint8_t *b = fs->dirbuf;
        // The date fills the upper half: fdate 0x5821 and ftime 0x6000 store 0x58216000, which is
        // 1 January 2024, 12:00.
        st32(b + 12, ((uint32_t)fno->fdate << 16) | fno->ftime);
        // Bytes 21 and 23 refine the modification time with 10 ms steps and a UTC offset; left
        // alone, they would still belong to the old time.
        b[21] = 0;
        b[23] = 0;
        r = ex_store_at(&d);
    } else {
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r == FR_OK) {
            st16(e + 22, fno->ftime);
            st16(e + 24, fno->fdate);
            fs->wflag = 1;
        }
    }
    if (r != FR_OK) return r;
    return fs_sync(fs);
}

// Only bits set in mask change, each taking its value from attr. With attributes 0x21, mask 0x01
// and attr 0, the result is 0x20.
extern "C" FRESULT f_chmod(FATFS *fs, const char *path, uint8_t attr, uint8_t mask) {
    FF_DIR d;
    FRESULT r = find_entry(fs, &d, path);
    if (r != FR_OK) return r;
    // Keeps a caller from changing the directory bit, which would make the entry's data be read as
    // the wrong kind.
    mask &= AM_RDO | AM_HID | AM_SYS | AM_ARC;
    if (is_ex(fs)) {
        uint8_t *b = fs->dirbuf;
        st16(b + 4, (uint16_t)((ld16(b + 4) & ~mask) | (attr & mask)));
        r = ex_store_at(&d);
    } else {
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r == FR_OK) {
            e[11] = (uint8_t)((e[11] & ~mask) | (attr & mask));
            fs->wflag = 1;
        }
    }
    if (r != FR_OK) return r;
    return fs_sync(fs);
}
