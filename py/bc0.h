// Opcode numbers of the bytecode and their operand encodings.
//
// Operands follow the opcode byte: a qstr index (varint into the module's qstr
// table), an unsigned varint, a signed varint (only LOAD_CONST_SMALL_INT), or a
// jump offset of one or two bytes relative to the end of the instruction.
// Jump opcodes up to POP_JUMP_IF_FALSE carry a signed offset, the rest of the
// jump group an unsigned (forward) one. MAKE_CLOSURE* and UNWIND_JUMP have one
// extra raw byte after their operand. Small integers, short local indices and
// every unary and binary operator have one-byte forms.
#pragma once

#include <stdint.h>

// Operand classes, used to decode and skip instructions.
#define KS_BC_FORMAT_BYTE (0)      // opcode only
#define KS_BC_FORMAT_QSTR (1)      // opcode, qstr index varint
#define KS_BC_FORMAT_VAR_UINT (2)  // opcode, varint (signed for LOAD_CONST_SMALL_INT)
#define KS_BC_FORMAT_OFFSET (3)    // opcode, 1- or 2-byte jump offset

#define KS_BC_LOAD_CONST_STRING (0x10)
#define KS_BC_LOAD_NAME (0x11)
#define KS_BC_LOAD_GLOBAL (0x12)
#define KS_BC_LOAD_ATTR (0x13)
#define KS_BC_LOAD_METHOD (0x14)
#define KS_BC_LOAD_SUPER_METHOD (0x15)  // super, cls, self -> meth, self
#define KS_BC_STORE_NAME (0x16)
#define KS_BC_STORE_GLOBAL (0x17)
#define KS_BC_STORE_ATTR (0x18)
#define KS_BC_DELETE_NAME (0x19)
#define KS_BC_DELETE_GLOBAL (0x1a)
#define KS_BC_IMPORT_NAME (0x1b)
#define KS_BC_IMPORT_FROM (0x1c)

#define KS_BC_MAKE_CLOSURE (0x20)          // child, then byte n_closed
#define KS_BC_MAKE_CLOSURE_DEFARGS (0x21)  // child, then byte n_closed
#define KS_BC_LOAD_CONST_SMALL_INT (0x22)  // signed varint
#define KS_BC_LOAD_CONST_OBJ (0x23)
#define KS_BC_LOAD_FAST_N (0x24)
#define KS_BC_LOAD_DEREF (0x25)
#define KS_BC_STORE_FAST_N (0x26)
#define KS_BC_STORE_DEREF (0x27)
#define KS_BC_DELETE_FAST (0x28)
#define KS_BC_DELETE_DEREF (0x29)
#define KS_BC_BUILD_TUPLE (0x2a)
#define KS_BC_BUILD_LIST (0x2b)
#define KS_BC_BUILD_MAP (0x2c)
#define KS_BC_BUILD_SET (0x2d)
#define KS_BC_BUILD_SLICE (0x2e)
#define KS_BC_STORE_COMP (0x2f)
#define KS_BC_UNPACK_SEQUENCE (0x30)
#define KS_BC_UNPACK_EX (0x31)
#define KS_BC_MAKE_FUNCTION (0x32)
#define KS_BC_MAKE_FUNCTION_DEFARGS (0x33)
#define KS_BC_CALL_FUNCTION (0x34)
#define KS_BC_CALL_FUNCTION_VAR_KW (0x35)
#define KS_BC_CALL_METHOD (0x36)
#define KS_BC_CALL_METHOD_VAR_KW (0x37)

#define KS_BC_UNWIND_JUMP (0x40)  // signed offset, then byte count (bit 7: drop a for iterator)
#define KS_BC_JUMP (0x42)
#define KS_BC_POP_JUMP_IF_TRUE (0x43)
#define KS_BC_POP_JUMP_IF_FALSE (0x44)
#define KS_BC_JUMP_IF_TRUE_OR_POP (0x45)
#define KS_BC_JUMP_IF_FALSE_OR_POP (0x46)
#define KS_BC_SETUP_WITH (0x47)
#define KS_BC_SETUP_EXCEPT (0x48)
#define KS_BC_SETUP_FINALLY (0x49)
#define KS_BC_POP_EXCEPT_JUMP (0x4a)
#define KS_BC_FOR_ITER (0x4b)

#define KS_BC_LOAD_CONST_FALSE (0x50)
#define KS_BC_LOAD_CONST_NONE (0x51)
#define KS_BC_LOAD_CONST_TRUE (0x52)
#define KS_BC_LOAD_NULL (0x53)
#define KS_BC_LOAD_BUILD_CLASS (0x54)
#define KS_BC_LOAD_SUBSCR (0x55)
#define KS_BC_STORE_SUBSCR (0x56)
#define KS_BC_DUP_TOP (0x57)
#define KS_BC_DUP_TOP_TWO (0x58)
#define KS_BC_POP_TOP (0x59)
#define KS_BC_ROT_TWO (0x5a)
#define KS_BC_ROT_THREE (0x5b)
#define KS_BC_WITH_CLEANUP (0x5c)
#define KS_BC_END_FINALLY (0x5d)
#define KS_BC_GET_ITER (0x5e)
#define KS_BC_GET_ITER_STACK (0x5f)
#define KS_BC_STORE_MAP (0x62)
#define KS_BC_RETURN_VALUE (0x63)
#define KS_BC_RAISE_LAST (0x64)
#define KS_BC_RAISE_OBJ (0x65)
#define KS_BC_RAISE_FROM (0x66)
#define KS_BC_YIELD_VALUE (0x67)
#define KS_BC_YIELD_FROM (0x68)
#define KS_BC_IMPORT_STAR (0x69)

#define KS_BC_LOAD_CONST_SMALL_INT_MULTI (0x70)  // 0x70-0xaf: the value is opcode - 0x80
#define KS_BC_LOAD_CONST_SMALL_INT_MULTI_NUM (64)
#define KS_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS (16)
#define KS_BC_LOAD_FAST_MULTI (0xb0)   // 0xb0-0xbf: locals 0-15
#define KS_BC_LOAD_FAST_MULTI_NUM (16)
#define KS_BC_STORE_FAST_MULTI (0xc0)  // 0xc0-0xcf
#define KS_BC_STORE_FAST_MULTI_NUM (16)
#define KS_BC_UNARY_OP_MULTI (0xd0)    // 0xd0-0xd3: positive, negative, invert, not
#define KS_BC_UNARY_OP_MULTI_NUM (4)
#define KS_BC_BINARY_OP_MULTI (0xd7)   // 0xd7-0xf9: binary operators 0-34
#define KS_BC_BINARY_OP_MULTI_NUM (35)

// STORE_COMP operand: collection kind in bits 0-1, distance from the top above.
#define KS_BC_STORE_COMP_LIST (0)
#define KS_BC_STORE_COMP_DICT (1)
#define KS_BC_STORE_COMP_SET (2)

// UNWIND_JUMP count byte: bit 7 asks to drop a four-slot for-loop iterator.
#define KS_BC_UNWIND_DROP_ITER (0x80)

// True for a byte that is no opcode at all.
static inline bool ks_bc_is_invalid_opcode(uint8_t op) {
    return op < 0x10 || (op >= 0x1d && op <= 0x1f) || (op >= 0x38 && op <= 0x3f) || op == 0x41
           || (op >= 0x4c && op <= 0x4f) || op == 0x60 || op == 0x61 || (op >= 0x6a && op <= 0x6f)
           || (op >= 0xd4 && op <= 0xd6) || op >= 0xfa;
}

// Operand class of a valid opcode.
static inline int ks_bc_opcode_format(uint8_t op) {
    if (op >= 0x10 && op <= 0x1c) {
        return KS_BC_FORMAT_QSTR;
    }
    if (op >= 0x20 && op <= 0x37) {
        return KS_BC_FORMAT_VAR_UINT;
    }
    if (op >= 0x40 && op <= 0x4b) {
        return KS_BC_FORMAT_OFFSET;
    }
    return KS_BC_FORMAT_BYTE;
}

// Jump opcodes whose offset is signed (may go backwards).
static inline bool ks_bc_jump_is_signed(uint8_t op) {
    return op <= KS_BC_POP_JUMP_IF_FALSE;
}

// Opcodes followed by one extra raw byte after their operand.
static inline bool ks_bc_has_extra_byte(uint8_t op) {
    return op == KS_BC_MAKE_CLOSURE || op == KS_BC_MAKE_CLOSURE_DEFARGS || op == KS_BC_UNWIND_JUMP;
}
