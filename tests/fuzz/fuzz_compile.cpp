// Fuzz target for the code generator, through the lexer and the parser.
//
// One input: byte 0 chooses the input kind (bits 0-1: single, file or eval
// input; bit 2: compile as the interactive prompt does), the rest is the
// source. Every raw code produced is walked instruction by instruction (valid
// opcodes, operands inside the function data, jump targets inside the
// bytecode, child indices inside the child table) and disassembled. Each input
// gets a fresh interpreter over a small heap. Raising SyntaxError,
// IndentationError, MemoryError and the other compile-time errors is fine; any
// other exception, a crash, a sanitizer report, a malformed tree or an input
// that takes more than a few seconds is a failure (abort).
//
// Built two ways:
//  - with libFuzzer (clang, -fsanitize=fuzzer,address): LLVMFuzzerTestOneInput;
//  - as a standalone driver (any compiler), with a main() that replays a
//    corpus folder, or generates inputs from a fixed seed for a time budget:
//      fuzz_compile --corpus DIR...
//      fuzz_compile --random SEED SECONDS [--corpus-seed DIR] [--save DIR]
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
#include "py/compile.h"
#include "py/showbc.h"

#define FUZZ_HEAP_BYTES (256 * 1024)
#define FUZZ_MAX_TOKENS (1u << 20)

alignas(16) static uint8_t fuzz_heap[FUZZ_HEAP_BYTES];
alignas(16) static uint8_t fuzz_pystack[4096];

#define FUZZ_NAME "fuzz_compile"
#include "fuzz_support.h"

static const ks_obj_type_t *const accepted_errors[] = {
    &ks_type_SyntaxError,          // with IndentationError
    &ks_type_MemoryError,          // deep nesting, huge literals
    &ks_type_NotImplementedError,  // \N{...}
    &ks_type_ValueError,           // number texts
    &ks_type_OverflowError,
    &ks_type_RuntimeError,         // names too long to intern
};

static void null_print_strn(void *data, const char *str, size_t len) {
    *(size_t *)data += len;
}

// Checks one raw code and its children (iteratively).
static void check_raw_code(const ks_raw_code_t *root) {
    std::vector<const ks_raw_code_t *> todo{root};
    size_t visited = 0;
    while (!todo.empty()) {
        const ks_raw_code_t *rc = todo.back();
        todo.pop_back();
        if (++visited > FUZZ_HEAP_BYTES) {
            fail("raw code tree has a cycle");
        }
        if (rc == nullptr || rc->kind != KS_CODE_BYTECODE) {
            fail("raw code not filled");
        }
        const uint8_t *data = (const uint8_t *)rc->fun_data;
        ks_bytecode_prelude_t prelude;
        ks_bytecode_prelude_decode(data, &prelude);
        const uint8_t *end = data + rc->fun_data_len;
        if (prelude.opcodes > end || prelude.line_info > prelude.line_info_top) {
            fail("prelude overruns the function data");
        }
        if (prelude.n_state < 1) {
            fail("empty frame");
        }
        for (const uint8_t *c = prelude.cells; c < prelude.opcodes; c++) {
            if (*c >= prelude.n_state) {
                fail("cell slot outside the frame");
            }
        }
        const uint8_t *ip = prelude.opcodes;
        size_t code_len = (size_t)(end - prelude.opcodes);
        while (ip < end) {
            uint8_t op = *ip;
            if (ks_bc_is_invalid_opcode(op)) {
                fail("invalid opcode emitted");
            }
            const uint8_t *next = ip + ks_bc_instruction_len(ip);
            if (next > end) {
                fail("instruction overruns the function data");
            }
            const uint8_t *p = ip + 1;
            if (ks_bc_opcode_format(op) == KS_BC_FORMAT_OFFSET) {
                ks_int_t off = ks_bc_jump_is_signed(op) ? ks_bc_decode_slab(&p) : (ks_int_t)ks_bc_decode_ulab(&p);
                ks_int_t target = (ks_int_t)(p - prelude.opcodes) + off;
                if (target < 0 || (size_t)target > code_len) {
                    fail("jump outside the bytecode");
                }
            } else if (op == KS_BC_MAKE_FUNCTION || op == KS_BC_MAKE_FUNCTION_DEFARGS || op == KS_BC_MAKE_CLOSURE
                       || op == KS_BC_MAKE_CLOSURE_DEFARGS) {
                if (ks_decode_uint(&p) >= rc->n_children) {
                    fail("child index outside the table");
                }
            } else if ((op >= KS_BC_LOAD_FAST_N && op <= KS_BC_DELETE_DEREF)
                       && ks_decode_uint(&p) >= prelude.n_state) {
                fail("local slot outside the frame");
            }
            ip = next;
        }
        for (size_t i = 0; i < rc->n_children; i++) {
            todo.push_back(rc->children[i]);
        }
    }
}

static void run_source(int mode, const uint8_t *src, size_t len) {
    ks_test_env_init(fuzz_heap, sizeof(fuzz_heap), fuzz_pystack, sizeof(fuzz_pystack));
    ks_obj_t exc = raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(KS_QSTR__lt_stdin_gt_, (const char *)src, len, 0);
        static const ks_parse_input_kind_t kinds[] = {
            KS_PARSE_SINGLE_INPUT, KS_PARSE_FILE_INPUT, KS_PARSE_EVAL_INPUT, KS_PARSE_FILE_INPUT};
        ks_parse_tree_t tree = ks_parse(lex, kinds[mode & 3]);
        ks_module_context_t *context = m_new_obj(ks_module_context_t);
        memset(context, 0, sizeof(*context));
        ks_raw_code_t *rc = ks_compile_to_raw_code(&tree, KS_QSTR__lt_stdin_gt_, (mode & 4) != 0, context);
        check_raw_code(rc);
        size_t printed = 0;
        ks_print_t print = {&printed, null_print_strn};
        ks_bytecode_print(&print, rc, &context->constants);
        if (printed == 0) {
            fail("nothing disassembled");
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
