// io.StringIO and io.BytesIO: a vstr with a position behind the stream
// protocol. Built from a str/bytes object the stream reads that object's bytes
// in place (a fixed vstr over them) and copies them on the first write.
#include <string.h>

#include "py/objstringio.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

// Keeps a text or byte stream in memory as a buffer plus a position that read, write and seek
// move. The constructor picks the starting buffer, and the stream tables at the end route the
// generic stream methods to the same three functions for both types. While ref_obj is set, the
// buffer belongs to the str or bytes object held there and must be neither changed nor freed; once
// it is null, the stream owns the buffer. After close, vstr is null and reads, writes, seeks,
// flushes and getvalue raise ValueError.
#define EFBIG_ (27)
#define EINVAL_ (22)

static void check_open(const ks_obj_stringio_t *o) {
    if (o->vstr == NULL) {
        ks_raise_ValueError(KS_ERROR_TEXT("I/O operation on closed file"));
    }
}

static void stringio_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_stringio_t *o = (ks_obj_stringio_t *)KS_OBJ_TO_PTR(self_in);
    ks_printf(print, o->base.type == &ks_type_stringio ? "<io.StringIO 0x%x>" : "<io.BytesIO 0x%x>", (unsigned)(uintptr_t)o);
}

static ks_uint_t stringio_read(ks_obj_t o_in, void *buf, ks_uint_t size, int *errcode) {
    ks_obj_stringio_t *o = (ks_obj_stringio_t *)KS_OBJ_TO_PTR(o_in);
    check_open(o);
    // A seek may leave the position beyond the end, so this test also keeps the subtraction below
    // from wrapping.
    if (o->pos >= o->vstr->len) {
        return 0;
    }
    ks_uint_t remaining = o->vstr->len - o->pos;
    if (size > remaining) {
        size = remaining;
    }
    memcpy(buf, o->vstr->buf + o->pos, size);
    o->pos += size;
    return size;
}

// The first write makes the stream own a copy of a borrowed buffer.
static void stringio_copy_on_write(ks_obj_stringio_t *o) {
    if (o->ref_obj == KS_OBJ_NULL) {
        return;
    }
    // Pointer and length are taken first because o->vstr is replaced next. The 16 extra bytes
    // leave room for the write that follows: 5 borrowed bytes ask for 21.
    const char *data = o->vstr->buf;
    size_t len = o->vstr->len;
    o->vstr = vstr_new(len + 16);
    vstr_add_strn(o->vstr, data, len);
    o->ref_obj = KS_OBJ_NULL;
}

static ks_uint_t stringio_write(ks_obj_t o_in, const void *buf, ks_uint_t size, int *errcode) {
    ks_obj_stringio_t *o = (ks_obj_stringio_t *)KS_OBJ_TO_PTR(o_in);
    check_open(o);
    // This has to come before v is read below, as it may replace o->vstr.
    stringio_copy_on_write(o);
    // The sum is unsigned, so an overflow shows as a result smaller than size: with 32 bits,
    // 0xFFFFFFF0 + 0x20 gives 0x10.
    ks_uint_t new_pos = o->pos + size;
    if (new_pos < size) {
        *errcode = EFBIG_;
        return KS_STREAM_ERROR;
    }
    vstr_t *v = o->vstr;
    if (new_pos > v->len) {
        // Writing past the end fills the gap with zero bytes.
        size_t old_len = v->len;
        // With 3 bytes stored, position 5 and 2 bytes to write, new_pos is 7: the buffer grows by
        // 4, bytes 3 and 4 are zeroed and the data lands in 5 and 6.
        vstr_add_len(v, new_pos - old_len);
        if (o->pos > old_len) {
            memset(v->buf + old_len, 0, o->pos - old_len);
        }
    }
    memcpy(v->buf + o->pos, buf, size);
    o->pos = new_pos;
    return size;
}

static ks_uint_t stringio_ioctl(ks_obj_t o_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    ks_obj_stringio_t *o = (ks_obj_stringio_t *)KS_OBJ_TO_PTR(o_in);
    switch (request) {
        case KS_STREAM_SEEK: {
            check_open(o);
            ks_stream_seek_t *s = (ks_stream_seek_t *)arg;
            ks_int_t ref = 0;
            if (s->whence == 1) {
                ref = o->pos;
            } else if (s->whence == 2) {
                ref = o->vstr->len;
            } else if (s->offset < 0) {
                *errcode = EINVAL_;
                return KS_STREAM_ERROR;
            }
            // An offset of -5 from position 3 gives -2 and ends at 0, while a negative absolute
            // offset has already failed with EINVAL. The end of the buffer is no limit: reads
            // there return nothing and a write fills the gap.
            long long np = (long long)ref + s->offset;
            if (np < 0) {
                np = 0;  // relative seeks before the start stop at 0
            }
            o->pos = (ks_uint_t)np;
            s->offset = (int32_t)o->pos;
            return 0;
        }
        case KS_STREAM_FLUSH:
            check_open(o);
            return 0;
        case KS_STREAM_CLOSE:
            // Only an owned buffer is freed; a borrowed one still belongs to its str or bytes
            // object. A second close finds vstr null and changes nothing.
            if (o->vstr != NULL && o->ref_obj == KS_OBJ_NULL) {
                vstr_free(o->vstr);
            }
            o->vstr = NULL;
            o->ref_obj = KS_OBJ_NULL;
            return 0;
        default:
            *errcode = EINVAL_;
            return KS_STREAM_ERROR;
    }
}

static ks_obj_t stringio_getvalue(ks_obj_t self_in) {
    ks_obj_stringio_t *o = (ks_obj_stringio_t *)KS_OBJ_TO_PTR(self_in);
    check_open(o);
    const ks_obj_type_t *t = o->base.type == &ks_type_stringio ? &ks_type_str : &ks_type_bytes;
    return ks_obj_new_str_of_type(t, (const uint8_t *)o->vstr->buf, o->vstr->len);
}
static KS_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

static ks_obj_t stringio_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    ks_obj_stringio_t *o = ks_obj_malloc(ks_obj_stringio_t, type_in);
    o->pos = 0;
    o->ref_obj = KS_OBJ_NULL;
    // An integer is a size hint, not content: the stream starts empty, with 16 bytes requested if
    // the number is zero or negative.
    if (n_args > 0 && ks_obj_is_small_int(args[0])) {
        ks_int_t n = KS_OBJ_SMALL_INT_VALUE(args[0]);
        o->vstr = vstr_new(n > 0 ? n : 16);
        return KS_OBJ_FROM_PTR(o);
    }
    // These two types are immutable, so their bytes can be borrowed. A bytearray could change
    // under the stream and takes the copying path at the end.
    if (n_args > 0 && (ks_obj_is_str(args[0]) || ks_obj_is_type(args[0], &ks_type_bytes))) {
        // Read the object's bytes in place.
        size_t len;
        const uint8_t *data = ks_str_data_of(args[0], &len);
        o->vstr = m_new_obj(vstr_t);
        vstr_init_fixed_buf(o->vstr, len, (char *)data);
        o->vstr->len = len;
        // Holding the object keeps its bytes alive while the stream reads them, and tells write
        // and close that the buffer is borrowed.
        o->ref_obj = args[0];
        return KS_OBJ_FROM_PTR(o);
    }
    o->vstr = vstr_new(16);
    if (n_args > 0) {
        ks_buffer_info_t info;
        ks_get_buffer_raise(args[0], &info, KS_BUFFER_READ);
        vstr_add_strn(o->vstr, (const char *)info.buf, info.len);
    }
    return KS_OBJ_FROM_PTR(o);
}

static KS_DEFINE_CONST_FUN_OBJ_1(stringio_enter_obj, ks_identity);

static const ks_rom_map_elem_t stringio_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_seek), KS_ROM_PTR(&ks_stream_seek_obj)},
    {KS_ROM_QSTR(KS_QSTR_tell), KS_ROM_PTR(&ks_stream_tell_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR_getvalue), KS_ROM_PTR(&stringio_getvalue_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&stringio_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
static KS_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

static const ks_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 1, 0, 0, 0};
static const ks_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 0, 0, 0, 0};

KS_DEFINE_CONST_OBJ_TYPE(ks_type_stringio, KS_QSTR_StringIO, KS_TYPE_FLAG_ITER_IS_STREAM,
    make_new, stringio_make_new,
    print, stringio_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &stringio_stream_p,
    locals_dict, &stringio_locals_dict);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytesio, KS_QSTR_BytesIO, KS_TYPE_FLAG_ITER_IS_STREAM,
    make_new, stringio_make_new,
    print, stringio_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &bytesio_stream_p,
    locals_dict, &stringio_locals_dict);
