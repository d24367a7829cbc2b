// sys.stdin / sys.stdout / sys.stderr. Number 0 only reads, 1 and 2 only write
// (anything else fails with EPERM). A read takes exactly the requested bytes from
// the console, turning CR into LF; a write goes out cooked (lone LF as CR LF).
// The three objects are plain object headers (as the sys module declares them);
// a stream's number is which of the three it is.
#include "shared/runtime/sys_stdio.h"

#include "py/runtime.h"
#include "py/weakstub_builtins.h"
#include "py/stream.h"
#include "supervisor/shared/console_stdio.h"

namespace {

constexpr int ERRNO_EPERM = 1;
constexpr int ERRNO_EINVAL = 22;
constexpr ks_uint_t STREAM_POLL = 3;

int stdio_fd(ks_obj_t self_in) {
    const void *self = KS_OBJ_TO_PTR(self_in);
    return self == &ks_sys_stdin_obj ? 0 : self == &ks_sys_stdout_obj ? 1 : 2;
}

void stdio_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const int fd = stdio_fd(self_in);
    ks_printf(print, "<io.%s %d>", qstr_str(KS_QSTR_TextIOWrapper), fd);
}

ks_uint_t stdio_read(ks_obj_t self_in, void *buf, ks_uint_t size, int *errcode) {
    const int fd = stdio_fd(self_in);
    if (fd != 0) {
        *errcode = ERRNO_EPERM;
        return KS_STREAM_ERROR;
    }
    uint8_t *out = static_cast<uint8_t *>(buf);
    for (ks_uint_t i = 0; i < size; i++) {
        int c = ks_hal_stdin_rx_chr();
        if (c < 0) {
            return i;  // the end of the input
        }
        out[i] = c == '\r' ? '\n' : uint8_t(c);
    }
    return size;
}

ks_uint_t stdio_write(ks_obj_t self_in, const void *buf, ks_uint_t size, int *errcode) {
    const int fd = stdio_fd(self_in);
    if (fd != 1 && fd != 2) {
        *errcode = ERRNO_EPERM;
        return KS_STREAM_ERROR;
    }
    ks_hal_stdout_tx_strn_cooked(static_cast<const char *>(buf), size);
    return size;
}

ks_uint_t stdio_ioctl(ks_obj_t self_in, ks_uint_t request, uintptr_t arg, int *errcode) {
    switch (request) {
        case STREAM_POLL:
            return ks_hal_stdio_poll(arg);
        case KS_STREAM_CLOSE:
        case KS_STREAM_FLUSH:
            // Output is never buffered, so there is nothing to flush.
            return 0;
        default:
            *errcode = ERRNO_EINVAL;
            return KS_STREAM_ERROR;
    }
}

const ks_stream_p_t stdio_stream_p = {0, stdio_read, stdio_write, stdio_ioctl, 1, 0, 0, 0};

const ks_rom_map_elem_t stdio_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
KS_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_dict_table);

}  // namespace

KS_DEFINE_CONST_OBJ_TYPE(ks_type_sys_stdio, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_ITER_IS_STREAM,
    print, stdio_print,
    iter, (const void *)ks_stream_unbuffered_iter,
    protocol, &stdio_stream_p,
    locals_dict, &stdio_locals_dict);

extern const ks_obj_base_t ks_sys_stdin_obj = {&ks_type_sys_stdio};
extern const ks_obj_base_t ks_sys_stdout_obj = {&ks_type_sys_stdio};
extern const ks_obj_base_t ks_sys_stderr_obj = {&ks_type_sys_stdio};
