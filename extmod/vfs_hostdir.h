// The host-folder volume of `ombrix run`: a folder of the host mounted under
// the virtual file system like a FAT volume. Every path is resolved below the
// folder one component at a time with openat and no symbolic link is followed,
// so neither ".." nor a link leads out of the folder.
#pragma once

#include "py/obj.h"

typedef struct _ks_vfs_hostdir_t {
    ks_obj_base_t base;
    int root_fd;      // the folder (O_PATH | O_DIRECTORY)
    const char *cwd;  // the volume's own current directory ("/..." or null for "/")
} ks_vfs_hostdir_t;

extern const ks_obj_type_t ks_vfs_hostdir_type;

// A volume over the host folder dir, or null (errno set) when it cannot be opened.
ks_obj_t ks_vfs_hostdir_new(const char *dir);

// The file objects of host folders (FileIO and TextIOWrapper over a descriptor).
extern const ks_obj_type_t ks_vfs_hostdir_fileio_type;
extern const ks_obj_type_t ks_vfs_hostdir_textio_type;
// Opens name below the directory parent_fd with the mode bits of
// ks_vfs_parse_open_mode; raises OSError (with the path) on failure.
ks_obj_t ks_vfs_hostdir_file_open(int parent_fd, const char *name, unsigned mode, ks_obj_t path);
