// `ombrix run FILE.py [ARGS]` and `ombrix run -c CODE`: one program on the
// interpreter alone, without the supervisor or the console. The program sees a
// volume at "/": the script's folder (the current folder for -c), another
// folder (--volume DIR) or the FAT volume of a board flash image (--flash), so
// imports beside the script and from lib/ work as on the board.
//
// Memory is laid out as on the board: the supervisor heap over the free RAM,
// then a Python stack and a first heap area taken from it (the heap grows into
// the supervisor heap on demand). Program output goes to the host's stdout as
// plain LF text; the report of an uncaught exception goes to stderr. The exit
// status is 0, 1 after an uncaught exception, or the code of SystemExit. Ctrl-C
// (SIGINT) becomes a KeyboardInterrupt raised at the loop's next pending check.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "py/runtime.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/compile.h"
#include "py/parse.h"
#include "py/showbc.h"
#include "shared/runtime/run_ksb.h"
#include "shared/runtime/run_volume.h"
#include "supervisor/shared/port_heap.h"
#include "supervisor/shared/serial.h"
#include "vx/host.h"

// The board's main-thread stack and the margin the run cycle keeps below it.
#define RUN_MACHINE_STACK_BYTES (24288)
#define RUN_MACHINE_STACK_MARGIN (1024)

int ombrix_run_main(int argc, char **argv);

namespace {

void write_fd(int fd, const char *str, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, str, len);
        if (n <= 0) {
            return;
        }
        str += n;
        len -= (size_t)n;
    }
}

void stdout_strn(void *data, const char *str, size_t len) {
    write_fd(1, str, len);
}

// Reports use CR LF line ends; on the host they become plain LF.
void stderr_strn(void *data, const char *str, size_t len) {
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\r' && i + 1 < len && str[i + 1] == '\n') {
            write_fd(2, str + start, i - start);
            start = i + 1;
        }
    }
    write_fd(2, str + start, len - start);
}

const ks_print_t run_stderr_print = {NULL, stderr_strn};

void redirect_write(const char *text, size_t length) {
    write_fd(1, text, length);
}

// The host's line ends (LF) arrive as the console's Enter (CR). At the end of
// the input a last line without its line end is ended first; then -1 follows.
int redirect_read(void) {
    static bool at_line_start = true;
    unsigned char c;
    ssize_t n;
    do {
        n = read(0, &c, 1);
    } while (n < 0 && KS_STATE_THREAD(ks_pending_exception) == KS_OBJ_NULL);
    if (n != 1) {
        if (!at_line_start) {
            at_line_start = true;
            return '\r';
        }
        return -1;
    }
    if (c == '\n') {
        c = '\r';
    }
    at_line_start = c == '\r';
    return c;
}

// The console endpoints of the run: the host's stdin and stdout, unchanged.
const serial_host_redirect_t run_redirect = {redirect_write, redirect_read};

void on_sigint(int) {
    ks_obj_exception_t *kbd = &KS_STATE_VM(ks_kbd_exception);
    kbd->traceback = &ks_const_empty_traceback_obj;
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_FROM_PTR(kbd);
}

struct run_options {
    size_t heap_size = KS_DEFAULT_HEAP_START_SIZE;
    size_t pystack_size = KS_DEFAULT_PYSTACK_SIZE;
    bool dis = false;
    const char *code = nullptr;  // -c CODE
    const char *file = nullptr;  // FILE.py
    const char *volume = nullptr;  // --volume DIR
    const char *flash = nullptr;   // --flash IMAGE
    bool help = false;
    int first_arg = 0;           // index of the program's first argument
};

const char usage_text[] =
    "usage: ombrix run [--heap BYTES] [--pystack BYTES] [--dis] [--volume DIR | --flash IMAGE]\n"
    "                  (FILE.py | FILE.ksb | -c CODE) [ARGS...]\n";

int usage(void) {
    fputs(usage_text, stderr);
    return 2;
}

int help(void) {
    fputs(usage_text, stdout);
    fputs("\n"
          "Runs one Python program on the interpreter alone.\n"
          "\n"
          "options:\n"
          "  --heap BYTES     size of the first heap area\n"
          "  --pystack BYTES  size of the Python stack\n"
          "  --dis            compile only and print the bytecode\n"
          "  --volume DIR     mount DIR at \"/\" (default: the script's folder, or the\n"
          "                   current folder for -c); nothing outside it can be reached\n"
          "  --flash IMAGE    mount the FAT volume of a board flash image at \"/\" (read-write)\n"
          "  -c CODE          run CODE instead of a file\n"
          "  --help           show this text\n",
        stdout);
    return 0;
}

bool parse_size(const char *text, size_t *out) {
    char *end;
    unsigned long v = strtoul(text, &end, 0);
    if (*text == '\0' || *end != '\0' || v == 0) {
        return false;
    }
    *out = v;
    return true;
}

bool parse_options(int argc, char **argv, run_options *opts) {
    int i = 1;
    for (; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--heap") == 0 && i + 1 < argc) {
            if (!parse_size(argv[++i], &opts->heap_size)) {
                return false;
            }
        } else if (strcmp(a, "--pystack") == 0 && i + 1 < argc) {
            if (!parse_size(argv[++i], &opts->pystack_size)) {
                return false;
            }
        } else if (strcmp(a, "--dis") == 0) {
            opts->dis = true;
        } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            opts->help = true;
            return true;
        } else if (strcmp(a, "--volume") == 0 && i + 1 < argc && opts->flash == nullptr) {
            opts->volume = argv[++i];
        } else if (strcmp(a, "--flash") == 0 && i + 1 < argc && opts->volume == nullptr) {
            opts->flash = argv[++i];
        } else if (strcmp(a, "-c") == 0 && i + 1 < argc) {
            opts->code = argv[++i];
            opts->first_arg = i + 1;
            return true;
        } else if (a[0] == '-' && a[1] != '\0') {
            return false;
        } else {
            opts->file = a;
            opts->first_arg = i + 1;
            return true;
        }
    }
    return false;
}

// Reads a whole host file into a supervisor-heap block (NUL-terminated).
char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return nullptr;
    }
    size_t alloc = 4096, n = 0;
    char *buf = (char *)malloc(alloc);
    for (;;) {
        if (n + 1024 + 1 > alloc) {
            alloc *= 2;
            buf = (char *)realloc(buf, alloc);
        }
        size_t got = fread(buf + n, 1, alloc - n - 1, f);
        if (got == 0) {
            break;
        }
        n += got;
    }
    fclose(f);
    buf[n] = '\0';
    *len = n;
    return buf;
}

// The status for an exception that ended the program.
int report_uncaught(ks_obj_t exc) {
    if (ks_obj_is_exception_instance(exc) && ks_obj_exception_match(exc, &ks_type_SystemExit)) {
        ks_obj_t value = ks_obj_exception_get_value(exc);
        if (value == ks_const_none) {
            return 0;
        }
        ks_int_t code;
        if (ks_obj_get_int_maybe(value, &code)) {
            return (int)(code & 0xFF);
        }
        ks_obj_print_helper(&run_stderr_print, value, PRINT_STR);
        ks_print_str(&run_stderr_print, "\n");
        return 1;
    }
    ks_obj_print_exception(&run_stderr_print, exc);
    return 1;
}

// The volume's folder: --volume, else the script's folder, else the current one.
bool mount_run_volume(const run_options &opts) {
    if (opts.flash != nullptr || opts.volume != nullptr) {
        return ombrix_run_mount_volume(opts.volume, opts.flash);
    }
    if (opts.file == nullptr || strchr(opts.file, '/') == nullptr) {
        return ombrix_run_mount_volume(".", nullptr);
    }
    size_t len = strrchr(opts.file, '/') - opts.file;
    char *dir = (char *)malloc(len + 2);
    memcpy(dir, opts.file, len);
    dir[len] = '\0';
    if (len == 0) {
        strcpy(dir, "/");
    }
    bool ok = ombrix_run_mount_volume(dir, nullptr);
    free(dir);
    return ok;
}

void unmount_run_volume(void) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ombrix_run_unmount_volume();
        nlr_pop();
    }
}

}  // namespace

int ombrix_run_main(int argc, char **argv) {
    run_options opts;
    if (!parse_options(argc, argv, &opts)) {
        return usage();
    }
    if (opts.help) {
        return help();
    }
    size_t src_len = 0;
    char *src = nullptr;
    if (opts.file != nullptr) {
        src = read_file(opts.file, &src_len);
        if (src == nullptr) {
            fprintf(stderr, "ombrix run: can't open file '%s'\n", opts.file);
            return 2;
        }
    }

    vx_log_open("/dev/null");
    port_heap_init();
    void *pystack = port_malloc(opts.pystack_size, false);
    void *heap = port_malloc(opts.heap_size, false);
    if (pystack == nullptr || heap == nullptr) {
        fputs("ombrix run: not enough memory\n", stderr);
        return 2;
    }

    // The collector scans the machine stack up to here: this frame's own
    // locals (the parse tree of --dis, sys.argv building) hold heap pointers.
    ks_stack_set_top(__builtin_frame_address(0));
    ks_stack_set_limit(RUN_MACHINE_STACK_BYTES - RUN_MACHINE_STACK_MARGIN);
    ks_pystack_init(pystack, (uint8_t *)pystack + opts.pystack_size);
    gc_init(heap, (uint8_t *)heap + opts.heap_size);
    ks_init();
    if (!mount_run_volume(opts)) {
        gc_deinit();
        free(src);
        return 2;
    }
    serial_set_host_redirect(&run_redirect);
    signal(SIGINT, on_sigint);

    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // sys.argv: the program (or "-c") and its arguments.
        ks_obj_t argv_list = KS_OBJ_FROM_PTR(&KS_STATE_VM(ks_sys_argv_obj));
        ks_obj_list_append(argv_list, ks_obj_new_str_from_cstr(opts.file != nullptr ? opts.file : "-c"));
        for (int i = opts.first_arg; i < argc; i++) {
            ks_obj_list_append(argv_list, ks_obj_new_str_from_cstr(argv[i]));
        }
        if (!ombrix_run_ksb_maybe(opts.file, src, src_len)) {
            ks_lexer_t *lex;
            if (opts.file != nullptr) {
                lex = ks_lexer_new_from_str_len(qstr_from_str(opts.file), src, src_len, 0);
            } else {
                lex = ks_lexer_new_from_str_len(KS_QSTR__lt_string_gt_, opts.code, strlen(opts.code), 0);
            }
            ks_obj_dict_t *globals = ks_globals_get();
            if (opts.dis) {
                // Compile only, and print the bytecode of every function.
                qstr source_name = lex->source_name;
                ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
                ks_module_context_t *context = m_new_obj(ks_module_context_t);
                context->module.base.type = &ks_type_module;
                context->module.globals = globals;
                ks_raw_code_t *rc = ks_compile_to_raw_code(&tree, source_name, false, context);
                ks_print_t out = {NULL, stdout_strn};
                ks_bytecode_print(&out, rc, &context->constants);
            } else {
                ks_parse_compile_execute(lex, KS_PARSE_FILE_INPUT, globals, globals);
            }
        }
        nlr_pop();
    } else {
        status = report_uncaught((ks_obj_t)nlr.ret_val);
    }
    signal(SIGINT, SIG_DFL);
    unmount_run_volume();
    serial_set_host_redirect(NULL);
    fflush(stdout);
    gc_deinit();
    free(src);
    return status;
}
