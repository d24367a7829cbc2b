// The stream protocol: the protocol record a stream type puts in its protocol
// slot (read, write and ioctl functions plus flags), the access check, the
// read/write loop and the generic Python methods that stream types list in
// their member tables.
#pragma once

#include "py/obj.h"

#define KS_STREAM_ERROR ((ks_uint_t)-1)

#define KS_STREAM_FLUSH (1)
#define KS_STREAM_SEEK (2)
#define KS_STREAM_CLOSE (4)

#define KS_STREAM_OP_READ (1)
#define KS_STREAM_OP_WRITE (2)
#define KS_STREAM_OP_IOCTL (4)

// Flags of ks_stream_rw.
#define KS_STREAM_RW_READ (0)
#define KS_STREAM_RW_WRITE (2)
#define KS_STREAM_RW_ONCE (1)

typedef struct _ks_stream_seek_t {
    int32_t offset;
    int whence;
} ks_stream_seek_t;

typedef struct _ks_stream_p_t {
    uint16_t name;  // 0 for streams
    ks_uint_t (*read)(ks_obj_t obj, void *buf, ks_uint_t size, int *errcode);
    ks_uint_t (*write)(ks_obj_t obj, const void *buf, ks_uint_t size, int *errcode);
    ks_uint_t (*ioctl)(ks_obj_t obj, ks_uint_t request, uintptr_t arg, int *errcode);
    ks_uint_t is_text : 1;
    ks_uint_t pyserial_readinto_compatibility : 1;
    ks_uint_t pyserial_read_compatibility : 1;
    ks_uint_t pyserial_dont_return_none_compatibility : 1;
} ks_stream_p_t;

const ks_stream_p_t *ks_get_stream_raise(ks_obj_t self_in, int flags);
static inline const ks_stream_p_t *ks_get_stream(ks_const_obj_t self) {
    return (const ks_stream_p_t *)ks_proto_get(0, self);
}
ks_uint_t ks_stream_rw(ks_obj_t stream, void *buf, ks_uint_t size, int *errcode, uint8_t flags);
ks_obj_t ks_stream_write(ks_obj_t self_in, const void *buf, size_t len, uint8_t flags);
void ks_stream_write_adaptor(void *self, const char *buf, size_t len);
ks_obj_t ks_stream_close(ks_obj_t stream);
ks_obj_t ks_stream_unbuffered_iter(ks_obj_t self);

extern const ks_obj_fun_builtin_var_t ks_stream_read_obj;
extern const ks_obj_fun_builtin_var_t ks_stream_readinto_obj;
extern const ks_obj_fun_builtin_var_t ks_stream_unbuffered_readline_obj;
extern const ks_obj_fun_builtin_fixed_t ks_stream_unbuffered_readlines_obj;
extern const ks_obj_fun_builtin_var_t ks_stream_write_obj;
extern const ks_obj_fun_builtin_var_t ks_stream_seek_obj;
extern const ks_obj_fun_builtin_fixed_t ks_stream_tell_obj;
extern const ks_obj_fun_builtin_fixed_t ks_stream_flush_obj;
extern const ks_obj_fun_builtin_fixed_t ks_stream_close_obj;
extern const ks_obj_fun_builtin_var_t ks_stream___exit___obj;
