// ksb-cross: the host compiler from Python source to a precompiled .ksb file.
//
//   ksb-cross FILE.py [-o FILE.ksb] [-s NAME] [-O LEVEL]
//
// It runs the firmware's own lexer, parser and code generator on an
// interpreter set up over a host heap, then writes the module with the
// firmware's saver. The source name stored in the file (shown by tracebacks)
// is the path as given unless -s names another. A syntax error is reported as
// the firmware would report it (file, line, message) and the exit status is 1
// after any error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "py/runtime.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/persistentcode.h"

namespace {

const size_t HEAP_BYTES = 32 * 1024 * 1024;
const size_t PYSTACK_BYTES = 64 * 1024;

const char usage_text[] =
    "usage: ksb-cross [options] FILE.py\n"
    "Compile Python source FILE.py to a precompiled .ksb file for Ombrix.\n"
    "\n"
    "options:\n"
    "  -o FILE.ksb  output file (default: FILE.py with .ksb in place of .py)\n"
    "  -s NAME      source name stored in the file (default: FILE.py as given)\n"
    "  -O LEVEL     optimisation level 0-3 (-O alone is 1, -OO is 2, ...);\n"
    "               above 2 no line numbers are kept\n"
    "  -h, --help   show this help and exit\n";

struct options {
    const char *input = nullptr;
    const char *output = nullptr;
    const char *source_name = nullptr;
    unsigned opt_level = 0;
};

int usage_error(const char *fmt, const char *arg) {
    fputs("ksb-cross: ", stderr);
    fprintf(stderr, fmt, arg);
    fputs("\nTry 'ksb-cross --help' for more information.\n", stderr);
    return 1;
}

bool parse_level(const char *text, unsigned *level) {
    if (text[0] < '0' || text[0] > '3' || text[1] != '\0') {
        return false;
    }
    *level = (unsigned)(text[0] - '0');
    return true;
}

// 0: go on; -1: done (help shown); otherwise the exit status.
int parse_options(int argc, char **argv, options *opts) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            fputs(usage_text, stdout);
            return -1;
        } else if (strcmp(a, "-o") == 0 || strcmp(a, "-s") == 0) {
            if (i + 1 >= argc) {
                return usage_error("option %s needs an argument", a);
            }
            (a[1] == 'o' ? opts->output : opts->source_name) = argv[++i];
        } else if (strncmp(a, "-O", 2) == 0) {
            const char *rest = a + 2;
            if (*rest == '\0' && i + 1 < argc && parse_level(argv[i + 1], &opts->opt_level)) {
                i++;  // -O LEVEL
            } else if (*rest == '\0' || strspn(rest, "O") == strlen(rest)) {
                opts->opt_level = (unsigned)strlen(a) - 1;  // -O, -OO, -OOO
                if (opts->opt_level > 3) {
                    return usage_error("bad optimisation level '%s'", a);
                }
            } else if (!parse_level(rest, &opts->opt_level)) {
                return usage_error("bad optimisation level '%s'", rest);
            }
        } else if (a[0] == '-' && a[1] != '\0') {
            return usage_error("unknown option '%s'", a);
        } else if (opts->input != nullptr) {
            return usage_error("more than one input file ('%s')", a);
        } else {
            opts->input = a;
        }
    }
    if (opts->input == nullptr) {
        return usage_error("%s", "no input file");
    }
    return 0;
}

char *default_output(const char *input) {
    size_t n = strlen(input);
    if (n > 3 && strcmp(input + n - 3, ".py") == 0) {
        n -= 3;
    }
    char *out = (char *)malloc(n + 5);
    memcpy(out, input, n);
    memcpy(out + n, ".ksb", 5);
    return out;
}

char *read_file(const char *path, size_t *len) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return nullptr;
    }
    size_t alloc = 4096, n = 0;
    char *buf = (char *)malloc(alloc);
    size_t got;
    while ((got = fread(buf + n, 1, alloc - n, f)) > 0) {
        n += got;
        if (n == alloc) {
            alloc *= 2;
            buf = (char *)realloc(buf, alloc);
        }
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        free(buf);
        return nullptr;
    }
    *len = n;
    return buf;
}

// Reports go to stderr with plain LF line ends.
void stderr_strn(void *data, const char *str, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (!(str[i] == '\r' && i + 1 < len && str[i + 1] == '\n')) {
            fputc(str[i], stderr);
        }
    }
}

void vstr_strn(void *data, const char *str, size_t len) {
    vstr_add_strn((vstr_t *)data, str, len);
}

// Compiles the source into out (the .ksb bytes).
void compile_to_ksb(const options &opts, const char *src, size_t src_len, vstr_t *out) {
    qstr source_name = qstr_from_str(opts.source_name != nullptr ? opts.source_name : opts.input);
    KS_STATE_VM(ks_optimise_value) = opts.opt_level;
    ks_lexer_t *lex = ks_lexer_new_from_str_len(source_name, src, src_len, 0);
    ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
    ks_module_context_t *context = m_new0(ks_module_context_t, 1);
    context->module.base.type = &ks_type_module;
    context->module.globals = ks_globals_get();
    ks_compiled_module_t cm;
    cm.context = context;
    cm.rc = ks_compile_to_raw_code(&tree, source_name, false, context);
    const ks_print_t print = {out, vstr_strn};
    ks_raw_code_save(&cm, &print);
}

bool write_file(const char *path, const char *data, size_t len) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(data, 1, len, f) == len;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        unlink(path);
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    options opts;
    int status = parse_options(argc, argv, &opts);
    if (status != 0) {
        return status < 0 ? 0 : status;
    }
    size_t src_len = 0;
    char *src = read_file(opts.input, &src_len);
    if (src == nullptr) {
        fprintf(stderr, "ksb-cross: can't read '%s'\n", opts.input);
        return 1;
    }
    const char *output = opts.output != nullptr ? opts.output : default_output(opts.input);

    void *heap = malloc(HEAP_BYTES);
    void *pystack = malloc(PYSTACK_BYTES);
    // The collector scans the machine stack up to here: the output buffer
    // below lives in this frame.
    ks_stack_set_top(__builtin_frame_address(0));
    ks_stack_set_limit(1024 * 1024);
    ks_pystack_init(pystack, (uint8_t *)pystack + PYSTACK_BYTES);
    gc_init(heap, (uint8_t *)heap + HEAP_BYTES);
    ks_init();

    vstr_t out;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vstr_init(&out, 1024);
        compile_to_ksb(opts, src, src_len, &out);
        nlr_pop();
        if (!write_file(output, out.buf, out.len)) {
            fprintf(stderr, "ksb-cross: can't write '%s'\n", output);
            status = 1;
        }
    } else {
        const ks_print_t err = {nullptr, stderr_strn};
        ks_obj_print_exception(&err, (ks_obj_t)nlr.ret_val);
        status = 1;
    }
    gc_deinit();
    free(src);
    return status;
}
