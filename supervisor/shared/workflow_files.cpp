// Workflow file operations. Each resolves its absolute path to a volume: no volume,
// or one that is not a native FAT volume, is FR_NO_PATH; a volume held by another
// exclusive user is FR_WRITE_PROTECTED; the lock is given back before returning.
// (Built once the file system is in the tree.)
#include "supervisor/shared/workflow_files.h"

#include <string.h>

#include "lib/oxfat/oxfat.h"
#include "py/misc.h"
#include "py/ksstate.h"
#include "supervisor/shared/filesystem_rules.h"

namespace {

// Moves, creates and deletes files and directories by path through the FAT library. The public
// functions share one course: find the volume, take its lock, do the work, release the lock and
// return the result. The helpers take no lock themselves and rely on the caller holding it. The
// calls that create directories also set a time override, which is reset to 0 before the lock is
// released.
constexpr size_t PATH_MAX_BYTES = 256;

// On success, under receives the path within the volume; callers use it only after checking the
// result for null.
fs_user_mount_t *native_volume(const char *path, const char **under) {
    fs_user_mount_t *vol = filesystem_for_path(path, under);
    if (!vol || !(vol->blockdev.flags & KS_BLOCKDEV_FLAG_NATIVE) || vol->base.type != &ks_fat_vfs_type) return nullptr;
    return vol;
}

int make_dir(fs_user_mount_t *vol, const char *under) {
    FILINFO fno;
    // The volume's root counts as existing without a lookup. f_stat also succeeds for a plain
    // file, so FR_EXIST does not prove that a directory is there.
    if (under[0] == 0 || (under[0] == '/' && under[1] == 0) || f_stat(&vol->fatfs, under, &fno) == FR_OK) return FR_EXIST;
    return f_mkdir(&vol->fatfs, under);
}

// Works depth first, because the FAT library refuses to unlink a directory that still has entries.
// The first error stops it, and what was already deleted stays deleted.
int delete_tree(FATFS *fs, const char *path) {
    // Each directory level adds a frame with a 256-byte path buffer, so a deep tree must end in an
    // error before the stack runs out.
    if (ks_stack_usage() >= KS_STATE_THREAD(stack_limit)) return FR_INT_ERR;
    FILINFO fno;
    int res = f_stat(fs, path, &fno);
    if (res != FR_OK) return res;
    if (fno.fattrib & AM_DIR) {
        FF_DIR dir;
        res = f_opendir(fs, &dir, path);
        if (res != FR_OK) return res;
        for (;;) {
            res = f_readdir(&dir, &fno);
            if (res != FR_OK || fno.fname[0] == 0) break;
            char child[PATH_MAX_BYTES];
            size_t n = strlen(path), m = strlen(fno.fname);
            // Counts the slash and the terminator: 200 + 1 + 54 + 1 = 256 just fits, and a
            // 55-character name is refused.
            if (n + 1 + m + 1 > sizeof child) {
                res = FR_INVALID_NAME;
                break;
            }
            memcpy(child, path, n);
            child[n] = '/';
            memcpy(child + n + 1, fno.fname, m + 1);
            res = delete_tree(fs, child);
            if (res != FR_OK) break;
        }
        f_closedir(&dir);
        if (res != FR_OK) return res;
    }
    return f_unlink(fs, path);
}

}  // namespace

int supervisor_workflow_move(const char *old_path, const char *new_path) {
    const char *old_under, *new_under;
    fs_user_mount_t *vol = native_volume(old_path, &old_under);
    fs_user_mount_t *new_vol = native_volume(new_path, &new_under);
    // Also covers an unresolved new path, since a null new_vol differs from a valid vol.
    if (!vol || vol != new_vol) return FR_NO_PATH;
    if (!filesystem_lock(vol)) return FR_WRITE_PROTECTED;
    int res = f_rename(&vol->fatfs, old_under, new_under);
    filesystem_unlock(vol);
    return res;
}

int supervisor_workflow_mkdir(uint32_t fattime, const char *path) {
    const char *under;
    fs_user_mount_t *vol = native_volume(path, &under);
    if (!vol) return FR_NO_PATH;
    if (!filesystem_lock(vol)) return FR_WRITE_PROTECTED;
    override_fattime(fattime);
    int res = make_dir(vol, under);
    override_fattime(0);
    filesystem_unlock(vol);
    return res;
}

// Cuts the caller's path in place at each slash and then restores it, so the path must be
// writable. "/a/b/c" makes "/a", then "/a/b", then the whole.
int supervisor_workflow_mkdir_parents(uint32_t fattime, char *path) {
    const char *under;
    fs_user_mount_t *vol = native_volume(path, &under);
    if (!vol) return FR_NO_PATH;
    if (!filesystem_lock(vol)) return FR_WRITE_PROTECTED;
    override_fattime(fattime);
    int res = FR_OK;
    // Every prefix up to a "/" after the first character, then the whole path.
    for (char *p = const_cast<char *>(under) + 1; *p && res == FR_OK; p++) {
        if (*p != '/') continue;
        *p = 0;
        res = make_dir(vol, under);
        *p = '/';
        // Only parents may already exist; for the full path FR_EXIST is returned to the caller.
        if (res == FR_EXIST) res = FR_OK;
    }
    if (res == FR_OK) res = make_dir(vol, under);
    override_fattime(0);
    filesystem_unlock(vol);
    return res;
}

int supervisor_workflow_delete_recursive(const char *path) {
    const char *under;
    fs_user_mount_t *vol = native_volume(path, &under);
    if (!vol) return FR_NO_PATH;
    if (!filesystem_lock(vol)) return FR_WRITE_PROTECTED;
    int res = delete_tree(&vol->fatfs, under);
    filesystem_unlock(vol);
    return res;
}
