// Readers: byte sources for the lexer.
//
// The memory reader walks a buffer. The file reader keeps a small buffer (a
// size between 9 and 255 bytes chosen by the stream) after its record and
// reloads it whole; a short load marks the end of the file. The file layer
// behind it is four small hooks: while a volume is mounted they open and read
// a stream through the virtual file system (the built-in open), otherwise a
// plain POSIX descriptor, so the host tools read files where nothing is mounted.
#include <fcntl.h>
#include <unistd.h>
#include <errno.h>
#include <sys/stat.h>

#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "extmod/vfs.h"

// ---- memory

static ks_uint_t mem_readbyte(void *data) {
    ks_reader_mem_t *r = (ks_reader_mem_t *)data;
    if (r->cur < r->end) {
        return *r->cur++;
    }
    return KS_READER_EOF;
}

static void mem_close(void *data) {
    ks_reader_mem_t *r = (ks_reader_mem_t *)data;
    if (r->free_len != 0 && r->free_len != (size_t)-1) {
        m_del(uint8_t, (void *)r->beg, r->free_len);
    }
    m_del_obj(ks_reader_mem_t, r);
}

void ks_reader_new_mem(ks_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len) {
    ks_reader_mem_t *r = m_new_obj(ks_reader_mem_t);
    r->free_len = free_len;
    r->beg = buf;
    r->cur = buf;
    r->end = buf + len;
    reader->data = r;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}

// ---- file

#define READER_FILE_DEFAULT_BUFSIZE (25)
#define READER_FILE_MIN_BUFSIZE (9)
#define READER_FILE_MAX_BUFSIZE (255)

static void file_load(ks_reader_vfs_t *r) {
    ks_int_t n = ks_reader_file_read(r->file, r->buf, r->bufsize);
    r->buflen = n > 0 ? (uint8_t)n : 0;
    r->bufpos = 0;
}

static ks_uint_t file_readbyte(void *data) {
    ks_reader_vfs_t *r = (ks_reader_vfs_t *)data;
    if (r->bufpos >= r->buflen) {
        if (r->buflen < r->bufsize) {
            return KS_READER_EOF;
        }
        file_load(r);
        if (r->buflen == 0) {
            return KS_READER_EOF;
        }
    }
    return r->buf[r->bufpos++];
}

static void file_close(void *data) {
    ks_reader_vfs_t *r = (ks_reader_vfs_t *)data;
    ks_reader_file_close(r->file);
    m_del(uint8_t, r, sizeof(ks_reader_vfs_t) + r->bufsize);
}

void ks_reader_new_file(ks_reader_t *reader, qstr filename) {
    ks_obj_t file = ks_reader_file_open(filename);
    ks_int_t want = ks_reader_file_bufsize(file);
    size_t bufsize;
    if (want <= 0) {
        bufsize = READER_FILE_DEFAULT_BUFSIZE;
    } else if (want < READER_FILE_MIN_BUFSIZE) {
        bufsize = READER_FILE_MIN_BUFSIZE;
    } else if (want > READER_FILE_MAX_BUFSIZE) {
        bufsize = READER_FILE_MAX_BUFSIZE;
    } else {
        bufsize = (size_t)want;
    }
    ks_reader_vfs_t *r = (ks_reader_vfs_t *)m_malloc(sizeof(ks_reader_vfs_t) + bufsize);
    r->file = file;
    r->bufsize = (uint8_t)bufsize;
    ks_int_t n = ks_reader_file_read(file, r->buf, bufsize);
    if (n < 0) {
        ks_reader_file_close(file);
        m_free(r);
        ks_raise_OSError((int)-n);
    }
    r->buflen = (uint8_t)n;
    r->bufpos = 0;
    reader->data = r;
    reader->readbyte = file_readbyte;
    reader->close = file_close;
}

// ---- the file layer: the virtual file system when a volume is mounted, else
// a plain POSIX descriptor (the host tools, where nothing is mounted)

// The stream request for a preferred buffer size; streams that have none
// refuse it, and the reader then uses its default.
#define READER_STREAM_GET_BUFFER_SIZE (11)

static bool reader_uses_vfs(void) {
    return ks_vfs_mount_table() != NULL;
}

ks_obj_t ks_reader_file_open(qstr filename) {
    if (reader_uses_vfs()) {
        ks_obj_t args[2] = {KS_OBJ_NEW_QSTR(filename), KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
        return ks_vfs_open(2, args, NULL);
    }
    int fd = open(qstr_str(filename), O_RDONLY);
    if (fd < 0) {
        ks_raise_OSError(errno);
    }
    return KS_OBJ_NEW_SMALL_INT(fd);
}

ks_int_t ks_reader_file_read(ks_obj_t file, uint8_t *buf, size_t len) {
    if (!ks_obj_is_small_int(file)) {
        int errcode = 0;
        ks_uint_t n = ks_stream_rw(file, buf, len, &errcode, KS_STREAM_RW_READ);
        if (errcode != 0) {
            return n ? (ks_int_t)n : -(ks_int_t)errcode;
        }
        return (ks_int_t)n;
    }
    // Fill the whole request unless the end comes first: a short count means the end.
    size_t got = 0;
    while (got < len) {
        ssize_t n = read((int)KS_OBJ_SMALL_INT_VALUE(file), buf + got, len - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return got ? (ks_int_t)got : -(ks_int_t)errno;
        }
        if (n == 0) {
            break;
        }
        got += (size_t)n;
    }
    return (ks_int_t)got;
}

ks_int_t ks_reader_file_bufsize(ks_obj_t file) {
    if (!ks_obj_is_small_int(file)) {
        const ks_stream_p_t *s = ks_get_stream(file);
        int errcode = 0;
        ks_uint_t n = s != NULL && s->ioctl != NULL ? s->ioctl(file, READER_STREAM_GET_BUFFER_SIZE, 0, &errcode)
                                                    : KS_STREAM_ERROR;
        return n == KS_STREAM_ERROR ? -1 : (ks_int_t)n;
    }
    struct stat st;
    if (fstat((int)KS_OBJ_SMALL_INT_VALUE(file), &st) != 0) {
        return -1;
    }
    return (ks_int_t)st.st_blksize;
}

void ks_reader_file_close(ks_obj_t file) {
    if (!ks_obj_is_small_int(file)) {
        ks_stream_close(file);
        return;
    }
    close((int)KS_OBJ_SMALL_INT_VALUE(file));
}
