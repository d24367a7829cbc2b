// The standalone driver shared by the lexer/parser and compiler fuzzers:
// corpus replay, and a bounded random mode that mutates seeds and splices in
// fragments of Python. See fuzz_support.h for what the including file defines.
#pragma once

#ifndef OMBRIX_LIBFUZZER

// Reads whole files into memory, one input per file. Names starting with a dot are skipped, which
// covers "." and "..". A folder that can't be opened gives an empty list rather than an error.
// Inputs keep readdir's order, so repeating a seeded random run needs the folder listed in the
// same order.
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

// Whole tokens are mixed with deliberately broken ones: a lone UTF-8 lead byte, unclosed strings,
// half-written escapes. Entries are picked by index modulo the table size, so adding or removing
// one changes what a given SEED generates.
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

// Picks one of five equally likely cases. Two of them build from fragments, so that strategy makes
// about 2 in 5 inputs.
static std::string random_input(const std::vector<std::string> &seeds) {
    // fuzz_one takes byte 0 as the mode and compiles or parses only what follows, so every
    // strategy starts from this byte.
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
            // Parallel to opens: the same index k must pair each opener with its closer, and
            // prefix forms have an empty one. With "(" and depth 2 the source is "x = ((1))".
            static const char *const closes[] = {")", "]", "}", "", "", "", "", "}'"};
            size_t k = rnd_below(KS_ARRAY_SIZE(opens));
            // Half of these inputs nest 1 to 50 levels, the other half 1 to 20000.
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
            // A seed replaces the whole string because it carries its own mode byte. Without seeds
            // the edits work on the lone random mode byte, so this case still yields inputs.
            if (!seeds.empty()) {
                s = seeds[rnd_below(seeds.size())];
            }
            size_t edits = 1 + rnd_below(8);
            for (size_t e = 0; e < edits; e++) {
                // pos may equal the size, which insert accepts as an append; erasing and
                // overwriting check for it first.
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
                            // from may also equal the size, where substr gives an empty string; a
                            // piece running past the end is cut short.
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

static int usage() {
    fprintf(stderr,
        "usage: " FUZZ_NAME " --corpus DIR...\n"
        "       " FUZZ_NAME " --random SEED SECONDS [--corpus-seed DIR] [--save DIR]\n");
    return 2;
}

int main(int argc, char **argv) {
    // Must be installed before the first run_guarded, whose alarm would otherwise end the process
    // without the message.
    signal(SIGALRM, on_alarm);
    if (argc >= 3 && strcmp(argv[1], "--corpus") == 0) {
        size_t n = 0;
        for (int i = 2; i < argc; i++) {
            for (auto &input : read_corpus(argv[i])) {
                run_guarded(input);
                n++;
            }
        }
        printf(FUZZ_NAME ": %zu corpus inputs passed\n", n);
        // Replaying nothing counts as failure, so a mistyped folder can't pass.
        return n ? 0 : 1;
    }
    if (argc >= 4 && strcmp(argv[1], "--random") == 0) {
        // Base 0 lets SEED be decimal or 0x hex. SEED 0 becomes state 1, as xorshift never leaves
        // zero.
        rng_state = (uint32_t)strtoul(argv[2], NULL, 0) * 2654435761u + 1;
        double budget = atof(argv[3]);
        std::vector<std::string> seeds;
        const char *save_dir = NULL;
        // Options are name and value pairs. Repeated --corpus-seed folders add up, while the last
        // --save wins.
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
        // One file is overwritten for each input, so after an abort it holds the failing one, mode
        // byte included, ready for --corpus.
        std::string save_path = save_dir ? std::string(save_dir) + "/last-input" : std::string();
        double elapsed;
        size_t execs = run_for(budget, save_dir ? &save_path : nullptr, [&] { return random_input(seeds); }, &elapsed);
        printf(FUZZ_NAME ": %zu executions in %.1f s, no failures\n", execs, elapsed);
        // Reached only when no input failed, since a fault aborts the process.
        return 0;
    }
    return usage();
}

#endif
