// The virtual file system: a mount table that maps absolute paths to volume
// objects, the current directory, and the calls that resolve a path to the
// volume holding it. Volumes are Python objects (VfsFat, or the host-folder
// volume of `ombrix run`) reached through their methods, so every volume type
// answers the same method names: open, ilistdir, mkdir, rmdir, remove, rename,
// chdir, getcwd, stat, statvfs, utime, mount, umount.
//
// The mount table is a singly linked list headed in the interpreter state
// (vfs_mount_table, newest mount first); vfs_cur is the mount of the current
// directory and cwd_path the current directory itself (null meaning "/"). The
// flash volume's record is static and is the first entry ever placed there;
// records made by storage.mount live on the collected heap in front of it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "py/obj.h"

// Kinds reported to the importer and the run cycle.
typedef enum {
    KS_IMPORT_STAT_NO_EXIST = 0,
    KS_IMPORT_STAT_DIR = 1,
    KS_IMPORT_STAT_FILE = 2,
} ks_import_stat_t;

typedef struct _ks_vfs_mount_t {
    const char *str;  // mount path, with its leading "/"
    size_t len;       // its length; 0 marks the flash volume's record absent
    ks_obj_t obj;     // the volume object
    struct _ks_vfs_mount_t *next;
} ks_vfs_mount_t;

// Results of ks_vfs_lookup_path besides a mount record.
#define KS_VFS_ROOT ((ks_vfs_mount_t *)0)  // the path is the VFS root "/" itself
#define KS_VFS_NONE ((ks_vfs_mount_t *)1)  // no mount holds the path

// Stat mode bits of the 10-tuples and ilistdir entries.
#define KS_S_IFDIR (0x4000)
#define KS_S_IFREG (0x8000)

// ---- mount table access

static inline ks_vfs_mount_t *ks_vfs_mount_table(void);
static inline ks_vfs_mount_t *ks_vfs_current_mount(void);

// Puts a record at the head of the table (it must stay alive while mounted:
// static, or reachable from the table, which is a collector root).
void ks_vfs_mount_add(ks_vfs_mount_t *mnt);
// Unlinks the record (clearing the current mount when it was current) and
// calls its volume's umount. Returns false when the record was not in the table.
bool ks_vfs_umount(ks_vfs_mount_t *mnt);
// Unlinks every record on the collected heap (interpreter teardown); static
// records such as the flash volume's stay.
void ks_vfs_umount_all_heap(void);
// The record mounted exactly at the absolute path (length len), or null.
ks_vfs_mount_t *ks_vfs_find_mount_exact(const char *path, size_t len);
// The record whose volume object is obj, or null.
ks_vfs_mount_t *ks_vfs_find_mount_obj(ks_obj_t obj);

// ---- paths

// The text of a path (or other text) argument: a str, or bytes; anything else
// raises the type error for arg_name.
const char *ks_vfs_str_arg(ks_obj_t arg, qstr arg_name);

// Resolves path to its mount and the path under it (*path_out, pointing into
// path or to a static "/"). Returns a record, KS_VFS_ROOT or KS_VFS_NONE. A
// relative path goes to the current mount unchanged.
ks_vfs_mount_t *ks_vfs_lookup_path(const char *path, const char **path_out);
// Same, for a path that is first made absolute (os and storage arguments);
// trailing slashes are removed for directories when strip_slash is set.
ks_vfs_mount_t *ks_vfs_lookup_abspath(ks_obj_t path_in, const char **path_out, bool strip_slash);
// Normalises an absolute path in place: drops "." and empty components and
// lets each ".." remove the component before it (never above the root).
void ks_vfs_normalise_path(char *path);
// The absolute form of path (see os.getcwd), on the collected heap.
const char *common_hal_os_path_abspath(const char *path);

// 0 missing, 1 directory, 2 file; never raises.
ks_import_stat_t ks_vfs_import_stat(const char *path);

// ---- built-in open

// Open-mode bits shared by every volume type (the FAT library's mode bits,
// plus the position and text flags).
#define KS_VFS_MODE_READ (0x01)
#define KS_VFS_MODE_WRITE (0x02)
#define KS_VFS_MODE_CREATE_NEW (0x04)
#define KS_VFS_MODE_CREATE_ALWAYS (0x08)
#define KS_VFS_MODE_OPEN_ALWAYS (0x10)
#define KS_VFS_MODE_FAT_MASK (0x1F)
#define KS_VFS_MODE_AT_END (0x100)  // "a": the position starts at the end
#define KS_VFS_MODE_TEXT (0x200)    // text (TextIOWrapper) rather than binary (FileIO)

// Parses an open mode ("r", "wb", "a+", ...); any other text raises the
// invalid-argument error for mode.
unsigned ks_vfs_parse_open_mode(const char *mode);

// open(file, mode="r", buffering=-1, encoding=None): resolves the path and
// calls the volume's open method.
ks_obj_t ks_vfs_open(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args);
extern const ks_obj_fun_builtin_var_t ks_builtin_open_obj;

// ---- os-level operations (the os module and storage call these)

void ks_vfs_chdir(ks_obj_t path);
ks_obj_t ks_vfs_getcwd(void);
ks_obj_t ks_vfs_listdir(ks_obj_t path);  // path may be KS_OBJ_NULL (current dir)
ks_obj_t ks_vfs_ilistdir(ks_obj_t path);
void ks_vfs_mkdir(ks_obj_t path);
void ks_vfs_remove(ks_obj_t path);
void ks_vfs_rename(ks_obj_t old_path, ks_obj_t new_path);
void ks_vfs_rmdir(ks_obj_t path);
ks_obj_t ks_vfs_stat(ks_obj_t path);
ks_obj_t ks_vfs_statvfs(ks_obj_t path);
void ks_vfs_utime(ks_obj_t path, ks_obj_t times);
void ks_vfs_sync(void);
// The sync request to one volume (FAT volumes pass it to their block device).
void ks_vfs_sync_volume(ks_obj_t vol);

// ---- inline accessors

#include "py/ksstate.h"

static inline ks_vfs_mount_t *ks_vfs_mount_table(void) {
    return KS_STATE_VM(vfs_mount_table);
}
static inline ks_vfs_mount_t *ks_vfs_current_mount(void) {
    return KS_STATE_VM(vfs_cur);
}

// ---- file objects

// The member table every file type (FileIO, TextIOWrapper) shares: the stream
// methods, the context-manager methods and __del__ (= close).
extern ks_obj_dict_t ks_vfs_file_locals_dict;
// Prints "<io.TYPE ADDRESS>".
void ks_vfs_file_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind);
