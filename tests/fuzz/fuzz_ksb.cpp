// Fuzz target for the .ksb loader.
//
// One input is one .ksb file. Each input gets a fresh interpreter over a small
// heap. Loading may raise ValueError with one of the loader's three messages
// (a damaged or foreign file) or MemoryError; any other exception, a crash, a
// sanitizer report or an input that takes more than a few seconds is a failure
// (abort). A file that loads must also survive the saver: saving it and loading
// the result again works, and saving that gives the same bytes.
//
// Built two ways:
//  - with libFuzzer (clang, -fsanitize=fuzzer,address): LLVMFuzzerTestOneInput;
//  - as a standalone driver (any compiler) that makes its seeds by compiling
//    Python programs with the firmware's compiler, then replays them or
//    mutates them from a fixed seed for a time budget:
//      fuzz_ksb --seeds DIR...                      (every seed, unmutated)
//      fuzz_ksb --random SEED SECONDS DIR... [--save DIR]
//      fuzz_ksb --write-seeds OUTDIR DIR...         (a corpus for libFuzzer)
//      fuzz_ksb --corpus DIR...                     (replay .ksb files)
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ks_test_env.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/persistentcode.h"

#define FUZZ_HEAP_BYTES (1024 * 1024)

alignas(16) static uint8_t fuzz_heap[FUZZ_HEAP_BYTES];
alignas(16) static uint8_t fuzz_pystack[4096];

#define FUZZ_NAME "fuzz_ksb"
#include "fuzz_support.h"

static void string_strn(void *data, const char *str, size_t len) {
    ((std::string *)data)->append(str, len);
}

// Appends the .ksb form of cm to *out (owned by a frame that is not unwound).
static void save_into(const ks_compiled_module_t *cm, std::string *out) {
    ks_print_t print = {out, string_strn};
    ks_raw_code_save(cm, &print);
}

static bool accepted_error(ks_obj_t exc) {
    if (ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_MemoryError))) {
        return true;
    }
    if (!ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_ValueError))) {
        return false;
    }
    std::string msg = raised_message(exc);
    return msg == "incompatible .ksb file" || msg == "native code in .ksb unsupported"
           || msg == "Kestrow .ksb file; use Ombrix ksb-cross";
}

static void check_input(const uint8_t *data, size_t size) {
    ks_test_env_init(fuzz_heap, sizeof(fuzz_heap), fuzz_pystack, sizeof(fuzz_pystack));
    std::string first, second;
    bool loaded = false;
    ks_obj_t exc = raised_by([&] {
        ks_compiled_module_t cm = {nullptr, nullptr};
        ks_raw_code_load_mem(data, size, &cm);
        loaded = true;
        save_into(&cm, &first);
        ks_compiled_module_t again = {nullptr, nullptr};
        ks_raw_code_load_mem((const uint8_t *)first.data(), first.size(), &again);
        save_into(&again, &second);
    });
    if (exc == KS_OBJ_NULL && second != first) {
        fail("saving a loaded file twice gives different bytes");
    }
    if (exc != KS_OBJ_NULL) {
        if (loaded && !ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(&ks_type_MemoryError))) {
            fprintf(stderr, "fuzz_ksb: a loaded file did not save and load again: %s: %s\n",
                ks_obj_get_type_str(exc), raised_message(exc).c_str());
            abort();
        }
        if (!accepted_error(exc)) {
            fprintf(stderr, "fuzz_ksb: unexpected %s: %s\n", ks_obj_get_type_str(exc), raised_message(exc).c_str());
            abort();
        }
    }
    if (KS_STATE_THREAD(nlr_jump_callback_top) != nullptr || KS_STATE_THREAD(nlr_top) != nullptr) {
        fail("handlers left registered");
    }
    ks_test_env_deinit();
}

static void fuzz_one(const uint8_t *data, size_t size) {
    check_input(data, size);
}

#ifndef OMBRIX_LIBFUZZER

// ---- the standalone driver

// Files of a folder and, one level down, of its subfolders, with the ending.
static std::vector<std::string> list_files(const std::string &dir, const char *ending) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) {
        return out;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    for (auto &n : names) {
        std::string path = dir + "/" + n;
        size_t le = strlen(ending);
        if (n.size() > le && n.compare(n.size() - le, le, ending) == 0) {
            out.push_back(path);
        } else if (DIR *sub = opendir(path.c_str())) {
            closedir(sub);
            for (auto &p : list_files(path, ending)) {
                out.push_back(p);
            }
        }
    }
    return out;
}

alignas(16) static uint8_t compile_heap[8 * 1024 * 1024];
alignas(16) static uint8_t compile_pystack[16384];

// A .ksb of a Python source, or "" when it does not compile.
static std::string compile_ksb(const std::string &src, const std::string &name) {
    ks_test_env_init(compile_heap, sizeof(compile_heap), compile_pystack, sizeof(compile_pystack));
    std::string out;
    ks_obj_t exc = raised_by([&] {
        qstr source = qstr_from_str(name.c_str());
        ks_lexer_t *lex = ks_lexer_new_from_str_len(source, src.data(), src.size(), 0);
        ks_parse_tree_t tree = ks_parse(lex, KS_PARSE_FILE_INPUT);
        ks_module_context_t *context = m_new0(ks_module_context_t, 1);
        context->module.base.type = &ks_type_module;
        context->module.globals = ks_globals_get();
        ks_compiled_module_t cm = {context, nullptr};
        cm.rc = ks_compile_to_raw_code(&tree, source, false, context);
        save_into(&cm, &out);
    });
    ks_test_env_deinit();
    return exc == KS_OBJ_NULL ? out : std::string();
}

static std::vector<std::string> make_seeds(char **dirs, int n_dirs) {
    std::vector<std::string> seeds;
    for (int i = 0; i < n_dirs; i++) {
        for (auto &path : list_files(dirs[i], ".py")) {
            std::string src;
            if (read_file(path, src)) {
                std::string ksb = compile_ksb(src, path.substr(path.rfind('/') + 1));
                if (!ksb.empty()) {
                    seeds.push_back(ksb);
                }
            }
        }
    }
    return seeds;
}

static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x7f, 0x80, 0x81, 0xff, 0x0a, 0x10, 0x23, 0x32, 0x42};

// A seed with a few edits; the header is mostly left alone so that the edits
// reach the tables and the code.
static std::string mutate(const std::vector<std::string> &seeds) {
    std::string s = seeds[rnd_below(seeds.size())];
    size_t edits = 1 + rnd_below(rnd_below(4) == 0 ? 16 : 3);
    for (size_t e = 0; e < edits; e++) {
        size_t lo = rnd_below(10) == 0 ? 0 : 4;
        size_t pos = lo + rnd_below(s.size() > lo ? s.size() - lo : 1);
        switch (rnd_below(8)) {
            case 0:  // one bit
                if (pos < s.size()) {
                    s[pos] ^= (char)(1u << rnd_below(8));
                }
                break;
            case 1:  // an interesting byte
                if (pos < s.size()) {
                    s[pos] = (char)interesting[rnd_below(sizeof(interesting))];
                }
                break;
            case 2:  // a random byte
                if (pos < s.size()) {
                    s[pos] = (char)rnd();
                }
                break;
            case 3:  // cut the end off
                if (pos < s.size()) {
                    s.resize(pos);
                }
                break;
            case 4:  // drop a few bytes
                if (pos < s.size()) {
                    s.erase(pos, 1 + rnd_below(8));
                }
                break;
            case 5: {  // insert random bytes
                size_t n = 1 + rnd_below(8);
                for (size_t i = 0; i < n; i++) {
                    s.insert(s.begin() + (pos < s.size() ? pos : s.size()), (char)rnd());
                }
                break;
            }
            case 6: {  // a large varint (a huge count or length)
                static const char big[] = {(char)0x8f, (char)0xff, (char)0xff, (char)0xff, 0x7f};
                if (pos < s.size()) {
                    s.replace(pos, 1, big, 1 + rnd_below(sizeof(big)));
                }
                break;
            }
            default: {  // splice a piece of another seed
                const std::string &o = seeds[rnd_below(seeds.size())];
                size_t from = rnd_below(o.size() + 1);
                s.insert(pos < s.size() ? pos : s.size(), o.substr(from, rnd_below(64)));
                break;
            }
        }
    }
    return s;
}

static int usage() {
    fprintf(stderr,
        "usage: fuzz_ksb --seeds PYDIR...\n"
        "       fuzz_ksb --random SEED SECONDS PYDIR... [--save DIR]\n"
        "       fuzz_ksb --write-seeds OUTDIR PYDIR...\n"
        "       fuzz_ksb --corpus DIR...\n");
    return 2;
}

int main(int argc, char **argv) {
    signal(SIGALRM, on_alarm);
    if (argc >= 3 && strcmp(argv[1], "--seeds") == 0) {
        std::vector<std::string> seeds = make_seeds(argv + 2, argc - 2);
        for (auto &s : seeds) {
            run_guarded(s);
        }
        printf("fuzz_ksb: %zu seeds passed\n", seeds.size());
        return seeds.empty() ? 1 : 0;
    }
    if (argc >= 4 && strcmp(argv[1], "--write-seeds") == 0) {
        std::vector<std::string> seeds = make_seeds(argv + 3, argc - 3);
        for (size_t i = 0; i < seeds.size(); i++) {
            std::string path = std::string(argv[2]) + "/seed" + std::to_string(i) + ".ksb";
            if (FILE *f = fopen(path.c_str(), "wb")) {
                fwrite(seeds[i].data(), 1, seeds[i].size(), f);
                fclose(f);
            }
        }
        printf("fuzz_ksb: %zu seeds written\n", seeds.size());
        return seeds.empty() ? 1 : 0;
    }
    if (argc >= 3 && strcmp(argv[1], "--corpus") == 0) {
        size_t n = 0;
        for (int i = 2; i < argc; i++) {
            for (auto &path : list_files(argv[i], "")) {
                std::string s;
                if (read_file(path, s)) {
                    run_guarded(s);
                    n++;
                }
            }
        }
        printf("fuzz_ksb: %zu corpus inputs passed\n", n);
        return 0;
    }
    if (argc >= 5 && strcmp(argv[1], "--random") == 0) {
        rng_state = (uint32_t)strtoul(argv[2], NULL, 0) * 2654435761u + 1;
        double budget = atof(argv[3]);
        const char *save_dir = NULL;
        std::vector<char *> dirs;
        for (int i = 4; i < argc; i++) {
            if (strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
                save_dir = argv[++i];
            } else {
                dirs.push_back(argv[i]);
            }
        }
        std::vector<std::string> seeds = make_seeds(dirs.data(), (int)dirs.size());
        if (seeds.empty()) {
            return usage();
        }
        std::string save_path = save_dir ? std::string(save_dir) + "/last-input.ksb" : std::string();
        double elapsed;
        size_t execs = run_for(budget, save_dir ? &save_path : nullptr, [&] { return mutate(seeds); }, &elapsed);
        printf("fuzz_ksb: %zu executions in %.1f s from %zu seeds, no failures\n", execs, elapsed, seeds.size());
        return 0;
    }
    return usage();
}

#endif
