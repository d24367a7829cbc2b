// Decompression over the zlib library. The whole output serves as the history
// (the window size in wbits is not used); the output grows in 256-byte steps
// in an unscanned heap block and is finally shrunk and wrapped as a bytearray.
// Any failure raises ValueError whose argument is the negative status.
#include <stdlib.h>
#include <zlib.h>

#include "py/runtime.h"
#include "shared-module/zlib/__init__.h"

KS_NORETURN static void zlib_fail(int status) {
    ks_raise_type_arg(&ks_type_ValueError, KS_OBJ_NEW_SMALL_INT(status < 0 ? status : -status));
}

// The decoder's own state comes from the C heap: it holds no objects, lives for
// one call and is released before this code returns or raises.
static voidpf zlib_alloc(voidpf opaque, uInt items, uInt size) {
    return malloc((size_t)items * size);
}

static void zlib_free(voidpf opaque, voidpf address) {
    free(address);
}

ks_obj_t common_hal_zlib_decompress(ks_obj_t data, ks_int_t wbits) {
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(data, &bufinfo, KS_BUFFER_READ);

    size_t dest_buf_size = (bufinfo.len + 15) & ~(size_t)15;
    if (dest_buf_size == 0) {
        dest_buf_size = 16;
    }
    uint8_t *dest_buf = (uint8_t *)m_malloc_without_collect(dest_buf_size);

    z_stream strm;
    memset(&strm, 0, sizeof(strm));
    strm.zalloc = zlib_alloc;
    strm.zfree = zlib_free;
    int window = wbits < 0 ? -15 : (wbits >= 16 ? 16 + 15 : 15);
    int st = inflateInit2(&strm, window);
    if (st != Z_OK) {
        zlib_fail(st);
    }
    strm.next_in = (Bytef *)bufinfo.buf;
    strm.avail_in = (uInt)bufinfo.len;
    size_t produced = 0;
    for (;;) {
        strm.next_out = dest_buf + produced;
        strm.avail_out = (uInt)(dest_buf_size - produced);
        st = inflate(&strm, Z_NO_FLUSH);
        produced = dest_buf_size - strm.avail_out;
        if (st == Z_STREAM_END) {
            break;
        }
        if ((st == Z_OK || st == Z_BUF_ERROR) && strm.avail_out == 0) {
            // the output is full: grow it by 256 bytes
            uint8_t *grown = (uint8_t *)m_realloc_maybe(dest_buf, dest_buf_size + 256, true);
            if (grown == nullptr) {
                inflateEnd(&strm);
                m_malloc_fail(dest_buf_size + 256);
            }
            dest_buf = grown;
            dest_buf_size += 256;
            continue;
        }
        // truncated input (no progress possible) or a damaged stream or check value
        inflateEnd(&strm);
        m_free(dest_buf);
        zlib_fail(st == Z_OK || st == Z_BUF_ERROR ? Z_DATA_ERROR : st);
    }
    inflateEnd(&strm);
    dest_buf = (uint8_t *)m_realloc(dest_buf, produced ? produced : 1);
    return ks_obj_new_bytearray_by_ref(produced, dest_buf);
}
