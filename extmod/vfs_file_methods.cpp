// What every file type of every volume shares: the member table (the generic
// stream methods, with and __del__) and the printed form "<io.TYPE ADDRESS>".
// __del__ closes like close() but keeps quiet about a failure: the collector
// calls it, with nobody to tell (and a volume over a Python block device cannot
// run Python code while the collector works, so its write-back fails there).
#include "extmod/vfs.h"
#include "py/runtime.h"
#include "py/stream.h"

void ks_vfs_file_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_printf(print, "<io.%q %p>", (qstr)ks_obj_get_type(self_in)->name, KS_OBJ_TO_PTR(self_in));
}

static KS_DEFINE_CONST_FUN_OBJ_1(vfs_file_enter_obj, ks_identity);

static ks_obj_t vfs_file_del(ks_obj_t self_in) {
    const ks_stream_p_t *stream = ks_get_stream(self_in);
    int errcode;
    stream->ioctl(self_in, KS_STREAM_CLOSE, 0, &errcode);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(vfs_file_del_obj, vfs_file_del);

static const ks_rom_map_elem_t vfs_file_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_read), KS_ROM_PTR(&ks_stream_read_obj)},
    {KS_ROM_QSTR(KS_QSTR_readinto), KS_ROM_PTR(&ks_stream_readinto_obj)},
    {KS_ROM_QSTR(KS_QSTR_readline), KS_ROM_PTR(&ks_stream_unbuffered_readline_obj)},
    {KS_ROM_QSTR(KS_QSTR_readlines), KS_ROM_PTR(&ks_stream_unbuffered_readlines_obj)},
    {KS_ROM_QSTR(KS_QSTR_write), KS_ROM_PTR(&ks_stream_write_obj)},
    {KS_ROM_QSTR(KS_QSTR_seek), KS_ROM_PTR(&ks_stream_seek_obj)},
    {KS_ROM_QSTR(KS_QSTR_tell), KS_ROM_PTR(&ks_stream_tell_obj)},
    {KS_ROM_QSTR(KS_QSTR_flush), KS_ROM_PTR(&ks_stream_flush_obj)},
    {KS_ROM_QSTR(KS_QSTR_close), KS_ROM_PTR(&ks_stream_close_obj)},
    {KS_ROM_QSTR(KS_QSTR___del__), KS_ROM_PTR(&vfs_file_del_obj)},
    {KS_ROM_QSTR(KS_QSTR___enter__), KS_ROM_PTR(&vfs_file_enter_obj)},
    {KS_ROM_QSTR(KS_QSTR___exit__), KS_ROM_PTR(&ks_stream___exit___obj)},
};
KS_DEFINE_CONST_DICT(ks_vfs_file_locals_dict, vfs_file_locals_dict_table);
