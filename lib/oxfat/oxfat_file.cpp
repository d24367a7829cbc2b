// File calls. A file keeps one sector buffer; whole sectors go straight between the
// caller's buffer and the disk. fp->clust is the cluster holding byte fptr-1 (0 at the
// start), so stepping to the next cluster happens when fptr reaches a cluster
// boundary. Extending a file by seeking past its end writes zeros, so old data of
// reused clusters never shows through.
#include "lib/oxfat/oxfat_internal.h"

using namespace oxfat;

// One sector is enough, because the loops that write it cut each chunk at the next sector
// boundary.
static const uint8_t zeros[SS] = {0};

// Writes the private sector buffer back if it has changes. The dirty flag is dropped only after a
// successful write, and callers must flush before loading another sector into the buffer.
static FRESULT flush_buf(FIL *fp) {
    if (!(fp->flag & FA_DIRTY)) return FR_OK;
    FRESULT r = disk_wr(fp->obj.fs, fp->buf, fp->sect, 1);
    if (r != FR_OK) return r;
    fp->flag &= (uint8_t)~FA_DIRTY;
    return FR_OK;
}

// Gate for the calls that work on an open file. An error latched by fail is returned again from
// here, so no further reads or writes run on a file whose state is in doubt.
static FRESULT check_fp(FIL *fp) {
    if (!fp) return FR_INVALID_OBJECT;
    FRESULT r = check_obj(&fp->obj);
    if (r != FR_OK) return r;
    if (fp->err) return (FRESULT)fp->err;
    return FR_OK;
}

static FRESULT fail(FIL *fp, FRESULT r) {
    fp->err = (uint8_t)r;
    return r;
}

// Cluster holding byte ofs, from the link map.
static uint32_t clmt_clust(const FIL *fp, FSIZE_t ofs) {
    // The table from f_linkmap holds its own length, then pairs of run length and first cluster,
    // then 0. For {6, 3, 10, 2, 50, 0} and cluster index 4, the first run takes off 3 and the
    // second gives 50 + 1 = 51. An index past the last run gives 0.
    const uint32_t *t = fp->cltbl + 1;
    FSIZE_t cl = ofs / clus_bytes(fp->obj.fs);
    for (;;) {
        uint32_t n = *t++;
        if (!n) return 0;
        if (cl < n) return t[0] + (uint32_t)cl;
        cl -= n;
        t++;
    }
}

// Brings the directory entry up to date with size, first cluster, times and the archive bit. On
// FAT volumes the change stays in the sector window, so a caller that needs it on disk must sync
// afterwards.
static FRESULT store_entry(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    uint32_t t = get_fattime();
    FRESULT r;
    if (is_ex(fs)) {
        r = ex_load_set(fs, &fp->obj);
        if (r != FR_OK) return r;
        uint8_t *b = fs->dirbuf;
        // The entry is located by position, so the name hash saved at open is compared first;
        // otherwise another file's entry could be overwritten.
        if (ld16(b + 36) != fp->dir_check) return FR_INT_ERR;   // renamed or removed meanwhile
        st16(b + 4, (uint16_t)(ld16(b + 4) | AM_ARC));
        st32(b + 12, t);
        st32(b + 16, t);
        // These exFAT bytes refine the modify time and give the UTC offsets of the modify and
        // access times. They are cleared so that old values do not combine with the new timestamp.
        b[21] = 0;
        b[23] = 0;
        b[24] = 0;
        // The contiguous flag is stored only together with a first cluster, as an empty file has
        // no run to describe.
        b[33] = (uint8_t)(0x01 | (fp->obj.sclust ? (fp->obj.stat & ST_CONTIG) : 0));
        // Valid length and size are stored as the same number. That holds because f_open zeroes
        // the gap for writers and f_lseek extends files with real zeros.
        st64(b + 40, fp->obj.objsize);
        st32(b + 52, fp->obj.sclust);
        st64(b + 56, fp->obj.objsize);
        return ex_store_set(fs, &fp->obj);
    }
    r = win_move(fs, fp->dir_sect);
    if (r != FR_OK) return r;
    uint8_t *e = fs->win + fp->dir_ofs;
    // A first byte of 0 or 0xE5 marks an unused or deleted slot; the checksum of the short name
    // catches a slot that now belongs to another file.
    if (e[0] == 0 || e[0] == 0xE5 || sfn_sum(e) != fp->dir_check) return FR_INT_ERR;   // renamed or removed
    e[11] |= AM_ARC;
    ent_set_clust(fs, e, fp->obj.sclust);
    st32(e + 28, (uint32_t)fp->obj.objsize);
    // The packed timestamp has the time in its low half and the date in its high half. The date
    // also goes to offset 18, the last access date.
    st16(e + 22, (uint16_t)t);
    st16(e + 24, (uint16_t)(t >> 16));
    st16(e + 18, (uint16_t)(t >> 16));
    fs->wflag = 1;
    return FR_OK;
}

extern "C" FRESULT f_open(FATFS *fs, FIL *fp, const char *path, uint8_t mode) {
    if (!fp) return FR_INVALID_OBJECT;
    // Detached first, so that a failed open does not leave the object tied to a volume.
    fp->obj.fs = 0;
    FRESULT r = check_fs(fs);
    if (r != FR_OK) return r;
    mode &= FA_READ | FA_WRITE | FA_CREATE_NEW | FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_OPEN_APPEND;
    bool creating = mode & (FA_CREATE_NEW | FA_CREATE_ALWAYS | FA_OPEN_ALWAYS);
    if (creating || (mode & FA_WRITE)) {
        r = check_wp(fs);
        if (r != FR_OK) return r;
    }
    FF_DIR d;
    PathInfo pi = {false, 0, 0, 0};
    r = follow_path(fs, &d, path, &pi);
    if (r == FR_OK && pi.root) return FR_INVALID_NAME;
    bool modified = false;
    if (creating) {
        if (r == FR_NO_FILE) {
            r = dir_register(&d);
            if (r != FR_OK) return r;
            uint32_t t = get_fattime();
            if (is_ex(fs)) {
                uint8_t *b = fs->dirbuf;
                st16(b + 4, AM_ARC);
                st32(b + 8, t);
                st32(b + 12, t);
                st32(b + 16, t);
                r = ex_store_at(&d);
                if (r != FR_OK) return r;
            } else {
                uint8_t *e;
                r = dir_ptr(&d, &e);
                if (r != FR_OK) return r;
                e[11] = AM_ARC;
                st16(e + 14, (uint16_t)t);
                st16(e + 16, (uint16_t)(t >> 16));
                st16(e + 18, (uint16_t)(t >> 16));
                st16(e + 22, (uint16_t)t);
                st16(e + 24, (uint16_t)(t >> 16));
                fs->wflag = 1;
                // The checksum taken further down reads dirbuf, so a newly made entry is copied
                // there just as if it had been found by the path search.
                memcpy(fs->dirbuf, e, 32);
            }
            modified = true;
        } else if (r != FR_OK) {
            return r;
        } else {
            uint8_t a = is_ex(fs) ? fs->dirbuf[4] : fs->dirbuf[11];
            if (mode & FA_CREATE_NEW) return FR_EXIST;
            if (a & (AM_RDO | AM_DIR)) return FR_DENIED;
        }
    } else {
        if (r != FR_OK) return r;
        uint8_t a = is_ex(fs) ? fs->dirbuf[4] : fs->dirbuf[11];
        if (a & AM_DIR) return FR_NO_FILE;
        if ((mode & FA_WRITE) && (a & AM_RDO)) return FR_DENIED;
    }
    // Clears everything but the sector buffer, which relies on buf being the last member of FIL.
    // The zeroed sect means that no sector is buffered.
    memset(fp, 0, sizeof(*fp) - sizeof(fp->buf));
    obj_from_entry(&d, &fp->obj);
    if (!is_ex(fs)) {
        fp->dir_sect = d.sect;
        fp->dir_ofs = d.dptr % SS;
        fp->dir_check = sfn_sum(fs->dirbuf);
    } else {
        fp->dir_check = ld16(fs->dirbuf + 36);
    }
    // A first cluster of 0 is legal and means an empty file; any other value must lie in the
    // cluster range before it is used.
    if (fp->obj.sclust && (fp->obj.sclust < 2 || fp->obj.sclust >= fs->n_fatent)) {
        fp->obj.fs = 0;
        return FR_INT_ERR;
    }
    fp->flag = (uint8_t)(mode & (FA_READ | FA_WRITE));
    if (modified) fp->flag |= FA_MODIFIED;
    if ((mode & FA_CREATE_ALWAYS) && !modified) {
        // Truncate the existing file: the emptied entry reaches the disk before its
        // clusters are freed, so a power cut between the two leaves lost clusters at
        // worst, never an entry pointing at free (and later reused) clusters.
        FFOBJID old = fp->obj;
        // The copy in old keeps the first cluster, run length and contiguous flag, which
        // chain_remove still needs after these fields are cleared.
        fp->obj.sclust = 0;
        fp->obj.objsize = 0;
        fp->obj.ncont = 0;
        r = store_entry(fp);
        if (r == FR_OK) r = win_sync(fs);
        if (r == FR_OK && old.sclust) r = chain_remove(&old, old.sclust, 0);
        if (r != FR_OK) { fp->obj.fs = 0; return r; }
        fp->flag |= FA_MODIFIED;
    }
    // exFAT keeps a valid data length: past it a file reads as zeros. A file opened
    // for writing gets the gap zeroed on disk first, so that valid length = size.
    fp->valid = fp->obj.objsize;
    if (is_ex(fs)) {
        FSIZE_t vdl = ld64(fs->dirbuf + 40);
        if (vdl < fp->valid) fp->valid = vdl;
        if ((mode & FA_WRITE) && fp->valid < fp->obj.objsize) {
            FSIZE_t end = fp->obj.objsize;
            fp->flag |= FA_READ;
            r = f_lseek(fp, fp->valid);
            // With size 2000, valid length 700 and 512-byte sectors the chunks are 324, 512 and
            // 464 bytes. Each f_write moves fp->valid forward until it equals the size, and
            // FA_MODIFIED makes the next f_sync record it.
            while (r == FR_OK && fp->fptr < end) {
                UINT chunk = (UINT)(end - fp->fptr > SS - fp->fptr % SS ? SS - fp->fptr % SS : end - fp->fptr), w;
                r = f_write(fp, zeros, chunk, &w);
                if (r == FR_OK && w < chunk) r = FR_DENIED;
            }
            if (r == FR_OK) r = f_lseek(fp, 0);
            fp->flag = (uint8_t)((fp->flag & ~FA_READ) | (mode & FA_READ) | FA_MODIFIED);
            if (r != FR_OK) { fp->obj.fs = 0; return r; }
        }
    }
    if ((mode & FA_OPEN_APPEND) == FA_OPEN_APPEND || (mode & 0x20)) {
        r = f_lseek(fp, fp->obj.objsize);
        if (r != FR_OK) { fp->obj.fs = 0; return r; }
    }
    return FR_OK;
}

// Sector holding byte fptr for reading/writing, stepping to the next cluster at a
// cluster boundary. With grow, a missing cluster is allocated (FR_DENIED when full).
static FRESULT locate(FIL *fp, bool grow, LBA_t *sect) {
    FATFS *fs = fp->obj.fs;
    // Sector index inside the cluster. The mask works only because csize is a power of two: with
    // csize 8, sector 10 of the file is sector 2 of its cluster.
    uint32_t csect = (uint32_t)((fp->fptr / SS) & (fs->csize - 1));
    FRESULT r;
    // Only here can fp->clust be out of date, since it still names the cluster of the preceding
    // byte. Anywhere else inside a cluster it is already right.
    if (fp->fptr % SS == 0 && csect == 0) {
        uint32_t clst;
        if (fp->fptr == 0) {
            clst = fp->obj.sclust;
        } else if (fp->cltbl) {
            clst = clmt_clust(fp, fp->fptr);
        } else {
            r = chain_next(&fp->obj, fp->clust, &clst);
            if (r != FR_OK) return r;
        }
        if (!clst) {
            // A reader gets here only while the size promises more data, so a chain that has ended
            // is an error and not an end of file.
            if (!grow) return FR_INT_ERR;
            // At offset 0 there is no previous cluster, so 0 asks for a new chain and the result
            // becomes the first cluster of the file.
            r = chain_stretch(&fp->obj, fp->fptr ? fp->clust : 0, &clst);
            if (r != FR_OK) return r;
            if (!fp->fptr) fp->obj.sclust = clst;
            fp->flag |= FA_MODIFIED;
        }
        fp->clust = clst;
    }
    *sect = clst2sect(fs, fp->clust);
    if (!*sect) return FR_INT_ERR;
    *sect += csect;
    return FR_OK;
}

extern "C" FRESULT f_read(FIL *fp, void *buf, UINT btr, UINT *br) {
    if (br) *br = 0;
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    if (!(fp->flag & FA_READ)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    uint8_t *out = (uint8_t *)buf;
    FSIZE_t remain = fp->obj.objsize - fp->fptr;
    // The subtraction above is unsigned and would wrap to a huge count if the position lay past
    // the end.
    if (fp->fptr > fp->obj.objsize) remain = 0;
    if (btr > remain) btr = (UINT)remain;
    while (btr) {
        LBA_t sect;
        r = locate(fp, false, &sect);
        if (r != FR_OK) return fail(fp, r);
        uint32_t so = (uint32_t)(fp->fptr % SS);
        uint32_t n;
        FSIZE_t valid_left = fp->valid > fp->fptr ? fp->valid - fp->fptr : 0;
        // Past the valid length the disk holds leftovers, so zeros are supplied without reading.
        // locate has still run, which keeps fp->clust in step with fptr.
        if (valid_left == 0) {
            n = SS - so;
            if (n > btr) n = btr;
            memset(out, 0, n);
        } else if (so == 0 && btr >= SS && valid_left >= SS) {
            uint32_t csect = (uint32_t)((fp->fptr / SS) & (fs->csize - 1));
            uint32_t cc = btr / SS;
            // A direct transfer stops at the end of the cluster because the next one may be
            // elsewhere. With 5000 bytes wanted, 512-byte sectors, csize 8 and csect 6, nine
            // sectors are cut to two.
            if (cc > fs->csize - csect) cc = fs->csize - csect;
            if (cc > valid_left / SS) cc = (uint32_t)(valid_left / SS);
            r = disk_rd(fs, out, sect, cc);
            if (r != FR_OK) return fail(fp, r);
            // The private buffer may hold newer data for a sector just read from disk, so that
            // sector is replaced with the buffered copy.
            if ((fp->flag & FA_DIRTY) && fp->sect >= sect && fp->sect - sect < cc) {
                memcpy(out + (fp->sect - sect) * SS, fp->buf, SS);
            }
            n = cc * SS;
        } else {
            if (fp->sect != sect) {
                r = flush_buf(fp);
                if (r != FR_OK) return fail(fp, r);
                r = disk_rd(fs, fp->buf, sect, 1);
                if (r != FR_OK) return fail(fp, r);
                fp->sect = sect;
            }
            n = SS - so;
            if (n > btr) n = btr;
            memcpy(out, fp->buf + so, n);
            // When the valid length ends inside this piece, the rest is blanked in the caller's
            // buffer only.
            if (n > valid_left) memset(out + valid_left, 0, n - (uint32_t)valid_left);
        }
        out += n;
        fp->fptr += n;
        btr -= n;
        if (br) *br += n;
    }
    return FR_OK;
}

extern "C" FRESULT f_write(FIL *fp, const void *buf, UINT btw, UINT *bw) {
    if (bw) *bw = 0;
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    const uint8_t *in = (const uint8_t *)buf;
    // FAT stores the size in 32 bits, so the request is cut to fit: at position 0xFFFFFFF0 a write
    // of 32 bytes becomes 15. The caller sees this in bw, as the result is still FR_OK.
    if (!is_ex(fs) && fp->fptr + btw > 0xFFFFFFFFull) btw = (UINT)(0xFFFFFFFFull - fp->fptr);
    while (btw) {
        LBA_t sect;
        r = locate(fp, true, &sect);
        if (r == FR_DENIED) break;   // volume full: a short count
        if (r != FR_OK) return fail(fp, r);
        uint32_t so = (uint32_t)(fp->fptr % SS);
        uint32_t n;
        if (so == 0 && btw >= SS) {
            uint32_t csect = (uint32_t)((fp->fptr / SS) & (fs->csize - 1));
            uint32_t cc = btw / SS;
            if (cc > fs->csize - csect) cc = fs->csize - csect;
            r = disk_wr(fs, in, sect, cc);
            if (r != FR_OK) return fail(fp, r);
            // The direct write has overtaken the buffered copy. Without the refresh and the
            // cleared dirty flag, a later flush would put the old contents back over the new data.
            if (fp->sect >= sect && fp->sect - sect < cc) {
                memcpy(fp->buf, in + (fp->sect - sect) * SS, SS);
                fp->flag &= (uint8_t)~FA_DIRTY;
            }
            n = cc * SS;
        } else {
            if (fp->sect != sect) {
                r = flush_buf(fp);
                if (r != FR_OK) return fail(fp, r);
                // A sector that starts below the file size holds data that must be kept, so it is
                // read first. One beyond the size is started from zeros, which keeps leftovers of
                // a reused cluster out of the file.
                if (fp->fptr - so < fp->obj.objsize) {
                    r = disk_rd(fs, fp->buf, sect, 1);
                    if (r != FR_OK) return fail(fp, r);
                } else {
                    memset(fp->buf, 0, SS);
                }
                fp->sect = sect;
            }
            n = SS - so;
            if (n > btw) n = btw;
            memcpy(fp->buf + so, in, n);
            fp->flag |= FA_DIRTY;
        }
        in += n;
        fp->fptr += n;
        btw -= n;
        if (bw) *bw += n;
        // Size and valid length only ever grow here; overwriting inside the file leaves both
        // alone.
        if (fp->fptr > fp->obj.objsize) fp->obj.objsize = fp->fptr;
        if (fp->fptr > fp->valid) fp->valid = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    return FR_OK;
}

// Moves the position and finds the matching cluster. Readers are held at the file size, while
// writers extend the file. When the volume fills up during that, the result is FR_OK with fptr
// short of ofs, so callers must check fptr.
extern "C" FRESULT f_lseek(FIL *fp, FSIZE_t ofs) {
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    FATFS *fs = fp->obj.fs;
    if (ofs > fp->obj.objsize) {
        if (!(fp->flag & FA_WRITE)) {
            ofs = fp->obj.objsize;
        } else {
            if (!is_ex(fs) && ofs > 0xFFFFFFFFull) ofs = 0xFFFFFFFFull;
            // The inner call asks for exactly the file size, so it cannot enter this branch again.
            r = f_lseek(fp, fp->obj.objsize);
            while (r == FR_OK && fp->fptr < ofs) {
                FSIZE_t n = ofs - fp->fptr;
                UINT chunk = (UINT)(n > SS - fp->fptr % SS ? SS - fp->fptr % SS : n), w;
                r = f_write(fp, zeros, chunk, &w);
                if (r == FR_OK && w < chunk) break;   // volume full
            }
            return r;
        }
    }
    uint32_t cb = clus_bytes(fs);
    if (ofs == 0) {
        fp->fptr = 0;
        fp->clust = 0;
        return FR_OK;
    }
    // Counting from ofs - 1 keeps a position on a boundary with the cluster before it. With
    // 4096-byte clusters, offset 8192 gives index 1, and locate steps to index 2 on the next
    // access.
    uint64_t target = (ofs - 1) / cb;   // index of the cluster holding byte ofs-1
    uint32_t clst;
    if (fp->cltbl) {
        clst = clmt_clust(fp, ofs - 1);
        if (!clst) return fail(fp, FR_INT_ERR);
    } else {
        uint64_t idx = 0;
        clst = fp->obj.sclust;
        // Chains can only be followed forward, so the walk continues from the current cluster when
        // the target is not behind it and otherwise restarts at the first cluster.
        if (fp->fptr && fp->clust && (fp->fptr - 1) / cb <= target) {
            idx = (fp->fptr - 1) / cb;
            clst = fp->clust;
        }
        if (!clst) return fail(fp, FR_INT_ERR);
        if (target - idx > fs->n_fatent) return fail(fp, FR_INT_ERR);
        for (; idx < target; idx++) {
            uint32_t nx;
            r = chain_next(&fp->obj, clst, &nx);
            if (r != FR_OK) return fail(fp, r);
            if (!nx) return fail(fp, FR_INT_ERR);
            clst = nx;
        }
    }
    // Position and cluster are changed together and only after the walk succeeded, because locate
    // depends on the two agreeing.
    fp->fptr = ofs;
    fp->clust = clst;
    return FR_OK;
}

extern "C" FRESULT f_truncate(FIL *fp) {
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    if (fp->fptr >= fp->obj.objsize) return FR_OK;
    r = flush_buf(fp);
    if (r != FR_OK) return fail(fp, r);
    // The buffered sector may lie in a cluster about to be freed. Forgetting it after the flush
    // prevents a stale match once that cluster is used again.
    fp->sect = 0;
    if (fp->fptr == 0) {
        if (fp->obj.sclust) r = chain_remove(&fp->obj, fp->obj.sclust, 0);
        fp->obj.sclust = 0;
        fp->obj.ncont = 0;
    } else {
        uint32_t nx;
        // fp->clust holds the last byte that stays, so it becomes the new end and freeing starts
        // at its successor. No successor means the cut falls inside the final cluster and only the
        // size changes.
        r = chain_next(&fp->obj, fp->clust, &nx);
        if (r == FR_OK && nx) r = chain_remove(&fp->obj, nx, fp->clust);
    }
    if (r != FR_OK) return fail(fp, r);
    fp->obj.objsize = fp->fptr;
    if (fp->valid > fp->fptr) fp->valid = fp->fptr;
    fp->flag |= FA_MODIFIED;
    return FR_OK;
}

// Writes out in order: buffered data, then the directory entry, then the volume's own pending
// state. The entry thus never goes ahead of the data it describes, and it is skipped when nothing
// was modified.
extern "C" FRESULT f_sync(FIL *fp) {
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    if (!(fp->flag & FA_WRITE)) return FR_OK;
    r = flush_buf(fp);
    if (r != FR_OK) return fail(fp, r);
    if (fp->flag & FA_MODIFIED) {
        r = store_entry(fp);
        if (r != FR_OK) return fail(fp, r);
        fp->flag &= (uint8_t)~FA_MODIFIED;
    }
    return fs_sync(fp->obj.fs);
}

extern "C" FRESULT f_close(FIL *fp) {
    if (!fp) return FR_INVALID_OBJECT;
    FRESULT r = check_obj(&fp->obj);
    if (r != FR_OK) return r;
    // A file with a latched error is not synced, but it can still be closed. The object is
    // detached from the volume even when the sync fails, so it cannot be used again afterwards.
    if (!fp->err) r = f_sync(fp);
    fp->obj.fs = 0;
    return r;
}

// Builds a table of cluster runs so that seeks need no walk through the chain. Pass a null tbl to
// learn the needed length in len. The file keeps the pointer, so the table must stay in place
// while the file is in use.
extern "C" FRESULT f_linkmap(FIL *fp, uint32_t *tbl, uint32_t *len) {
    FRESULT r = check_fp(fp);
    if (r != FR_OK) return r;
    if (!len) return FR_INVALID_PARAMETER;
    // A writer could change the chain and make the map wrong, so only files opened without write
    // access get one.
    if (fp->flag & FA_WRITE) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    uint32_t cb = clus_bytes(fs);
    // Rounds up to whole clusters: 10000 bytes at 4096 per cluster gives 3.
    uint64_t ncl = (fp->obj.objsize + cb - 1) / cb;
    if (ncl > fs->n_fatent) return fail(fp, FR_INT_ERR);
    // Count the runs of consecutive clusters, then (with room) record them.
    for (int pass = 0; pass < 2; pass++) {
        // The count starts at 2 for the length word and the closing 0, and o starts at 1 because
        // slot 0 receives the length. An empty file yields just {2, 0}.
        uint32_t need = 2, o = 1;
        uint32_t c = fp->obj.sclust, run_start = c, run = 0;
        for (uint64_t i = 0; i < ncl; i++) {
            if (i) {
                uint32_t nx;
                r = chain_next(&fp->obj, c, &nx);
                if (r != FR_OK) return fail(fp, r);
                if (!nx) return fail(fp, FR_INT_ERR);
                // A run ends where the next cluster is not adjacent. The chain 10, 11, 12, 50, 51
                // is recorded as {6, 3, 10, 2, 50, 0}.
                if (nx != c + 1) {
                    if (pass) { tbl[o++] = run; tbl[o++] = run_start; }
                    need += 2;
                    run_start = nx;
                    run = 0;
                }
                c = nx;
            }
            run++;
        }
        if (run) {
            if (pass) { tbl[o++] = run; tbl[o++] = run_start; }
            need += 2;
        }
        if (pass == 0) {
            if (!tbl) { *len = need; return FR_OK; }
            // The size is checked before the second pass, so a table that is too short is left
            // untouched and len tells the caller how many entries to provide.
            if (*len < need) { *len = need; return FR_NOT_ENOUGH_CORE; }
        } else {
            tbl[0] = need;
            tbl[o] = 0;
        }
    }
    fp->cltbl = tbl;
    return FR_OK;
}
