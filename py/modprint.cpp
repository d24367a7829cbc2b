// print(*objects, sep=' ', end='\n', flush=False, file=sys.stdout): each
// object goes straight to the stream through a print sink, no string is built.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stream.h"

// Implements the print builtin: keyword options are parsed into slots that this enum indexes, a
// sink is chosen, and then objects, separators and the end text are written to it in order.
enum { ARG_sep, ARG_end, ARG_flush, ARG_file };

static ks_obj_t builtin_print(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_sep, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR__space_)}},
        {KS_QSTR_end, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR__NL_)}},
        {KS_QSTR_flush, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_file, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t vals[4];
    // The parser is told of zero positionals because those in args are the objects to print. The
    // allowed entries must keep the order of the enum, which indexes vals.
    ks_arg_parse_all(0, args, kwargs, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t file = vals[ARG_file].u_obj;
    ks_print_t stream_print;
    const ks_print_t *print = &ks_sys_stdout_print;
    if (file != ks_const_none) {
        ks_get_stream_raise(file, KS_STREAM_OP_WRITE);
        stream_print.data = KS_OBJ_TO_PTR(file);
        stream_print.print_strn = ks_stream_write_adaptor;
        print = &stream_print;
    }
    for (size_t i = 0; i < n_args; i++) {
        // The separator precedes each object but the first: print(1, 2) writes "1", " ", "2",
        // "\n", while print() writes just the end text.
        if (i > 0) {
            ks_obj_print_helper(print, vals[ARG_sep].u_obj, PRINT_STR);
        }
        ks_obj_print_helper(print, args[i], PRINT_STR);
    }
    ks_obj_print_helper(print, vals[ARG_end].u_obj, PRINT_STR);
    if (vals[ARG_flush].u_bool && file != ks_const_none) {
        // The earlier lookup covered writing; flushing goes through ioctl, so the stream is
        // checked again for that operation.
        const ks_stream_p_t *s = ks_get_stream_raise(file, KS_STREAM_OP_IOCTL);
        int errcode;
        s->ioctl(file, KS_STREAM_FLUSH, 0, &errcode);
    }
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_builtin_print_obj, 0, builtin_print);
