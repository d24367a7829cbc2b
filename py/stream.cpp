// Generic stream methods over the stream protocol. A stream type supplies
// read/write/ioctl functions that return a byte count or KS_STREAM_ERROR with
// an errno; these methods turn EAGAIN into None or a short result and any
// other error into OSError.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stream.h"

// Stream operations for Python code and for native callers, built on a type's protocol record.
// Write, readinto and sized byte reads first check the record, then hand a buffer to ks_stream_rw,
// whose count and error code are turned into a result. Read-to-end, text and line reads call the
// type's read function themselves, because they stop on something other than a full buffer. Seek,
// tell, flush and close go through one ioctl helper. No state is kept here between calls.
#define EAGAIN_ (11)
#define EINVAL_ (22)

// flags combines KS_STREAM_OP_* bits, and each requested function must be present. Callers rely on
// this check, because the code after it calls the function pointers without testing them.
const ks_stream_p_t *ks_get_stream_raise(ks_obj_t self_in, int flags) {
    const ks_stream_p_t *s = ks_get_stream(self_in);
    if (s == nullptr || ((flags & KS_STREAM_OP_READ) && s->read == nullptr)
        || ((flags & KS_STREAM_OP_WRITE) && s->write == nullptr) || ((flags & KS_STREAM_OP_IOCTL) && s->ioctl == nullptr)) {
        ks_raise_OSError_msg(KS_ERROR_TEXT("stream operation not supported"));
    }
    return s;
}

// Repeats the type's read or write until size bytes have moved, a call returns 0, or an error
// comes. The caller must already have checked that the needed function exists. The return value is
// the count moved so far, even when *errcode is set, so callers must look at both.
ks_uint_t ks_stream_rw(ks_obj_t stream, void *buf_, ks_uint_t size, int *errcode, uint8_t flags) {
    uint8_t *buf = (uint8_t *)buf_;
    const ks_stream_p_t *s = ks_get_stream(stream);
    ks_uint_t done = 0;
    *errcode = 0;
    while (size > 0) {
        ks_uint_t n = (flags & KS_STREAM_RW_WRITE) ? s->write(stream, buf, size, errcode) : s->read(stream, buf, size, errcode);
        if (n == KS_STREAM_ERROR) {
            // Bytes already moved must be reported, so would-block after progress becomes a plain
            // short count. For example, 5 of 8 bytes and then EAGAIN returns 5 with *errcode 0.
            // With nothing moved, EAGAIN stays set and callers return None.
            if (*errcode == EAGAIN_ && done > 0) {
                *errcode = 0;
            }
            return done;
        }
        if (n == 0) {
            return done;
        }
        done += n;
        buf += n;
        size -= n;
        // ONCE ends the loop after the first call that moves data, even if size is not reached.
        if (flags & KS_STREAM_RW_ONCE) {
            return done;
        }
    }
    return done;
}

// EAGAIN gets here from ks_stream_rw only when nothing was transferred, so None never hides a
// partial count.
static ks_obj_t result_or_none(ks_obj_t result, int errcode) {
    if (errcode == EAGAIN_) {
        return ks_const_none;
    }
    if (errcode != 0) {
        ks_raise_OSError(errcode);
    }
    return result;
}

ks_obj_t ks_stream_write(ks_obj_t self_in, const void *buf, size_t len, uint8_t flags) {
    ks_get_stream_raise(self_in, KS_STREAM_OP_WRITE);
    int errcode;
    // The cast only fits the shared buffer parameter: with the write bit set, ks_stream_rw passes
    // buf to write, which takes it as const.
    ks_uint_t n = ks_stream_rw(self_in, (void *)buf, len, &errcode, flags | KS_STREAM_RW_WRITE);
    return result_or_none(KS_OBJ_NEW_SMALL_INT(n), errcode);
}

// Gives ks_stream_write a void signature for use as a print callback. self must be the stream
// object's pointer. The result object is dropped, but errors other than EAGAIN still raise.
void ks_stream_write_adaptor(void *self, const char *buf, size_t len) {
    ks_stream_write(KS_OBJ_FROM_PTR(self), buf, len, KS_STREAM_RW_WRITE);
}

static ks_obj_t new_result(const ks_stream_p_t *s, vstr_t *v) {
    return s->is_text ? ks_obj_new_str_from_vstr(v) : ks_obj_new_bytes_from_vstr(v);
}

// Three ways to read: to the end when size is missing, None or negative; by characters for a text
// stream; by bytes otherwise.
static ks_obj_t stream_read(size_t n_args, const ks_obj_t *args) {
    const ks_stream_p_t *s = ks_get_stream_raise(args[0], KS_STREAM_OP_READ);
    ks_int_t size = n_args > 1 && args[1] != ks_const_none ? ks_obj_get_int(args[1]) : -1;
    vstr_t v;
    int errcode;
    if (size < 0) {
        vstr_init(&v, 256);
        for (;;) {
            // Each round grows the buffer by a full 256 bytes, reads into the new tail, then cuts
            // what was not filled. A read of 100 bytes cuts 156, so v.len counts only real data
            // when the next round starts.
            char *p = vstr_add_len(&v, 256);
            ks_uint_t n = s->read(args[0], p, 256, &errcode);
            if (n == KS_STREAM_ERROR) {
                // A failed read filled nothing, so the whole tail goes before v.len is tested for
                // earlier data.
                vstr_cut_tail_bytes(&v, 256);
                if (errcode == EAGAIN_) {
                    if (v.len == 0) {
                        return ks_const_none;
                    }
                    break;
                }
                ks_raise_OSError(errcode);
            }
            vstr_cut_tail_bytes(&v, 256 - n);
            if (n == 0) {
                break;
            }
        }
        return new_result(s, &v);
    }
    if (s->is_text) {
        // Read until `size` complete characters have arrived.
        vstr_init(&v, size);
        ks_int_t chars = 0;
        size_t pending = 0;  // continuation bytes still due for the last character
        // The pending test keeps the loop going after the last character is counted, until its
        // remaining bytes are in. With size 1 and input C3 A9, C3 makes chars 1 and pending 1, and
        // A9 then makes pending 0 and ends the loop.
        while (chars < size || pending > 0) {
            uint8_t c;
            ks_uint_t n = s->read(args[0], &c, 1, &errcode);
            if (n == KS_STREAM_ERROR) {
                if (errcode == EAGAIN_ && v.len == 0) {
                    return ks_const_none;
                }
                if (errcode != EAGAIN_) {
                    ks_raise_OSError(errcode);
                }
                break;
            }
            if (n == 0) {
                break;
            }
            vstr_add_byte(&v, c);
            // Continuation bytes that are due belong to a character already counted, so they skip
            // the count below.
            if (pending > 0 && UTF8_IS_CONT(c)) {
                pending--;
                continue;
            }
            chars++;
            // The lead byte tells how many bytes follow: 3 from F0, 2 from E0, 1 from C0, and none
            // for ASCII.
            pending = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        }
        return new_result(s, &v);
    }
    vstr_init_len(&v, size);
    ks_uint_t n = ks_stream_rw(args[0], v.buf, size, &errcode, KS_STREAM_RW_READ);
    if (errcode == EAGAIN_ && n == 0) {
        return ks_const_none;
    }
    if (errcode != 0 && errcode != EAGAIN_) {
        ks_raise_OSError(errcode);
    }
    // The buffer was made size bytes long, so a short read must shrink it before the result is
    // built.
    v.len = n;
    return new_result(s, &v);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_read_obj, 1, 2, stream_read);

// The buffer window given by (buf[, nbytes]) or (buf, off, nbytes).
static void buffer_window(size_t n_args, const ks_obj_t *args, ks_buffer_info_t *info, ks_uint_t flags) {
    // n_args includes the stream itself in args[0], so 3 means (buf, nbytes) and 4 means (buf,
    // off, nbytes).
    ks_get_buffer_raise(args[1], info, flags);
    if (n_args == 3) {
        ks_uint_t max = ks_obj_get_int(args[2]);
        if (max < info->len) {
            info->len = max;
        }
    } else if (n_args == 4) {
        ks_uint_t off = ks_obj_get_int(args[2]);
        ks_uint_t max = ks_obj_get_int(args[3]);
        // Clamping the offset first keeps the subtraction below from wrapping. For a 10-byte
        // buffer, off 4 with nbytes 8 gives 6 bytes from position 4, and off 12 gives an empty
        // window.
        if (off > info->len) {
            off = info->len;
        }
        info->buf = (uint8_t *)info->buf + off;
        info->len -= off;
        if (max < info->len) {
            info->len = max;
        }
    }
}

// Asks for a writable buffer because the stream's data is stored in it. The result is the byte
// count, 0 at the end of the stream, or None if nothing was ready.
static ks_obj_t stream_readinto(size_t n_args, const ks_obj_t *args) {
    ks_get_stream_raise(args[0], KS_STREAM_OP_READ);
    ks_buffer_info_t info;
    buffer_window(n_args, args, &info, KS_BUFFER_WRITE);
    int errcode;
    ks_uint_t n = ks_stream_rw(args[0], info.buf, info.len, &errcode, KS_STREAM_RW_READ);
    return result_or_none(KS_OBJ_NEW_SMALL_INT(n), errcode);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_readinto_obj, 2, 4, stream_readinto);

// Reads one byte at a time, since bytes taken past the newline could not be given back to the
// stream. The newline is kept in the result, max counts bytes, and an empty result means the end
// of the stream or a max of 0.
static ks_obj_t stream_readline(size_t n_args, const ks_obj_t *args) {
    const ks_stream_p_t *s = ks_get_stream_raise(args[0], KS_STREAM_OP_READ);
    ks_int_t max = n_args > 1 && args[1] != ks_const_none ? ks_obj_get_int(args[1]) : -1;
    vstr_t v;
    vstr_init(&v, 16);
    while (max < 0 || (ks_int_t)v.len < max) {
        uint8_t c;
        int errcode;
        ks_uint_t n = s->read(args[0], &c, 1, &errcode);
        if (n == KS_STREAM_ERROR) {
            if (errcode == EAGAIN_) {
                if (v.len == 0) {
                    return ks_const_none;
                }
                break;
            }
            ks_raise_OSError(errcode);
        }
        if (n == 0) {
            break;
        }
        vstr_add_byte(&v, c);
        if (c == '\n') {
            break;
        }
    }
    return new_result(s, &v);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_unbuffered_readline_obj, 1, 2, stream_readline);

static ks_obj_t stream_readlines(ks_obj_t self) {
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    for (;;) {
        ks_obj_t line = stream_readline(1, &self);
        // A blank line still holds its newline and so has length 1. Only the end of the stream
        // gives length 0, and None means that no data is ready; both end the list.
        if (line == ks_const_none || !ks_obj_is_true(ks_obj_len(line))) {
            break;
        }
        ks_obj_list_append(list, line);
    }
    return list;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_unbuffered_readlines_obj, stream_readlines);

// One iterator step, with the same end test as stream_readlines: a line that is not ready yet also
// stops the iteration.
ks_obj_t ks_stream_unbuffered_iter(ks_obj_t self) {
    ks_obj_t line = stream_readline(1, &self);
    if (line == ks_const_none || !ks_obj_is_true(ks_obj_len(line))) {
        return KS_OBJ_STOP_ITERATION;
    }
    return line;
}

static ks_obj_t stream_write_method(size_t n_args, const ks_obj_t *args) {
    ks_buffer_info_t info;
    buffer_window(n_args, args, &info, KS_BUFFER_READ);
    return ks_stream_write(args[0], info.buf, info.len, KS_STREAM_RW_WRITE);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_write_obj, 2, 4, stream_write_method);

// The errcode local is set only by a failing ioctl, so it is read only after KS_STREAM_ERROR.
static ks_uint_t stream_ioctl(ks_obj_t self, ks_uint_t request, uintptr_t arg) {
    const ks_stream_p_t *s = ks_get_stream_raise(self, KS_STREAM_OP_IOCTL);
    int errcode;
    ks_uint_t r = s->ioctl(self, request, arg, &errcode);
    if (r == KS_STREAM_ERROR) {
        ks_raise_OSError(errcode);
    }
    return r;
}

static ks_obj_t stream_seek(size_t n_args, const ks_obj_t *args) {
    ks_stream_seek_t seek;
    seek.offset = (int32_t)ks_obj_get_int(args[1]);
    seek.whence = n_args > 2 ? (int)ks_obj_get_int(args[2]) : 0;
    // A negative offset makes no sense from the start of the stream, but is allowed with the other
    // whence values.
    if (seek.whence == 0 && seek.offset < 0) {
        ks_raise_OSError(EINVAL_);
    }
    // The ioctl gets the address of this local, so it is valid only during the call. The position
    // returned below is read from the same record, where the ioctl is to leave it.
    stream_ioctl(args[0], KS_STREAM_SEEK, (uintptr_t)&seek);
    return ks_obj_new_int_from_uint((ks_uint_t)seek.offset);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream_seek_obj, 2, 3, stream_seek);

static ks_obj_t stream_tell(ks_obj_t self) {
    // Moving by 0 from the current position (whence 1) leaves the stream in place and yields its
    // position.
    ks_obj_t args[3] = {self, KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(1)};
    return stream_seek(3, args);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_tell_obj, stream_tell);

static ks_obj_t stream_flush(ks_obj_t self) {
    stream_ioctl(self, KS_STREAM_FLUSH, 0);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_flush_obj, stream_flush);

ks_obj_t ks_stream_close(ks_obj_t stream) {
    stream_ioctl(stream, KS_STREAM_CLOSE, 0);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_stream_close_obj, ks_stream_close);

// Takes self and the three exception arguments, which it ignores. Returning None, which is false,
// lets an exception from the with body go on.
static ks_obj_t stream___exit__(size_t n_args, const ks_obj_t *args) {
    return ks_stream_close(args[0]);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_stream___exit___obj, 4, 4, stream___exit__);
