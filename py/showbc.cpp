// The disassembler: prints a raw code and its children, one instruction a
// line as "line offset: bytes | MNEMONIC operands", after a header with the
// prelude's sizes, the argument names and the raw line-number table. Names
// and constants are looked up in the module's tables.
#include "py/showbc.h"
#include "py/bc0.h"
#include "py/runtime.h"
#include <stdio.h>

// Prints code for people to read, working from the outside in. ks_bytecode_print walks the tree of
// raw codes, ks_bytecode_print_code decodes one prelude and steps through its opcodes, and
// print_instruction renders a single instruction and returns the address of the next. That address
// drives the loop, so each operand must be consumed in full even when it is not shown. The
// module's tables are optional: without them, names fall back to KS_QSTR_ and constant objects are
// left out.
static const char *const opcode_names_10[] = {
    "LOAD_CONST_STRING", "LOAD_NAME", "LOAD_GLOBAL", "LOAD_ATTR", "LOAD_METHOD", "LOAD_SUPER_METHOD",
    "STORE_NAME", "STORE_GLOBAL", "STORE_ATTR", "DELETE_NAME", "DELETE_GLOBAL", "IMPORT_NAME", "IMPORT_FROM",
};
// The position is the opcode minus 0x20, so the 24 entries reach 0x37. A new opcode needs its name
// at the matching index and the range in opcode_name adjusted.
static const char *const opcode_names_20[] = {
    "MAKE_CLOSURE", "MAKE_CLOSURE_DEFARGS", "LOAD_CONST_SMALL_INT", "LOAD_CONST_OBJ", "LOAD_FAST_N",
    "LOAD_DEREF", "STORE_FAST_N", "STORE_DEREF", "DELETE_FAST", "DELETE_DEREF", "BUILD_TUPLE", "BUILD_LIST",
    "BUILD_MAP", "BUILD_SET", "BUILD_SLICE", "STORE_COMP", "UNPACK_SEQUENCE", "UNPACK_EX", "MAKE_FUNCTION",
    "MAKE_FUNCTION_DEFARGS", "CALL_FUNCTION", "CALL_FUNCTION_VAR_KW", "CALL_METHOD", "CALL_METHOD_VAR_KW",
};
// The "?" holds the place of 0x41, which keeps JUMP at 0x42.
static const char *const opcode_names_40[] = {
    "UNWIND_JUMP", "?", "JUMP", "POP_JUMP_IF_TRUE", "POP_JUMP_IF_FALSE", "JUMP_IF_TRUE_OR_POP",
    "JUMP_IF_FALSE_OR_POP", "SETUP_WITH", "SETUP_EXCEPT", "SETUP_FINALLY", "POP_EXCEPT_JUMP", "FOR_ITER",
};
// Covers 0x50 to 0x69; the two "?" entries stand at 0x60 and 0x61.
static const char *const opcode_names_50[] = {
    "LOAD_CONST_FALSE", "LOAD_CONST_NONE", "LOAD_CONST_TRUE", "LOAD_NULL", "LOAD_BUILD_CLASS", "LOAD_SUBSCR",
    "STORE_SUBSCR", "DUP_TOP", "DUP_TOP_TWO", "POP_TOP", "ROT_TWO", "ROT_THREE", "WITH_CLEANUP", "END_FINALLY",
    "GET_ITER", "GET_ITER_STACK", "?", "?", "STORE_MAP", "RETURN_VALUE", "RAISE_LAST", "RAISE_OBJ", "RAISE_FROM",
    "YIELD_VALUE", "YIELD_FROM", "IMPORT_STAR",
};

static const char *opcode_name(uint8_t op) {
    if (op >= 0x10 && op <= 0x1c) {
        return opcode_names_10[op - 0x10];
    }
    if (op >= 0x20 && op <= 0x37) {
        return opcode_names_20[op - 0x20];
    }
    if (op >= 0x40 && op <= 0x4b) {
        return opcode_names_40[op - 0x40];
    }
    if (op >= 0x50 && op <= 0x69) {
        return opcode_names_50[op - 0x50];
    }
    // From here on, one mnemonic serves a whole range of opcodes, and print_instruction recovers
    // the operand from the opcode itself. The first three tests rely on the ranges following one
    // another, since each ends where the next begins.
    if (op >= KS_BC_LOAD_CONST_SMALL_INT_MULTI && op < KS_BC_LOAD_FAST_MULTI) {
        return "LOAD_CONST_SMALL_INT";
    }
    if (op >= KS_BC_LOAD_FAST_MULTI && op < KS_BC_STORE_FAST_MULTI) {
        return "LOAD_FAST";
    }
    if (op >= KS_BC_STORE_FAST_MULTI && op < KS_BC_UNARY_OP_MULTI) {
        return "STORE_FAST";
    }
    if (op >= KS_BC_UNARY_OP_MULTI && op < KS_BC_UNARY_OP_MULTI + KS_BC_UNARY_OP_MULTI_NUM) {
        return "UNARY_OP";
    }
    if (op >= KS_BC_BINARY_OP_MULTI && op < KS_BC_BINARY_OP_MULTI + KS_BC_BINARY_OP_MULTI_NUM) {
        return "BINARY_OP";
    }
    return "INVALID";
}

// idx must lie within the module's table; it is not checked here.
static qstr table_qstr(const ks_module_constants_t *cm, ks_uint_t idx) {
    return cm != nullptr ? (qstr)cm->qstr_table[idx] : KS_QSTR_;
}

// One instruction at ip; returns the next.
static const uint8_t *print_instruction(const ks_print_t *print, const uint8_t *code_start, const uint8_t *ip,
    const ks_module_constants_t *cm) {
    // Kept so that the raw bytes can be printed once decoding has shown where the instruction
    // ends.
    const uint8_t *start = ip;
    uint8_t op = *ip++;
    const char *name = opcode_name(op);
    // operands, rendered after the raw bytes
    char args[64];
    // Stays empty for instructions without an operand. Long names are cut by snprintf: after the
    // leading space, 62 characters fit.
    args[0] = 0;
    ks_obj_t const_obj = KS_OBJ_NULL;
    switch (ks_bc_opcode_format(op)) {
        case KS_BC_FORMAT_QSTR: {
            ks_uint_t idx = ks_decode_uint(&ip);
            // For IMPORT_STAR the operand has been read to move ip on, but no name is shown.
            snprintf(args, sizeof(args), " %s", op == KS_BC_IMPORT_STAR ? "" : qstr_str(table_qstr(cm, idx)));
            break;
        }
        case KS_BC_FORMAT_VAR_UINT:
            if (op == KS_BC_LOAD_CONST_SMALL_INT) {
                snprintf(args, sizeof(args), " %ld", (long)ks_decode_sint(&ip));
            } else {
                ks_uint_t v = ks_decode_uint(&ip);
                if (op == KS_BC_MAKE_CLOSURE || op == KS_BC_MAKE_CLOSURE_DEFARGS) {
                    // The closure forms carry an extra byte after the integer. v is decoded in its
                    // own statement, so ip already points at that byte.
                    snprintf(args, sizeof(args), " %lu %u", (unsigned long)v, *ip++);
                } else if (op >= KS_BC_CALL_FUNCTION && op <= KS_BC_CALL_METHOD_VAR_KW) {
                    // Two counts are packed into one integer, the first in the low 8 bits: 0x0203
                    // prints as "3 2".
                    snprintf(args, sizeof(args), " %lu %lu", (unsigned long)(v & 0xff), (unsigned long)(v >> 8));
                } else if (op == KS_BC_UNPACK_EX) {
                    snprintf(args, sizeof(args), " %lu %lu", (unsigned long)(v & 0xff), (unsigned long)(v >> 8));
                } else {
                    snprintf(args, sizeof(args), " %lu", (unsigned long)v);
                    if (op == KS_BC_LOAD_CONST_OBJ && cm != nullptr) {
                        // Only remembered here; its repr can be of any length, so it is printed
                        // straight to the output later instead of into args.
                        const_obj = cm->obj_table[v];
                    }
                }
            }
            break;
        case KS_BC_FORMAT_OFFSET: {
            ks_int_t off = ks_bc_jump_is_signed(op) ? ks_bc_decode_slab(&ip) : (ks_int_t)ks_bc_decode_ulab(&ip);
            // Offsets count from the byte after the encoded offset: with ip at 12 and an offset of
            // 5, the target is 17. Signed ones can lead backwards.
            long target = (long)((ip - code_start) + off);
            if (op == KS_BC_UNWIND_JUMP) {
                // The target was computed before this extra byte is read, so it does not count the
                // byte.
                snprintf(args, sizeof(args), " %ld %u", target, *ip++);
            } else {
                snprintf(args, sizeof(args), " %ld", target);
            }
            break;
        }
        default:
            if (op >= KS_BC_LOAD_CONST_SMALL_INT_MULTI && op < KS_BC_LOAD_FAST_MULTI) {
                // The value is the distance from 0x80, so an opcode of this group below that
                // stands for a negative number.
                snprintf(args, sizeof(args), " %d", (int)op - 0x80);
            } else if (op >= KS_BC_LOAD_FAST_MULTI && op < KS_BC_UNARY_OP_MULTI) {
                // Serves loads and stores alike, as the two ranges adjoin; the low four bits are
                // the slot.
                snprintf(args, sizeof(args), " %d", op & 0xf);
            } else if (op >= KS_BC_UNARY_OP_MULTI && op < KS_BC_UNARY_OP_MULTI + KS_BC_UNARY_OP_MULTI_NUM) {
                snprintf(args, sizeof(args), " %d", op - KS_BC_UNARY_OP_MULTI);
            } else if (op >= KS_BC_BINARY_OP_MULTI && op < KS_BC_BINARY_OP_MULTI + KS_BC_BINARY_OP_MULTI_NUM) {
                snprintf(args, sizeof(args), " %d", op - KS_BC_BINARY_OP_MULTI);
            }
            break;
    }
    // Measured from the first opcode, the same base as jump targets, so a printed target can be
    // looked up among these offsets.
    ks_printf(print, "%u:", (unsigned)(start - code_start));
    for (const uint8_t *p = start; p < ip; p++) {
        ks_printf(print, " %02x", *p);
    }
    ks_printf(print, " | %s%s", name, args);
    if (const_obj != KS_OBJ_NULL) {
        ks_print_str(print, " ");
        ks_obj_print_helper(print, const_obj, PRINT_REPR);
    }
    ks_print_str(print, "\n");
    return ip;
}

// len covers the whole of fun_data, prelude included, which is why the end is measured from
// fun_data and not from the opcodes.
void ks_bytecode_print_code(const ks_print_t *print, const uint8_t *fun_data, size_t len,
    const ks_module_constants_t *cm) {
    ks_bytecode_prelude_t prelude;
    ks_bytecode_prelude_decode(fun_data, &prelude);
    ks_printf(print, "code %s: state %u exc %u flags 0x%02x args %u kwonly %u defaults %u\n",
        qstr_str(table_qstr(cm, prelude.qstr_block_name_idx)), prelude.n_state, prelude.n_exc_stack,
        prelude.scope_flags, prelude.n_pos_args, prelude.n_kwonly_args, prelude.n_def_pos_args);
    ks_print_str(print, "args:");
    const uint8_t *p = prelude.arg_names;
    // Name indexes have variable length and can only be read in sequence, positional parameters
    // before keyword-only ones. *args and **kwargs are not in these counts.
    for (size_t i = 0; i < (size_t)prelude.n_pos_args + prelude.n_kwonly_args; i++) {
        ks_printf(print, " %s", qstr_str(table_qstr(cm, ks_decode_uint(&p))));
    }
    ks_print_str(print, "\ncells:");
    // The cell list has no count of its own: it runs up to the first opcode, one byte per entry.
    for (const uint8_t *c = prelude.cells; c < prelude.opcodes; c++) {
        ks_printf(print, " %u", *c);
    }
    ks_print_str(print, "\nlines:");
    for (const uint8_t *l = prelude.line_info; l < prelude.line_info_top; l++) {
        ks_printf(print, " %02x", *l);
    }
    ks_print_str(print, "\n");
    const uint8_t *ip = prelude.opcodes;
    const uint8_t *end = fun_data + len;
    while (ip < end) {
        // The line table is looked up by offset from the first opcode, not from the start of
        // fun_data.
        size_t line = ks_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, (size_t)(ip - prelude.opcodes));
        ks_printf(print, "%u ", (unsigned)line);
        ip = print_instruction(print, prelude.opcodes, ip, cm);
    }
}

void ks_bytecode_print(const ks_print_t *print, const void *descr, const ks_module_constants_t *cm) {
    const ks_raw_code_t *rc = (const ks_raw_code_t *)descr;
    // Returning here also skips the children of a raw code that is not bytecode.
    if (rc->kind != KS_CODE_BYTECODE) {
        ks_print_str(print, "code (not bytecode)\n");
        return;
    }
    ks_bytecode_print_code(print, (const uint8_t *)rc->fun_data, rc->fun_data_len, cm);
    // Children follow their parent depth first and use the same cm, since the tables belong to the
    // whole module.
    for (size_t i = 0; i < rc->n_children; i++) {
        ks_bytecode_print(print, rc->children[i], cm);
    }
}
