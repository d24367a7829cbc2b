// Compiling and running source, and the REPLs. parse_compile_execute is the one
// place that arms the interrupt character, turns an ending exception into a
// result code and, for the raw REPL, frames output and error text with 0x04.
// Both REPLs read through an exception handler, so an exception raised while
// they wait for a key (a background task, a pending request) is printed and the
// prompt comes back instead of unwinding out of the REPL.
#include "shared/runtime/pyexec.h"

#include <string.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/repl.h"
#include "supervisor/shared/console_stdio.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

namespace {

constexpr size_t LINE_RESERVE = 32;
constexpr uint16_t RAW_PASTE_WINDOW = 128;
// Differs from the -1 of readline_process_char and from key bytes and readline() results, which
// are 0 or more, so callers can tell it from both.
constexpr int READ_INTERRUPTED = -2;

void write(const char *s) { ks_hal_stdout_tx_str(s); }

void write_eof() { ks_hal_stdout_tx_strn("\x04", 1); }

ks_lexer_t *make_lexer(const void *source, uint32_t exec_flags) {
    if (exec_flags & EXEC_FLAG_SOURCE_IS_VSTR) {
        const vstr_t *v = static_cast<const vstr_t *>(source);
        return ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, v->buf, v->len, 0);
    }
    if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
        return ks_lexer_new(KS_QSTR__lt_stdin_gt_, *static_cast<const ks_reader_t *>(source));
    }
    return ks_lexer_new_from_file(qstr_from_str(static_cast<const char *>(source)));
}

int code_for_exception(ks_obj_t exc) {
    if (ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_SystemExit))) {
        ks_obj_t value = ks_obj_exception_get_value(exc);
        int status;
        if (value == ks_const_none) {
            status = 0;
        } else if (ks_obj_is_int(value)) {
            status = int(ks_obj_get_int_truncated(value));
        } else {
            ks_obj_print_helper(&ks_plat_print, value, PRINT_STR);
            ks_print_str(&ks_plat_print, "\n");
            status = 1;
        }
        // The status is merged with 0x100: exit status 3 gives 0x103 and a plain exit gives 0x100,
        // so even status 0 is a nonzero result code.
        return status | PYEXEC_FORCED_EXIT;
    }
    // The reload request is recognised by identity with the one object in the interpreter state.
    // It returns before the print below, so it leaves no traceback on the console.
    if (exc == KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_reload_exception))) return PYEXEC_RELOAD;
    ks_obj_print_exception(&ks_plat_print, exc);
    if (ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_KeyboardInterrupt))) return PYEXEC_KEYBOARD_INTERRUPT;
    return PYEXEC_EXCEPTION;
}

void record_exception(pyexec_result_t *result, ks_obj_t exc) {
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (!ks_obj_is_exception_instance(exc)) return;
    size_t n, *values;
    ks_obj_exception_get_traceback(exc, &n, &values);
    if (n < 3) return;
    // Entries are (file, line, block) triples.
    result->exception_line = int(values[1]);
    const char *file = qstr_str(qstr(values[0]));
    size_t len = strlen(file);
    // The field holds 33 bytes: at most 32 of the name plus the NUL, so longer names are cut.
    if (len > 32) len = 32;
    memcpy(result->exception_filename, file, len);
    result->exception_filename[len] = '\0';
}

}  // namespace

// Building the lexer, parsing, compiling and the call run under one nlr_push, so an exception from
// any of these steps lands in the else branch with the object in nlr.ret_val. Both branches meet
// at the end, where the optional result is completed and the code returned.
int parse_compile_execute(const void *source, ks_parse_input_kind_t input_kind, uint32_t exec_flags,
    pyexec_result_t *result) {
    int ret = 0;
    nlr_buf_t nlr;
    nlr.ret_val = nullptr;
    if (nlr_push(&nlr) == 0) {
        ks_lexer_t *lex = make_lexer(source, exec_flags);
        qstr source_name = lex->source_name;
        if (input_kind == KS_PARSE_FILE_INPUT) {
            ks_obj_dict_store(KS_OBJ_FROM_PTR(&KS_STATE_VM(dict_main)), KS_OBJ_NEW_QSTR(KS_QSTR___file__),
                KS_OBJ_NEW_QSTR(source_name));
        }
        ks_parse_tree_t tree = ks_parse(lex, input_kind);
        ks_obj_t module_fun = ks_compile(&tree, source_name, (exec_flags & EXEC_FLAG_IS_REPL) != 0);
        if (input_kind == KS_PARSE_FILE_INPUT) gc_collect();
        // Armed only after compiling: a raw paste is still being read during ks_parse, and there
        // Ctrl-C has to arrive as a byte for stdin_reader_readbyte to handle.
        if (!(exec_flags & EXEC_FLAG_NO_INTERRUPT)) ks_hal_set_interrupt_char(CHAR_CTRL_C);
        ks_call_function_0(module_fun);
        ks_hal_set_interrupt_char(-1);
        // A Ctrl-C that arrived at the very end is still raised here.
        ks_handle_pending(true);
        // Popped after the pending check, so an exception raised by that check still reaches the
        // else branch.
        nlr_pop();
        // The first of two marks: this one ends the program's output, the one before the return
        // ends the error text. A successful run therefore closes with 04 04, and a failing one has
        // its error text between them.
        if (exec_flags & EXEC_FLAG_PRINT_EOF) write_eof();
    } else {
        ks_obj_t exc = static_cast<ks_obj_t>(nlr.ret_val);
        // The jump may have skipped the disarming above, so it is repeated here; otherwise Ctrl-C
        // at the prompt would still interrupt instead of being a key.
        ks_hal_set_interrupt_char(-1);
        ks_handle_pending(false);
        if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
            const ks_reader_t *reader = static_cast<const ks_reader_t *>(source);
            // For a raw paste, closing takes the rest of the upload off the console, for example
            // after a syntax error in the middle. The remaining source would otherwise be read as
            // REPL input.
            reader->close(reader->data);
        }
        if (exec_flags & EXEC_FLAG_PRINT_EOF) write_eof();
        ret = code_for_exception(exc);
        if (result) record_exception(result, exc);
    }
    if (result) {
        result->return_code = ret;
        // The code is 0 only when no exception ended the run, since SystemExit with status 0 gives
        // 0x100. In that case exception_line and exception_filename are left untouched.
        if (ret == 0) result->exception = KS_OBJ_NULL;
    }
    if (exec_flags & EXEC_FLAG_PRINT_EOF) write_eof();
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, KS_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_FILENAME, result);
}

// ---- raw-paste reader: flow control over a window of RAW_PASTE_WINDOW bytes.

namespace {

ks_uint_t stdin_reader_readbyte(void *data) {
    ks_reader_stdin_t *reader = static_cast<ks_reader_stdin_t *>(data);
    // Once the end has been seen, further calls answer at once and take no bytes that belong to
    // the next command.
    if (reader->eof) return KS_READER_EOF;
    int c = ks_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
        // Set before the jump below: the handler in parse_compile_execute closes the reader, and
        // with eof still false the close would wait for another end byte.
        reader->eof = true;
        write_eof();
        if (c == CHAR_CTRL_C) {
            ks_obj_t kbd = KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_kbd_exception));
            // This exception object lives in the interpreter state and is used again and again, so
            // the traceback of an earlier raise is removed first.
            ks_obj_exception_clear_traceback(kbd);
            nlr_jump(KS_OBJ_TO_PTR(kbd));
        }
        return KS_READER_EOF;
    }
    // With a window of 128, the 128th byte taken sends 0x01, which lets the host send another 128.
    if (--reader->window_remain == 0) {
        ks_hal_stdout_tx_strn("\x01", 1);
        reader->window_remain = reader->window_max;
    }
    return ks_uint_t(uint8_t(c));
}

void stdin_reader_close(void *data) {
    ks_reader_stdin_t *reader = static_cast<ks_reader_stdin_t *>(data);
    if (reader->eof) return;
    reader->eof = true;
    write_eof();
    for (;;) {
        int c = ks_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) break;
    }
}

int raw_paste(void) {
    ks_hal_stdout_tx_strn("R\x01", 2);
    // The size goes out low byte first, 128 as 80 00, followed by a first 0x01 like those sent by
    // stdin_reader_readbyte. The zero byte is why a length is passed here and write() is not used.
    const char window[3] = {char(RAW_PASTE_WINDOW & 0xFF), char(RAW_PASTE_WINDOW >> 8), 0x01};
    ks_hal_stdout_tx_strn(window, 3);
    ks_reader_stdin_t state = {false, RAW_PASTE_WINDOW, RAW_PASTE_WINDOW};
    ks_reader_t reader = {&state, stdin_reader_readbyte, stdin_reader_close};
    return parse_compile_execute(&reader, KS_PARSE_FILE_INPUT, EXEC_FLAG_PRINT_EOF | EXEC_FLAG_SOURCE_IS_READER,
        nullptr);
}

// An exception raised while waiting for input: dropped from the pending word and
// reported, then the caller shows its prompt again.
void report_wait_exception(ks_obj_t exc) {
    ks_handle_pending(false);
    write("\r\n");
    ks_obj_print_exception(&ks_plat_print, exc);
}

// readline() under an exception handler: READ_INTERRUPTED when an exception
// ended the wait (already reported).
int readline_protected(vstr_t *line, const char *prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int r = readline(line, prompt);
        // The handler is a buffer in this stack frame, so it must be taken off before returning; a
        // later raise would otherwise jump into a finished frame. The same holds in
        // rx_chr_protected.
        nlr_pop();
        return r;
    }
    report_wait_exception(static_cast<ks_obj_t>(nlr.ret_val));
    return READ_INTERRUPTED;
}

int rx_chr_protected(void) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int c = ks_hal_stdin_rx_chr();
        nlr_pop();
        return c;
    }
    report_wait_exception(static_cast<ks_obj_t>(nlr.ret_val));
    return READ_INTERRUPTED;
}

// Paste mode: raw bytes, echoed, until Ctrl-D runs them or Ctrl-C drops them.
// Returns the run's code, or 0 when nothing ran.
int paste_mode(vstr_t *line) {
    write("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ");
    vstr_reset(line);
    for (;;) {
        int c = rx_chr_protected();
        if (c == READ_INTERRUPTED) return 0;
        if (c == CHAR_CTRL_C) {
            write("\r\n");
            return 0;
        }
        if (c == CHAR_CTRL_D) {
            write("\r\n");
            return parse_compile_execute(line, KS_PARSE_FILE_INPUT,
                EXEC_FLAG_ALLOW_DEBUGGING | EXEC_FLAG_IS_REPL | EXEC_FLAG_SOURCE_IS_VSTR, nullptr);
        }
        vstr_add_byte(line, uint8_t(c));
        if (c == '\r') {
            write("\r\n=== ");
        } else {
            char ch = char(c);
            ks_hal_stdout_tx_strn(&ch, 1);
        }
    }
}

// Tests bits, not whole values: 0x103 ends the REPL, while 1 for an exception and 130 (0x82) for
// Ctrl-C share no bit with 0x900 and lead back to the prompt.
bool ends_repl(int code) { return (code & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) != 0; }

}  // namespace

// The outer loop prints the version line and the inner one handles a statement per pass. One
// buffer serves all passes: it is reset before reading and released with vstr_clear before each
// return.
int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, LINE_RESERVE);
    for (;;) {
        write("\r\n" OMBRIX_VERSION_LINE "\r\n");
        bool banner = false;
        while (!banner) {
            // If a run ended with the heap still locked, clearing the depth lets the line buffer
            // and the history allocate again.
            if (KS_STATE_THREAD(gc_lock_depth) != 0) KS_STATE_THREAD(gc_lock_depth) = 0;
            vstr_reset(&line);
            int ret = readline_protected(&line, ">>> ");
            if (ret == READ_INTERRUPTED) {
                if (vstr_len(&line) == 0) continue;
                ret = 0;
            }
            int code = 0;
            switch (ret) {
                case CHAR_CTRL_A:
                    write("\r\n");
                    vstr_clear(&line);
                    pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
                    return 0;
                case CHAR_CTRL_B:
                    write("\r\n");
                    banner = true;
                    continue;
                case CHAR_CTRL_C:
                    write("\r\n");
                    continue;
                case CHAR_CTRL_D:
                    write("\r\n");
                    vstr_clear(&line);
                    return PYEXEC_FORCED_EXIT;
                case CHAR_CTRL_E:
                    code = paste_mode(&line);
                    break;
                default: {
                    if (vstr_len(&line) == 0) continue;
                    bool abandoned = false;
                    while (ks_repl_continue_with_input(vstr_null_terminated_str(&line))) {
                        // The newline has to be in place before reading: readline edits behind
                        // what the buffer holds, and auto_indent looks for '\n' at its end.
                        vstr_add_byte(&line, '\n');
                        int r = readline_protected(&line, "... ");
                        // Ctrl-C drops the whole statement, not just the current line.
                        if (r == READ_INTERRUPTED || r == CHAR_CTRL_C) {
                            if (r == CHAR_CTRL_C) write("\r\n");
                            abandoned = true;
                            break;
                        }
                        // Ctrl-D on an empty continuation line stops asking for more and runs what
                        // has been entered so far.
                        if (r == CHAR_CTRL_D) break;
                    }
                    if (abandoned) continue;
                    code = parse_compile_execute(&line, KS_PARSE_SINGLE_INPUT,
                        EXEC_FLAG_ALLOW_DEBUGGING | EXEC_FLAG_IS_REPL | EXEC_FLAG_SOURCE_IS_VSTR, nullptr);
                    break;
                }
            }
            if (ends_repl(code)) {
                vstr_clear(&line);
                return code;
            }
        }
    }
}

int pyexec_raw_repl(void) {
    vstr_t line;
    vstr_init(&line, LINE_RESERVE);
    for (;;) {
        write("raw REPL; CTRL-B to exit\r\n");
        bool restart = false;
        while (!restart) {
            vstr_reset(&line);
            write(">");
            // Bytes are collected without echo until a control byte acts on them. Unless a restart
            // was asked for, leaving this loop shows a new > with an empty buffer.
            for (;;) {
                int c = rx_chr_protected();
                if (c == READ_INTERRUPTED) break;
                if (c == CHAR_CTRL_A) {
                    // Ctrl-E, A, Ctrl-A asks for a raw paste: the first two are in the buffer when
                    // this Ctrl-A arrives. The length test keeps longer text that merely begins
                    // this way from matching.
                    if (vstr_len(&line) == 2 && line.buf[0] == CHAR_CTRL_E) {
                        if (line.buf[1] == 'A') {
                            int code = raw_paste();
                            if (code & PYEXEC_FORCED_EXIT) {
                                vstr_clear(&line);
                                return code;
                            }
                        } else {
                            // Another letter after Ctrl-E is answered with R and a zero byte,
                            // which is why the length is given explicitly.
                            ks_hal_stdout_tx_strn("R\x00", 2);
                        }
                        break;
                    }
                    restart = true;
                    break;
                }
                if (c == CHAR_CTRL_B) {
                    write("\r\n");
                    vstr_clear(&line);
                    pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                    return 0;
                }
                if (c == CHAR_CTRL_C) {
                    vstr_reset(&line);
                    continue;
                }
                if (c == CHAR_CTRL_D) {
                    // OK goes out before the run's own output, and also when the buffer is empty
                    // and the REPL ends.
                    write("OK");
                    if (vstr_len(&line) == 0) {
                        write("\r\n");
                        vstr_clear(&line);
                        return PYEXEC_FORCED_EXIT;
                    }
                    int code = parse_compile_execute(&line, KS_PARSE_FILE_INPUT,
                        EXEC_FLAG_PRINT_EOF | EXEC_FLAG_SOURCE_IS_VSTR, nullptr);
                    if (ends_repl(code)) {
                        vstr_clear(&line);
                        return code;
                    }
                    break;
                }
                vstr_add_byte(&line, uint8_t(c));
            }
        }
    }
}

bool supervisor_raw_repl_selected(void) { return pyexec_mode_kind == PYEXEC_MODE_RAW_REPL; }
