// Encoders and decoders of the function-data layout described in py/bc.h.
#include "py/bc.h"

// Collects 7-bit groups lowest first in tmp, then copies them out reversed, with bit 7 on each
// byte but the last. 300 gives groups 0x2c and 0x02 and is written as 0x82 0x2c.
size_t ks_encode_uint(uint8_t *buf, ks_uint_t val) {
    uint8_t tmp[8];
    size_t n = 0;
    // Testing at the bottom makes 0 produce one byte instead of none.
    do {
        tmp[n++] = (uint8_t)(val & 0x7f);
        val >>= 7;
    } while (val != 0);
    if (buf != nullptr) {
        for (size_t i = 0; i < n; i++) {
            buf[i] = tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0);
        }
    }
    return n;
}

size_t ks_encode_sint(uint8_t *buf, ks_int_t val) {
    uint8_t tmp[8];
    size_t n = 0;
    ks_int_t v = val;
    do {
        tmp[n++] = (uint8_t)(v & 0x7f);
        v >>= 7;  // arithmetic shift keeps the sign
    } while (v != 0 && v != -1);
    // The top group's bit 6 must read as the sign.
    if (val >= 0 && (tmp[n - 1] & 0x40) != 0) {
        // 64 leaves the single group 0x40, which would decode as -64; the zero group on top makes
        // it 0x80 0x40.
        tmp[n++] = 0x00;
    } else if (val < 0 && (tmp[n - 1] & 0x40) == 0) {
        // Likewise -65 leaves 0x3f, which would decode as 63, and becomes 0xff 0x3f.
        tmp[n++] = 0x7f;
    }
    if (buf != nullptr) {
        for (size_t i = 0; i < n; i++) {
            buf[i] = tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0);
        }
    }
    return n;
}

void ks_bc_prelude_sig_encode(size_t n_state, size_t n_exc_stack, size_t scope_flags, size_t n_pos_args,
    size_t n_kwonly_args, size_t n_def_pos_args, ks_bc_byte_out_t out, void *env) {
    // n_state must be at least 1, or S wraps round to a huge value.
    size_t S = n_state - 1, E = n_exc_stack, F = scope_flags & KS_SCOPE_FLAG_SIG_MASK;
    size_t A = n_pos_args, K = n_kwonly_args, D = n_def_pos_args;
    uint8_t z = (uint8_t)(((S & 0xf) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    // z is held back one step because bit 7 depends on whether bits remain. F, K and D have no
    // place in the first byte, so a nonzero one forces a second. With n_state 20 and the rest 0, S
    // is 19 and the bytes are 0x98 0x10.
    while (S | E | F | A | K | D) {
        out(env, 0x80 | z);
        z = (uint8_t)(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    out(env, z);
}

void ks_bc_prelude_size_encode(size_t code_info_size, size_t n_cell, ks_bc_byte_out_t out, void *env) {
    size_t I = code_info_size, C = n_cell;
    for (;;) {
        uint8_t z = (uint8_t)(((I & 0x3f) << 1) | (C & 1));
        I >>= 6;
        C >>= 1;
        // Tested after the shifts, so two zero inputs still emit one byte. I = 100 with C = 3
        // gives 0xc9 0x03.
        if (I | C) {
            out(env, 0x80 | z);
        } else {
            out(env, z);
            break;
        }
    }
}

void ks_bytecode_prelude_decode(const uint8_t *fun_data, ks_bytecode_prelude_t *prelude) {
    const uint8_t *ip = fun_data;
    size_t S, E, F, A, K, D, I, C;
    ks_bc_prelude_sig_decode(&ip, &S, &E, &F, &A, &K, &D);
    ks_bc_prelude_size_decode(&ip, &I, &C);
    prelude->n_state = (uint16_t)S;
    prelude->n_exc_stack = (uint16_t)E;
    prelude->scope_flags = (uint8_t)F;
    prelude->n_pos_args = (uint16_t)A;
    prelude->n_kwonly_args = (uint16_t)K;
    prelude->n_def_pos_args = (uint16_t)D;
    prelude->n_cell = (uint16_t)C;
    prelude->code_info_size = I;
    const uint8_t *info = ip;
    prelude->qstr_block_name_idx = ks_decode_uint(&ip);
    prelude->arg_names = ip;
    for (size_t i = 0; i < A + K; i++) {
        ip = ks_decode_uint_skip(ip);
    }
    prelude->line_info = ip;
    prelude->line_info_top = info + I;
    prelude->cells = info + I;
    prelude->opcodes = info + I + C;
}

size_t ks_bc_instruction_len(const uint8_t *ip) {
    const uint8_t *p = ip;
    uint8_t op = *p++;
    switch (ks_bc_opcode_format(op)) {
        case KS_BC_FORMAT_QSTR:
        case KS_BC_FORMAT_VAR_UINT:
            p = ks_decode_uint_skip(p);
            break;
        case KS_BC_FORMAT_OFFSET:
            p += (*p & 0x80) ? 2 : 1;
            break;
        default:
            break;
    }
    // Added after the operand: UNWIND_JUMP with a one-byte offset is 3 bytes long.
    if (ks_bc_has_extra_byte(op)) {
        p += 1;
    }
    return (size_t)(p - ip);
}
