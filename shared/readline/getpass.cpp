// The getpass module: getpass(prompt=None, stream=None) reads a line from the
// console without echo. Ctrl-C raises KeyboardInterrupt, Ctrl-D on an empty
// entry raises EOFError, Backspace/DEL drop the last byte, Enter ends the line;
// other control bytes are ignored.
#include "py/obj.h"
#include "py/builtin.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared/readline/readline.h"
#include "supervisor/shared/console_stdio.h"

namespace {

enum { ARG_prompt, ARG_stream };

constexpr size_t ENTRY_RESERVE = 16;

// The stream argument receives the prompt and nothing else: the keys and the closing line break
// use the console in both cases.
ks_obj_t getpass_getpass(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_prompt, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_stream, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t vals[2];
    ks_arg_parse_all(n_args, args, kwargs, KS_ARRAY_SIZE(allowed), allowed, vals);

    // The prompt is passed on as pointer and length, so both are set together: "Password: " is 10
    // bytes without its NUL, and a given string replaces the pair.
    const char *prompt = "Password: ";
    size_t prompt_len = 10;
    if (vals[ARG_prompt].u_obj != ks_const_none) {
        ks_arg_validate_type_string(vals[ARG_prompt].u_obj, KS_QSTR_prompt);
        prompt = ks_obj_str_get_data(vals[ARG_prompt].u_obj, &prompt_len);
    }
    ks_obj_t stream = vals[ARG_stream].u_obj;
    if (stream != ks_const_none) {
        // An object that cannot be written to raises here, before anything is printed or a key is
        // read.
        ks_get_stream_raise(stream, KS_STREAM_OP_WRITE);
        ks_stream_write(stream, prompt, prompt_len, KS_STREAM_RW_WRITE);
    } else {
        ks_print_strn(&ks_plat_print, prompt, prompt_len, 0, ' ', 0);
    }

    vstr_t entry;
    vstr_init(&entry, ENTRY_RESERVE);
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            ks_raise_msg(&ks_type_KeyboardInterrupt, nullptr);
        } else if (c == CHAR_CTRL_D) {
            // Once bytes have been entered, Ctrl-D does nothing and reading goes on.
            if (entry.len == 0) ks_raise_msg(&ks_type_EOFError, nullptr);
        } else if (c == 8 || c == 127) {
            if (entry.len > 0) vstr_cut_tail_bytes(&entry, 1);
        } else if (c == '\r') {
            // Enter is not echoed, so the line break is sent here; otherwise the next output would
            // continue on the prompt's line.
            ks_hal_stdout_tx_str("\r\n");
            return ks_obj_new_str_from_vstr(&entry);
        } else if (c >= 32) {
            vstr_add_byte(&entry, uint8_t(c));
        }
    }
}
// The 0 is the number of required positional arguments, so a plain getpass() is valid and both
// arguments may be given by name.
KS_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

const ks_rom_map_elem_t getpass_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_getpass)},
    {KS_ROM_QSTR(KS_QSTR_getpass), KS_ROM_PTR(&getpass_getpass_obj)},
};
KS_DEFINE_CONST_DICT(getpass_module_globals, getpass_module_globals_table);

}  // namespace

extern const ks_obj_module_t ks_module_getpass = {{&ks_type_module}, (ks_obj_dict_t *)&getpass_module_globals};
KS_REGISTER_MODULE(KS_QSTR_getpass, ks_module_getpass);
