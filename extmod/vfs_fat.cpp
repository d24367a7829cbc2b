// VfsFat: the Python type of FAT volumes. Each method takes a path below the
// volume's mount (the VFS has resolved it) and calls the FAT library on the
// volume's record. Operations that write first check the Python write rule
// (filesystem_is_writable_by_python) and raise EROFS when it refuses.
#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/runtime.h"
#include "py/objiter_poly.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/shared/filesystem_rules.h"

// Errno numbers that Python code finds in the OSError; the trailing underscore keeps them apart
// from the macros of errno.h.
#define EROFS_ (30)
#define EISDIR_ (21)
#define ENOTDIR_ (20)

// The FAT time stamp of the volume root, which has no entry: 2000-01-01 00:00:00.
#define FAT_ROOT_DATE ((2000 - 1980) << 9 | 1 << 5 | 1)
// Used with FAT_ROOT_DATE. FAT packs a date as year since 1980, month and day in 7, 4 and 5 bits,
// so the root's date is 20 << 9 | 1 << 5 | 1 = 10273.
#define FAT_ROOT_TIME (0)

ks_obj_t ks_vfs_fat_file_open(fs_user_mount_t *vfs, ks_obj_t path_in, ks_obj_t mode_in);

// A plain cast with no type check: the caller must already know that the object is a VfsFat, which
// is why ks_vfs_sync_volume tests the type first.
static fs_user_mount_t *vfs_self(ks_obj_t self_in) {
    return (fs_user_mount_t *)KS_OBJ_TO_PTR(self_in);
}

// ks_vfs_fat_raise does not return, so the code after a check_fr call can rely on the library call
// having succeeded.
static void check_fr(FRESULT res) {
    if (res != FR_OK) {
        ks_vfs_fat_raise(res);
    }
}

// Called ahead of any library call that changes the volume, so a refused operation leaves the disk
// as it was.
static void check_writable(fs_user_mount_t *vfs) {
    if (!filesystem_is_writable_by_python(vfs)) {
        ks_raise_OSError(EROFS_);
    }
}

// Unpacks the two 16-bit FAT words. Seconds are stored halved in 5 bits, hence the doubling, and
// odd seconds cannot be represented. Date 10273 with time 0 unpacks to 2000-01-01 00:00:00, which
// is 946684800.
static uint32_t fat_to_seconds(uint16_t fdate, uint16_t ftime) {
    return timeutils_seconds_since_1970(1980 + (fdate >> 9), (fdate >> 5) & 0xF, fdate & 0x1F, ftime >> 11,
        (ftime >> 5) & 0x3F, 2 * (ftime & 0x1F));
}

// ---------------------------------------------------------------------------
// Construction and formatting.

static fs_user_mount_t *vfs_new(ks_obj_t bdev) {
    // Shared by the constructor and mkfs. It only connects the volume record to its device;
    // nothing is read from a file system here, so it also works for a blank device.
    fs_user_mount_t *vfs = ks_obj_malloc(fs_user_mount_t, &ks_fat_vfs_type);
    memset(&vfs->blockdev, 0, sizeof(vfs->blockdev));
    memset(&vfs->fatfs, 0, sizeof(vfs->fatfs));
    vfs->lock_count = 0;
    vfs->blockdev.block_size = 512;
    // A device type written in C offers its functions through the protocol slot; null means an
    // ordinary Python object, whose methods are looked up by name instead.
    const ks_vfs_blockdev_p_t *native = (const ks_vfs_blockdev_p_t *)ks_proto_get(KS_QSTR_VfsFat, bdev);
    if (native != NULL) {
        ks_vfs_blockdev_init_native(&vfs->blockdev, bdev, native->readblocks, native->writeblocks, native->ioctl);
    } else {
        // This assigns the flags instead of adding to them, so it has to come before the lookup:
        // done afterwards it would wipe any bits the lookup had set.
        vfs->blockdev.flags = KS_BLOCKDEV_FLAG_FREE_OBJ;
        ks_vfs_blockdev_init_from_obj(&vfs->blockdev, bdev);
    }
    // The disk hooks get from the FAT library's record back to the block device through drv. It
    // has to be set here because mkfs calls f_mkfs without going through ks_vfs_fat_mount_volume.
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 0;
    return vfs;
}

static ks_obj_t vfs_fat_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t *vfs = vfs_new(args[0]);
    FRESULT res = (FRESULT)ks_vfs_fat_mount_volume(vfs);
    // A device without a file system still gives a usable object, so that a later mount with mkfs
    // true can format it. Any other failure raises and no object is returned.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= KS_BLOCKDEV_FLAG_NO_FILESYSTEM;
    } else {
        check_fr(res);
    }
    return KS_OBJ_FROM_PTR(vfs);
}

// Tries a small FAT type first, without a partition table (FM_SFD), and lets the library choose
// the cluster size (the 0). Only FR_MKFS_ABORTED leads to the FAT32 attempt; other errors, such as
// a failed write, go straight back to the caller.
static FRESULT vfs_format(fs_user_mount_t *vfs) {
    // One sector of scratch space for f_mkfs, taken from the stack, so callers need more than 512
    // bytes of stack left.
    uint8_t work[512];
    FRESULT res = f_mkfs(&vfs->fatfs, FM_FAT | FM_SFD, 0, work, sizeof(work));
    if (res == FR_MKFS_ABORTED) {
        res = f_mkfs(&vfs->fatfs, FM_FAT32, 0, work, sizeof(work));  // too big for FAT12/16
    }
    return res;
}

// The volume object made here serves only to give f_mkfs access to the device. It is never mounted
// or returned, so Python code constructs its own VfsFat afterwards.
static ks_obj_t vfs_fat_mkfs(ks_obj_t bdev) {
    fs_user_mount_t *vfs = vfs_new(bdev);
    check_fr(vfs_format(vfs));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_fat_mkfs_fun_obj, vfs_fat_mkfs);
// Static, because it takes a block device and no volume: VfsFat.mkfs(bdev).
static KS_DEFINE_CONST_STATICMETHOD_OBJ(vfs_fat_mkfs_obj, KS_ROM_PTR(&vfs_fat_mkfs_fun_obj));

static ks_obj_t vfs_fat_mount(ks_obj_t self_in, ks_obj_t readonly, ks_obj_t mkfs) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    // Read-only is meant from Python's side: a true value hands write access to USB, a false one
    // takes it away from USB.
    filesystem_set_writable_by_usb(vfs, ks_obj_is_true(readonly));
    if (vfs->blockdev.flags & KS_BLOCKDEV_FLAG_NO_FILESYSTEM) {
        if (!ks_obj_is_true(mkfs)) {
            ks_vfs_fat_raise(FR_NO_FILESYSTEM);
        }
        check_fr(vfs_format(vfs));
        check_fr((FRESULT)ks_vfs_fat_mount_volume(vfs));
        // Cleared only after both formatting and mounting have worked; if either raises, the flag
        // stays and the next mount call goes through this branch again.
        vfs->blockdev.flags &= ~KS_BLOCKDEV_FLAG_NO_FILESYSTEM;
    } else if (vfs->fatfs.fs_type == 0) {
        // Unmounted earlier (umount): the volume is read from the device again.
        check_fr((FRESULT)ks_vfs_fat_mount_volume(vfs));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(vfs_fat_mount_obj, vfs_fat_mount);

static ks_obj_t vfs_fat_umount(ks_obj_t self_in) {
    // Open files first: once unmounted they could no longer write back.
    ks_vfs_fat_close_open_files(vfs_self(self_in));
    // Leaves fs_type at 0, which is how vfs_fat_mount recognises a volume it must read from the
    // device again.
    f_umount(&vfs_self(self_in)->fatfs);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_fat_umount_obj, vfs_fat_umount);

// ---------------------------------------------------------------------------
// Files and directories.

static ks_obj_t vfs_fat_open(ks_obj_t self_in, ks_obj_t path_in, ks_obj_t mode_in) {
    return ks_vfs_fat_file_open(vfs_self(self_in), path_in, mode_in);
}
static KS_DEFINE_CONST_FUN_OBJ_3(vfs_fat_open_obj, vfs_fat_open);

// The ilistdir iterator: an open directory, closed at the end or when collected.
typedef struct {
    // The shared iterator type knows nothing of this struct and finds iternext and finaliser by
    // their position after base, so these three must stay first and in this order.
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_fun_1_t finaliser;
    // Keeps the volume reachable for the collector while a listing is in progress, since dir works
    // on that volume's FAT record.
    ks_obj_t vfs;
    // Set when the path argument was bytes; the names are then returned as bytes too.
    bool is_bytes;
    // True only while dir holds a directory that f_opendir opened and nobody has closed yet.
    bool open;
    FF_DIR dir;
} fat_ilistdir_it_t;

// Can run twice on one iterator, at the end of the listing and again from the finaliser; clearing
// the flag first makes the second call do nothing.
static ks_obj_t fat_ilistdir_close(ks_obj_t self_in) {
    fat_ilistdir_it_t *it = (fat_ilistdir_it_t *)KS_OBJ_TO_PTR(self_in);
    if (it->open) {
        it->open = false;
        f_closedir(&it->dir);
    }
    return ks_const_none;
}

static ks_obj_t fat_ilistdir_next(ks_obj_t self_in) {
    fat_ilistdir_it_t *it = (fat_ilistdir_it_t *)KS_OBJ_TO_PTR(self_in);
    // Further next calls after the end keep reporting the end and do not touch the closed
    // directory.
    if (!it->open) {
        return KS_OBJ_STOP_ITERATION;
    }
    FILINFO fno;
    FRESULT res = f_readdir(&it->dir, &fno);
    // The library marks the end of the directory with an empty name. A read error ends the listing
    // in the same way, without an exception.
    if (res != FR_OK || fno.fname[0] == '\0') {
        fat_ilistdir_close(self_in);
        return KS_OBJ_STOP_ITERATION;
    }
    size_t len = strlen(fno.fname);
    bool is_dir = fno.fattrib & AM_DIR;
    // Name, kind, inode and size. FAT has no inode numbers, hence the 0. The size goes through the
    // general integer constructor because a FAT file can be close to 4 GiB, beyond the
    // small-integer range of a 32-bit build.
    ks_obj_t items[4] = {
        it->is_bytes ? ks_obj_new_bytes((const uint8_t *)fno.fname, len) : ks_obj_new_str(fno.fname, len),
        KS_OBJ_NEW_SMALL_INT(is_dir ? KS_S_IFDIR : KS_S_IFREG),
        KS_OBJ_NEW_SMALL_INT(0),
        ks_obj_new_int_from_uint((ks_uint_t)fno.fsize),
    };
    return ks_obj_new_tuple(4, items);
}

static ks_obj_t vfs_fat_ilistdir(size_t n_args, const ks_obj_t *args) {
    fs_user_mount_t *vfs = vfs_self(args[0]);
    ks_obj_t path_in = n_args > 1 ? args[1] : KS_OBJ_NEW_QSTR(KS_QSTR_);
    fat_ilistdir_it_t *it = (fat_ilistdir_it_t *)ks_obj_malloc_with_finaliser_helper(sizeof(fat_ilistdir_it_t),
        &ks_type_polymorph_iter_with_finaliser);
    it->iternext = fat_ilistdir_next;
    it->finaliser = fat_ilistdir_close;
    it->vfs = args[0];
    it->is_bytes = ks_obj_is_type(path_in, &ks_type_bytes);
    // Must be false before the next line: if the path argument or f_opendir raises, the collector
    // still finalises this object, and it must not close a directory that was never opened.
    it->open = false;
    check_fr(f_opendir(&vfs->fatfs, &it->dir, ks_vfs_str_arg(path_in, KS_QSTR_path)));
    it->open = true;
    return KS_OBJ_FROM_PTR(it);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vfs_fat_ilistdir_obj, 1, 2, vfs_fat_ilistdir);

static ks_obj_t vfs_fat_mkdir(ks_obj_t self_in, ks_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    check_writable(vfs);
    check_fr(f_mkdir(&vfs->fatfs, ks_vfs_str_arg(path_in, KS_QSTR_path)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_mkdir_obj, vfs_fat_mkdir);

// Removes a file (want_dir false) or an empty directory (want_dir true).
static ks_obj_t vfs_fat_unlink(ks_obj_t self_in, ks_obj_t path_in, bool want_dir) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    check_writable(vfs);
    const char *path = ks_vfs_str_arg(path_in, KS_QSTR_path);
    FILINFO fno;
    // f_unlink accepts files and empty directories alike, so the kind is looked up first. Calling
    // remove on a directory gives errno 21, rmdir on a file gives 20, and a missing path raises
    // from f_stat.
    check_fr(f_stat(&vfs->fatfs, path, &fno));
    bool is_dir = fno.fattrib & AM_DIR;
    if (is_dir != want_dir) {
        ks_raise_OSError(is_dir ? EISDIR_ : ENOTDIR_);
    }
    check_fr(f_unlink(&vfs->fatfs, path));
    return ks_const_none;
}

static ks_obj_t vfs_fat_remove(ks_obj_t self_in, ks_obj_t path_in) {
    return vfs_fat_unlink(self_in, path_in, false);
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_remove_obj, vfs_fat_remove);

static ks_obj_t vfs_fat_rmdir(ks_obj_t self_in, ks_obj_t path_in) {
    return vfs_fat_unlink(self_in, path_in, true);
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_rmdir_obj, vfs_fat_rmdir);

static ks_obj_t vfs_fat_rename(ks_obj_t self_in, ks_obj_t old_in, ks_obj_t new_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    check_writable(vfs);
    // Both paths are below this volume's mount; the FAT library renames within one volume only.
    check_fr(f_rename(&vfs->fatfs, ks_vfs_str_arg(old_in, KS_QSTR_path), ks_vfs_str_arg(new_in, KS_QSTR_path)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(vfs_fat_rename_obj, vfs_fat_rename);

// The current directory is kept in the volume's own FAT record. Relative paths reach the volume
// unchanged and are resolved against it there.
static ks_obj_t vfs_fat_chdir(ks_obj_t self_in, ks_obj_t path_in) {
    check_fr(f_chdir(&vfs_self(self_in)->fatfs, ks_vfs_str_arg(path_in, KS_QSTR_path)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_chdir_obj, vfs_fat_chdir);

// Gives the directory within the volume, without the mount path in front.
static ks_obj_t vfs_fat_getcwd(ks_obj_t self_in) {
    char buf[OXFAT_MAX_PATH];
    check_fr(f_getcwd(&vfs_self(self_in)->fatfs, buf, sizeof(buf)));
    return ks_obj_new_str_from_cstr(buf);
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_fat_getcwd_obj, vfs_fat_getcwd);

static ks_obj_t vfs_fat_stat(ks_obj_t self_in, ks_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    const char *path = ks_vfs_str_arg(path_in, KS_QSTR_path);
    FILINFO fno;
    // The root directory has no entry that f_stat could read, so its details are filled in by
    // hand.
    if (path[0] == '\0' || (path[0] == '/' && path[1] == '\0')) {
        fno.fsize = 0;
        fno.fdate = FAT_ROOT_DATE;
        fno.ftime = FAT_ROOT_TIME;
        fno.fattrib = AM_DIR;
    } else {
        FRESULT res = f_stat(&vfs->fatfs, path, &fno);
        if (res != FR_OK) {
            // Raising needs heap for the exception. When none can be allocated, a failed lookup is
            // reported as None, so a caller that runs without a heap must test for it.
            if (!gc_alloc_possible()) {
                return ks_const_none;
            }
            ks_vfs_fat_raise(res);
        }
    }
    bool is_dir = fno.fattrib & AM_DIR;
    // One stamp, the entry's date and time words, serves as access, modification and change time
    // alike.
    ks_obj_t t = ks_obj_new_int_from_uint(fat_to_seconds(fno.fdate, fno.ftime));
    ks_obj_t items[10] = {
        KS_OBJ_NEW_SMALL_INT(is_dir ? KS_S_IFDIR : KS_S_IFREG),
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        ks_obj_new_int_from_uint((ks_uint_t)fno.fsize), t, t, t,
    };
    return ks_obj_new_tuple(10, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_stat_obj, vfs_fat_stat);

// The figures describe the whole volume, so the path is not looked at.
static ks_obj_t vfs_fat_statvfs(ks_obj_t self_in, ks_obj_t path_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    uint32_t nfree = 0;
    check_fr(f_getfree(&vfs->fatfs, &nfree));
    // Sizes are counted in clusters: csize is sectors per cluster, at 512 bytes each. The first
    // two FAT entries are reserved and stand for no cluster, hence n_fatent - 2 below. With csize
    // 1 and n_fatent 2050 this reports 2048 blocks of 512 bytes, 1 MiB.
    ks_obj_t cluster = ks_obj_new_int_from_uint(vfs->fatfs.csize * 512);
    ks_obj_t free_obj = ks_obj_new_int_from_uint(nfree);
    ks_obj_t items[10] = {
        cluster, cluster, ks_obj_new_int_from_uint(vfs->fatfs.n_fatent - 2), free_obj, free_obj,
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        KS_OBJ_NEW_SMALL_INT(255),
    };
    return ks_obj_new_tuple(10, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_statvfs_obj, vfs_fat_statvfs);

static ks_obj_t vfs_fat_utime(ks_obj_t self_in, ks_obj_t path_in, ks_obj_t times_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    check_writable(vfs);
    // Only a tuple is accepted, not a list or None. Its first element sets the stamp; further
    // elements are ignored.
    if (!ks_obj_is_type(times_in, &ks_type_tuple)) {
        ks_raise_TypeError(NULL);
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(times_in, &n, &items);
    if (n < 1) {
        ks_raise_TypeError(NULL);
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time((uint32_t)ks_obj_get_int(items[0]), &tm);
    FILINFO fno;
    // The reverse of fat_to_seconds. 2024-03-05 10:20:31 packs to date 44 << 9 | 3 << 5 | 5 =
    // 22629 and time 10 << 11 | 20 << 5 | 15 = 21135, and reads back as 10:20:30. f_utime takes
    // just these two fields from fno.
    fno.fdate = (uint16_t)(((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday);
    fno.ftime = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    check_fr(f_utime(&vfs->fatfs, ks_vfs_str_arg(path_in, KS_QSTR_path), &fno));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(vfs_fat_utime_obj, vfs_fat_utime);

// ---------------------------------------------------------------------------
// Attributes.

static ks_obj_t vfs_fat_get_label(ks_obj_t self_in) {
    char label[OXFAT_LABEL_BUF];
    // The null argument tells the library that the volume serial number is not wanted.
    check_fr(f_getlabel(&vfs_self(self_in)->fatfs, label, NULL));
    return ks_obj_new_str_from_cstr(label);
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_label_obj, vfs_fat_get_label);

static ks_obj_t vfs_fat_set_label(ks_obj_t self_in, ks_obj_t label_in) {
    fs_user_mount_t *vfs = vfs_self(self_in);
    check_writable(vfs);
    FRESULT res = f_setlabel(&vfs->fatfs, ks_vfs_str_arg(label_in, KS_QSTR_label));
    // The Python write rule has already passed at this point, so this result comes from the
    // library itself; it gets a message text in place of a bare errno.
    if (res == FR_WRITE_PROTECTED) {
        ks_raise_OSError_msg(KS_ERROR_TEXT("Read-only filesystem"));
    }
    check_fr(res);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(vfs_fat_set_label_obj, vfs_fat_set_label);
static KS_DEFINE_CONST_PROP_GETSET(vfs_fat_label_obj, &vfs_fat_get_label_obj, &vfs_fat_set_label_obj);

// Worked out on each read with the same test as check_writable, so it follows later changes of the
// write rule and is not simply the value once given to mount.
static ks_obj_t vfs_fat_get_readonly(ks_obj_t self_in) {
    return ks_obj_new_bool(!filesystem_is_writable_by_python(vfs_self(self_in)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_readonly_obj, vfs_fat_get_readonly);
static KS_DEFINE_CONST_PROP_GET(vfs_fat_readonly_obj, &vfs_fat_get_readonly_obj);

// The VFS calls volumes by these names, so renaming one breaks the matching os function. mkfs,
// label and readonly are extras of this type, outside the common set.
static const ks_rom_map_elem_t vfs_fat_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_mkfs), KS_ROM_PTR(&vfs_fat_mkfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&vfs_fat_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_ilistdir), KS_ROM_PTR(&vfs_fat_ilistdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&vfs_fat_mkdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&vfs_fat_rmdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&vfs_fat_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&vfs_fat_rename_obj)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&vfs_fat_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&vfs_fat_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&vfs_fat_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&vfs_fat_statvfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&vfs_fat_utime_obj)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&vfs_fat_mount_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&vfs_fat_umount_obj)},
    {KS_ROM_QSTR(KS_QSTR_label), KS_ROM_PTR(&vfs_fat_label_obj)},
    {KS_ROM_QSTR(KS_QSTR_readonly), KS_ROM_PTR(&vfs_fat_readonly_obj)},
};
static KS_DEFINE_CONST_DICT(vfs_fat_locals_dict, vfs_fat_locals_dict_table);

// The special-accessors flag makes attribute lookup honour properties; without it label and
// readonly would not run their getters and setter.
KS_DEFINE_CONST_OBJ_TYPE(ks_fat_vfs_type, KS_QSTR_VfsFat, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
    make_new, vfs_fat_make_new,
    locals_dict, &vfs_fat_locals_dict);

// os.sync: the volume's block device writes back what it holds.
bool ks_vfs_sync_volume(ks_obj_t vol) {
    if (ks_obj_is_type(vol, &ks_fat_vfs_type)) {
        // out has no initial value and is read only when the call reports that the request was
        // answered. A device whose method returns None yields 0, which counts as success.
        ks_int_t out;
        // An answer below zero: what the device held could not be written back.
        if (ks_vfs_blockdev_ioctl(&vfs_self(vol)->blockdev, KS_BLOCKDEV_IOCTL_SYNC, 0, &out) && out < 0) {
            return false;
        }
    }
    return true;
}
