// The host-folder volume (type VfsHost): the methods every volume answers, over
// a folder of the host.
//
// Confinement: a path (absolute in the volume, or relative to the volume's own
// current directory) is first normalised as text, so ".." never climbs above
// the volume root. Then every directory on the way is opened with openat below
// the previous one with O_NOFOLLOW | O_DIRECTORY, and the last component is
// used through the *at calls without following links. A symbolic link anywhere
// on the path therefore fails (ELOOP or ENOTDIR) instead of leading elsewhere.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "extmod/vfs.h"
#include "extmod/vfs_hostdir.h"
#include "py/objiter_poly.h"
#include "py/runtime.h"

// Serves file operations on a folder of the host through descriptors instead of host path strings.
// A call that names an entry turns its path into a parent directory descriptor plus a last
// component, makes one system call on that pair, then closes the descriptor and raises OSError if
// the call failed. The volume object holds the shared state: the descriptor of the root folder,
// where each resolution starts, and the text of the current directory, which chdir sets and
// relative paths build on. Unmounting closes the root descriptor, and resolving any path after
// that fails with EBADF.
#define HOST_NAME_MAX_ (255)

// ---------------------------------------------------------------------------
// Path resolution.

// A resolved path: the directory holding the last component (a descriptor the
// caller closes) and that component ("." for the volume root).
typedef struct {
    // Owned by whoever called host_resolve, and set only when it returned 0; after an error there
    // is nothing to close.
    int dir_fd;
    // Holds up to 255 bytes and the terminating NUL.
    char leaf[HOST_NAME_MAX_ + 1];
} host_path_t;

static ks_vfs_hostdir_t *host_self(ks_obj_t self_in) {
    return (ks_vfs_hostdir_t *)KS_OBJ_TO_PTR(self_in);
}

// The absolute, normalised volume path of path_in (on the collected heap).
static char *host_full_path(ks_vfs_hostdir_t *self, const char *path) {
    // An absolute path ignores the current directory. A null cwd, the state before the first
    // chdir, counts as the root.
    const char *base = (path[0] != '/' && self->cwd != NULL) ? self->cwd : "/";
    size_t blen = strlen(base), plen = strlen(path);
    // The two extra bytes are the joining slash and the NUL: base "/a" and path "b" need 2 + 1 + 2
    // = 5 bytes for "/a/b". With base "/" the join yields a doubled slash, which is left to the
    // normalising step below.
    char *full = m_new(char, blen + plen + 2);
    memcpy(full, base, blen);
    full[blen] = '/';
    memcpy(full + blen + 1, path, plen + 1);
    ks_vfs_normalise_path(full);
    return full;
}

// Returns 0, or the errno of the first failing step.
static int host_resolve(ks_vfs_hostdir_t *self, const char *path, host_path_t *out) {
    // Unmounting leaves -1 here, so a volume that is still referenced reports EBADF.
    if (self->root_fd < 0) {
        return EBADF;
    }
    // Allocated before any descriptor is opened, so an exception for lack of memory has nothing to
    // leak.
    char *full = host_full_path(self, path);
    // A second descriptor for the root folder: the walk below closes each directory as it leaves
    // it, and root_fd itself must survive that.
    int fd = openat(self->root_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // Skips the leading slash; nothing after it means the volume root, which is named "." inside
    // itself.
    const char *comp = full + 1;
    if (*comp == '\0') {
        out->dir_fd = fd;
        strcpy(out->leaf, ".");
        return 0;
    }
    // For "/a/b/c.txt" the walk opens a below the root and closes the root's copy, opens b below a
    // and closes a, then returns b's descriptor with the leaf "c.txt". One descriptor is held
    // between steps, and the error exits close it.
    for (;;) {
        const char *slash = strchr(comp, '/');
        size_t n = slash != NULL ? (size_t)(slash - comp) : strlen(comp);
        // Checked before either copy below, since both target buffers have room for 255 bytes and
        // a NUL.
        if (n > HOST_NAME_MAX_) {
            close(fd);
            return ENAMETOOLONG;
        }
        // The last component is copied without being looked up, so it need not exist; mkdir and
        // rename depend on that.
        if (slash == NULL) {
            memcpy(out->leaf, comp, n);
            out->leaf[n] = '\0';
            out->dir_fd = fd;
            return 0;
        }
        char name[HOST_NAME_MAX_ + 1];
        memcpy(name, comp, n);
        name[n] = '\0';
        int next = openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close, which may change errno.
        int err = errno;
        close(fd);
        if (next < 0) {
            return err;
        }
        fd = next;
        comp = slash + 1;
    }
}

static void host_resolve_raise(ks_vfs_hostdir_t *self, ks_obj_t path_in, host_path_t *out) {
    int err = host_resolve(self, ks_vfs_str_arg(path_in, KS_QSTR_path), out);
    if (err != 0) {
        ks_raise_OSError(err);
    }
}

// Closes the resolved directory, then raises errno when res failed.
static void host_finish(host_path_t *p, int res) {
    // Read first because close may overwrite it. Callers must therefore pass the result of the
    // system call straight in, with nothing between that could touch errno. A descriptor works as
    // res too, since only negative values count as failure.
    int err = errno;
    close(p->dir_fd);
    if (res < 0) {
        ks_raise_OSError(err);
    }
}

// ---------------------------------------------------------------------------
// Construction.

ks_obj_t ks_vfs_hostdir_new(const char *dir) {
    // No O_NOFOLLOW here: the folder given may itself be reached through a link, and the ban on
    // links starts below it.
    int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return KS_OBJ_NULL;
    }
    ks_vfs_hostdir_t *self = ks_obj_malloc(ks_vfs_hostdir_t, &ks_vfs_hostdir_type);
    self->root_fd = fd;
    self->cwd = NULL;
    return KS_OBJ_FROM_PTR(self);
}

// ---------------------------------------------------------------------------
// Methods.

static ks_obj_t hostdir_open(ks_obj_t self_in, ks_obj_t path_in, ks_obj_t mode_in) {
    // Parsed before resolving, because a bad mode raises and at this point no descriptor is open.
    unsigned mode = ks_vfs_parse_open_mode(ks_vfs_str_arg(mode_in, KS_QSTR_mode));
    host_path_t p;
    host_resolve_raise(host_self(self_in), path_in, &p);
    nlr_buf_t nlr;
    // Opening the file may raise, so the exception is caught to close the parent directory and
    // then passed on. p is filled in before nlr_push and not changed afterwards, so its value
    // still holds on that path.
    if (nlr_push(&nlr) == 0) {
        ks_obj_t file = ks_vfs_hostdir_file_open(p.dir_fd, p.leaf, mode, path_in);
        nlr_pop();
        close(p.dir_fd);
        return file;
    }
    close(p.dir_fd);
    nlr_jump(nlr.ret_val);
}
static KS_DEFINE_CONST_FUN_OBJ_3(hostdir_open_obj, hostdir_open);

// The ilistdir iterator: a directory stream, closed at the end or when collected.
typedef struct {
    // The iterator type set in hostdir_ilistdir works through the two function pointers that
    // follow base, so these three fields keep their order at the front.
    ks_obj_base_t base;
    ks_iternext_fun_t iternext;
    ks_fun_1_t finaliser;
    DIR *dir;
    bool is_bytes;
} host_ilistdir_it_t;

static ks_obj_t host_ilistdir_close(ks_obj_t self_in) {
    host_ilistdir_it_t *it = (host_ilistdir_it_t *)KS_OBJ_TO_PTR(self_in);
    // Clearing dir makes a second close harmless: the collector may run this after the end of the
    // listing already did.
    if (it->dir != NULL) {
        closedir(it->dir);
        it->dir = NULL;
    }
    return ks_const_none;
}

static ks_obj_t host_ilistdir_next(ks_obj_t self_in) {
    host_ilistdir_it_t *it = (host_ilistdir_it_t *)KS_OBJ_TO_PTR(self_in);
    // A null dir means the listing has ended, so further calls keep answering with the end of
    // iteration.
    while (it->dir != NULL) {
        struct dirent *de = readdir(it->dir);
        if (de == NULL) {
            host_ilistdir_close(self_in);
            break;
        }
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) {
            continue;
        }
        // An entry that cannot be examined, for instance one deleted since readdir returned it, is
        // still listed, as a file of size 0. A symbolic link is not followed and appears as a
        // regular file.
        struct stat st;
        bool is_dir = false;
        ks_int_t size = 0;
        if (fstatat(dirfd(it->dir), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            is_dir = S_ISDIR(st.st_mode);
            size = is_dir ? 0 : (ks_int_t)st.st_size;
        }
        size_t len = strlen(de->d_name);
        // The tuple is name, type, a constant 0 and size. The name is bytes if the listing was
        // asked for with a bytes path, else str.
        ks_obj_t items[4] = {
            it->is_bytes ? ks_obj_new_bytes((const uint8_t *)de->d_name, len) : ks_obj_new_str(de->d_name, len),
            KS_OBJ_NEW_SMALL_INT(is_dir ? KS_S_IFDIR : KS_S_IFREG),
            KS_OBJ_NEW_SMALL_INT(0),
            ks_obj_new_int(size),
        };
        return ks_obj_new_tuple(4, items);
    }
    return KS_OBJ_STOP_ITERATION;
}

static ks_obj_t hostdir_ilistdir(size_t n_args, const ks_obj_t *args) {
    ks_obj_t path_in = n_args > 1 ? args[1] : KS_OBJ_NEW_QSTR(KS_QSTR_);
    // The iterator is allocated before the directory is opened, so a failed allocation leaves no
    // descriptor behind.
    host_ilistdir_it_t *it = (host_ilistdir_it_t *)ks_obj_malloc_with_finaliser_helper(sizeof(host_ilistdir_it_t),
        &ks_type_polymorph_iter_with_finaliser);
    it->iternext = host_ilistdir_next;
    it->finaliser = host_ilistdir_close;
    it->is_bytes = ks_obj_is_type(path_in, &ks_type_bytes);
    // Must be null before the path is resolved: that can raise, and the finaliser later run on the
    // abandoned iterator would otherwise close a garbage pointer.
    it->dir = NULL;
    host_path_t p;
    host_resolve_raise(host_self(args[0]), path_in, &p);
    // O_RDONLY rather than O_PATH, because a descriptor opened with O_PATH cannot be read for
    // entries.
    int fd = openat(p.dir_fd, p.leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    host_finish(&p, fd);
    // On success the stream owns fd and closedir closes it; on failure fd is still ours and is
    // closed by hand.
    it->dir = fdopendir(fd);
    if (it->dir == NULL) {
        int err = errno;
        close(fd);
        ks_raise_OSError(err);
    }
    return KS_OBJ_FROM_PTR(it);
}
// The counts include the volume itself, so the path is the optional second argument.
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hostdir_ilistdir_obj, 1, 2, hostdir_ilistdir);

static ks_obj_t hostdir_mkdir(ks_obj_t self_in, ks_obj_t path_in) {
    host_path_t p;
    host_resolve_raise(host_self(self_in), path_in, &p);
    // The host's umask reduces the 0777 permissions. An existing name fails with EEXIST.
    host_finish(&p, mkdirat(p.dir_fd, p.leaf, 0777));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_mkdir_obj, hostdir_mkdir);

static ks_obj_t hostdir_unlink(ks_obj_t self_in, ks_obj_t path_in, int flags) {
    host_path_t p;
    host_resolve_raise(host_self(self_in), path_in, &p);
    // The leaf is "." only for the volume root, which may not be removed. Paths such as "/a/.."
    // that normalise to the root are caught as well.
    if (strcmp(p.leaf, ".") == 0) {
        close(p.dir_fd);
        ks_raise_OSError(EPERM);
    }
    host_finish(&p, unlinkat(p.dir_fd, p.leaf, flags));
    return ks_const_none;
}

static ks_obj_t hostdir_remove(ks_obj_t self_in, ks_obj_t path_in) {
    // Without AT_REMOVEDIR unlinkat refuses directories; with it, as in rmdir, it accepts only
    // empty ones.
    return hostdir_unlink(self_in, path_in, 0);
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_remove_obj, hostdir_remove);

static ks_obj_t hostdir_rmdir(ks_obj_t self_in, ks_obj_t path_in) {
    return hostdir_unlink(self_in, path_in, AT_REMOVEDIR);
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_rmdir_obj, hostdir_rmdir);

static ks_obj_t hostdir_rename(ks_obj_t self_in, ks_obj_t old_in, ks_obj_t new_in) {
    host_path_t from, to;
    host_resolve_raise(host_self(self_in), old_in, &from);
    int err = host_resolve(host_self(self_in), ks_vfs_str_arg(new_in, KS_QSTR_path), &to);
    // The source directory is already open here, so it is closed before raising.
    if (err != 0) {
        close(from.dir_fd);
        ks_raise_OSError(err);
    }
    // As on FAT volumes, an existing name is not replaced (renaming an entry
    // to itself changes nothing and succeeds).
    struct stat st, st_from;
    int res = -1;
    if (fstatat(to.dir_fd, to.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Two names are the same entry if device and inode both match.
        bool same = fstatat(from.dir_fd, from.leaf, &st_from, AT_SYMLINK_NOFOLLOW) == 0 &&
                    st.st_dev == st_from.st_dev && st.st_ino == st_from.st_ino;
        res = same ? 0 : -1;
        // Read only when res is -1; the successful case ignores it.
        errno = EEXIST;
    } else {
        res = renameat(from.dir_fd, from.leaf, to.dir_fd, to.leaf);
    }
    err = errno;
    close(from.dir_fd);
    close(to.dir_fd);
    if (res < 0) {
        ks_raise_OSError(err);
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(hostdir_rename_obj, hostdir_rename);

static ks_obj_t hostdir_chdir(ks_obj_t self_in, ks_obj_t path_in) {
    ks_vfs_hostdir_t *self = host_self(self_in);
    host_path_t p;
    host_resolve_raise(self, path_in, &p);
    // Opened just to prove that the target exists and is a directory, not a link; the descriptor
    // is closed again at once.
    int fd = openat(p.dir_fd, p.leaf, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    host_finish(&p, fd);
    close(fd);
    // The old cwd is still the base while the new one is built: from "/a", chdir("b") gives
    // "/a/b". It is kept as text and walked again on later calls, so a directory that has since
    // vanished from the host shows up as an error there.
    self->cwd = host_full_path(self, ks_vfs_str_arg(path_in, KS_QSTR_path));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_chdir_obj, hostdir_chdir);

static ks_obj_t hostdir_getcwd(ks_obj_t self_in) {
    ks_vfs_hostdir_t *self = host_self(self_in);
    return ks_obj_new_str_from_cstr(self->cwd != NULL ? self->cwd : "/");
}
static KS_DEFINE_CONST_FUN_OBJ_1(hostdir_getcwd_obj, hostdir_getcwd);

static ks_obj_t hostdir_stat(ks_obj_t self_in, ks_obj_t path_in) {
    host_path_t p;
    host_resolve_raise(host_self(self_in), path_in, &p);
    struct stat st;
    host_finish(&p, fstatat(p.dir_fd, p.leaf, &st, AT_SYMLINK_NOFOLLOW));
    // The call above examines the link itself and succeeds, so links have to be refused
    // explicitly.
    if (S_ISLNK(st.st_mode)) {
        ks_raise_OSError(ELOOP);
    }
    bool is_dir = S_ISDIR(st.st_mode);
    ks_obj_t t = ks_obj_new_int((ks_int_t)st.st_mtime);
    // In the usual stat order: type, five fields fixed at 0, size, then the modification time
    // standing for access, modification and change time alike. Permission bits are not reported.
    ks_obj_t items[10] = {
        KS_OBJ_NEW_SMALL_INT(is_dir ? KS_S_IFDIR : KS_S_IFREG),
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        ks_obj_new_int(is_dir ? 0 : (ks_int_t)st.st_size), t, t, t,
    };
    return ks_obj_new_tuple(10, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_stat_obj, hostdir_stat);

static ks_obj_t hostdir_statvfs(ks_obj_t self_in, ks_obj_t path_in) {
    ks_vfs_hostdir_t *self = host_self(self_in);
    struct statvfs sv;
    // The path is ignored: the figures describe the whole host file system that holds the folder.
    // Block counts are in units of f_frsize, so 1000 blocks of 4096 bytes are 4096000 bytes.
    if (fstatvfs(self->root_fd, &sv) != 0) {
        ks_raise_OSError(errno);
    }
    ks_obj_t items[10] = {
        ks_obj_new_int_from_uint(sv.f_bsize), ks_obj_new_int_from_uint(sv.f_frsize),
        ks_obj_new_int_from_uint(sv.f_blocks), ks_obj_new_int_from_uint(sv.f_bfree),
        ks_obj_new_int_from_uint(sv.f_bavail), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
        KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(255),
    };
    return ks_obj_new_tuple(10, items);
}
static KS_DEFINE_CONST_FUN_OBJ_2(hostdir_statvfs_obj, hostdir_statvfs);

static ks_obj_t hostdir_utime(ks_obj_t self_in, ks_obj_t path_in, ks_obj_t times_in) {
    // The argument checks and the integer conversion can raise, so they come before the path is
    // resolved and a descriptor is open.
    if (!ks_obj_is_type(times_in, &ks_type_tuple)) {
        ks_raise_TypeError(NULL);
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(times_in, &n, &items);
    if (n != 2) {
        ks_raise_TypeError(NULL);
    }
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = (time_t)ks_obj_get_int(items[0]);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    host_path_t p;
    host_resolve_raise(host_self(self_in), path_in, &p);
    host_finish(&p, utimensat(p.dir_fd, p.leaf, ts, AT_SYMLINK_NOFOLLOW));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(hostdir_utime_obj, hostdir_utime);

static ks_obj_t hostdir_mount(ks_obj_t self_in, ks_obj_t readonly, ks_obj_t mkfs) {
    // Nothing to do: the folder was opened when the volume was constructed, and both arguments are
    // ignored.
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(hostdir_mount_obj, hostdir_mount);

static ks_obj_t hostdir_umount(ks_obj_t self_in) {
    ks_vfs_hostdir_t *self = host_self(self_in);
    if (self->root_fd >= 0) {
        close(self->root_fd);
        // Marks the volume as unmounted. A repeated umount then does nothing, rather than closing
        // a descriptor number the host may have handed out again. A listing in progress has its
        // own descriptor and can continue.
        self->root_fd = -1;
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(hostdir_umount_obj, hostdir_umount);

static const ks_rom_map_elem_t hostdir_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&hostdir_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_ilistdir), KS_ROM_PTR(&hostdir_ilistdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&hostdir_mkdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&hostdir_rmdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&hostdir_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&hostdir_rename_obj)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&hostdir_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&hostdir_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&hostdir_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&hostdir_statvfs_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&hostdir_utime_obj)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&hostdir_mount_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&hostdir_umount_obj)},
};
static KS_DEFINE_CONST_DICT(hostdir_locals_dict, hostdir_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_vfs_hostdir_type, KS_QSTR_VfsHost, KS_TYPE_FLAG_NONE,
    locals_dict, &hostdir_locals_dict);
