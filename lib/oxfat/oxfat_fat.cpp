// File allocation table and exFAT allocation bitmap: reading and writing entries,
// following, growing and freeing cluster chains, and the free-cluster count.
//
// On FAT12/16/32 the FAT alone records allocation. On exFAT the bitmap does, and the
// FAT is only used by objects that are not contiguous; a contiguous object (NoFatChain)
// that cannot grow in place is converted to a FAT chain over its clusters first.
#include "lib/oxfat/oxfat_internal.h"

namespace oxfat {

// Value that fat_put stores to end a chain, all ones at the entry width of the type. On FAT32 that
// is 28 bits, because fat_put keeps the upper four bits of the entry as they were. The default
// case serves exFAT.
uint32_t fat_eoc(const FATFS *fs) {
    switch (fs->fs_type) {
        case FS_FAT12: return 0xFFF;
        case FS_FAT16: return 0xFFFF;
        case FS_FAT32: return 0x0FFFFFFF;
        default: return 0xFFFFFFFF;
    }
}

// Any value from the type's threshold upward ends a chain, not just the one fat_eoc writes, so
// chains closed by other systems with, say, 0xFF8 on FAT12 are recognised too. Compare through
// this function and never with fat_eoc directly.
static bool is_eoc(const FATFS *fs, uint32_t v) {
    switch (fs->fs_type) {
        case FS_FAT12: return v >= 0xFF8;
        case FS_FAT16: return v >= 0xFFF8;
        case FS_FAT32: return v >= 0x0FFFFFF8;
        default: return v >= 0xFFFFFFF8;
    }
}

// Reads one FAT entry through the shared sector window, so whatever a caller was looking at in
// fs->win may be gone afterwards. Clusters 0 and 1 hold no data and are refused, as is anything
// from n_fatent up.
FRESULT fat_get(FATFS *fs, uint32_t clst, uint32_t *val) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT r;
    switch (fs->fs_type) {
        case FS_FAT12: {
            // An entry takes one and a half bytes. Cluster 2 starts at byte 3 and uses its low 12
            // bits; cluster 3 starts at byte 4 and uses the high 12 bits of bytes 4 and 5, hence
            // the shift by 4 for odd clusters.
            uint32_t bo = clst + clst / 2;
            r = win_move(fs, fs->fatbase + bo / SS);
            if (r != FR_OK) return r;
            uint32_t v = fs->win[bo % SS];
            bo++;
            // The second byte can lie in the next sector: with 512-byte sectors, cluster 341
            // starts at byte 511. The first byte is therefore already saved in v before the window
            // moves.
            r = win_move(fs, fs->fatbase + bo / SS);
            if (r != FR_OK) return r;
            v |= (uint32_t)fs->win[bo % SS] << 8;
            *val = (clst & 1) ? (v >> 4) : (v & 0xFFF);
            return FR_OK;
        }
        case FS_FAT16:
            r = win_move(fs, fs->fatbase + clst / (SS / 2));
            if (r != FR_OK) return r;
            *val = ld16(fs->win + (clst * 2) % SS);
            return FR_OK;
        default:
            r = win_move(fs, fs->fatbase + clst / (SS / 4));
            if (r != FR_OK) return r;
            *val = ld32(fs->win + (clst * 4) % SS);
            if (fs->fs_type == FS_FAT32) *val &= 0x0FFFFFFF;
            return FR_OK;
    }
}

FRESULT fat_put(FATFS *fs, uint32_t clst, uint32_t val) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT r;
    switch (fs->fs_type) {
        // Two entries share the middle byte, so each half is merged in without touching the
        // neighbour. Storing 0x123 in an even cluster writes 0x23 and then a low nibble of 1; in
        // an odd cluster it writes a high nibble of 3 and then 0x12.
        case FS_FAT12: {
            uint32_t bo = clst + clst / 2;
            r = win_move(fs, fs->fatbase + bo / SS);
            if (r != FR_OK) return r;
            uint8_t *p = fs->win + bo % SS;
            *p = (clst & 1) ? (uint8_t)((*p & 0x0F) | ((val & 0x0F) << 4)) : (uint8_t)val;
            // The window is marked changed before the second win_move, since that call may replace
            // it with the next sector.
            fs->wflag = 1;
            bo++;
            r = win_move(fs, fs->fatbase + bo / SS);
            if (r != FR_OK) return r;
            p = fs->win + bo % SS;
            *p = (clst & 1) ? (uint8_t)(val >> 4) : (uint8_t)((*p & 0xF0) | ((val >> 8) & 0x0F));
            fs->wflag = 1;
            return FR_OK;
        }
        case FS_FAT16:
            r = win_move(fs, fs->fatbase + clst / (SS / 2));
            if (r != FR_OK) return r;
            st16(fs->win + (clst * 2) % SS, (uint16_t)val);
            fs->wflag = 1;
            return FR_OK;
        default: {
            r = win_move(fs, fs->fatbase + clst / (SS / 4));
            if (r != FR_OK) return r;
            uint8_t *p = fs->win + (clst * 4) % SS;
            // The top four bits of a FAT32 entry are reserved and must survive an update, so they
            // are taken from the old entry.
            if (fs->fs_type == FS_FAT32) val = (val & 0x0FFFFFFF) | (ld32(p) & 0xF0000000);
            st32(p, val);
            fs->wflag = 1;
            return FR_OK;
        }
    }
}

static FRESULT bitmap_get(FATFS *fs, uint32_t clst, bool *used) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    // Bit 0 of the bitmap stands for cluster 2. Cluster 13 gives i = 11, which is bit 3 of byte 1.
    uint32_t i = clst - 2;
    FRESULT r = win_move(fs, fs->bitbase + i / (SS * 8));
    if (r != FR_OK) return r;
    *used = (fs->win[(i / 8) % SS] >> (i % 8)) & 1;
    return FR_OK;
}

FRESULT bitmap_set(FATFS *fs, uint32_t clst, uint32_t n, bool used) {
    // The length test subtracts instead of adding clst and n, so a huge n cannot wrap round and
    // pass. With n_fatent 100 and clst 98, n may be at most 2.
    if (clst < 2 || clst >= fs->n_fatent || n > fs->n_fatent - clst) return FR_INT_ERR;
    uint32_t i = clst - 2;
    // The window is looked up again for each bit because a run may cross into another bitmap
    // sector. An error partway leaves the earlier bits changed.
    while (n--) {
        FRESULT r = win_move(fs, fs->bitbase + i / (SS * 8));
        if (r != FR_OK) return r;
        uint8_t *p = fs->win + (i / 8) % SS;
        uint8_t m = (uint8_t)(1u << (i % 8));
        if (used) *p |= m; else *p &= (uint8_t)~m;
        fs->wflag = 1;
        i++;
    }
    return FR_OK;
}

// Keeps the cached free count in step with allocation. A result outside 0 to n_fatent - 2 proves
// the cached number was wrong, so it is dropped and count_free will scan again. With n_fatent 100,
// adding 1 to 98 has this effect.
void free_adjust(FATFS *fs, int32_t delta) {
    if (fs->free_clst == FREE_UNKNOWN) return;
    int64_t v = (int64_t)fs->free_clst + delta;
    if (v < 0 || v > (int64_t)fs->n_fatent - 2) {
        fs->free_clst = FREE_UNKNOWN;
    } else {
        fs->free_clst = (uint32_t)v;
    }
    fs->fsi_flag |= 1;
}

// Finds the cluster after clst and reports the end of the chain as 0 with FR_OK. An entry that is
// free, reserved or out of range inside a chain is FR_INT_ERR, so callers can tell an end from
// damage.
FRESULT chain_next(FFOBJID *obj, uint32_t clst, uint32_t *next) {
    FATFS *fs = obj->fs;
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    if (is_ex(fs) && (obj->stat & ST_CONTIG)) {
        // A contiguous object has no usable FAT entries, so the successor is worked out from the
        // run: with sclust 10 and ncont 3, cluster 11 gives 12 and cluster 12 gives 0.
        uint32_t idx = clst - obj->sclust;
        *next = (clst >= obj->sclust && idx + 1 < obj->ncont && clst + 1 < fs->n_fatent) ? clst + 1 : 0;
        return FR_OK;
    }
    uint32_t v;
    FRESULT r = fat_get(fs, clst, &v);
    if (r != FR_OK) return r;
    if (is_eoc(fs, v)) {
        *next = 0;
        return FR_OK;
    }
    if (v < 2 || v >= fs->n_fatent) return FR_INT_ERR;
    *next = v;
    return FR_OK;
}

static FRESULT is_free(FATFS *fs, uint32_t c, bool *fr) {
    if (is_ex(fs)) {
        bool used;
        FRESULT r = bitmap_get(fs, c, &used);
        *fr = !used;
        return r;
    }
    uint32_t v;
    FRESULT r = fat_get(fs, c, &v);
    *fr = (v == 0);
    return r;
}

// Writes a FAT chain over a contiguous run so that the object can grow elsewhere.
static FRESULT contig_to_chain(FFOBJID *obj) {
    FATFS *fs = obj->fs;
    // With sclust 10 and ncont 3 this writes 10 to 11, 11 to 12 and an end mark in 12. ST_CONTIG
    // is cleared only once all entries are written, so after a failure the object still counts as
    // contiguous.
    for (uint32_t i = 0; i < obj->ncont; i++) {
        uint32_t c = obj->sclust + i;
        FRESULT r = fat_put(fs, c, i + 1 < obj->ncont ? c + 1 : fat_eoc(fs));
        if (r != FR_OK) return r;
    }
    obj->stat &= (uint8_t)~ST_CONTIG;
    return FR_OK;
}

// Allocates one cluster and appends it to the object. Pass the object's final cluster as last, or
// 0 to start a new chain; in that case the caller must store newc in sclust itself, as locate
// does.
FRESULT chain_stretch(FFOBJID *obj, uint32_t last, uint32_t *newc) {
    FATFS *fs = obj->fs;
    FRESULT r;
    uint32_t nclst = fs->n_fatent - 2;
    if (fs->free_clst == 0) return FR_DENIED;
    if (is_ex(fs) && last && (obj->stat & ST_CONTIG)) {
        // Growing in place needs last to be the end of the run (sclust 10, ncont 3, last 12) and
        // the next cluster to be free. No FAT entry is written then; the bitmap bit and ncont are
        // enough.
        if (last + 1 < fs->n_fatent && last + 1 == obj->sclust + obj->ncont) {
            bool fr;
            r = is_free(fs, last + 1, &fr);
            if (r != FR_OK) return r;
            if (fr) {
                r = bitmap_set(fs, last + 1, 1, true);
                if (r != FR_OK) return r;
                obj->ncont++;
                fs->last_clst = last + 1;
                free_adjust(fs, -1);
                *newc = last + 1;
                return FR_OK;
            }
        }
        r = contig_to_chain(obj);
        if (r != FR_OK) return r;
    }
    // Look for a free cluster, starting after the last one handed out (or after `last`
    // so that files tend to stay contiguous).
    uint32_t start = last ? last : fs->last_clst;
    if (start < 2 || start >= fs->n_fatent) start = 2;
    uint32_t c = start, found = 0;
    // The cluster is advanced before it is tested, so the start is tried last and each cluster
    // once. With n_fatent 10 and start 8 the order is 9, 2, 3 and on to 8.
    for (uint32_t n = 0; n < nclst; n++) {
        c++;
        if (c >= fs->n_fatent) c = 2;
        bool fr;
        r = is_free(fs, c, &fr);
        if (r != FR_OK) return r;
        if (fr) {
            found = c;
            break;
        }
    }
    if (!found) {
        // Recording zero lets later calls fail at the top without another full scan, until
        // chain_remove raises the count.
        fs->free_clst = 0;
        fs->fsi_flag |= 1;
        return FR_DENIED;
    }
    if (is_ex(fs)) {
        r = bitmap_set(fs, found, 1, true);
        if (r != FR_OK) return r;
        if (!last) {
            // A new exFAT chain starts as a contiguous run.
            obj->stat |= ST_CONTIG;
            obj->ncont = 1;
        } else {
            r = fat_put(fs, found, fat_eoc(fs));
            if (r == FR_OK && last) r = fat_put(fs, last, found);
            if (r != FR_OK) return r;
        }
    } else {
        // The new cluster gets its end mark before last is pointed at it, so an error between the
        // two leaves the old chain ending where it did.
        r = fat_put(fs, found, fat_eoc(fs));
        if (r == FR_OK && last) r = fat_put(fs, last, found);
        if (r != FR_OK) return r;
    }
    fs->last_clst = found;
    free_adjust(fs, -1);
    *newc = found;
    return FR_OK;
}

// Frees clst and everything after it. prev is the cluster that becomes the new end, or 0 when the
// whole chain goes. A contiguous object ignores prev, since a smaller ncont already ends it.
FRESULT chain_remove(FFOBJID *obj, uint32_t clst, uint32_t prev) {
    FATFS *fs = obj->fs;
    FRESULT r;
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    if (is_ex(fs) && (obj->stat & ST_CONTIG)) {
        if (clst < obj->sclust || clst - obj->sclust >= obj->ncont) return FR_INT_ERR;
        // With sclust 10, ncont 5 and clst 12, n is 3: clusters 12 to 14 are freed and ncont
        // becomes 2.
        uint32_t n = obj->ncont - (clst - obj->sclust);
        r = bitmap_set(fs, clst, n, false);
        if (r != FR_OK) return r;
        obj->ncont -= n;
        free_adjust(fs, (int32_t)n);
        return FR_OK;
    }
    if (prev) {
        r = fat_put(fs, prev, fat_eoc(fs));
        if (r != FR_OK) return r;
    }
    uint32_t c = clst;
    for (uint32_t n = 0; n < fs->n_fatent; n++) {
        uint32_t v;
        // The link must be read before the entry is cleared, as it is the only way to the rest of
        // the chain. A chain that loops back meets an entry cleared here and stops with
        // FR_INT_ERR.
        r = fat_get(fs, c, &v);
        if (r != FR_OK) return r;
        if (v == 0) return FR_INT_ERR;   // already free: the chain is damaged
        r = fat_put(fs, c, 0);
        if (r != FR_OK) return r;
        if (is_ex(fs)) {
            r = bitmap_set(fs, c, 1, false);
            if (r != FR_OK) return r;
        }
        // Counted per cluster, so the free count matches what was released even if a later step
        // fails.
        free_adjust(fs, 1);
        if (is_eoc(fs, v)) return FR_OK;
        if (v < 2 || v >= fs->n_fatent) return FR_INT_ERR;
        c = v;
    }
    return FR_INT_ERR;
}

FRESULT count_free(FATFS *fs, uint32_t *nfree) {
    if (fs->free_clst != FREE_UNKNOWN && fs->free_clst <= fs->n_fatent - 2) {
        *nfree = fs->free_clst;
        return FR_OK;
    }
    uint32_t n = 0;
    FRESULT r;
    if (is_ex(fs)) {
        uint32_t nbits = fs->n_fatent - 2;
        for (uint32_t i = 0; i < nbits;) {
            r = win_move(fs, fs->bitbase + i / (SS * 8));
            if (r != FR_OK) return r;
            uint8_t b = fs->win[(i / 8) % SS];
            // Whole bytes are counted at once; the tail goes bit by bit so that padding bits past
            // the last cluster are not taken for free ones. For 20 clusters, two bytes are counted
            // whole and bits 16 to 19 singly.
            if (i % 8 == 0 && nbits - i >= 8) {
                n += 8 - (uint32_t)__builtin_popcount(b);
                i += 8;
            } else {
                if (!((b >> (i % 8)) & 1)) n++;
                i++;
            }
        }
    } else {
        for (uint32_t c = 2; c < fs->n_fatent; c++) {
            uint32_t v;
            r = fat_get(fs, c, &v);
            if (r != FR_OK) return r;
            if (v == 0) n++;
        }
    }
    fs->free_clst = n;
    fs->fsi_flag |= 1;
    *nfree = n;
    return FR_OK;
}

// Uses the sector window as the source of zeros, so pending window changes are written out first.
FRESULT clust_zero(FATFS *fs, uint32_t clst) {
    LBA_t s = clst2sect(fs, clst);
    if (!s) return FR_INT_ERR;
    FRESULT r = win_sync(fs);
    if (r != FR_OK) return r;
    memset(fs->win, 0, SS);
    // While the window holds zeros it must not claim to be a real sector, or an error in the loop
    // would leave false contents behind. After the loop it does match the last sector written, and
    // is labelled so.
    fs->winsect = NO_SECT;
    for (uint32_t i = 0; i < fs->csize; i++) {
        r = disk_wr(fs, fs->win, s + i, 1);
        if (r != FR_OK) return r;
    }
    fs->winsect = s + fs->csize - 1;
    return FR_OK;
}

}  // namespace oxfat
