// The disassembler used by tests and by the board's --dis option.
#pragma once

#include "py/emitglue.h"

// Prints the raw code descr (a ks_raw_code_t) and, after it, its children in
// table order. cm gives the names and constants (may be null: names print
// empty).
void ks_bytecode_print(const ks_print_t *print, const void *descr, const ks_module_constants_t *cm);
// One function's data of len bytes.
void ks_bytecode_print_code(const ks_print_t *print, const uint8_t *fun_data, size_t len,
    const ks_module_constants_t *cm);
