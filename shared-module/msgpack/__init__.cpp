// MessagePack on streams. Multi-byte numbers and lengths are big-endian; a
// length takes its 8-bit form below 256, its 16-bit form up to 0xFFFF and its
// 32-bit form above. Every read must deliver all the bytes asked for: an errno
// raises OSError, nothing at all EOFError, fewer bytes ValueError "short read".
// Nesting is bounded so that hostile input cannot exhaust the machine stack.
#include "py/runtime.h"
#include "py/stream.h"
#include "py/binary.h"
#include "shared-module/msgpack/__init__.h"

// Encodes objects to a stream and decodes them back. pack and unpack are recursive: a call handles
// one value and passes depth + 1 for the members of a container, which keeps nesting bounded. The
// helpers beneath them share this record, which pairs the stream object with its read and write
// functions and holds the error code. Nothing is buffered between calls, so bytes are written or
// consumed as the recursion proceeds, and an exception part-way leaves the stream at that point.
typedef struct _msgpack_stream_t {
    ks_obj_t stream_obj;
    ks_uint_t (*read)(ks_obj_t obj, void *buf, ks_uint_t size, int *errcode);
    ks_uint_t (*write)(ks_obj_t obj, const void *buf, ks_uint_t size, int *errcode);
    int errcode;
} msgpack_stream_t;

static msgpack_stream_t get_stream(ks_obj_t stream_obj, int flags) {
    const ks_stream_p_t *stream_p = ks_get_stream_raise(stream_obj, flags);
    msgpack_stream_t s = {stream_obj, stream_p->read, stream_p->write, 0};
    return s;
}

static void read_bytes(msgpack_stream_t *s, void *buf, size_t size) {
    // Zero-length payloads end here; a read of zero bytes would return 0 and be mistaken for the
    // end of the stream.
    if (size == 0) {
        return;
    }
    ks_uint_t ret = s->read(s->stream_obj, buf, size, &s->errcode);
    if (ret == KS_STREAM_ERROR) {
        ks_raise_OSError(s->errcode);
    }
    if (ret == 0) {
        ks_raise_msg(&ks_type_EOFError, nullptr);
    }
    if (ret < size) {
        ks_raise_ValueError(KS_ERROR_TEXT("short read"));
    }
}

// A result of 0 counts as the end of the stream, so callers must not pass a zero size; the pack
// helpers test for an empty payload first.
static void write_bytes(msgpack_stream_t *s, const void *buf, size_t size) {
    ks_uint_t ret = s->write(s->stream_obj, buf, size, &s->errcode);
    if (ret == KS_STREAM_ERROR) {
        ks_raise_OSError(s->errcode);
    }
    if (ret == 0) {
        ks_raise_msg(&ks_type_EOFError, nullptr);
    }
}

static uint32_t read_size(msgpack_stream_t *s, size_t n_bytes) {
    uint8_t buf[4];
    read_bytes(s, buf, n_bytes);
    return (uint32_t)ks_binary_get_int(n_bytes, false, true, buf);
}

static void write1(msgpack_stream_t *s, uint8_t obj) {
    write_bytes(s, &obj, 1);
}

// code followed by `n_bytes` bytes of val, big-endian.
static void write_code_and_value(msgpack_stream_t *s, uint8_t code, size_t n_bytes, uint32_t val) {
    // Room for the code and at most four value bytes, sent in a single write. A negative number
    // arrives as its two's complement, of which the low n_bytes are kept.
    uint8_t buf[5];
    buf[0] = code;
    ks_binary_set_int(n_bytes, true, buf + 1, val);
    write_bytes(s, buf, n_bytes + 1);
}

// A length: its 8-bit form below 256, 16-bit up to 0xFFFF, 32-bit above; the
// three forms of a kind have consecutive codes starting at code8.
static void write_length(msgpack_stream_t *s, uint8_t code8, size_t len) {
    if (len < 256) {
        write_code_and_value(s, code8, 1, len);
    } else if (len <= 0xffff) {
        write_code_and_value(s, code8 + 1, 2, len);
    } else {
        write_code_and_value(s, code8 + 2, 4, len);
    }
}

static void pack_bin(msgpack_stream_t *s, const uint8_t *data, size_t len) {
    write_length(s, 0xc4, len);
    if (len > 0) {
        write_bytes(s, data, len);
    }
}

// Lengths 1, 2, 4, 8 and 16 have codes that imply the length; a zero in the table sends the others
// to the explicit form. Four bytes of data start with d6 and the type code, three bytes with c7 03
// and the type code.
static void pack_ext(msgpack_stream_t *s, int8_t code, const uint8_t *data, size_t len) {
    static const uint8_t fixext[] = {0xd4, 0xd5, 0, 0xd6, 0, 0, 0, 0xd7, 0, 0, 0, 0, 0, 0, 0, 0xd8};
    if (len >= 1 && len <= 16 && fixext[len - 1] != 0) {
        write1(s, fixext[len - 1]);
    } else {
        write_length(s, 0xc7, len);
    }
    write1(s, (uint8_t)code);
    if (len > 0) {
        write_bytes(s, data, len);
    }
}

static void pack_str(msgpack_stream_t *s, const char *str, size_t len) {
    if (len < 32) {
        write1(s, 0xa0 | len);
    } else {
        write_length(s, 0xd9, len);
    }
    if (len > 0) {
        write_bytes(s, str, len);
    }
}

// Containers have no 8-bit length form: a list of 3 items starts with 93, one of 20 with dc 00 14.
static void pack_container_header(msgpack_stream_t *s, size_t len, uint8_t fix, uint8_t code16, size_t fix_max) {
    if (len <= fix_max) {
        write1(s, fix | len);
    } else if (len <= 0xffff) {
        write_code_and_value(s, code16, 2, len);
    } else {
        write_code_and_value(s, code16 + 1, 4, len);
    }
}

static void pack_int(msgpack_stream_t *s, ks_int_t x) {
    if (x > -32 && x < 128) {
        write1(s, (uint8_t)x);
    } else if (x >= -128 && x < 128) {
        write_code_and_value(s, 0xd0, 1, (uint32_t)x);
    } else if (x >= -32768 && x < 32768) {
        // Positive values use the signed forms too, so 200 is too large for the 8-bit form and
        // goes out as d1 00 c8, while -200 goes out as d1 ff 38.
        write_code_and_value(s, 0xd1, 2, (uint32_t)x);
    } else {
        write_code_and_value(s, 0xd2, 4, (uint32_t)x);
    }
}

static void pack(ks_obj_t obj, msgpack_stream_t *s, ks_obj_t default_handler, int depth) {
    // The outermost value has depth 0, so depth 64 is still packed and 65 is refused.
    if (depth > MSGPACK_MAX_DEPTH) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("maximum recursion depth exceeded"));
    }
    KS_STACK_CHECK();
    ks_int_t small;
    if (ks_obj_is_small_int(obj)) {
        pack_int(s, KS_OBJ_SMALL_INT_VALUE(obj));
    } else if (ks_obj_is_type(obj, &ks_type_int) && ks_small_int_fits(small = ks_obj_int_get_truncated(obj)) &&
               ks_obj_equal(obj, KS_OBJ_NEW_SMALL_INT(small))) {
        // an int object may hold a value of the small range: it packs the same way
        pack_int(s, small);
    } else if (ks_obj_is_float(obj)) {
        float f = ks_obj_float_get(obj);
        uint32_t bits;
        // Copies the bit pattern, not the numeric value: 1.0 is sent as 3f 80 00 00 after the
        // code.
        memcpy(&bits, &f, 4);
        write_code_and_value(s, 0xca, 4, bits);
    } else if (obj == ks_const_none) {
        write1(s, 0xc0);
    } else if (obj == ks_const_false) {
        write1(s, 0xc2);
    } else if (obj == ks_const_true) {
        write1(s, 0xc3);
    } else if (ks_obj_is_str(obj)) {
        size_t len;
        const char *data = ks_obj_str_get_data(obj, &len);
        pack_str(s, data, len);
    } else if (ks_obj_is_type(obj, &mod_msgpack_exttype_type)) {
        mod_msgpack_extype_obj_t *ext = (mod_msgpack_extype_obj_t *)KS_OBJ_TO_PTR(obj);
        ks_buffer_info_t bufinfo;
        ks_get_buffer_raise(ext->data, &bufinfo, KS_BUFFER_READ);
        pack_ext(s, (int8_t)ext->code, (const uint8_t *)bufinfo.buf, bufinfo.len);
    } else if (ks_obj_is_type(obj, &ks_type_tuple) || ks_obj_is_type(obj, &ks_type_list)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(obj, &len, &items);
        pack_container_header(s, len, 0x90, 0xdc, 15);
        for (size_t i = 0; i < len; i++) {
            pack(items[i], s, default_handler, depth + 1);
        }
    } else if (ks_obj_is_type(obj, &ks_type_dict)) {
        ks_map_t *map = ks_obj_dict_get_map(obj);
        pack_container_header(s, map->used, 0x80, 0xde, 15);
        // The header already holds the number of used entries, while the table also has empty
        // slots, which must be skipped for the body to match that count.
        for (size_t i = 0; i < map->alloc; i++) {
            if (ks_map_slot_is_filled(map, i)) {
                pack(map->table[i].key, s, default_handler, depth + 1);
                pack(map->table[i].value, s, default_handler, depth + 1);
            }
        }
    } else {
        // Reached by types not matched above. A readable buffer is packed as binary before the
        // default handler is considered, so the handler is not called for bytes-like objects.
        ks_buffer_info_t bufinfo;
        if (ks_get_buffer(obj, &bufinfo, KS_BUFFER_READ)) {
            pack_bin(s, (const uint8_t *)bufinfo.buf, bufinfo.len);
        } else if (default_handler != ks_const_none) {
            // no default applies inside the handler's result
            pack(ks_call_function_1(default_handler, obj), s, ks_const_none, depth + 1);
        } else {
            ks_raise_ValueError(KS_ERROR_TEXT("no default packer"));
        }
    }
}

static ks_obj_t unpack(msgpack_stream_t *s, ks_obj_t ext_hook, bool use_list, int depth);

static ks_obj_t unpack_array_elements(msgpack_stream_t *s, size_t size, ks_obj_t ext_hook, bool use_list, int depth) {
    if (use_list) {
        ks_obj_t l = ks_obj_new_list(0, nullptr);
        for (size_t i = 0; i < size; i++) {
            ks_obj_list_append(l, unpack(s, ext_hook, use_list, depth + 1));
        }
        return l;
    }
    ks_obj_tuple_t *t = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(ks_obj_new_tuple(size, nullptr));
    for (size_t i = 0; i < size; i++) {
        t->items[i] = unpack(s, ext_hook, use_list, depth + 1);
    }
    return KS_OBJ_FROM_PTR(t);
}

static ks_obj_t unpack_bytes(msgpack_stream_t *s, size_t size) {
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    uint8_t *p = (uint8_t *)vstr.buf;
    // read in pieces of at most 256 bytes
    while (size > 0) {
        size_t n = size > 256 ? 256 : size;
        read_bytes(s, p, n);
        p += n;
        size -= n;
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}

static ks_obj_t unpack_ext(msgpack_stream_t *s, size_t size, ks_obj_t ext_hook) {
    int8_t code;
    read_bytes(s, &code, 1);
    ks_obj_t data = unpack_bytes(s, size);
    // The hook's return value replaces the whole ext value. Without a hook, an ExtType object
    // keeps the code and data, in a form that pack can write again.
    if (ext_hook != ks_const_none) {
        return ks_call_function_2(ext_hook, KS_OBJ_NEW_SMALL_INT(code), data);
    }
    mod_msgpack_extype_obj_t *o = ks_obj_malloc(mod_msgpack_extype_obj_t, &mod_msgpack_exttype_type);
    o->code = code;
    o->data = data;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t unpack_dict(msgpack_stream_t *s, size_t size, ks_obj_t ext_hook, bool use_list, int depth) {
    ks_obj_t d = ks_obj_new_dict(0);
    for (size_t i = 0; i < size; i++) {
        // Keys and values alternate in the stream, so the key must be decoded first. A key that
        // occurs twice keeps its last value.
        ks_obj_t key = unpack(s, ext_hook, use_list, depth + 1);
        ks_obj_t value = unpack(s, ext_hook, use_list, depth + 1);
        ks_obj_dict_store(d, key, value);
    }
    return d;
}

static ks_obj_t unpack_str(msgpack_stream_t *s, size_t size) {
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    read_bytes(s, vstr.buf, size);
    return ks_obj_new_str_from_vstr(&vstr);
}

// The first byte selects the type. Code ranges that carry a value or a length in their low bits
// are tested first, and the switch then handles c0 to df.
static ks_obj_t unpack(msgpack_stream_t *s, ks_obj_t ext_hook, bool use_list, int depth) {
    if (depth > MSGPACK_MAX_DEPTH) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("maximum recursion depth exceeded"));
    }
    KS_STACK_CHECK();
    uint8_t code;
    read_bytes(s, &code, 1);
    if (code <= 0x7f || code >= 0xe0) {
        // The signed cast covers both ranges: 7f gives 127, e0 gives -32 and ff gives -1.
        return KS_OBJ_NEW_SMALL_INT((int8_t)code);
    }
    if ((code & 0xf0) == 0x80) {
        return unpack_dict(s, code & 0x0f, ext_hook, use_list, depth);
    }
    if ((code & 0xf0) == 0x90) {
        return unpack_array_elements(s, code & 0x0f, ext_hook, use_list, depth);
    }
    if ((code & 0xe0) == 0xa0) {
        return unpack_str(s, code & 0x1f);
    }
    switch (code) {
        case 0xc0:
            return ks_const_none;
        case 0xc2:
            return ks_const_false;
        case 0xc3:
            return ks_const_true;
        case 0xc4:
        case 0xc5:
        case 0xc6:
            // The shift turns consecutive codes into field widths: c4 reads 1 length byte, c5
            // reads 2 and c6 reads 4. Later cases use the same scheme.
            return unpack_bytes(s, read_size(s, 1 << (code - 0xc4)));
        case 0xc7:
        case 0xc8:
        case 0xc9:
            return unpack_ext(s, read_size(s, 1 << (code - 0xc7)), ext_hook);
        case 0xca: {
            uint32_t bits = read_size(s, 4);
            float f;
            memcpy(&f, &bits, 4);
            return ks_obj_new_float(f);
        }
        case 0xcb: {
            uint8_t buf[8];
            read_bytes(s, buf, 8);
            unsigned long long bits = (unsigned long long)ks_binary_get_int(8, false, true, buf);
            double d;
            memcpy(&d, &bits, 8);
            // The double is narrowed to float, so digits beyond single precision are lost.
            return ks_obj_new_float((float)d);
        }
        case 0xcc:
        case 0xcd:
            return KS_OBJ_NEW_SMALL_INT(read_size(s, 1 << (code - 0xcc)));
        case 0xce:
            return ks_obj_new_int_from_uint(read_size(s, 4));
        case 0xcf: {
            uint8_t buf[8];
            read_bytes(s, buf, 8);
            return ks_obj_new_int_from_ull((unsigned long long)ks_binary_get_int(8, false, true, buf));
        }
        case 0xd0:
        case 0xd1:
        case 0xd2:
        case 0xd3: {
            size_t n = 1 << (code - 0xd0);
            uint8_t buf[8];
            read_bytes(s, buf, n);
            // The value is read as signed, so d1 ff 38 gives -200.
            return ks_obj_new_int_from_ll(ks_binary_get_int(n, true, true, buf));
        }
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            return unpack_ext(s, 1 << (code - 0xd4), ext_hook);
        case 0xd9:
        case 0xda:
        case 0xdb:
            return unpack_str(s, read_size(s, 1 << (code - 0xd9)));
        case 0xdc:
        case 0xdd:
            // The shift starts from 2 because containers have no 8-bit form: dc reads 2 length
            // bytes, dd reads 4.
            return unpack_array_elements(s, read_size(s, 2 << (code - 0xdc)), ext_hook, use_list, depth);
        case 0xde:
        case 0xdf:
            return unpack_dict(s, read_size(s, 2 << (code - 0xde)), ext_hook, use_list, depth);
    }
    // c1 is the one code that reaches this line.
    ks_raise_ValueError(KS_ERROR_TEXT("Invalid format"));
}

void common_hal_msgpack_pack(ks_obj_t obj, ks_obj_t stream_obj, ks_obj_t default_handler) {
    msgpack_stream_t stream = get_stream(stream_obj, KS_STREAM_OP_WRITE);
    pack(obj, &stream, default_handler, 0);
}

// Decodes one value and leaves what follows it unread, so repeated calls return successive values.
ks_obj_t common_hal_msgpack_unpack(ks_obj_t stream_obj, ks_obj_t ext_hook, bool use_list) {
    msgpack_stream_t stream = get_stream(stream_obj, KS_STREAM_OP_READ);
    return unpack(&stream, ext_hook, use_list, 0);
}
