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

#define FUZZ_NAME "fuzz_parse"
#include "fuzz_support.h"

static const ks_obj_type_t *const accepted_errors[] = {
    &ks_type_SyntaxError,          // with IndentationError
    &ks_type_MemoryError,          // deep nesting, huge literals
    &ks_type_NotImplementedError,  // \N{...}
    &ks_type_ValueError,           // number texts
    &ks_type_OverflowError,
    &ks_type_RuntimeError,         // names too long to intern
};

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
    fuzz_expect_accepted(exc, accepted_errors, KS_ARRAY_SIZE(accepted_errors));
    if (KS_STATE_THREAD(nlr_jump_callback_top) != nullptr || KS_STATE_THREAD(nlr_top) != nullptr) {
        fail("handlers left registered");
    }
    ks_test_env_deinit();
}

static void fuzz_one(const uint8_t *data, size_t size) {
    if (size > 0) {
        run_source(data[0], data + 1, size - 1);
    }
}

#include "fuzz_driver.h"
