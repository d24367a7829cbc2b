// The compiled form of one function and the helpers that read it.
//
// Function data is one byte string:
//   signature   S (frame size - 1), E (exception blocks), F (scope flags),
//               A (positional args, free variables included), K (keyword-only),
//               D (positional defaults), packed into 1+ bytes;
//   size header I (bytes of the code info that follows) and N (cells);
//   code info   simple-name qstr index, A+K argument-name qstr indices,
//               line-number table;
//   cells       N bytes, the local slots to wrap in cells at frame set-up;
//   bytecode    the opcodes (py/bc0.h).
// Everything is little varints of the module's tables; the layout is shared by
// the emitter, the interpreter, the argument binder and precompiled files.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include "py/ksconfig.h"
#include "py/bc0.h"

// Scope flags stored in the signature (F) and in the raw code.
#define KS_SCOPE_FLAG_GENERATOR (0x01)
#define KS_SCOPE_FLAG_VARKEYWORDS (0x02)
#define KS_SCOPE_FLAG_VARARGS (0x04)
#define KS_SCOPE_FLAG_DEFKWARGS (0x08)
#define KS_SCOPE_FLAG_ASYNC (0x10)
#define KS_SCOPE_FLAG_SIG_MASK (0x1f)  // bits that travel in the signature

// ---- variable-length integers: big-endian 7-bit groups, bit 7 = more follows.

// Writes val to buf (at most 5 bytes; buf may be null to only count) and
// returns the number of bytes.
size_t ks_encode_uint(uint8_t *buf, ks_uint_t val);
// Signed form: the sign is bit 6 of the first group.
size_t ks_encode_sint(uint8_t *buf, ks_int_t val);

static inline ks_uint_t ks_decode_uint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    uint8_t val = *p++;
    if (KS_LIKELY((val & 0x80) == 0)) {
        // One byte: most operands (local slots, table indices, counts).
        *ptr = p;
        return val;
    }
    ks_uint_t unum = val & 0x7f;
    do {
        val = *p++;
        unum = (unum << 7) | (val & 0x7f);
    } while ((val & 0x80) != 0);
    *ptr = p;
    return unum;
}

static inline ks_uint_t ks_decode_uint_value(const uint8_t *ptr) {
    return ks_decode_uint(&ptr);
}

static inline const uint8_t *ks_decode_uint_skip(const uint8_t *ptr) {
    while ((*ptr++) & 0x80) {
    }
    return ptr;
}

static inline ks_int_t ks_decode_sint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    ks_int_t num = (*p & 0x40) ? -1 : 0;
    uint8_t val;
    do {
        val = *p++;
        num = (ks_int_t)(((ks_uint_t)num << 7) | (val & 0x7f));
    } while ((val & 0x80) != 0);
    *ptr = p;
    return num;
}

// ---- jump operands: one byte (signed: value + 64; unsigned 0-127) or two
// bytes (bit 7 of the first set: low 7 bits, then the next 8; a signed value is
// stored with 0x4000 added). The offset is relative to the end of the operand.

static inline ks_uint_t ks_bc_decode_ulab(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    ks_uint_t v = p[0];
    if (v & 0x80) {
        v = (v & 0x7f) | ((ks_uint_t)p[1] << 7);
        p += 2;
    } else {
        p += 1;
    }
    *ptr = p;
    return v;
}

static inline ks_int_t ks_bc_decode_slab(const uint8_t **ptr) {
    bool is_long = ((*ptr)[0] & 0x80) != 0;
    ks_int_t v = (ks_int_t)ks_bc_decode_ulab(ptr);
    return v - (is_long ? 0x4000 : 0x40);
}

// ---- the prelude

typedef struct _ks_bytecode_prelude_t {
    uint16_t n_state;        // frame slots: locals + maximum stack depth (at least 1)
    uint16_t n_exc_stack;    // maximum nesting of exception blocks
    uint8_t scope_flags;     // KS_SCOPE_FLAG_*
    uint16_t n_pos_args;     // A
    uint16_t n_kwonly_args;  // K
    uint16_t n_def_pos_args; // D
    uint16_t n_cell;         // N
    size_t code_info_size;   // I
    ks_uint_t qstr_block_name_idx;   // simple name, index into the module's qstr table
    const uint8_t *arg_names;        // A + K qstr-index varints
    const uint8_t *line_info;        // first byte of the line-number table
    const uint8_t *line_info_top;    // one past its end (= first cell byte)
    const uint8_t *cells;            // n_cell local slot numbers
    const uint8_t *opcodes;          // first opcode
} ks_bytecode_prelude_t;

// Signature decode: *ip advances past it.
static inline void ks_bc_prelude_sig_decode(const uint8_t **ip, size_t *S, size_t *E, size_t *F,
    size_t *A, size_t *K, size_t *D) {
    const uint8_t *p = *ip;
    uint8_t z = *p++;
    size_t s = (z >> 3) & 0xf, e = (z >> 2) & 1, f = 0, a = z & 3, k = 0, d = 0;
    if (z & 0x80) {
        // The first continuation byte (most functions have one) with its
        // shifts known; the loop takes any further ones.
        z = *p++;
        f = (z >> 6) & 1;
        s |= (size_t)((z >> 4) & 3) << 4;
        k = (z >> 3) & 1;
        a |= (size_t)((z >> 2) & 1) << 2;
        e |= (size_t)((z >> 1) & 1) << 1;
        d = z & 1;
    }
    for (unsigned n = 1; z & 0x80; ++n) {
        z = *p++;
        f |= (size_t)((z >> 6) & 1) << n;
        s |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        k |= (size_t)((z >> 3) & 1) << n;
        a |= (size_t)((z >> 2) & 1) << (2 + n);
        e |= (size_t)((z >> 1) & 1) << (1 + n);
        d |= (size_t)(z & 1) << n;
    }
    *ip = p;
    *S = s + 1;
    *E = e;
    *F = f;
    *A = a;
    *K = k;
    *D = d;
}

// Size header decode: *ip advances past it.
static inline void ks_bc_prelude_size_decode(const uint8_t **ip, size_t *I, size_t *C) {
    const uint8_t *p = *ip;
    uint8_t z = *p++;
    size_t i = (z >> 1) & 0x3f, c = z & 1;
    if (z & 0x80) {
        z = *p++;
        i |= (size_t)((z >> 1) & 0x3f) << 6;
        c |= (size_t)(z & 1) << 1;
    }
    for (unsigned n = 1; z & 0x80; ++n) {
        z = *p++;
        i |= (size_t)((z >> 1) & 0x3f) << (6 + 6 * n);
        c |= (size_t)(z & 1) << (1 + n);
    }
    *ip = p;
    *I = i;
    *C = c;
}

// Encoders used by the emitter: each calls out(env, byte) for every byte.
typedef void (*ks_bc_byte_out_t)(void *env, uint8_t b);
void ks_bc_prelude_sig_encode(size_t n_state, size_t n_exc_stack, size_t scope_flags, size_t n_pos_args,
    size_t n_kwonly_args, size_t n_def_pos_args, ks_bc_byte_out_t out, void *env);
void ks_bc_prelude_size_encode(size_t code_info_size, size_t n_cell, ks_bc_byte_out_t out, void *env);

// Decodes the whole prelude of fun_data.
void ks_bytecode_prelude_decode(const uint8_t *fun_data, ks_bytecode_prelude_t *prelude);

// Pointer to the first opcode of fun_data (skips the prelude, the code info and
// the cells).
static inline const uint8_t *ks_bytecode_skip_prelude(const uint8_t *fun_data) {
    const uint8_t *ip = fun_data;
    size_t S, E, F, A, K, D, I, C;
    ks_bc_prelude_sig_decode(&ip, &S, &E, &F, &A, &K, &D);
    ks_bc_prelude_size_decode(&ip, &I, &C);
    return ip + I + C;
}

// Source line of the bytecode at offset bc_offset from the first opcode, by the
// line-number table: entries 0LLBBBBB or 1LLLBBBB LLLLLLLL, from line 1.
static inline size_t ks_bytecode_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top,
    size_t bc_offset) {
    size_t source_line = 1;
    while (line_info < line_info_top) {
        size_t c = *line_info;
        size_t b, l;
        if ((c & 0x80) == 0) {
            b = c & 0x1f;
            l = c >> 5;
            line_info += 1;
        } else {
            b = c & 0xf;
            l = ((c << 4) & 0x700) | line_info[1];
            line_info += 2;
        }
        if (bc_offset >= b) {
            bc_offset -= b;
            source_line += l;
        } else {
            break;
        }
    }
    return source_line;
}

// Length in bytes of the instruction at ip (opcode and operands).
size_t ks_bc_instruction_len(const uint8_t *ip);
