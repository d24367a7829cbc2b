// File objects of host folders: FileIO (binary) and TextIOWrapper (text) over
// one host descriptor, with the same open modes, positions and errors as the
// files of FAT volumes. "a" opens for writing and moves to the end (writes go
// where the position is, as on FAT). A closed file answers EINVAL, a transfer
// the mode does not allow EACCES. Small reads (readline asks for one byte at a
// time) are served from a read-ahead buffer; before any write or seek the
// descriptor is moved back over what was read ahead but not taken.
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extmod/vfs.h"
#include "extmod/vfs_hostdir.h"
#include "py/runtime.h"
#include "py/stream.h"

#define HOST_FILE_READ_AHEAD (512)

typedef struct {
    ks_obj_base_t base;
    int fd;
    unsigned mode;     // the open-mode bits
    uint16_t ahead_pos;  // next unread byte of ahead[]
    uint16_t ahead_len;  // bytes held in ahead[]
    uint8_t ahead[HOST_FILE_READ_AHEAD];
} host_file_t;

// Gives the read-ahead back: the descriptor's position becomes the file position.
static void host_file_drop_ahead(host_file_t *self) {
    if (self->ahead_pos < self->ahead_len) {
        lseek(self->fd, -(off_t)(self->ahead_len - self->ahead_pos), SEEK_CUR);
    }
    self->ahead_pos = self->ahead_len = 0;
}

static host_file_t *file_self(ks_obj_t self_in) {
    return (host_file_t *)KS_OBJ_TO_PTR(self_in);
}

// One read or write of the descriptor (retried when a signal interrupts it).
static ks_uint_t host_file_transfer(ks_obj_t self_in, void *buf, ks_uint_t size, bool writing, int *errcode) {
    host_file_t *self = file_self(self_in);
    if (self->fd < 0) {
        *errcode = EINVAL;
        return KS_STREAM_ERROR;
    }
    if (!(self->mode & (writing ? KS_VFS_MODE_WRITE : KS_VFS_MODE_READ))) {
        *errcode = EACCES;  // as FAT refuses the direction the file was not opened for
        return KS_STREAM_ERROR;
    }
    if (writing) {
        host_file_drop_ahead(self);
    } else if (self->ahead_pos < self->ahead_len || size < HOST_FILE_READ_AHEAD) {
        if (self->ahead_pos == self->ahead_len) {
            ssize_t got;
            do {
                got = read(self->fd, self->ahead, HOST_FILE_READ_AHEAD);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                *errcode = errno;
                return KS_STREAM_ERROR;
            }
            self->ahead_pos = 0;
            self->ahead_len = (uint16_t)got;
        }
        ks_uint_t n = self->ahead_len - self->ahead_pos;
        if (n > size) {
            n = size;
        }
        memcpy(buf, self->ahead + self->ahead_pos, n);
        self->ahead_pos += n;
        return n;
    }
    ssize_t n;
    do {
        n = writing ? write(self->fd, buf, size) : read(self->fd, buf, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *errcode = errno;
        return KS_STREAM_ERROR;
    }
    if (writing && (ks_uint_t)n != size) {
        *errcode = ENOSPC;
        return KS_STREAM_ERROR;
    }
    return (ks_uint_t)n;
}

static ks_uint_t host_file_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    return host_file_transfer(self_in, buf, size, false, errcode);
}

static ks_uint_t host_file_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *errcode) {
    return host_file_transfer(self_in, (void *)buf, size, true, errcode);
}

static ks_uint_t host_file_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    host_file_t *self = file_self(self_in);
    if (request == KS_STREAM_CLOSE) {
        if (self->fd >= 0) {
            close(self->fd);
            self->fd = -1;
        }
        return 0;
    }
    if (self->fd < 0) {
        *errcode = EINVAL;
        return KS_STREAM_ERROR;
    }
    switch (request) {
        case KS_STREAM_FLUSH:
            return 0;
        case KS_STREAM_SEEK: {
            host_file_drop_ahead(self);
            ks_stream_seek_t *s = (ks_stream_seek_t *)arg;
            off_t pos = lseek(self->fd, s->offset, s->whence == 1 ? SEEK_CUR : s->whence == 2 ? SEEK_END : SEEK_SET);
            if (pos < 0) {
                *errcode = errno;
                return KS_STREAM_ERROR;
            }
            struct stat st;
            if (!(self->mode & KS_VFS_MODE_WRITE) && fstat(self->fd, &st) == 0 && pos > st.st_size) {
                pos = lseek(self->fd, 0, SEEK_END);  // as on FAT: a read-only file's position stops at its end
            }
            s->offset = (int32_t)pos;
            return 0;
        }
        default:
            *errcode = EINVAL;
            return KS_STREAM_ERROR;
    }
}

static const ks_stream_p_t host_fileio_stream_p = {0, host_file_read, host_file_write, host_file_ioctl, 0, 0, 0, 0};
static const ks_stream_p_t host_textio_stream_p = {0, host_file_read, host_file_write, host_file_ioctl, 1, 0, 0, 0};

KS_DEFINE_CONST_OBJ_TYPE(ks_vfs_hostdir_fileio_type, KS_QSTR_FileIO, KS_TYPE_FLAG_ITER_IS_STREAM,
    print, ks_vfs_file_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &host_fileio_stream_p,
    locals_dict, &ks_vfs_file_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_vfs_hostdir_textio_type, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_ITER_IS_STREAM,
    print, ks_vfs_file_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &host_textio_stream_p,
    locals_dict, &ks_vfs_file_locals_dict);

ks_obj_t ks_vfs_hostdir_file_open(int parent_fd, const char *name, unsigned mode, ks_obj_t path) {
    int flags = O_NOFOLLOW | O_CLOEXEC;
    bool rd = mode & KS_VFS_MODE_READ, wr = mode & KS_VFS_MODE_WRITE;
    flags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    if (mode & KS_VFS_MODE_CREATE_ALWAYS) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode & KS_VFS_MODE_CREATE_NEW) {
        flags |= O_CREAT | O_EXCL;
    } else if (mode & KS_VFS_MODE_OPEN_ALWAYS) {
        flags |= O_CREAT;
    }
    host_file_t *self = (host_file_t *)ks_obj_malloc_with_finaliser_helper(sizeof(host_file_t),
        (mode & KS_VFS_MODE_TEXT) ? &ks_vfs_hostdir_textio_type : &ks_vfs_hostdir_fileio_type);
    self->fd = -1;
    int fd = openat(parent_fd, name, flags, 0666);
    int err = errno;
    if (fd >= 0) {
        // Only regular files open (a folder is "no such file", as on FAT).
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            fd = -1;
            err = ENOENT;
        }
    } else if (err == EISDIR) {
        err = ENOENT;
    }
    if (fd < 0) {
        ks_raise_OSError_errno_str(err, path);
    }
    if (mode & KS_VFS_MODE_AT_END) {
        lseek(fd, 0, SEEK_END);
    }
    self->fd = fd;
    self->mode = mode;
    self->ahead_pos = self->ahead_len = 0;
    return KS_OBJ_FROM_PTR(self);
}
