// The io module: open and the in-memory text and byte streams.
#include "py/obj.h"
#include "py/builtin.h"
#include "py/weakstub_builtins.h"

// Collects the open function and the two stream types, all implemented elsewhere, into the
// constant globals of io and registers the module as extensible; no stream logic or state lives
// here.
static const ks_rom_map_elem_t io_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_io)},
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&ks_builtin_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_StringIO), KS_ROM_PTR(&ks_type_stringio)},
    {KS_ROM_QSTR(KS_QSTR_BytesIO), KS_ROM_PTR(&ks_type_bytesio)},
};
static KS_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);

const ks_obj_module_t ks_module_io = {{&ks_type_module}, &io_module_globals};
KS_REGISTER_EXTENSIBLE_MODULE(KS_QSTR_io, ks_module_io);
