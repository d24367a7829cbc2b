// File objects of FAT volumes: FileIO (binary) and TextIOWrapper (text), each
// one FAT library file record behind the stream protocol. The object carries a
// finaliser, so an open file that is no longer referenced is closed by the
// collector; unmounting a volume closes the files still open on it first, so
// what they hold reaches the device. Files opened only for reading get a cluster link map when memory
// allows, so that seeking does not walk the FAT chain.
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/filesystem_rules.h"

#define ENOSPC_ (28)
#define EINVAL_ (22)
#define EROFS_ (30)

typedef struct {
    ks_obj_base_t base;
    ks_obj_t vfs;  // keeps the volume (whose record fp points into) alive
    bool open;
    FIL fp;
} fat_file_t;

static fat_file_t *file_self(ks_obj_t self_in) {
    return (fat_file_t *)KS_OBJ_TO_PTR(self_in);
}

static ks_uint_t fat_file_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    fat_file_t *self = file_self(self_in);
    UINT got = 0;
    FRESULT res = f_read(&self->fp, buf, size, &got);
    if (res != FR_OK) {
        *errcode = ks_vfs_fat_errno(res);
        return KS_STREAM_ERROR;
    }
    return got;
}

static ks_uint_t fat_file_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *errcode) {
    fat_file_t *self = file_self(self_in);
    UINT put = 0;
    FRESULT res = f_write(&self->fp, buf, size, &put);
    if (res != FR_OK) {
        *errcode = ks_vfs_fat_errno(res);
        return KS_STREAM_ERROR;
    }
    if (put != size) {
        *errcode = ENOSPC_;  // the volume is full
        return KS_STREAM_ERROR;
    }
    return put;
}

static ks_uint_t fat_file_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    fat_file_t *self = file_self(self_in);
    FRESULT res;
    switch (request) {
        case KS_STREAM_SEEK: {
            ks_stream_seek_t *s = (ks_stream_seek_t *)arg;
            int64_t base = s->whence == 1 ? (int64_t)f_tell(&self->fp) : s->whence == 2 ? (int64_t)f_size(&self->fp) : 0;
            int64_t pos = base + s->offset;
            if (pos < 0) {
                pos = 0;
            }
            res = f_lseek(&self->fp, (FSIZE_t)pos);
            if (res != FR_OK) {
                break;
            }
            s->offset = (int32_t)f_tell(&self->fp);
            return 0;
        }
        case KS_STREAM_FLUSH:
            res = f_sync(&self->fp);
            break;
        case KS_STREAM_CLOSE:
            if (!self->open) {
                return 0;
            }
            self->open = false;
            res = f_close(&self->fp);
            if (res == FR_INVALID_OBJECT) {
                res = FR_OK;  // the volume was unmounted: nothing is left to write back
            }
            break;
        default:
            *errcode = EINVAL_;
            return KS_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = ks_vfs_fat_errno(res);
        return KS_STREAM_ERROR;
    }
    return 0;
}

static const ks_stream_p_t fat_fileio_stream_p = {0, fat_file_read, fat_file_write, fat_file_ioctl, 0, 0, 0, 0};
static const ks_stream_p_t fat_textio_stream_p = {0, fat_file_read, fat_file_write, fat_file_ioctl, 1, 0, 0, 0};

KS_DEFINE_CONST_OBJ_TYPE(ks_type_vfs_fat_fileio, KS_QSTR_FileIO, KS_TYPE_FLAG_ITER_IS_STREAM,
    print, ks_vfs_file_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &fat_fileio_stream_p,
    locals_dict, &ks_vfs_file_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_vfs_fat_textio, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_ITER_IS_STREAM,
    print, ks_vfs_file_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &fat_textio_stream_p,
    locals_dict, &ks_vfs_file_locals_dict);

static bool is_open_file_of(void *obj, void *vfs) {
    const ks_obj_type_t *type = *(const ks_obj_type_t **)obj;
    if (type != &ks_type_vfs_fat_fileio && type != &ks_type_vfs_fat_textio) {
        return false;
    }
    fat_file_t *file = (fat_file_t *)obj;
    return file->open && file->vfs == KS_OBJ_FROM_PTR(vfs);
}

void ks_vfs_fat_close_open_files(fs_user_mount_t *vfs) {
    gc_run_finalisers_selected(is_open_file_of, vfs);
}

ks_obj_t ks_vfs_fat_file_open(fs_user_mount_t *vfs, ks_obj_t path_in, ks_obj_t mode_in) {
    unsigned mode = ks_vfs_parse_open_mode(ks_vfs_str_arg(mode_in, KS_QSTR_mode));
    if ((mode & KS_VFS_MODE_WRITE) && !filesystem_is_writable_by_python(vfs)) {
        ks_raise_OSError(EROFS_);
    }
    fat_file_t *o = (fat_file_t *)ks_obj_malloc_with_finaliser_helper(sizeof(fat_file_t),
        (mode & KS_VFS_MODE_TEXT) ? &ks_type_vfs_fat_textio : &ks_type_vfs_fat_fileio);
    o->vfs = KS_OBJ_FROM_PTR(vfs);
    o->open = false;
    FRESULT res = f_open(&vfs->fatfs, &o->fp, ks_vfs_str_arg(path_in, KS_QSTR_path), (uint8_t)(mode & KS_VFS_MODE_FAT_MASK));
    if (res != FR_OK) {
        m_del_obj(fat_file_t, o);
        ks_raise_OSError_errno_str(ks_vfs_fat_errno(res), path_in);
    }
    o->open = true;
    if (mode & KS_VFS_MODE_AT_END) {
        f_lseek(&o->fp, f_size(&o->fp));
    }
    if (!(mode & KS_VFS_MODE_WRITE)) {
        uint32_t len = 0;
        f_linkmap(&o->fp, NULL, &len);
        uint32_t *tbl = len > 0 ? (uint32_t *)m_malloc_maybe(len * sizeof(uint32_t)) : NULL;
        if (tbl != NULL && f_linkmap(&o->fp, tbl, &len) != FR_OK) {
            o->fp.cltbl = NULL;  // seeking still works, along the FAT
        }
    }
    return KS_OBJ_FROM_PTR(o);
}
