// Set-up for the compiler tests: a heap, the interned strings, and helpers
// that parse and compile a source text and hand back its disassembly or the
// message of the SyntaxError it raised.
#pragma once

#include "heap_support.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/showbc.h"
#include <string>

class CompileTest : public ObjModelTest {
protected:
    alignas(8) static inline uint8_t pystack[4096];
    void SetUp() override {
        ObjModelTest::SetUp();
        ks_pystack_init(pystack, pystack + sizeof(pystack));
        ks_init();
    }
};

// A print sink into a std::string (outside the heap: disassemblies can be large).
static inline void string_print_strn(void *data, const char *str, size_t len) {
    ((std::string *)data)->append(str, len);
}

// Parses and compiles src (file input unless told otherwise); the raw code and
// the module tables go to *rc and *context.
static inline ks_obj_t compile_source(const std::string &src, ks_raw_code_t **rc, ks_module_context_t *context,
    ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT, bool is_repl = false) {
    return raised_by([&] {
        ks_lexer_t *lex = ks_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        ks_parse_tree_t tree = ks_parse(lex, kind);
        memset(context, 0, sizeof(*context));
        *rc = ks_compile_to_raw_code(&tree, qstr_from_str("<test>"), is_repl, context);
    });
}

// The disassembly of src, or "SyntaxError: <message> line N" / "<Type>: ...".
static inline std::string disassemble(const std::string &src, ks_parse_input_kind_t kind = KS_PARSE_FILE_INPUT,
    bool is_repl = false) {
    ks_raw_code_t *rc = nullptr;
    ks_module_context_t context;
    ks_obj_t exc = compile_source(src, &rc, &context, kind, is_repl);
    if (exc != KS_OBJ_NULL) {
        std::string out = qstr_str(ks_obj_get_type(exc)->name);
        out += ": " + exc_message(exc);
        size_t n;
        size_t *values;
        ks_obj_exception_get_traceback(exc, &n, &values);
        if (n >= 3) {
            out += " line " + std::to_string(values[n - 2]);
        }
        return out;
    }
    std::string s;
    ks_print_t print = {&s, string_print_strn};
    ks_bytecode_print(&print, rc, &context.constants);
    return s;
}
