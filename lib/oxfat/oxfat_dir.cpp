// Directories: positioning and stepping over 32-byte entries (growing a directory by a
// zeroed cluster when needed), reading entries (FAT: long-name entries gathered in
// front of their short entry and checked by checksum; exFAT: whole entry sets checked
// by their set checksum), finding, adding and removing names.
#include "lib/oxfat/oxfat_internal.h"

namespace oxfat {

// Byte offsets of the 13 name units inside a long-name entry. They are not evenly spaced because
// the attribute, checksum and cluster fields sit between the three groups, so the code looks each
// unit up here.
static const uint8_t LFN_OFS[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Start cluster 0 stands for the root. The size stays 0, so on exFAT this suits only the root:
// dir_limit would give a subfolder opened this way no room. Subfolders come from obj_from_entry,
// which also records their parent.
FRESULT dir_open_obj(FATFS *fs, FFOBJID *obj, uint32_t sclust) {
    memset(obj, 0, sizeof(*obj));
    obj->fs = fs;
    obj->id = fs->id;
    obj->sclust = sclust;
    obj->attr = AM_DIR;
    return FR_OK;
}

// Byte limit of a directory: the fixed FAT12/16 root, the exFAT size, or the largest
// directory the format allows.
static uint32_t dir_limit(const FF_DIR *dp) {
    const FATFS *fs = dp->obj.fs;
    if (!is_ex(fs)) {
        return (dp->obj.sclust == 0 && fs->fs_type != FS_FAT32) ? fs->n_rootdir * 32 : MAX_DIR_FAT;
    }
    if (dp->obj.sclust == 0) return MAX_DIR_EX;
    return dp->obj.objsize < MAX_DIR_EX ? (uint32_t)dp->obj.objsize : MAX_DIR_EX;
}

// Places dp on the entry at byte ofs by walking the chain from the start cluster. With 4096-byte
// clusters, ofs 9248 follows two links, then takes sector 1056 / 512 = 2 of that cluster; dir_ptr
// later adds 9248 % 512 = 32. FR_NO_FILE means ofs lies at or past the end, which callers
// translate to suit their case.
FRESULT dir_sdi(FF_DIR *dp, uint32_t ofs) {
    FATFS *fs = dp->obj.fs;
    if (ofs % 32) return FR_INT_ERR;
    if (ofs >= dir_limit(dp)) return FR_NO_FILE;
    dp->dptr = ofs;
    uint32_t clst = dp->obj.sclust ? dp->obj.sclust : root_clust(fs);
    // The fixed FAT12/16 root is a plain run of sectors without a chain. clust = 0 tells dir_next
    // to just count sectors up.
    if (clst == 0) {
        dp->clust = 0;
        dp->sect = fs->dirbase + ofs / SS;
        return FR_OK;
    }
    uint32_t cb = clus_bytes(fs);
    for (uint32_t n = ofs / cb; n; n--) {
        uint32_t nx;
        FRESULT r = chain_next(&dp->obj, clst, &nx);
        if (r != FR_OK) return r;
        if (!nx) return FR_NO_FILE;
        clst = nx;
    }
    dp->clust = clst;
    dp->sect = clst2sect(fs, clst) + (ofs % cb) / SS;
    if (dp->sect == 0) return FR_INT_ERR;
    return FR_OK;
}

// The directory grew: its size is kept in its own entry set in the parent.
static FRESULT ex_dir_grown(FF_DIR *dp) {
    // Loading the set overwrites fs->dirbuf, so anything a caller wants to keep there must be
    // built after the directory has grown.
    FATFS *fs = dp->obj.fs;
    FRESULT r = ex_load_set(fs, &dp->obj);
    if (r != FR_OK) return r;
    uint8_t *st = fs->dirbuf + 32;
    st[1] = (uint8_t)(0x01 | (dp->obj.stat & ST_CONTIG));
    st64(st + 8, dp->obj.objsize);
    st64(st + 24, dp->obj.objsize);
    return ex_store_set(fs, &dp->obj);
}

// Steps one entry forward; dptr changes only on success. At the end, stretch decides the outcome:
// without it FR_NO_FILE, with it a new cluster, or FR_DENIED when the directory has reached its
// limit.
FRESULT dir_next(FF_DIR *dp, bool stretch) {
    FATFS *fs = dp->obj.fs;
    uint32_t ofs = dp->dptr + 32;
    uint32_t lim = dir_limit(dp);
    bool grow_ex = is_ex(fs) && dp->obj.sclust != 0;
    if (ofs >= lim) {
        // An exFAT subfolder ends at its recorded size, so reaching exactly that size is the one
        // case at the limit where growing is possible. The fixed FAT root and directories at the
        // format's maximum are refused.
        if (!(grow_ex && stretch && ofs == lim && lim < MAX_DIR_EX)) return stretch ? FR_DENIED : FR_NO_FILE;
        if (ofs % clus_bytes(fs)) return FR_INT_ERR;   // size not a cluster multiple
    }
    if (ofs % SS == 0) {
        if (dp->clust == 0) {
            dp->sect++;
        } else if ((ofs / SS) % fs->csize == 0) {
            uint32_t nx = 0;
            FRESULT r;
            if (!(grow_ex && ofs >= lim)) {
                r = chain_next(&dp->obj, dp->clust, &nx);
                if (r != FR_OK) return r;
            }
            if (!nx) {
                if (!stretch) return FR_NO_FILE;
                r = chain_stretch(&dp->obj, dp->clust, &nx);
                if (r != FR_OK) return r;
                // The cluster must be zeroed before it is used: a first byte of 0 marks the end of
                // the directory, while leftover data would be read as entries.
                r = clust_zero(fs, nx);
                if (r != FR_OK) return r;
                if (grow_ex) {
                    // The size goes up before ex_dir_grown, which copies it to disk. The new limit
                    // also lets dir_alloc move back and forth over the added entries.
                    dp->obj.objsize += clus_bytes(fs);
                    r = ex_dir_grown(dp);
                    if (r != FR_OK) return r;
                }
            }
            dp->clust = nx;
            dp->sect = clst2sect(fs, nx);
        } else {
            dp->sect++;
        }
    }
    dp->dptr = ofs;
    return FR_OK;
}

// The pointer leads into the volume's shared sector window and holds only until another sector is
// loaded there. A caller that changes the entry must set fs->wflag, or the change is lost when the
// window moves on.
FRESULT dir_ptr(FF_DIR *dp, uint8_t **ent) {
    FRESULT r = win_move(dp->obj.fs, dp->sect);
    if (r != FR_OK) return r;
    *ent = dp->obj.fs->win + dp->dptr % SS;
    return FR_OK;
}

// Rotates the 16-bit sum right by one bit and adds each byte, leaving out bytes 2 and 3, where the
// sum itself is stored. From s = 3 and a byte 0x10 follows 0x8000 + 1 + 0x10 = 0x8011. Call it
// after the last change to the set.
void ex_set_checksum(uint8_t *set) {
    uint32_t n = ((uint32_t)set[1] + 1) * 32;
    uint16_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (i == 2 || i == 3) continue;
        s = (uint16_t)(((s & 1) ? 0x8000 : 0) + (s >> 1) + set[i]);
    }
    st16(set + 2, s);
}

static bool ex_set_ok(const uint8_t *set) {
    uint32_t n = ((uint32_t)set[1] + 1) * 32;
    uint16_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (i == 2 || i == 3) continue;
        s = (uint16_t)(((s & 1) ? 0x8000 : 0) + (s >> 1) + set[i]);
    }
    if (s != ld16(set + 2)) return false;
    if (set[32] != ET_STREAM) return false;
    uint32_t nl = set[35];
    // Each name entry holds 15 units and one secondary entry is the stream entry. A name of 16
    // units needs (16 + 14) / 15 = 2 name entries, so set[1] must be at least 3. Spare secondary
    // entries are accepted.
    if (nl == 0 || (nl + 14) / 15 > (uint32_t)set[1] - 1) return false;
    for (uint32_t i = 0; i < (nl + 14) / 15; i++) {
        if (set[64 + i * 32] != ET_NAME) return false;
    }
    return true;
}

// Reads the rest of an exFAT entry set whose file entry is at dp into fs->dirbuf.
// FR_NO_FILE when the set is cut short by the end of the directory.
static FRESULT ex_read_set(FF_DIR *dp, bool *valid) {
    FATFS *fs = dp->obj.fs;
    uint8_t *e;
    FRESULT r = dir_ptr(dp, &e);
    if (r != FR_OK) return r;
    uint32_t n2 = e[1];
    *valid = false;
    // 18 secondary entries plus the file entry make 19, exactly the size of dirbuf. A bad count is
    // no I/O error: the call returns FR_OK with valid false, and dp has not moved.
    if (n2 < 2 || n2 > 18) return FR_OK;
    memcpy(fs->dirbuf, e, 32);
    for (uint32_t i = 1; i <= n2; i++) {
        r = dir_next(dp, false);
        if (r != FR_OK) return r;
        r = dir_ptr(dp, &e);
        if (r != FR_OK) return r;
        if (!(e[0] & 0x80) || !(e[0] & 0x40)) return FR_OK;   // not an in-use secondary entry
        memcpy(fs->dirbuf + i * 32, e, 32);
    }
    *valid = ex_set_ok(fs->dirbuf);
    return FR_OK;
}

// Finds the next usable entry, starting with the one dp is on, so a caller must step with dir_next
// between two reads. The result is in fs->dirbuf, with blk_ofs at the first entry of its group. On
// FAT the long name replaces whatever lfnbuf held. With label set, only the volume label is
// returned.
FRESULT dir_read(FF_DIR *dp, bool label) {
    FATFS *fs = dp->obj.fs;
    FRESULT r;
    // ord is the long-entry number expected next, 0xFF when no chain is running, and 0 once the
    // chain is complete. A 20-unit name is stored as entries 2 and 1, so ord goes 2, 1, 0 and the
    // short entry must follow directly.
    uint8_t ord = 0xFF, sum = 0;
    for (;;) {
        uint8_t *e;
        r = dir_ptr(dp, &e);
        if (r != FR_OK) return r;
        uint8_t c = e[0];
        if (c == 0) return FR_NO_FILE;
        if (is_ex(fs)) {
            if (label) {
                if (c == ET_LABEL) {
                    memcpy(fs->dirbuf, e, 32);
                    dp->blk_ofs = dp->dptr;
                    return FR_OK;
                }
            } else if (c == ET_FILE) {
                uint32_t start = dp->dptr;
                bool valid;
                r = ex_read_set(dp, &valid);
                if (r != FR_OK) return r;
                if (valid) {
                    dp->blk_ofs = start;
                    return FR_OK;
                }
                // Unless the set was refused at its first entry, dp is on the entry
                // that broke it: look at that one again.
                if (dp->dptr != start) continue;
            }
        } else {
            uint8_t a = e[11] & 0x3F;
            if (c == 0xE5) {
                ord = 0xFF;
            } else if (a == 0x0F) {
                if (label) {
                    ord = 0xFF;
                } else if (c & 0x40) {
                    uint8_t n = c & 0x3F;
                    ord = 0xFF;
                    if (n >= 1 && n <= 20 && e[12] == 0 && ld16(e + 26) == 0) {
                        ord = n;
                        sum = e[13];
                        dp->blk_ofs = dp->dptr;
                        uint32_t end = n * 13u;
                        // A name that fills its entries exactly has no terminator on disk: 26
                        // units take two full entries, so the zero is put at index 26 beforehand.
                        // Twenty entries would give 260, which is capped at index 255.
                        fs->lfnbuf[end < OXFAT_MAX_NAME ? end : OXFAT_MAX_NAME] = 0;
                    }
                } else if (ord != 0xFF && c == ord && e[13] == sum) {
                    // continuing the chain (ord holds the number expected next)
                } else {
                    ord = 0xFF;
                }
                if (ord != 0xFF) {
                    uint32_t base = (ord - 1) * 13u;
                    for (int i = 0; i < 13; i++) {
                        uint16_t u = ld16(e + LFN_OFS[i]);
                        uint32_t pos = base + i;
                        if (pos >= OXFAT_MAX_NAME) {
                            // Entry 20 covers positions 247 to 259, but a name ends at 255 units.
                            // Position 255 may hold only the terminator or padding; anything else
                            // means the name is too long and the chain is dropped.
                            if (u != 0 && u != 0xFFFF) ord = 0xFF;
                            break;
                        }
                        fs->lfnbuf[pos] = u;
                        if (u == 0) break;
                    }
                    if (ord != 0xFF) ord--;   // next entry expected: ord (now counts down)
                    // After the last long entry ord is 0.
                }
            } else if (c == '.') {
                ord = 0xFF;
            } else if (label) {
                if ((a & ~AM_ARC) == 0x08) {
                    memcpy(fs->dirbuf, e, 32);
                    dp->blk_ofs = dp->dptr;
                    return FR_OK;
                }
                ord = 0xFF;
            } else if (a & 0x08) {
                ord = 0xFF;   // volume label
            } else {
                // A long name counts only if its chain ran down to 0 and its checksum fits this
                // short entry. Otherwise the long entries are orphans: lfnbuf is emptied, which
                // makes get_fileinfo use the short name, and the group starts at the short entry.
                bool lfn = (ord == 0 && sfn_sum(e) == sum && fs->lfnbuf[0] != 0);
                if (!lfn) {
                    fs->lfnbuf[0] = 0;
                    dp->blk_ofs = dp->dptr;
                }
                memcpy(fs->dirbuf, e, 32);
                return FR_OK;
            }
        }
        r = dir_next(dp, false);
        if (r != FR_OK) return r;
    }
}

static uint32_t u16len(const uint16_t *s) {
    uint32_t n = 0;
    while (n < OXFAT_MAX_NAME && s[n]) n++;
    return n;
}

// Looks for the name in fs->lfnbuf from the start of the directory. On success the entry or set is
// in dirbuf, blk_ofs marks the first entry of the group and dptr its last, which is what
// dir_remove and obj_from_entry work from.
FRESULT dir_find(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    uint32_t len = u16len(fs->lfnbuf);
    FRESULT r = dir_sdi(dp, 0);
    if (r != FR_OK) return r;
    if (is_ex(fs)) {
        uint16_t hash = ex_name_hash(fs->lfnbuf, len);
        for (;;) {
            r = dir_read(dp, false);
            if (r != FR_OK) return r;
            const uint8_t *st = fs->dirbuf + 32;
            // Length and hash are compared first, so the name itself is read only for likely
            // candidates; equal hashes alone prove nothing.
            if (st[3] == len && ld16(st + 4) == hash) {
                bool eq = true;
                for (uint32_t i = 0; i < len && eq; i++) {
                    // Unit 17 is in the second name entry: 17 / 15 = 1 and 17 % 15 = 2, so its
                    // offset is 64 + 32 + 2 + 4 = 102.
                    uint16_t u = ld16(fs->dirbuf + 64 + (i / 15) * 32 + 2 + (i % 15) * 2);
                    eq = (u == fs->lfnbuf[i] || up16(u) == up16(fs->lfnbuf[i]));
                }
                if (eq) return FR_OK;
            }
            r = dir_next(dp, false);
            if (r != FR_OK) return r;
        }
    }
    // FAT: compare long-name entries on the fly; a short name matches too.
    uint8_t ord = 0xFF, sum = 0;
    bool match = false;
    uint32_t lfn_start = 0;
    for (;;) {
        uint8_t *e;
        r = dir_ptr(dp, &e);
        if (r != FR_OK) return r;
        uint8_t c = e[0];
        if (c == 0) return FR_NO_FILE;
        uint8_t a = e[11] & 0x3F;
        if (c == 0xE5 || c == '.') {
            ord = 0xFF;
        } else if (a == 0x0F) {
            if (c & 0x40) {
                uint8_t n = c & 0x3F;
                ord = 0xFF;
                if (n >= 1 && n <= 20) {
                    ord = n;
                    sum = e[13];
                    lfn_start = dp->dptr;
                    // The number of long entries already rules out most names: for 20 units only a
                    // chain starting at (20 + 12) / 13 = 2 can match. dir_read cannot be used
                    // here, since it would overwrite the wanted name in lfnbuf.
                    match = (n == (len + 12) / 13);
                }
            } else if (!(ord != 0xFF && c == ord && e[13] == sum)) {
                ord = 0xFF;
            }
            if (ord != 0xFF) {
                uint32_t base = (ord - 1) * 13u;
                for (int i = 0; i < 13 && match; i++) {
                    uint16_t u = ld16(e + LFN_OFS[i]);
                    uint32_t pos = base + i;
                    if (pos < len) {
                        match = (u == fs->lfnbuf[pos] || up16(u) == up16(fs->lfnbuf[pos]));
                    } else {
                        // The name on disk must end where the wanted one does, or a longer name
                        // with the same beginning would match. With a length that is a multiple of
                        // 13 no position equals len, and the entry count has settled it.
                        if (pos == len) match = (u == 0);
                        break;
                    }
                }
                ord--;
            }
        } else if (!(a & 0x08)) {
            bool lfn = (ord == 0 && sfn_sum(e) == sum);
            bool found = lfn && match;
            if (!found) {
                uint16_t sn[13];
                uint32_t sl = sfn_to_name(e, sn);
                found = (sl == len && name_eq(sn, fs->lfnbuf, len));
            }
            if (found) {
                dp->blk_ofs = lfn ? lfn_start : dp->dptr;
                memcpy(fs->dirbuf, e, 32);
                return FR_OK;
            }
            ord = 0xFF;
        } else {
            ord = 0xFF;
        }
        r = dir_next(dp, false);
        if (r != FR_OK) return r;
    }
}

// n free consecutive entries; dp ends on the first of them.
static FRESULT dir_alloc(FF_DIR *dp, uint32_t n) {
    FATFS *fs = dp->obj.fs;
    FRESULT r = dir_sdi(dp, 0);
    // A directory of size 0 has no first entry to start from, so it is reported as full.
    if (r == FR_NO_FILE) return FR_DENIED;
    if (r != FR_OK) return r;
    uint32_t run = 0, start = 0;
    for (;;) {
        uint8_t *e;
        r = dir_ptr(dp, &e);
        if (r != FR_OK) return r;
        // Free means a clear in-use bit on exFAT, and on FAT either a deleted entry or the end
        // mark.
        bool fr = is_ex(fs) ? !(e[0] & 0x80) : (e[0] == 0 || e[0] == 0xE5);
        if (fr) {
            if (run == 0) start = dp->dptr;
            // The run may have crossed into other sectors or a new cluster, so dp is placed again
            // on its first entry.
            if (++run == n) return dir_sdi(dp, start);
        } else {
            run = 0;
        }
        r = dir_next(dp, true);
        if (r != FR_OK) return r;
    }
}

// Searches with a copy of dp, so the caller's position is kept. Long-name entries are skipped
// because their first 11 bytes are name data, not a short name.
static FRESULT sfn_exists(const FF_DIR *dp0, const uint8_t *sfn, bool *exists) {
    FF_DIR d = *dp0;
    FRESULT r = dir_sdi(&d, 0);
    *exists = false;
    if (r == FR_NO_FILE) return FR_OK;
    for (; r == FR_OK; r = dir_next(&d, false)) {
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r != FR_OK) return r;
        if (e[0] == 0) return FR_OK;
        if (e[0] != 0xE5 && (e[11] & 0x3F) != 0x0F && !memcmp(e, sfn, 11)) {
            *exists = true;
            return FR_OK;
        }
    }
    return r == FR_NO_FILE ? FR_OK : r;
}

// Adds the name in fs->lfnbuf, which the caller has already found to be absent. On FAT the entries
// go into the directory at once; on exFAT the set is only prepared in dirbuf, and ex_store_at
// writes it once the remaining fields are filled in.
FRESULT dir_register(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    uint32_t len = u16len(fs->lfnbuf);
    FRESULT r;
    if (is_ex(fs)) {
        uint32_t nn = (len + 14) / 15;
        r = dir_alloc(dp, 2 + nn);
        if (r != FR_OK) return r;
        dp->blk_ofs = dp->dptr;
        // dirbuf is filled only now because dir_alloc may have grown the directory, and that loads
        // the directory's own set into the same buffer.
        uint8_t *b = fs->dirbuf;
        memset(b, 0, (2 + nn) * 32);
        b[0] = ET_FILE;
        b[1] = (uint8_t)(1 + nn);
        b[32] = ET_STREAM;
        b[33] = 0x01;
        b[35] = (uint8_t)len;
        st16(b + 36, ex_name_hash(fs->lfnbuf, len));
        for (uint32_t i = 0; i < nn; i++) b[64 + i * 32] = ET_NAME;
        for (uint32_t i = 0; i < len; i++) st16(b + 64 + (i / 15) * 32 + 2 + (i % 15) * 2, fs->lfnbuf[i]);
        return FR_OK;
    }
    uint8_t base[11], sfn[11], flags;
    sfn_make(fs->lfnbuf, len, base, &flags);
    memcpy(sfn, base, 11);
    // Bit 0 asks for a numbered tail. Numbers are tried from 1 until the short name is unused in
    // this directory; after 100 taken names the call gives up with FR_DENIED.
    if (flags & 1) {
        uint32_t seq;
        for (seq = 1; seq <= 100; seq++) {
            sfn_tail(sfn, base, seq, fs->lfnbuf, len);
            bool ex;
            r = sfn_exists(dp, sfn, &ex);
            if (r != FR_OK) return r;
            if (!ex) break;
        }
        if (seq > 100) return FR_DENIED;
    }
    uint32_t nl = (flags & 2) ? (len + 12) / 13 : 0;
    r = dir_alloc(dp, nl + 1);
    if (r != FR_OK) return r;
    dp->blk_ofs = dp->dptr;
    uint8_t sum = sfn_sum(sfn);
    // Long entries are stored last piece first, the first one marked with 0x40, directly before
    // the short entry. This is the order in which dir_read and dir_find count down.
    for (uint32_t o = nl; o >= 1; o--) {
        uint8_t *e;
        r = dir_ptr(dp, &e);
        if (r != FR_OK) return r;
        memset(e, 0, 32);
        e[0] = (uint8_t)(o | (o == nl ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = sum;
        uint32_t b = (o - 1) * 13;
        for (int i = 0; i < 13; i++) {
            uint32_t pos = b + i;
            // The name is followed by one zero and then 0xFFFF. With 20 units, entry 2 holds units
            // 13 to 19, the zero at 20 and padding from 21 to 25.
            uint16_t u = pos < len ? fs->lfnbuf[pos] : (pos == len ? 0 : 0xFFFF);
            st16(e + LFN_OFS[i], u);
        }
        fs->wflag = 1;
        r = dir_next(dp, false);
        if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    }
    uint8_t *e;
    r = dir_ptr(dp, &e);
    if (r != FR_OK) return r;
    memset(e, 0, 32);
    memcpy(e, sfn, 11);
    e[12] = flags & 0x18;
    fs->wflag = 1;
    // The copy lets the caller go on with dirbuf as after dir_find. Attributes, cluster, size and
    // times are still 0.
    memcpy(fs->dirbuf, e, 32);
    return FR_OK;
}

FRESULT dir_remove(FF_DIR *dp) {
    FATFS *fs = dp->obj.fs;
    FF_DIR d = *dp;
    FRESULT r = dir_sdi(&d, dp->blk_ofs);
    if (r != FR_OK) return r;
    // On FAT dp must still be on the short entry. For a 20-unit name dptr lies 64 bytes after
    // blk_ofs, which gives 64 / 32 + 1 = 3 entries to remove.
    uint32_t n = (dp->dptr - dp->blk_ofs) / 32 + 1;
    if (is_ex(fs)) {
        // The set's length comes from its file entry on disk.
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r != FR_OK) return r;
        if (e[0] != ET_FILE) return FR_INT_ERR;
        n = (uint32_t)e[1] + 1;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (i) {
            r = dir_next(&d, false);
            if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
        }
        uint8_t *e;
        r = dir_ptr(&d, &e);
        if (r != FR_OK) return r;
        // exFAT clears just the in-use bit and keeps the entry type, while FAT overwrites the
        // first byte with the deleted mark. The clusters of the object are not released here.
        if (is_ex(fs)) e[0] &= 0x7F; else e[0] = 0xE5;
        fs->wflag = 1;
    }
    return FR_OK;
}

FRESULT dir_empty(FFOBJID *obj) {
    FF_DIR d;
    memset(&d, 0, sizeof(d));
    d.obj = *obj;
    FRESULT r = dir_sdi(&d, 0);
    // An exFAT folder of size 0 has no cluster to read and counts as empty. On FAT dir_read passes
    // over the dot entries, so they do not make a folder non-empty.
    if (r == FR_NO_FILE) return FR_OK;
    if (r != FR_OK) return r;
    r = dir_read(&d, false);
    if (r == FR_NO_FILE) return FR_OK;
    return r == FR_OK ? FR_DENIED : r;
}

uint32_t ent_clust(const FATFS *fs, const uint8_t *sfn) {
    uint32_t c = ld16(sfn + 26);
    // Only FAT32 keeps the upper half of the cluster number at offset 20: cluster 0x12345 is
    // stored as 0x2345 and 1. On FAT12/16 those bytes are left out of the number.
    if (fs->fs_type == FS_FAT32) c |= (uint32_t)ld16(sfn + 20) << 16;
    return c;
}

void ent_set_clust(FATFS *fs, uint8_t *sfn, uint32_t clst) {
    st16(sfn + 26, (uint16_t)clst);
    if (fs->fs_type == FS_FAT32) st16(sfn + 20, (uint16_t)(clst >> 16));
}

// Reads the entry from dirbuf, so it must follow dir_find or dir_read before anything else uses
// that buffer.
void obj_from_entry(FF_DIR *dp, FFOBJID *obj) {
    FATFS *fs = dp->obj.fs;
    memset(obj, 0, sizeof(*obj));
    obj->fs = fs;
    obj->id = fs->id;
    const uint8_t *b = fs->dirbuf;
    if (is_ex(fs)) {
        obj->attr = b[4];
        obj->stat = b[33] & ST_CONTIG;
        obj->sclust = ld32(b + 52);
        obj->objsize = ld64(b + 56);
        if (obj->stat & ST_CONTIG) {
            // Rounds up to whole clusters: 10000 bytes in 4096-byte clusters make 3. The cap keeps
            // a damaged size from overflowing the 32-bit count.
            uint64_t n = (obj->objsize + clus_bytes(fs) - 1) / clus_bytes(fs);
            obj->ncont = n > fs->n_fatent ? fs->n_fatent : (uint32_t)n;
        }
        // The parent's cluster, size and layout and the set's offset are enough for ex_load_set
        // and ex_store_set to reach the entry again without a path.
        obj->c_scl = dp->obj.sclust;
        obj->c_size = (uint32_t)dp->obj.objsize;
        obj->c_stat = dp->obj.stat;
        obj->c_ofs = dp->blk_ofs;
    } else {
        obj->attr = b[11];
        obj->sclust = ent_clust(fs, b);
        obj->objsize = (b[11] & AM_DIR) ? 0 : ld32(b + 28);
    }
}

// The parent directory of obj, as recorded when obj was found.
static FRESULT ex_parent(FATFS *fs, const FFOBJID *obj, FF_DIR *d) {
    memset(d, 0, sizeof(*d));
    d->obj.fs = fs;
    d->obj.id = fs->id;
    d->obj.sclust = obj->c_scl;
    d->obj.objsize = obj->c_size;
    d->obj.stat = obj->c_stat;
    d->obj.attr = AM_DIR;
    if (obj->c_stat & ST_CONTIG) d->obj.ncont = (obj->c_size + clus_bytes(fs) - 1) / clus_bytes(fs);
    return dir_sdi(d, obj->c_ofs);
}

// First half of an update: load the set into dirbuf, change fields, then call ex_store_set with
// the same obj. As the set was found at this place earlier, its absence is reported as a damaged
// volume rather than FR_NO_FILE.
FRESULT ex_load_set(FATFS *fs, const FFOBJID *obj) {
    FF_DIR d;
    FRESULT r = ex_parent(fs, obj, &d);
    if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    uint8_t *e;
    r = dir_ptr(&d, &e);
    if (r != FR_OK) return r;
    if (e[0] != ET_FILE) return FR_INT_ERR;
    bool valid;
    r = ex_read_set(&d, &valid);
    if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    return valid ? FR_OK : FR_INT_ERR;
}

static FRESULT ex_write_set(FF_DIR *d) {
    FATFS *fs = d->obj.fs;
    // The checksum is renewed on each write, so callers may change fields in dirbuf without caring
    // for it.
    ex_set_checksum(fs->dirbuf);
    uint32_t n = (uint32_t)fs->dirbuf[1] + 1;
    for (uint32_t i = 0; i < n; i++) {
        FRESULT r;
        if (i) {
            r = dir_next(d, false);
            if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
        }
        uint8_t *e;
        r = dir_ptr(d, &e);
        if (r != FR_OK) return r;
        memcpy(e, fs->dirbuf + i * 32, 32);
        fs->wflag = 1;
    }
    return FR_OK;
}

FRESULT ex_store_set(FATFS *fs, const FFOBJID *obj) {
    FF_DIR d;
    FRESULT r = ex_parent(fs, obj, &d);
    if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    return ex_write_set(&d);
}

// Writes a set at dp's blk_ofs, as needed for a new one from dir_register that has no FFOBJID yet.
// A copy does the stepping, so dp stays where it was.
FRESULT ex_store_at(FF_DIR *dp) {
    FF_DIR d = *dp;
    FRESULT r = dir_sdi(&d, dp->blk_ofs);
    if (r != FR_OK) return r == FR_NO_FILE ? FR_INT_ERR : r;
    return ex_write_set(&d);
}

void get_fileinfo(FF_DIR *dp, FILINFO *fno) {
    FATFS *fs = dp->obj.fs;
    const uint8_t *b = fs->dirbuf;
    uint16_t name[OXFAT_MAX_NAME + 1];
    uint32_t n;
    fno->altname[0] = 0;
    if (is_ex(fs)) {
        n = b[35];
        for (uint32_t i = 0; i < n; i++) name[i] = ld16(b + 64 + (i / 15) * 32 + 2 + (i % 15) * 2);
        fno->fattrib = (uint8_t)(ld16(b + 4) & 0x37);
        uint32_t t = ld32(b + 12);
        fno->ftime = (uint16_t)t;
        fno->fdate = (uint16_t)(t >> 16);
        fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld64(b + 56);
    } else {
        uint16_t sn[13];
        uint32_t sl = sfn_to_name(b, sn);
        // Short name as stored (upper case).
        uint8_t plain[32];
        memcpy(plain, b, 32);
        // With the case bits in byte 12 cleared, the alternative name comes out as stored, while
        // sn keeps the case those bits ask for.
        plain[12] = 0;
        uint16_t an[13];
        uint32_t al = sfn_to_name(plain, an);
        utf16_to_utf8(an, al, fno->altname, sizeof(fno->altname));
        if (fs->lfnbuf[0]) {
            n = u16len(fs->lfnbuf);
            memcpy(name, fs->lfnbuf, n * 2);
        } else {
            n = sl;
            memcpy(name, sn, n * 2);
        }
        fno->fattrib = b[11] & 0x37;
        fno->ftime = ld16(b + 22);
        fno->fdate = ld16(b + 24);
        fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld32(b + 28);
    }
    name[n] = 0;
    utf16_to_utf8(name, n, fno->fname, sizeof(fno->fname));
}

// Resolves path and leaves dp on the entry found. If only the last name is missing the result is
// FR_NO_FILE, with dp->obj as the parent and the name in lfnbuf, ready for dir_register; a missing
// folder earlier gives FR_NO_PATH.
FRESULT follow_path(FATFS *fs, FF_DIR *dp, const char *path, PathInfo *pi) {
    struct Comp { const char *s; uint32_t n; };
    Comp comp[MAX_DEPTH];
    int nc = 0;
    bool overflow = false;
    auto split = [&](const char *s) {
        while (*s) {
            while (*s == '/') s++;
            const char *b = s;
            while (*s && *s != '/') s++;
            uint32_t n = (uint32_t)(s - b);
            if (n == 0 || (n == 1 && b[0] == '.')) continue;
            if (n == 2 && b[0] == '.' && b[1] == '.') {
                // Dot-dot drops the last component by text alone, without reading the disk, and
                // does nothing at the root. From "/a/b" the path "../c" becomes "/a/c".
                if (nc) nc--;
                continue;
            }
            if (nc == MAX_DEPTH) { overflow = true; return; }
            comp[nc].s = b;
            comp[nc].n = n;
            nc++;
        }
    };
    if (!path) return FR_INVALID_NAME;
    if (path[0] != '/') split(fs->cwd);
    split(path);
    if (overflow) return FR_INVALID_NAME;
    pi->root = (nc == 0);
    if (pi->norm) {
        uint32_t o = 0;
        for (int i = 0; i < nc; i++) {
            // Room is needed for the slash, the name and the final zero. The components still
            // point into path and fs->cwd and are read again below, so norm must not overlap
            // either of them.
            if (o + comp[i].n + 2 > pi->normlen) return FR_NOT_ENOUGH_CORE;
            pi->norm[o++] = '/';
            memcpy(pi->norm + o, comp[i].s, comp[i].n);
            o += comp[i].n;
        }
        if (o == 0) {
            if (pi->normlen < 2) return FR_NOT_ENOUGH_CORE;
            pi->norm[o++] = '/';
        }
        pi->norm[o] = 0;
    }
    memset(dp, 0, sizeof(*dp));
    dir_open_obj(fs, &dp->obj, 0);
    dp->blk_ofs = 0xFFFFFFFF;
    if (nc == 0) return FR_OK;
    for (int i = 0; i < nc; i++) {
        uint32_t len;
        FRESULT r = name_from_utf8(fs, comp[i].s, comp[i].n, &len);
        if (r != FR_OK) return r;
        r = dir_find(dp);
        if (r == FR_NO_FILE) return i == nc - 1 ? FR_NO_FILE : FR_NO_PATH;
        if (r != FR_OK) return r;
        if (i == nc - 1) return FR_OK;
        FFOBJID sub;
        obj_from_entry(dp, &sub);
        if (!(sub.attr & AM_DIR)) return FR_NO_PATH;
        if (sub.sclust < 2 || sub.sclust >= fs->n_fatent) return FR_INT_ERR;
        // Refuses a path that leads through the folder starting at this cluster, so that a folder
        // cannot be moved into itself. The last component is not tested, as the loop has returned
        // by then.
        if (pi->avoid && sub.sclust == pi->avoid) return FR_INVALID_NAME;
        dp->obj = sub;
        dp->blk_ofs = 0xFFFFFFFF;
    }
    return FR_OK;
}

}  // namespace oxfat
