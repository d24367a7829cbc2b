// oxfat: a FAT12/FAT16/FAT32 and exFAT file system library.
//
// The volume record (FATFS) is passed explicitly to every call that needs one; files
// (FIL) and directory iterators (FF_DIR) remember their volume. The library keeps one
// 512-byte sector window per volume for FAT and directory sectors, and one per open file
// for its data, so every call works in bounded memory and never allocates. Block access
// goes through the disk hooks below, which whoever links the library defines (the
// firmware's VFS, host tools, tests). Only 512-byte sectors are supported.
//
// Paths are '/'-separated UTF-8, absolute ("/a/b") or relative to the volume's current
// directory; "." and ".." are understood. Names are matched case-insensitively (every
// letter with a simple upper-case form). FAT volumes keep long names as UTF-16 entries
// next to a generated 8.3 short name ("LONGNA~1.TXT").
//
// Not thread-safe: one caller at a time per volume.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int UINT;
typedef uint64_t FSIZE_t;   // file sizes and offsets (exFAT files may exceed 4 GiB)
typedef uint32_t LBA_t;     // sector numbers

// ---- Results ---------------------------------------------------------------------
typedef enum {
    FR_OK = 0,               // succeeded
    FR_DISK_ERR,             // a disk hook failed
    FR_INT_ERR,              // inconsistent volume structure (damaged FAT, chain loop, ...)
    FR_NOT_READY,            // the device does not answer
    FR_NO_FILE,              // no such file
    FR_NO_PATH,              // a folder on the way does not exist
    FR_INVALID_NAME,         // the path or name is malformed
    FR_DENIED,               // refused: directory full, volume full, read-only file,
                             // non-empty directory, wrong kind of object
    FR_EXIST,                // the name already exists
    FR_INVALID_OBJECT,       // the FIL / FF_DIR / FATFS is not open or mounted
    FR_WRITE_PROTECTED,      // the device reports write protection
    FR_INVALID_DRIVE,        // no such partition
    FR_NOT_ENABLED,          // the volume is not mounted
    FR_NO_FILESYSTEM,        // no valid FAT/exFAT volume found
    FR_MKFS_ABORTED,         // f_mkfs: the size does not suit the requested type
    FR_TIMEOUT,              // (unused; kept for the usual numbering)
    FR_LOCKED,               // (unused; kept for the usual numbering)
    FR_NOT_ENOUGH_CORE,      // a caller-supplied buffer is too small
    FR_TOO_MANY_OPEN_FILES,  // (unused; kept for the usual numbering)
    FR_INVALID_PARAMETER     // = 19: a bad argument
} FRESULT;

// ---- Disk hooks (defined by the user of the library) -----------------------------
typedef enum {
    RES_OK = 0,
    RES_ERROR = 1,
    RES_WRPRT = 2,
    RES_NOTRDY = 3,
    RES_PARERR = 4
} DRESULT;

// disk_ioctl commands
#define CTRL_SYNC              0   // flush device caches; buf unused
#define GET_SECTOR_COUNT       1   // buf: uint32_t*, number of sectors of the device
#define GET_SECTOR_SIZE        2   // buf: uint16_t*, must answer 512 (RES_ERROR / no answer = 512)
#define GET_BLOCK_SIZE         3   // buf: uint32_t*, erase unit in sectors (1 if unknown)
#define IOCTL_WRITE_PROTECTED  10  // buf: bool*, true = the volume must not be written now

// `drv` is FATFS.drv. Sectors are device sectors (not volume-relative). A RES_WRPRT from
// disk_write is reported as FR_WRITE_PROTECTED, RES_NOTRDY as FR_NOT_READY, any other
// failure as FR_DISK_ERR.
DRESULT disk_read(void *drv, uint8_t *buf, uint32_t sector, uint32_t count);
DRESULT disk_write(void *drv, const uint8_t *buf, uint32_t sector, uint32_t count);
// An error result of IOCTL_WRITE_PROTECTED counts as "writable"; CTRL_SYNC errors are
// reported as FR_DISK_ERR.
DRESULT disk_ioctl(void *drv, uint8_t cmd, void *buf);
// Time stamp for new and modified entries: bits 31-25 year-1980, 24-21 month, 20-16 day,
// 15-11 hour, 10-5 minute, 4-0 second/2.
uint32_t get_fattime(void);
// Serial number for a new volume.
uint32_t make_volid(void);

// ---- Constants ---------------------------------------------------------------------
// FATFS.fs_type
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3
#define FS_EXFAT 4

// f_open modes
#define FA_READ          0x01
#define FA_WRITE         0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW    0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS   0x10
#define FA_OPEN_APPEND   0x30

// f_mkfs options
#define FM_FAT   0x01   // FAT12 or FAT16
#define FM_FAT32 0x02
#define FM_EXFAT 0x04
#define FM_ANY   0x07
#define FM_SFD   0x08   // no partition table: the volume starts at sector 0

// File attributes (FILINFO.fattrib)
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_DIR 0x10
#define AM_ARC 0x20

#define OXFAT_LABEL_BUF 34   // f_getlabel buffer size: 11 UTF-16 units as UTF-8 + NUL
#define OXFAT_MAX_NAME  255  // UTF-16 units of one name
#define OXFAT_MAX_PATH  512  // longest current-directory path kept (bytes, NUL incl.)
#define OXFAT_FNAME_BUF 768  // FILINFO.fname size

// ---- Records ---------------------------------------------------------------------
// Volume. Before f_mount / f_mkfs the caller sets `drv` and `part`; everything else is
// the library's.
typedef struct FATFS {
    void *drv;            // owner, passed back to the disk hooks
    uint8_t part;         // 0 = whole device or first partition found, 1..4 = MBR partition
    uint8_t fs_type;      // FS_FAT12..FS_EXFAT, 0 = not mounted
    uint8_t wflag;        // window is dirty
    uint8_t fsi_flag;     // FAT32 FSInfo: bit0 = needs writing, bit7 = disabled
    uint16_t id;          // mount generation, files and iterators check it
    uint16_t n_fats;      // number of FATs (1 or 2)
    uint32_t csize;       // sectors per cluster
    uint32_t n_fatent;    // number of clusters + 2
    uint32_t fsize;       // sectors per FAT
    uint32_t last_clst;   // allocation hint
    uint32_t free_clst;   // free clusters, 0xFFFFFFFF = unknown
    LBA_t volbase;        // first sector of the volume
    LBA_t volsize;        // sectors of the volume
    LBA_t fatbase;        // first FAT sector
    LBA_t dirbase;        // FAT12/16: root directory sector; FAT32/exFAT: root cluster
    LBA_t database;       // first sector of cluster 2
    LBA_t bitbase;        // exFAT: first bitmap sector; FAT32: FSInfo sector
    uint32_t n_rootdir;   // FAT12/16: root directory entries
    LBA_t winsect;        // device sector held in win[], 0xFFFFFFFF = none (a block
                          // layer that writes behind the library's back may refresh win[])
    char cwd[OXFAT_MAX_PATH];  // current directory as an absolute path ("/" = root)
    uint16_t lfnbuf[OXFAT_MAX_NAME + 1];   // working name (UTF-16)
    uint8_t dirbuf[19 * 32];               // working entry (FAT) or entry set (exFAT)
    uint8_t win[512];                      // sector window (FAT, directories, boot)
} FATFS;

// Object core shared by files and directories.
typedef struct {
    FATFS *fs;
    uint16_t id;          // fs->id at open time
    uint8_t attr;
    uint8_t stat;         // exFAT: bit 1 = contiguous (no FAT chain)
    uint32_t sclust;      // start cluster (0 = none; for directories: the root)
    uint32_t ncont;       // exFAT contiguous objects: clusters allocated
    FSIZE_t objsize;      // size in bytes (files; exFAT directories)
    // Parent directory of the object (to find its entry again), exFAT only.
    uint32_t c_scl;
    uint32_t c_size;
    uint8_t c_stat;
    uint32_t c_ofs;       // byte offset of the entry (set) in the parent
} FFOBJID;

typedef struct {
    FFOBJID obj;
    uint8_t flag;         // open mode plus internal state bits
    uint8_t err;          // sticky error: once set, the file refuses further I/O
    FSIZE_t fptr;         // file position
    uint32_t clust;       // cluster holding byte fptr-1 (0 when fptr == 0)
    LBA_t sect;           // sector held in buf (0 = none)
    LBA_t dir_sect;       // sector of the directory entry (FAT12/16/32)
    uint32_t dir_ofs;     // byte offset of the entry within that sector
    uint16_t dir_check;   // short-name checksum (FAT) or name hash (exFAT) of the entry:
                          // sync refuses to write an entry that is no longer this file's
    FSIZE_t valid;        // bytes holding data; beyond them reads give zeros (exFAT)
    uint32_t *cltbl;      // cluster link map (see f_linkmap), null = walk the FAT
    uint8_t buf[512];     // data sector buffer
} FIL;

typedef struct {
    FFOBJID obj;
    uint32_t dptr;        // byte offset of the next entry
    uint32_t clust;       // cluster holding dptr
    LBA_t sect;           // sector holding dptr (0 = end of directory)
    uint32_t blk_ofs;     // offset of the current entry (set), 0xFFFFFFFF = none
} FF_DIR;

typedef struct {
    FSIZE_t fsize;        // file size
    uint16_t fdate;       // modification date: bits 15-9 year-1980, 8-5 month, 4-0 day
    uint16_t ftime;       // modification time: bits 15-11 hour, 10-5 minute, 4-0 second/2
    uint8_t fattrib;      // AM_ bits
    char altname[13];     // 8.3 short name (FAT only, "" on exFAT)
    char fname[OXFAT_FNAME_BUF];  // name, UTF-8 (a 255-unit name can take 765 bytes)
} FILINFO;

// ---- Volume calls ----------------------------------------------------------------
// Mounts: reads the boot sector (of partition `part`), checks it and fills the record.
// FR_NO_FILESYSTEM when no FAT/exFAT volume is there, FR_DISK_ERR on a read failure.
FRESULT f_mount(FATFS *fs);
// Writes back pending FAT/FSInfo data and forgets the volume; open files become invalid.
FRESULT f_umount(FATFS *fs);
// Creates a volume on fs->drv. With part = 0: FM_SFD puts the volume at sector 0, else a
// new MBR with one partition over the whole device is written. With part >= 1 the existing
// MBR partition `part` is formatted in place (the MBR is not touched). `opt` selects the
// allowed types (FM_FAT/FM_FAT32/FM_EXFAT, FM_ANY = choose by size); au_bytes is the
// cluster size in bytes (0 = automatic). `work` is a scratch buffer of at least 512 bytes.
// The volume is left unmounted: call f_mount afterwards. FR_MKFS_ABORTED when no allowed
// type fits the size.
FRESULT f_mkfs(FATFS *fs, uint8_t opt, uint32_t au_bytes, void *work, uint32_t worklen);
// Sets the volume label (UTF-8; FAT: up to 11 bytes in the OEM form, stored upper-case,
// exFAT: up to 11 UTF-16 units). An empty label removes it.
FRESULT f_setlabel(FATFS *fs, const char *label);
// Reads the label (UTF-8, buffer of OXFAT_LABEL_BUF bytes; "" when none) and the volume
// serial number; either pointer may be null.
FRESULT f_getlabel(FATFS *fs, char *label, uint32_t *serial);
// Number of free clusters (cluster size fs->csize sectors, fs->n_fatent - 2 clusters).
FRESULT f_getfree(FATFS *fs, uint32_t *nclst);
FRESULT f_chdir(FATFS *fs, const char *path);
// Current directory as an absolute path ("/" for the root). FR_NOT_ENOUGH_CORE when the
// buffer is too small.
FRESULT f_getcwd(FATFS *fs, char *buf, UINT len);

// ---- File calls ------------------------------------------------------------------
FRESULT f_open(FATFS *fs, FIL *fp, const char *path, uint8_t mode);
FRESULT f_close(FIL *fp);
FRESULT f_read(FIL *fp, void *buf, UINT btr, UINT *br);
// A short write (*bw < btw) with FR_OK means the volume is full.
FRESULT f_write(FIL *fp, const void *buf, UINT btw, UINT *bw);
// Moves the position. Past the end on a writable file the file is extended (the gap
// reads as zeros); on a read-only file the position stops at the end.
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
// Cuts the file at the current position.
FRESULT f_truncate(FIL *fp);
// Writes back the file's data, directory entry and the FAT.
FRESULT f_sync(FIL *fp);
// Cluster link map for fast seeking in a file opened without FA_WRITE. With tbl null,
// *len receives the number of uint32_t entries needed. Otherwise the map is built into
// tbl (capacity *len entries) and attached to the file (fp->cltbl); FR_NOT_ENOUGH_CORE
// (with the needed size in *len) when it does not fit, FR_DENIED on a writable file.
// The table must live as long as the file is open.
FRESULT f_linkmap(FIL *fp, uint32_t *tbl, uint32_t *len);

static inline FSIZE_t f_tell(const FIL *fp) { return fp->fptr; }
static inline FSIZE_t f_size(const FIL *fp) { return fp->obj.objsize; }
static inline int f_eof(const FIL *fp) { return fp->fptr >= fp->obj.objsize; }
static inline uint8_t f_error(const FIL *fp) { return fp->err; }

// ---- Directory and name calls ----------------------------------------------------
FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const char *path);
// Next entry ("." and ".." are skipped); fno->fname[0] == 0 at the end. With fno null
// the listing restarts from the beginning.
FRESULT f_readdir(FF_DIR *dp, FILINFO *fno);
FRESULT f_closedir(FF_DIR *dp);
// FR_INVALID_NAME for the root directory itself, which has no entry.
FRESULT f_stat(FATFS *fs, const char *path, FILINFO *fno);
// Removes a file or an empty directory (FR_DENIED: not empty, read-only, current dir).
FRESULT f_unlink(FATFS *fs, const char *path);
// Renames or moves (also into another directory); FR_EXIST when the new name exists.
FRESULT f_rename(FATFS *fs, const char *path_old, const char *path_new);
FRESULT f_mkdir(FATFS *fs, const char *path);
// Sets the modification date and time from fno->fdate / fno->ftime.
FRESULT f_utime(FATFS *fs, const char *path, const FILINFO *fno);
// Sets attribute bits (AM_RDO/HID/SYS/ARC) selected by mask.
FRESULT f_chmod(FATFS *fs, const char *path, uint8_t attr, uint8_t mask);

#ifdef __cplusplus
}
#endif
