// The virtual file system: the mount table, path resolution, the current
// directory and the os-level operations, which resolve a path to its volume
// and call the volume's method of the same name with the path under the mount.
//
// A path is resolved in two steps: os and storage arguments are first made
// absolute against the current directory (common_hal_os_path_abspath), then
// ks_vfs_lookup_path walks the table newest mount first. The "/" mount matches
// everything, so mounts placed in front of it (storage.mount) hide its
// directories of the same name.
#include <string.h>

#include "extmod/vfs.h"
#include "py/runtime.h"
#include "py/objstr.h"
#include "py/gc.h"
#include "supervisor/shared/run_cycle_hooks.h"

#define EPERM_ (1)
#define EEXIST_ (17)
#define ENODEV_ (19)

static const char vfs_root_path[] = "/";

// ---------------------------------------------------------------------------
// The mount table.

void ks_vfs_mount_add(ks_vfs_mount_t *mnt) {
    // New records go in front, and lookups take the first match, so a later mount wins over an
    // older one. The record itself is the list node and must outlive its time in the table.
    mnt->next = KS_STATE_VM(vfs_mount_table);
    KS_STATE_VM(vfs_mount_table) = mnt;
}

// Walking the links rather than the records lets the first record be removed like any other.
// Returns false when mnt is not in the table.
static bool vfs_unlink(ks_vfs_mount_t *mnt) {
    for (ks_vfs_mount_t **link = &KS_STATE_VM(vfs_mount_table); *link != NULL; link = &(*link)->next) {
        if (*link == mnt) {
            *link = mnt->next;
            // Relative paths go straight to vfs_cur, so it must not keep pointing at a record that
            // has left the table.
            if (KS_STATE_VM(vfs_cur) == mnt) {
                KS_STATE_VM(vfs_cur) = NULL;
            }
            return true;
        }
    }
    return false;
}

bool ks_vfs_umount(ks_vfs_mount_t *mnt) {
    // The record leaves the table before the volume is told, so it stays unmounted even if the
    // volume's umount raises.
    if (!vfs_unlink(mnt)) {
        return false;
    }
    ks_obj_t dest[2];
    // The umount method is optional; a volume without one is just dropped from the table.
    ks_load_method_maybe(mnt->obj, KS_QSTR_umount, dest);
    if (dest[0] != KS_OBJ_NULL) {
        ks_call_method_n_kw(0, 0, dest);
    }
    return true;
}

// Removes the records that live on the garbage-collected heap and keeps the others. After a
// removal link is not advanced, because *link already holds the following record.
void ks_vfs_umount_all_heap(void) {
    ks_vfs_mount_t **link = &KS_STATE_VM(vfs_mount_table);
    while (*link != NULL) {
        ks_vfs_mount_t *mnt = *link;
        if (!gc_ptr_on_heap(mnt)) {
            link = &mnt->next;
            continue;
        }
        // The volume writes back what it holds; a failure cannot stop the teardown.
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            ks_vfs_umount(mnt);
            nlr_pop();
        } else {
            // ks_vfs_umount normally unlinked the record before the exception, and then this does
            // nothing. It makes sure that the record is gone in any case, since the loop would
            // otherwise meet it again.
            vfs_unlink(mnt);
        }
    }
}

// Compares the whole mount path, so "/sd" finds neither "/sd2" nor a path below "/sd". The length
// is given, so path needs no terminator.
ks_vfs_mount_t *ks_vfs_find_mount_exact(const char *path, size_t len) {
    for (ks_vfs_mount_t *m = KS_STATE_VM(vfs_mount_table); m != NULL; m = m->next) {
        if (m->len != 0 && m->len == len && memcmp(m->str, path, len) == 0) {
            return m;
        }
    }
    return NULL;
}

// Compares object identity, not equality, and also finds a record whose len is 0.
ks_vfs_mount_t *ks_vfs_find_mount_obj(ks_obj_t obj) {
    for (ks_vfs_mount_t *m = KS_STATE_VM(vfs_mount_table); m != NULL; m = m->next) {
        if (m->obj == obj) {
            return m;
        }
    }
    return NULL;
}

// NULL when no volume is mounted at "/".
static ks_vfs_mount_t *vfs_root_mount(void) {
    return ks_vfs_find_mount_exact(vfs_root_path, 1);
}

// ---------------------------------------------------------------------------
// Paths.

const char *ks_vfs_str_arg(ks_obj_t arg, qstr arg_name) {
    // Paths may be str or bytes; anything else is checked as a string and reported under arg_name.
    if (!ks_obj_is_type(arg, &ks_type_bytes)) {
        ks_arg_validate_type_string(arg, arg_name);
    }
    return ks_obj_str_get_str(arg);
}

// Returns the mount and, in path_out, the path as that volume sees it, or one of the markers
// KS_VFS_ROOT and KS_VFS_NONE, which callers must test for before using the result as a record. A
// relative path goes unchanged to the current volume, which was told its directory by
// ks_vfs_chdir.
ks_vfs_mount_t *ks_vfs_lookup_path(const char *path, const char **path_out) {
    const char *rest = path;
    if (*rest == '/') {
        rest++;
    } else if (KS_STATE_VM(vfs_cur) != NULL) {
        *path_out = path;
        return KS_STATE_VM(vfs_cur);
    }
    if (*rest == '\0') {
        *path_out = vfs_root_path;
        return KS_VFS_ROOT;
    }
    for (ks_vfs_mount_t *m = KS_STATE_VM(vfs_mount_table); m != NULL; m = m->next) {
        if (m->len == 0) {
            continue;  // the flash volume's record while the volume is absent
        }
        // The "/" mount takes whatever is left and gets the path unchanged, so records behind it
        // in the table are not reached.
        if (m->len == 1) {
            *path_out = path;
            return m;
        }
        size_t n = m->len - 1;
        // For a mount "/sd" n is 2. "/sd/a.txt" matches with a "/" at rest[2] and gives "/a.txt";
        // "/sd" ends there and gives "/"; "/sdx" has an "x" there and does not match. rest[n] is
        // read only after n equal characters, so it is still within the string.
        if (strncmp(rest, m->str + 1, n) == 0 && (rest[n] == '/' || rest[n] == '\0')) {
            *path_out = rest[n] == '/' ? rest + n : vfs_root_path;
            return m;
        }
    }
    return KS_VFS_NONE;
}

// len does not count the terminator. The first attempt avoids a garbage collection; m_new is the
// fallback, and the callers use the result without testing for NULL.
static char *vfs_alloc_path(size_t len) {
    char *p = (char *)m_malloc_maybe_without_collect(len + 1);
    if (p == NULL) {
        p = m_new(char, len + 1);
    }
    return p;
}

// Looks for ".." as a whole component: "/a/../b" counts, "/a..b" and "/..." do not.
static bool has_dotdot_component(const char *p) {
    for (const char *s = p; (s = strstr(s, "..")) != NULL; s += 2) {
        if ((s == p || s[-1] == '/') && (s[2] == '/' || s[2] == '\0')) {
            return true;
        }
    }
    return false;
}

// Drops "." and empty components and lets each ".." remove the one before it
// (never above the root), in place.
void ks_vfs_normalise_path(char *p) {
    // p must begin with "/". Between components out stands just after a "/", so the next name can
    // be copied there directly. "/a/./b//../c" grows to "/a/", then "/a/b/", falls back to "/a/"
    // at the "..", and ends as "/a/c".
    char *out = p + 1;  // after the leading "/"
    const char *in = p + 1;
    while (*in != '\0') {
        const char *end = strchr(in, '/');
        size_t n = end != NULL ? (size_t)(end - in) : strlen(in);
        // The output may overwrite the byte after this component (when nothing
        // was dropped so far), so where the input goes on is decided first.
        const char *next = end != NULL ? end + 1 : in + n;
        if (n == 0 || (n == 1 && in[0] == '.')) {
            // nothing
        } else if (n == 2 && in[0] == '.' && in[1] == '.') {
            if (out > p + 1) {
                out--;  // the "/" that ended the previous component, or its last byte
                while (out > p + 1 && out[-1] != '/') {
                    out--;
                }
            }
        } else {
            memmove(out, in, n);
            out += n;
            *out++ = '/';
        }
        // The "/" written after the last component may have replaced the terminator, so the loop
        // has to stop here instead of testing *in again.
        if (end == NULL) {
            break;
        }
        in = next;
    }
    if (out > p + 1) {
        out--;  // no trailing "/"
    }
    *out = '\0';
}

// Joins path to the current directory, or to "/" while none is set. The base loses its trailing
// "/" first, so "/" with "a" gives "/a" and "/sd" with "a" gives "/sd/a". An empty path gives the
// current directory with a "/" at the end. The result is a new string.
const char *common_hal_os_path_abspath(const char *path) {
    const char *base = path[0] == '/' ? vfs_root_path : KS_STATE_VM(cwd_path);
    if (base == NULL) {
        base = vfs_root_path;
    }
    size_t blen = strlen(base);
    if (blen > 0 && base[blen - 1] == '/') {
        blen--;
    }
    const char *tail = path[0] == '/' ? path + 1 : path;
    size_t tlen = strlen(tail);
    char *out = vfs_alloc_path(blen + 1 + tlen);
    memcpy(out, base, blen);
    out[blen] = '/';
    memcpy(out + blen + 1, tail, tlen);
    out[blen + 1 + tlen] = '\0';
    // Only paths with a ".." component are normalised; otherwise "." and doubled slashes stay in
    // the result.
    if (has_dotdot_component(out)) {
        ks_vfs_normalise_path(out);
    }
    return out;
}

// A copy of path without trailing slashes (the path itself when it has none).
static const char *strip_trailing_slashes(const char *path) {
    size_t len = strlen(path);
    if (len <= 1 || path[len - 1] != '/') {
        return path;
    }
    // Stops at length 1, so "//" becomes "/" and not an empty string.
    while (len > 1 && path[len - 1] == '/') {
        len--;
    }
    char *out = vfs_alloc_path(len);
    memcpy(out, path, len);
    out[len] = '\0';
    return out;
}

// Directory operations pass strip_slash, so "/sd/lib/" reaches the volume as "/lib". Without it a
// trailing slash is left for the volume to judge.
ks_vfs_mount_t *ks_vfs_lookup_abspath(ks_obj_t path_in, const char **path_out, bool strip_slash) {
    const char *path = common_hal_os_path_abspath(ks_vfs_str_arg(path_in, KS_QSTR_path));
    if (strip_slash) {
        path = strip_trailing_slashes(path);
    }
    return ks_vfs_lookup_path(path, path_out);
}

// Resolves or raises: no mount gives ENODEV, the VFS root EPERM.
static ks_vfs_mount_t *lookup_raise(ks_obj_t path_in, ks_obj_t *path_out, bool strip_slash) {
    const char *under;
    ks_vfs_mount_t *m = ks_vfs_lookup_abspath(path_in, &under, strip_slash);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    if (m == KS_VFS_ROOT) {
        ks_raise_OSError(EPERM_);
    }
    *path_out = ks_obj_new_str_from_cstr(under);
    return m;
}

// Resolves a directory path; the VFS root stands for the root of the "/" mount.
static ks_vfs_mount_t *lookup_root_is_slash_mount(ks_obj_t path_in, const char **under) {
    ks_vfs_mount_t *m = ks_vfs_lookup_abspath(path_in, under, true);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    if (m == KS_VFS_ROOT) {
        m = vfs_root_mount();
        if (m == NULL) {
            ks_raise_OSError(EPERM_);
        }
        *under = vfs_root_path;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Volume method calls.

static ks_obj_t call_volume(ks_obj_t vol, qstr meth, size_t n_args, const ks_obj_t *args) {
    // Two slots for the method and its self, then the arguments; n_args must not exceed 3.
    ks_obj_t dest[2 + 3];
    ks_load_method(vol, meth, dest);
    for (size_t i = 0; i < n_args; i++) {
        dest[2 + i] = args[i];
    }
    return ks_call_method_n_kw(n_args, 0, dest);
}

// The common path of operations that take a single path and no other argument.
static ks_obj_t proxy_call(ks_obj_t path_in, qstr meth, bool strip_slash) {
    ks_obj_t under;
    ks_vfs_mount_t *m = lookup_raise(path_in, &under, strip_slash);
    return call_volume(m->obj, meth, 1, &under);
}

// ---------------------------------------------------------------------------
// os-level operations.

void ks_vfs_chdir(ks_obj_t path_in) {
    const char *abs = common_hal_os_path_abspath(ks_vfs_str_arg(path_in, KS_QSTR_path));
    const char *under;
    ks_vfs_mount_t *m = ks_vfs_lookup_path(strip_trailing_slashes(abs), &under);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    // target is the volume to ask, m the lookup's own answer. They differ at the VFS root, where
    // the "/" volume is asked if there is one; without one the change succeeds with no call.
    ks_vfs_mount_t *target = m;
    if (m == KS_VFS_ROOT) {
        target = vfs_root_mount();
        under = vfs_root_path;
    }
    if (target != NULL) {
        ks_obj_t arg = ks_obj_new_str_from_cstr(under);
        call_volume(target->obj, KS_QSTR_chdir, 1, &arg);
    }
    // Only a directory the volume accepted becomes current.
    KS_STATE_VM(cwd_path) = strip_trailing_slashes(abs);
    // m is stored rather than target, so at the VFS root the state holds KS_VFS_ROOT and not the
    // "/" volume.
    KS_STATE_VM(vfs_cur) = m;
}

ks_obj_t ks_vfs_getcwd(void) {
    const char *cwd = KS_STATE_VM(cwd_path);
    return ks_obj_new_str_from_cstr(cwd != NULL ? cwd : vfs_root_path);
}

ks_obj_t ks_vfs_ilistdir(ks_obj_t path_in) {
    // No argument becomes the empty path, which resolves to the current directory.
    ks_obj_t path = path_in != KS_OBJ_NULL ? path_in : KS_OBJ_NEW_QSTR(KS_QSTR_);
    const char *under;
    ks_vfs_mount_t *m = lookup_root_is_slash_mount(path, &under);
    ks_obj_t arg = ks_obj_new_str_from_cstr(under);
    // A bytes path is passed on as bytes, so the volume can tell which type the caller used.
    if (ks_obj_is_type(path, &ks_type_bytes)) {
        arg = ks_obj_new_bytes((const uint8_t *)under, strlen(under));
    }
    return call_volume(m->obj, KS_QSTR_ilistdir, 1, &arg);
}

ks_obj_t ks_vfs_listdir(ks_obj_t path_in) {
    ks_obj_t iter = ks_vfs_ilistdir(path_in);
    ks_obj_t list = ks_obj_new_list(0, NULL);
    ks_obj_t entry;
    while ((entry = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get(entry, &n, &items);
        // The first field of each ilistdir entry is the name; the others are dropped.
        ks_obj_list_append(list, items[0]);
        // Lets pending background work run between entries, so a long directory does not hold it
        // up.
        background_callback_run_all();
    }
    return list;
}

void ks_vfs_mkdir(ks_obj_t path_in) {
    const char *under;
    ks_vfs_mount_t *m = ks_vfs_lookup_abspath(path_in, &under, true);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    // The root and the mount points exist already. For "/sd" on a mount of that name under is "/",
    // which is caught here before the volume is asked.
    if (m == KS_VFS_ROOT || (m->len > 1 && strcmp(under, vfs_root_path) == 0)) {
        ks_raise_OSError(EEXIST_);
    }
    ks_obj_t arg = ks_obj_new_str_from_cstr(under);
    call_volume(m->obj, KS_QSTR_mkdir, 1, &arg);
}

void ks_vfs_remove(ks_obj_t path_in) {
    proxy_call(path_in, KS_QSTR_remove, false);
}

void ks_vfs_rmdir(ks_obj_t path_in) {
    proxy_call(path_in, KS_QSTR_rmdir, true);
}

void ks_vfs_rename(ks_obj_t old_in, ks_obj_t new_in) {
    ks_obj_t args[2];
    ks_vfs_mount_t *m_old = lookup_raise(old_in, &args[0], false);
    ks_vfs_mount_t *m_new = lookup_raise(new_in, &args[1], false);
    // A rename is one call on one volume, so both paths must resolve to the same mount record.
    if (m_old != m_new) {
        ks_raise_OSError(EPERM_);
    }
    call_volume(m_old->obj, KS_QSTR_rename, 2, args);
}

ks_obj_t ks_vfs_stat(ks_obj_t path_in) {
    const char *under;
    ks_vfs_mount_t *m = ks_vfs_lookup_abspath(path_in, &under, true);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    // The root's answer is made up here, a directory with the other nine fields 0, so it needs no
    // volume at "/".
    if (m == KS_VFS_ROOT) {
        ks_obj_t items[10];
        items[0] = KS_OBJ_NEW_SMALL_INT(KS_S_IFDIR);
        for (size_t i = 1; i < 10; i++) {
            items[i] = KS_OBJ_NEW_SMALL_INT(0);
        }
        return ks_obj_new_tuple(10, items);
    }
    ks_obj_t arg = ks_obj_new_str_from_cstr(under);
    return call_volume(m->obj, KS_QSTR_stat, 1, &arg);
}

ks_obj_t ks_vfs_statvfs(ks_obj_t path_in) {
    // The root directory's space is that of the volume mounted at "/".
    const char *under;
    ks_vfs_mount_t *m = lookup_root_is_slash_mount(path_in, &under);
    ks_obj_t arg = ks_obj_new_str_from_cstr(under);
    return call_volume(m->obj, KS_QSTR_statvfs, 1, &arg);
}

void ks_vfs_utime(ks_obj_t path_in, ks_obj_t times) {
    ks_obj_t args[2];
    ks_vfs_mount_t *m = lookup_raise(path_in, &args[0], false);
    args[1] = times;
    call_volume(m->obj, KS_QSTR_utime, 2, args);
}

void ks_vfs_sync(void) {
    for (ks_vfs_mount_t *m = KS_STATE_VM(vfs_mount_table); m != NULL; m = m->next) {
        // Records with len 0 have no volume present to write back.
        if (m->len != 0) {
            ks_vfs_sync_volume(m->obj);
        }
    }
}

// ---------------------------------------------------------------------------
// What the importer and the run cycle ask.

ks_import_stat_t ks_vfs_import_stat(const char *path) {
    const char *under;
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, &under);
    if (m == KS_VFS_NONE) {
        return KS_IMPORT_STAT_NO_EXIST;
    }
    if (m == KS_VFS_ROOT) {
        return KS_IMPORT_STAT_DIR;
    }
    // This answer stands if stat raises, since the exception is dropped. result changes only after
    // the last call that can raise, so a failure cannot leave it half decided.
    ks_import_stat_t result = KS_IMPORT_STAT_NO_EXIST;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t arg = ks_obj_new_str_from_cstr(under);
        ks_obj_t st = call_volume(m->obj, KS_QSTR_stat, 1, &arg);
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get(st, &n, &items);
        ks_int_t mode = n > 0 ? ks_obj_get_int(items[0]) : 0;
        result = (mode & KS_S_IFDIR) ? KS_IMPORT_STAT_DIR : KS_IMPORT_STAT_FILE;
        nlr_pop();
    }
    return result;
}

// ---------------------------------------------------------------------------
// open.

unsigned ks_vfs_parse_open_mode(const char *mode) {
    // Exactly one of r, w, x and a is required, with at most one of b and t and at most one "+",
    // in any order. "rb+" gives read and write without the text bit, "w" gives write, create
    // always and text; "rw" and the empty string are refused.
    unsigned bits = 0;
    int kind = 0, bt = 0, plus = 0;
    for (const char *c = mode; *c != '\0'; c++) {
        switch (*c) {
            case 'r':
                bits |= KS_VFS_MODE_READ;
                kind++;
                break;
            case 'w':
                bits |= KS_VFS_MODE_WRITE | KS_VFS_MODE_CREATE_ALWAYS;
                kind++;
                break;
            case 'x':
                bits |= KS_VFS_MODE_WRITE | KS_VFS_MODE_CREATE_NEW;
                kind++;
                break;
            case 'a':
                bits |= KS_VFS_MODE_WRITE | KS_VFS_MODE_OPEN_ALWAYS | KS_VFS_MODE_AT_END;
                kind++;
                break;
            case 'b':
                bt++;
                break;
            case 't':
                bits |= KS_VFS_MODE_TEXT;
                bt++;
                break;
            case '+':
                bits |= KS_VFS_MODE_READ | KS_VFS_MODE_WRITE;
                plus++;
                break;
            default:
                ks_arg_error_invalid(KS_QSTR_mode);
        }
    }
    if (kind != 1 || bt > 1 || plus > 1) {
        ks_arg_error_invalid(KS_QSTR_mode);
    }
    if (bt == 0) {
        bits |= KS_VFS_MODE_TEXT;
    }
    return bits;
}

ks_obj_t ks_vfs_open(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_file, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_mode, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_r)}},
        {KS_QSTR_buffering, KS_ARG_INT, {.u_int = -1}},
        {KS_QSTR_encoding, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[4];
    ks_arg_parse_all(n_args, pos_args, kw_args, 4, allowed_args, args);
    ks_obj_t file = args[ARG_file].u_obj;
    const char *path = ks_vfs_str_arg(file, KS_QSTR_file);
    ks_vfs_str_arg(args[ARG_mode].u_obj, KS_QSTR_mode);
    const char *under;
    // The path is not made absolute here; a relative one goes to the current volume as it is.
    ks_vfs_mount_t *m = ks_vfs_lookup_path(path, &under);
    if (m == KS_VFS_NONE) {
        ks_raise_OSError(ENODEV_);
    }
    if (m == KS_VFS_ROOT) {
        ks_raise_OSError(EPERM_);
    }
    // Equal pointers mean the lookup left the path unchanged, so the caller's own object is passed
    // on and no new string is made.
    ks_obj_t call_args[2] = {under == path ? file : ks_obj_new_str_from_cstr(under), args[ARG_mode].u_obj};
    return call_volume(m->obj, KS_QSTR_open, 2, call_args);
}
// The minimum of 0 positional arguments allows file to be given by keyword; the argument table
// still requires it.
KS_DEFINE_CONST_FUN_OBJ_KW(ks_builtin_open_obj, 0, ks_vfs_open);
