// Internal interface between the parts of the FAT library: byte order helpers, the
// sector window, FAT/bitmap access, names and directory walking. Not for users.
//
// Directory objects (FFOBJID) use start cluster 0 for the root directory of every FAT
// type; cluster helpers translate it to the FAT32/exFAT root cluster. Every walk over a
// chain or a directory is bounded (by the cluster count or the largest legal directory
// size), so a damaged volume gives FR_INT_ERR instead of a loop.
#pragma once

#include "lib/oxfat/oxfat.h"
#include <string.h>

namespace oxfat {

inline uint16_t ld16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t ld32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint64_t ld64(const uint8_t *p) { return ld32(p) | ((uint64_t)ld32(p + 4) << 32); }
inline void st16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void st32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}
inline void st64(uint8_t *p, uint64_t v) { st32(p, (uint32_t)v); st32(p + 4, (uint32_t)(v >> 32)); }

constexpr uint32_t NO_SECT = 0xFFFFFFFFu;
constexpr uint32_t FREE_UNKNOWN = 0xFFFFFFFFu;
constexpr uint32_t SS = 512;                       // sector size
constexpr uint32_t MAX_DIR_FAT = 65536 * 32;       // largest FAT directory (bytes)
constexpr uint32_t MAX_DIR_EX = 256u * 1024 * 1024;// largest exFAT directory (bytes)
constexpr int MAX_DEPTH = 64;                      // path components after normalising

// FIL.flag bits beyond the FA_ mode bits
constexpr uint8_t FA_MODIFIED = 0x40;   // entry must be rewritten at sync
constexpr uint8_t FA_DIRTY = 0x80;      // fp->buf holds unwritten data

// FFOBJID.stat bits (exFAT)
constexpr uint8_t ST_CONTIG = 0x02;     // NoFatChain: clusters are contiguous

// exFAT entry types
constexpr uint8_t ET_BITMAP = 0x81, ET_UPCASE = 0x82, ET_LABEL = 0x83, ET_FILE = 0x85,
                  ET_GUID = 0xA0, ET_STREAM = 0xC0, ET_NAME = 0xC1;

inline bool is_ex(const FATFS *fs) { return fs->fs_type == FS_EXFAT; }
inline uint32_t clus_bytes(const FATFS *fs) { return fs->csize * SS; }

// ---- disk and window (oxfat_io.cpp) ----
FRESULT dres(DRESULT r);
FRESULT disk_rd(FATFS *fs, uint8_t *buf, LBA_t sect, uint32_t n);
FRESULT disk_wr(FATFS *fs, const uint8_t *buf, LBA_t sect, uint32_t n);
FRESULT win_sync(FATFS *fs);
FRESULT win_move(FATFS *fs, LBA_t sect);
FRESULT win_fresh(FATFS *fs, LBA_t sect);    // window at sect, zeroed, not read
FRESULT fs_sync(FATFS *fs);                  // window, FSInfo, device cache
FRESULT check_fs(FATFS *fs);                 // mounted?
FRESULT check_wp(FATFS *fs);                 // mounted and writable?
FRESULT check_obj(const FFOBJID *obj);
LBA_t clst2sect(const FATFS *fs, uint32_t clst);   // 0 when not a data cluster
uint32_t root_clust(const FATFS *fs);              // first cluster of root (0 on FAT12/16)

// ---- FAT and bitmap (oxfat_fat.cpp) ----
FRESULT fat_get(FATFS *fs, uint32_t clst, uint32_t *val);
FRESULT fat_put(FATFS *fs, uint32_t clst, uint32_t val);
uint32_t fat_eoc(const FATFS *fs);
// Next cluster of obj's chain after clst: *next = 0 at the end. FR_INT_ERR on damage.
FRESULT chain_next(FFOBJID *obj, uint32_t clst, uint32_t *next);
// Allocates one cluster after `last` (0 = start a chain). FR_DENIED when full.
FRESULT chain_stretch(FFOBJID *obj, uint32_t last, uint32_t *newc);
// Frees clst and what follows; with prev != 0, prev becomes the end of the chain.
FRESULT chain_remove(FFOBJID *obj, uint32_t clst, uint32_t prev);
FRESULT bitmap_set(FATFS *fs, uint32_t clst, uint32_t n, bool used);
FRESULT count_free(FATFS *fs, uint32_t *nfree);
void free_adjust(FATFS *fs, int32_t delta);
FRESULT clust_zero(FATFS *fs, uint32_t clst);   // fill a cluster with zeros

// ---- names (oxfat_name.cpp) ----
uint16_t up16(uint16_t c);
// Converts one path component (n bytes of UTF-8) into fs->lfnbuf (NUL-terminated),
// dropping trailing spaces and dots. FR_INVALID_NAME for malformed or unusable names.
FRESULT name_from_utf8(FATFS *fs, const char *s, uint32_t n, uint32_t *len16);
// UTF-16 (NUL-terminated or n units) to UTF-8; returns bytes written (without NUL), 0
// when it does not fit (out is then "").
uint32_t utf16_to_utf8(const uint16_t *s, uint32_t n, char *out, uint32_t outlen);
bool name_eq(const uint16_t *a, const uint16_t *b, uint32_t n);   // case-insensitive
uint16_t ex_name_hash(const uint16_t *name, uint32_t len);
uint8_t sfn_sum(const uint8_t *sfn);
// 8.3 name from an SFN entry (applying the lower-case flags) as UTF-16
uint32_t sfn_to_name(const uint8_t *ent, uint16_t *out);
// Builds the basic 8.3 form of fs->lfnbuf into sfn[11]; *flags: bit0 lossy (a numeric
// tail is needed), bit1 = LFN entries needed, bits 3/4 = NT lower-case base/extension.
void sfn_make(const uint16_t *lfn, uint32_t len, uint8_t *sfn, uint8_t *flags);
void sfn_tail(uint8_t *sfn, const uint8_t *base, uint32_t seq, const uint16_t *lfn, uint32_t len);

// ---- directories (oxfat_dir.cpp) ----
FRESULT dir_sdi(FF_DIR *dp, uint32_t ofs);
FRESULT dir_next(FF_DIR *dp, bool stretch);
FRESULT dir_ptr(FF_DIR *dp, uint8_t **ent);   // window at the current entry
// Reads the next entry (FAT: SFN into fs->dirbuf, LFN into fs->lfnbuf or empty; exFAT:
// entry set into fs->dirbuf). With label, only the volume label entry is looked for.
FRESULT dir_read(FF_DIR *dp, bool label);
FRESULT dir_find(FF_DIR *dp);                  // name in fs->lfnbuf
FRESULT dir_register(FF_DIR *dp);              // new entries for fs->lfnbuf
FRESULT dir_remove(FF_DIR *dp);                // deletes the entry (set) found last
// Is directory `obj` empty (ignoring "." and "..")?
FRESULT dir_empty(FFOBJID *obj);
void get_fileinfo(FF_DIR *dp, FILINFO *fno);
// The found entry's object: start cluster, size, attributes (from fs->dirbuf).
uint32_t ent_clust(const FATFS *fs, const uint8_t *sfn);
void ent_set_clust(FATFS *fs, uint8_t *sfn, uint32_t clst);
void obj_from_entry(FF_DIR *dp, FFOBJID *obj);
FRESULT ex_load_set(FATFS *fs, const FFOBJID *obj);  // entry set of obj into dirbuf
FRESULT ex_store_set(FATFS *fs, const FFOBJID *obj); // dirbuf back (checksum made)
FRESULT ex_store_at(FF_DIR *dp);                     // dirbuf at dp->blk_ofs
void ex_set_checksum(uint8_t *set);
FRESULT dir_open_obj(FATFS *fs, FFOBJID *obj, uint32_t sclust); // dir object header

// Result of a path walk.
struct PathInfo {
    bool root;          // out: the path is the root directory itself
    uint32_t avoid;     // in: when non-zero, FR_INVALID_NAME if the walk enters this dir
    char *norm;         // in: when non-null, receives the normalised absolute path
    uint32_t normlen;
};
// Walks to the last component: FR_OK (found: fs->dirbuf holds the entry, dp the
// parent positioned at it), FR_NO_FILE (dp = parent, fs->lfnbuf = the missing name),
// FR_NO_PATH, FR_INVALID_NAME, ...
FRESULT follow_path(FATFS *fs, FF_DIR *dp, const char *path, PathInfo *pi);

}  // namespace oxfat

namespace oxfat {
// ---- formatting (oxfat_mkfs.cpp, oxfat_mkfs_exfat.cpp) ----
struct MkfsTarget {
    void *drv;
    uint8_t *buf;        // 512-byte work buffer
    LBA_t base;          // first sector of the new volume
    uint32_t size;       // sectors of the new volume
    uint32_t au;         // requested cluster size in sectors, 0 = automatic
    uint8_t type;        // out: FS_ type made
};
FRESULT mk_write(MkfsTarget *t, LBA_t sect, uint32_t n);   // t->buf to n sectors
FRESULT mk_zero(MkfsTarget *t, LBA_t sect, uint32_t n);
FRESULT mkfs_fat(MkfsTarget *t, uint8_t type);
FRESULT mkfs_exfat(MkfsTarget *t);
}  // namespace oxfat
