// Fuzz target for the lexer and the parser.
//
// One input: byte 0 chooses the work (bits 0-1: single, file or eval input;
// bit 2: the lexer alone, token by token), the rest is the source. Each input
// gets a fresh interpreter over a small heap. Raising SyntaxError,
// IndentationError, MemoryError and the other compile-time errors is fine; any
// other exception, a crash, a sanitizer report, a malformed tree or an input
// that takes more than a few seconds is a failure (abort).
//
// Built two ways:
//  - with libFuzzer (clang, -fsanitize=fuzzer,address): LLVMFuzzerTestOneInput;
//  - as a standalone driver (any compiler), with a main() that replays a
//    corpus folder, or generates inputs from a fixed seed for a time budget:
//      fuzz_parse --corpus DIR...
//      fuzz_parse --random SEED SECONDS [--corpus-seed DIR] [--save DIR]
// tests/fuzz/corpus_parse holds the regression inputs that ctest replays: a
// few hand-written seeds (seed-*) and the inputs that added coverage in
// libFuzzer runs (named by their hash), in the same byte-0-then-source form.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ks_test_env.h"
#include "py/parse.h"

#define FUZZ_HEAP_BYTES (256 * 1024)
#define FUZZ_MAX_TOKENS (1u << 20)

alignas(16) static uint8_t fuzz_heap[FUZZ_HEAP_BYTES];
alignas(16) static uint8_t fuzz_pystack[4096];

static const ks_obj_type_t *const accepted_errors[] = {
    &ks_type_SyntaxError,          // with IndentationError
    &ks_type_MemoryError,          // deep nesting, huge literals
    &ks_type_NotImplementedError,  // \N{...}
    &ks_type_ValueError,           // number texts
    &ks_type_OverflowError,
    &ks_type_RuntimeError,         // names too long to intern
};

KS_NORETURN static void fail(const char *what) {
    fprintf(stderr, "fuzz_parse: %s\n", what);
    abort();
}

// Walks the tree without recursion, checking every node word.
static void check_tree(ks_parse_node_t root) {
    std::vector<ks_parse_node_t> todo{root};
    size_t visited = 0;
    while (!todo.empty()) {
        ks_parse_node_t pn = todo.back();
        todo.pop_back();
        if (++visited > 10 * FUZZ_HEAP_BYTES) {
            fail("tree has a cycle");
        }
        if (!KS_PARSE_NODE_IS_STRUCT(pn)) {
            if (KS_PARSE_NODE_IS_TOKEN(pn) && KS_PARSE_NODE_LEAF_ARG(pn) >= KS_TOKEN_NUMBER_OF) {
                fail("bad token leaf");
            }
            continue;
        }
        if (!gc_ptr_on_heap((void *)pn)) {
            fail("structure node outside the heap");
        }
        ks_parse_node_struct_t *pns = ks_parse_node_struct(pn);
        size_t kind = KS_PARSE_NODE_STRUCT_KIND(pns);
        if (kind >= KS_RULE_NUM) {
            fail("bad rule id");
        }
        if (kind == KS_RULE_const_object) {
            continue;  // holds an object, not nodes
        }
        for (size_t i = 0; i < KS_PARSE_NODE_STRUCT_NUM_NODES(pns); i++) {
            todo.push_back(pns->nodes[i]);
        }
    }
}

static void run_source(int mode, const uint8_t *src, size_t len) {
    ks_test_env_init(fuzz_heap, sizeof(fuzz_heap), fuzz_pystack, sizeof(fuzz_pystack));
    ks_obj_t exc = raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, (const char *)src, len, 0);
        if (mode & 4) {
            ks_lexer_guard_t guard;
            ks_lexer_guard_push(&guard, lex);
            size_t n = 0;
            while (lex->tok_kind != KS_TOKEN_END) {
                if (lex->tok_kind >= KS_TOKEN_NUMBER_OF || lex->vstr.len > 4 * len + 64) {
                    fail("bad token");
                }
                if (++n > FUZZ_MAX_TOKENS) {
                    fail("lexer does not reach the end");
                }
                ks_lexer_to_next(lex);
            }
            nlr_pop_jump_callback(true);
        } else {
            static const ks_parse_input_kind_t kinds[] = {
                KS_PARSE_SINGLE_INPUT, KS_PARSE_FILE_INPUT, KS_PARSE_EVAL_INPUT, KS_PARSE_FILE_INPUT};
            ks_parse_tree_t tree = ks_parse(lex, kinds[mode & 3]);
            check_tree(tree.root);
            ks_parse_tree_clear(&tree);
        }
    });
    if (exc != KS_OBJ_NULL) {
        bool ok = false;
        for (const ks_obj_type_t *t : accepted_errors) {
            ok = ok || ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(t));
        }
        if (!ok) {
            fprintf(stderr, "fuzz_parse: unexpected %s\n", ks_obj_get_type_str(exc));
            abort();
        }
    }
    if (KS_STATE_THREAD(nlr_jump_callback_top) != nullptr || KS_STATE_THREAD(nlr_top) != nullptr) {
        fail("handlers left registered");
    }
    ks_test_env_deinit();
}

#ifdef OMBRIX_LIBFUZZER
// A raise unwinds with __builtin_longjmp, which AddressSanitizer does not see:
// the dead frames' stack poisoning must be cleared before each jump, or later
// frames trip over it. Linked with --wrap for nlr_jump (mangled name below).
extern "C" void __asan_handle_no_return(void);
extern "C" KS_NORETURN void __real__Z8nlr_jumpPv(void *val);
extern "C" KS_NORETURN void __wrap__Z8nlr_jumpPv(void *val) {
    __asan_handle_no_return();
    __real__Z8nlr_jumpPv(val);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run_source(data[0], data + 1, size - 1);
    return 0;
}

#ifndef OMBRIX_LIBFUZZER

// ---- the standalone driver

static void on_alarm(int) {
    static const char msg[] = "fuzz_parse: one input took too long\n";
    (void)!write(2, msg, sizeof(msg) - 1);
    abort();
}

static void run_guarded(const std::string &input) {
    alarm(10);
    LLVMFuzzerTestOneInput((const uint8_t *)input.data(), input.size());
    alarm(0);
}

static bool read_file(const std::string &path, std::string &out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out.append(buf, n);
    }
    fclose(f);
    return true;
}

static std::vector<std::string> read_corpus(const char *dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(std::string(dir) + "/" + e->d_name);
            }
        }
        closedir(d);
    }
    std::vector<std::string> inputs;
    for (auto &n : names) {
        std::string s;
        if (read_file(n, s)) {
            inputs.push_back(s);
        }
    }
    return inputs;
}

// xorshift: the same seed gives the same inputs on every machine.
static uint32_t rng_state;
static uint32_t rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}
static size_t rnd_below(size_t n) {
    return n ? rnd() % n : 0;
}

static const char *const fragments[] = {
    "x", "y1", "_", "\xc3\xa9", "\xff", "\xc3", "errno", "const", "format", "ENOENT", "a.b", " ", "  ", "\t",
    "\n", "\r\n", "\r", "\\\n", "\\", "#c\n", ";", ":", ",", ".", "...", "->", ":=", "=", "==", "!=", "!",
    "(", ")", "[", "]", "{", "}", "+", "-", "*", "**", "/", "//", "%", "@", "<<", ">>", "&", "|", "^", "~",
    "<", ">", "<=", ">=", "+=", "**=", "//=", ">>=", "0", "1", "7", "08", "0x1f", "0b2", "1_0", "1e5", "1.",
    ".5", "2j", "1e", "9999999999999999999999", "10**10**8", "2**100", "'a'", "\"b\"", "'''t\n'''", "'\\x4'",
    "'\\u12'", "'\\N{X}'", "b'\\400'", "'\\777'", "r'\\'", "b'\\u1234'", "'unterminated", "f'{x}'",
    "f'{x!r:>4}'", "f'{a=}'", "f'{{'", "f'{'", "f'}'", "f'{x:{y}}'", "f'{d[\"k\"]}'", "rf'{x}\\n'", "f'''{\n'''",
    "False", "None", "True", "__debug__", "and", "or", "not", "in", "is", "if", "elif", "else", "for", "while",
    "def", "class", "return", "yield", "lambda", "import", "from", "as", "try", "except", "finally", "with",
    "async", "await", "global", "nonlocal", "del", "pass", "break", "continue", "raise", "assert",
    "_X = const(1)\n", "X = const(a)\n", "x = (1, 2)\n", "if x:\n    y\n", "  ", "\0",
};

static std::string random_input(const std::vector<std::string> &seeds) {
    std::string s(1, (char)rnd());  // the mode byte
    switch (rnd_below(5)) {
        case 0: {  // bytes
            size_t n = rnd_below(200);
            for (size_t i = 0; i < n; i++) {
                s += (char)rnd();
            }
            break;
        }
        case 1:
        case 2: {  // fragments
            size_t n = 1 + rnd_below(60);
            for (size_t i = 0; i < n; i++) {
                s += fragments[rnd_below(KS_ARRAY_SIZE(fragments))];
            }
            break;
        }
        case 3: {  // deep nesting
            static const char *const opens[] = {"(", "[", "{", "not ", "-", "lambda:", "x if y else ", "f'{"};
            static const char *const closes[] = {")", "]", "}", "", "", "", "", "}'"};
            size_t k = rnd_below(KS_ARRAY_SIZE(opens));
            size_t depth = 1 + rnd_below(rnd_below(2) ? 50 : 20000);
            s += "x = ";
            for (size_t i = 0; i < depth; i++) {
                s += opens[k];
            }
            s += "1";
            for (size_t i = 0; i < depth; i++) {
                s += closes[k];
            }
            break;
        }
        default: {  // a seed, mutated
            if (!seeds.empty()) {
                s = seeds[rnd_below(seeds.size())];
            }
            size_t edits = 1 + rnd_below(8);
            for (size_t e = 0; e < edits; e++) {
                size_t pos = rnd_below(s.size() + 1);
                switch (rnd_below(4)) {
                    case 0:
                        s.insert(pos, fragments[rnd_below(KS_ARRAY_SIZE(fragments))]);
                        break;
                    case 1:
                        if (pos < s.size()) {
                            s.erase(pos, 1 + rnd_below(8));
                        }
                        break;
                    case 2:
                        if (pos < s.size()) {
                            s[pos] = (char)rnd();
                        }
                        break;
                    default:
                        if (!seeds.empty()) {
                            const std::string &o = seeds[rnd_below(seeds.size())];
                            size_t from = rnd_below(o.size() + 1);
                            s.insert(pos, o.substr(from, rnd_below(64)));
                        }
                        break;
                }
            }
            break;
        }
    }
    return s;
}

static double now_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static int usage() {
    fprintf(stderr,
        "usage: fuzz_parse --corpus DIR...\n"
        "       fuzz_parse --random SEED SECONDS [--corpus-seed DIR] [--save DIR]\n");
    return 2;
}

int main(int argc, char **argv) {
    signal(SIGALRM, on_alarm);
    if (argc >= 3 && strcmp(argv[1], "--corpus") == 0) {
        size_t n = 0;
        for (int i = 2; i < argc; i++) {
            for (auto &input : read_corpus(argv[i])) {
                run_guarded(input);
                n++;
            }
        }
        printf("fuzz_parse: %zu corpus inputs passed\n", n);
        return n ? 0 : 1;
    }
    if (argc >= 4 && strcmp(argv[1], "--random") == 0) {
        rng_state = (uint32_t)strtoul(argv[2], NULL, 0) * 2654435761u + 1;
        double budget = atof(argv[3]);
        std::vector<std::string> seeds;
        const char *save_dir = NULL;
        for (int i = 4; i + 1 < argc; i += 2) {
            if (strcmp(argv[i], "--corpus-seed") == 0) {
                auto more = read_corpus(argv[i + 1]);
                seeds.insert(seeds.end(), more.begin(), more.end());
            } else if (strcmp(argv[i], "--save") == 0) {
                save_dir = argv[i + 1];
            } else {
                return usage();
            }
        }
        double start = now_seconds();
        size_t execs = 0;
        while (now_seconds() - start < budget) {
            std::string input = random_input(seeds);
            if (save_dir) {
                // Written before running, so a crash leaves its reproducer behind.
                std::string path = std::string(save_dir) + "/last-input";
                if (FILE *f = fopen(path.c_str(), "wb")) {
                    fwrite(input.data(), 1, input.size(), f);
                    fclose(f);
                }
            }
            run_guarded(input);
            execs++;
            if (execs % 100000 == 0) {
                printf("fuzz_parse: %zu executions, %.0f s\n", execs, now_seconds() - start);
                fflush(stdout);
            }
        }
        printf("fuzz_parse: %zu executions in %.1f s, no failures\n", execs, now_seconds() - start);
        return 0;
    }
    return usage();
}

#endif
