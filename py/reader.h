// Byte sources for the lexer. A reader is a record of one opaque state pointer
// and two functions: readbyte (the next byte, or KS_READER_EOF for ever after
// the last one) and close. Two kinds exist: over a buffer in memory, and over a
// file opened through the virtual file system (with a plain POSIX-file fallback
// for the host tools, where no file system is mounted).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "py/obj.h"

#define KS_READER_EOF ((ks_uint_t)(-1))

typedef struct _ks_reader_t {
    void *data;
    ks_uint_t (*readbyte)(void *data);
    void (*close)(void *data);
} ks_reader_t;

// free_len: 0 = the caller keeps the buffer; all ones = the buffer is read-only
// memory; anything else = the reader frees the buffer (of that size) on close.
typedef struct _ks_reader_mem_t {
    size_t free_len;
    const uint8_t *beg;
    const uint8_t *cur;
    const uint8_t *end;
} ks_reader_mem_t;

// File reader: an open stream and a small buffer that follows the record.
typedef struct _ks_reader_vfs_t {
    ks_obj_t file;
    uint8_t bufpos;
    uint8_t buflen;
    uint8_t bufsize;
    uint8_t buf[];
} ks_reader_vfs_t;

void ks_reader_new_mem(ks_reader_t *reader, const uint8_t *buf, size_t len, size_t free_len);
void ks_reader_new_file(ks_reader_t *reader, qstr filename);

// The file layer: through the virtual file system while a volume is mounted,
// else over a POSIX descriptor. open raises OSError on failure;
// read returns the byte count or a negative errno; bufsize returns the stream's
// preferred buffer size (0 or negative when it has none).
ks_obj_t ks_reader_file_open(qstr filename);
ks_int_t ks_reader_file_read(ks_obj_t file, uint8_t *buf, size_t len);
ks_int_t ks_reader_file_bufsize(ks_obj_t file);
void ks_reader_file_close(ks_obj_t file);
