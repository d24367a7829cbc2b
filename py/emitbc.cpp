// The bytecode emitter. Every byte goes through two write routines, one for the
// code-info region (signature, size header, names, line table, cells) and one
// for the bytecode; before the emit pass they only advance offsets. Jumps are
// three bytes in the stack-size pass and shrink to two where the offset fits
// one byte from the code-size pass on; forward labels use the previous pass's
// positions, so sizes only shrink and the emit pass is repeated until stable.
// After an unconditional jump, return or raise nothing is written until the
// next label (stack accounting continues).
#include "py/emit.h"
#include "py/bc0.h"
#include "py/runtime.h"

// A pass reads what the one before it left here: label_offsets, n_info, n_cell and the two sizes
// survive ks_emit_bc_start_pass, while the depth, the flags and the write offsets are reset.
struct _ks_emit_t {
    uint8_t pass;
    bool suppress;
    bool overflow;  // a two-byte jump offset did not fit this pass
    // The maximum reached is kept apart, in scope->stack_size.
    ks_int_t stack_size;  // current depth
    scope_t *scope;
    ks_emit_common_t *emit_common;

    // Bytecode offset and line of the newest line-table entry; the next entry stores only the
    // differences from them.
    size_t last_source_line_offset;
    size_t last_source_line;

    size_t max_num_labels;
    // Bytecode offset of each label; until a label is placed in the current pass, its slot still
    // holds the previous pass's offset.
    size_t *label_offsets;

    size_t code_info_offset;
    // Also the place in code_base where the bytecode begins.
    size_t code_info_size;
    size_t code_info_start;  // where the simple name begins
    size_t bytecode_offset;
    size_t bytecode_size;
    size_t n_info;  // bytes of name, argument names and line table
    size_t n_cell;
    uint8_t *code_base;  // code_info_size + bytecode_size bytes, from the code-size pass
    // Bytes allocated for code_base; may exceed the two sizes once jumps have shrunk.
    size_t code_alloc;
};

ks_emit_t *emit_bc_new(ks_emit_common_t *emit_common) {
    ks_emit_t *emit = m_new0(ks_emit_t, 1);
    emit->emit_common = emit_common;
    return emit;
}

// Must run before the first label is placed, since emit_bc_new leaves label_offsets null. A scope
// without labels still gets one slot.
void emit_bc_set_max_num_labels(ks_emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = m_new0(size_t, max_num_labels > 0 ? max_num_labels : 1);
}

// code_base is not released here: a finished emit pass hands it to the raw code and clears the
// pointer.
void emit_bc_free(ks_emit_t *emit) {
    m_del(size_t, emit->label_offsets, emit->max_num_labels);
    m_del_obj(ks_emit_t, emit);
}

// ---- writing

static void emit_write_code_info_byte(void *env, uint8_t b) {
    // The untyped env lets the prelude encoders take this routine as their byte callback.
    ks_emit_t *emit = (ks_emit_t *)env;
    // An emit pass may run past the size measured before; such bytes are dropped but still
    // counted, so ks_emit_bc_end_pass sees the difference and asks for another pass.
    if (emit->pass == KS_PASS_EMIT && emit->code_info_offset < emit->code_info_size) {
        emit->code_base[emit->code_info_offset] = b;
    }
    emit->code_info_offset += 1;
}

static void emit_write_code_info_uint(ks_emit_t *emit, ks_uint_t val) {
    uint8_t buf[8];
    size_t n = ks_encode_uint(buf, val);
    for (size_t i = 0; i < n; i++) {
        emit_write_code_info_byte(emit, buf[i]);
    }
}

static void emit_write_code_info_qstr(ks_emit_t *emit, qstr qst) {
    // The operand is the index in the module's qstr table, not the qstr itself, so writing a name
    // also registers it there.
    emit_write_code_info_uint(emit, ks_emit_common_use_qstr(emit->emit_common, qst));
}

// Line table: b bytes and l lines since the last entry.
static void emit_write_code_info_bytes_lines(ks_emit_t *emit, size_t b, size_t l) {
    while (b > 0 || l > 0) {
        // One-byte entry: lines in bits 5 and 6, bytes in the low five bits, top bit clear. With b
        // = 40 and l = 2, the first entry is 0x1f (31 bytes, no line) and the second 0x49 (9
        // bytes, 2 lines).
        if (l < 7 || b > 15) {
            size_t bb = b < 31 ? b : 31;
            size_t ll = l < 3 ? l : 3;
            if (b > 31) {
                ll = 0;  // advance all the bytes before any line
            }
            emit_write_code_info_byte(emit, (uint8_t)((ll << 5) | bb));
            b -= bb;
            l -= ll;
        } else {
            // Two-byte entry, marked by the top bit: four bits of bytes and eleven of lines, the
            // upper three in the first byte. With b = 5 and l = 300 (0x12c) it writes 0x95, 0x2c.
            // More than 2047 lines take further entries with b = 0.
            size_t ll = l < 2047 ? l : 2047;
            emit_write_code_info_byte(emit, (uint8_t)(0x80 | ((ll >> 4) & 0x70) | b));
            emit_write_code_info_byte(emit, (uint8_t)(ll & 0xff));
            b = 0;
            l -= ll;
        }
    }
}

static void emit_write_bytecode_raw_byte(ks_emit_t *emit, uint8_t b) {
    // Returning before the offset advances makes dead code take no room, so labels after it get
    // the right positions.
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    if (emit->pass == KS_PASS_EMIT && emit->bytecode_offset < emit->bytecode_size) {
        emit->code_base[emit->code_info_size + emit->bytecode_offset] = b;
    }
    emit->bytecode_offset += 1;
}

static void emit_write_bytecode_byte(ks_emit_t *emit, int stack_adj, uint8_t b) {
    // The depth changes even when the byte is then suppressed, so the accounting is right at the
    // label that ends the dead code.
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    emit_write_bytecode_raw_byte(emit, b);
}

static void emit_write_bytecode_byte_uint(ks_emit_t *emit, int stack_adj, uint8_t b, ks_uint_t val) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    uint8_t buf[8];
    size_t n = ks_encode_uint(buf, val);
    emit_write_bytecode_raw_byte(emit, b);
    for (size_t i = 0; i < n; i++) {
        emit_write_bytecode_raw_byte(emit, buf[i]);
    }
}

static void emit_write_bytecode_byte_sint(ks_emit_t *emit, int stack_adj, uint8_t b, ks_int_t val) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    uint8_t buf[8];
    size_t n = ks_encode_sint(buf, val);
    emit_write_bytecode_raw_byte(emit, b);
    for (size_t i = 0; i < n; i++) {
        emit_write_bytecode_raw_byte(emit, buf[i]);
    }
}

static void emit_write_bytecode_byte_qstr(ks_emit_t *emit, int stack_adj, uint8_t b, qstr qst) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    // Leaving before the table lookup keeps names used only in dead code from being added to the
    // module's qstr table by this path.
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    // The depth was already adjusted above, hence the 0; passing stack_adj again would count it
    // twice.
    emit_write_bytecode_byte_uint(emit, 0, b, ks_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_byte_obj(ks_emit_t *emit, int stack_adj, uint8_t b, ks_obj_t obj) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    // As for names, a constant in dead code is not entered in the module's table.
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, 0, b, ks_emit_common_use_const_obj(emit->emit_common, obj));
}

static void emit_write_bytecode_byte_child(ks_emit_t *emit, int stack_adj, uint8_t b, ks_raw_code_t *rc) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    ks_emit_common_t *ec = emit->emit_common;
    // Children are numbered in the order their function-making opcodes are written, and dead code
    // uses up no number. The emitter does not restart ct_cur_child itself, so it must be back at
    // its starting value for each pass or the indexes would differ between passes.
    size_t idx = ec->ct_cur_child++;
    // The stack-size pass only counts; the raw code pointers are stored from the code-size pass
    // on.
    if (emit->pass >= KS_PASS_CODE_SIZE && ec->children != nullptr) {
        ec->children[idx] = rc;
    }
    emit_write_bytecode_byte_uint(emit, 0, b, idx);
}

// A jump to label: signed offsets for opcodes up to POP_JUMP_IF_FALSE.
static void emit_write_bytecode_byte_label(ks_emit_t *emit, int stack_adj, uint8_t b, size_t label) {
    ks_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == KS_PASS_SCOPE) {
        return;
    }
    bool is_signed = ks_bc_jump_is_signed(b);
    bool is_long = true;
    ks_int_t off = 0;
    // In the stack-size pass forward labels have no position yet, so the long form is assumed and
    // later passes can only shorten it.
    if (emit->pass > KS_PASS_STACK_SIZE) {
        // The offset counts from the end of a two-byte jump. With the opcode at 10 and the label
        // at 20 it is 20 - 12 = 8, written as 0x48 when signed. A forward label still holds its
        // older, larger position, so the distance may be overestimated but the short form is not
        // picked too early.
        off = (ks_int_t)emit->label_offsets[label] - (ks_int_t)(emit->bytecode_offset + 2);
        if (is_signed ? (off >= -64 && off <= 63) : (off >= 0 && off <= 127)) {
            is_long = false;
        } else {
            off -= 1;  // the operand is one byte longer
        }
    }
    emit_write_bytecode_raw_byte(emit, b);
    if (!is_long) {
        // Both short ranges map to 0..127, so the top bit stays clear; the long form sets it,
        // which tells the two lengths apart.
        emit_write_bytecode_raw_byte(emit, (uint8_t)(is_signed ? off + 0x40 : off));
    } else {
        // Fifteen bits, low seven first. An opcode at 10 jumping to 200 with a signed offset has
        // off = 187, v = 0x40bb, and writes 0xbb, 0x81. The reach is -16384..16383 when signed and
        // 0..32767 otherwise.
        ks_int_t v = is_signed ? off + 0x4000 : off;
        if (v < 0 || v > 0x7fff) {
            // Only noted here, because the pass may have to be repeated with other offsets;
            // ks_emit_bc_end_pass raises the error once the sizes have settled. The jump keeps its
            // three bytes meanwhile.
            emit->overflow = true;
            v = 0;
        }
        emit_write_bytecode_raw_byte(emit, (uint8_t)(0x80 | (v & 0x7f)));
        emit_write_bytecode_raw_byte(emit, (uint8_t)(v >> 7));
    }
}

// ---- passes

void ks_emit_bc_start_pass(ks_emit_t *emit, pass_kind_t pass, scope_t *scope) {
    // Resets the per-pass state and writes the head of the code info: signature, size header, then
    // the names. The line table follows as the scope is walked, and the cells are added by
    // ks_emit_bc_end_pass.
    emit->pass = (uint8_t)pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->overflow = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    if (pass == KS_PASS_SCOPE) {
        return;
    }

    // stack_size is still growing during the stack-size pass, so the signature written then is
    // provisional; the later passes encode it again with the maximum found.
    size_t n_state = scope->num_locals + scope->stack_size;
    if (n_state == 0) {
        n_state = 1;  // an escaping exception is returned in a state slot
    }
    ks_bc_prelude_sig_encode(n_state, scope->exc_stack_size, scope->scope_flags, scope->num_pos_args,
        scope->num_kwonly_args, scope->num_def_pos_args, emit_write_code_info_byte, emit);
    // These counts come from the end of the previous pass, so the stack-size pass has none to
    // write. If the line table changes length in an emit pass, the repeat writes the new count.
    if (pass >= KS_PASS_CODE_SIZE) {
        ks_bc_prelude_size_encode(emit->n_info, emit->n_cell, emit_write_code_info_byte, emit);
    }
    emit->code_info_start = emit->code_info_offset;

    emit_write_code_info_qstr(emit, scope->simple_name);
    // Argument names go out in slot order, while id_info may be in another order, so each slot is
    // searched for. The star qstr stands in where no parameter has that slot.
    for (size_t i = 0; i < (size_t)scope->num_pos_args + scope->num_kwonly_args; i++) {
        qstr qst = KS_QSTR__star_;
        for (size_t j = 0; j < scope->id_info_len; j++) {
            id_info_t *id = &scope->id_info[j];
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i) {
                qst = id->qst;
                break;
            }
        }
        emit_write_code_info_qstr(emit, qst);
    }
}

bool ks_emit_bc_end_pass(ks_emit_t *emit) {
    if (emit->pass == KS_PASS_SCOPE) {
        return true;
    }
    // Taken before the cell bytes are appended, so that n_info and n_cell do not overlap.
    emit->n_info = emit->code_info_offset - emit->code_info_start;

    // the locals to turn into cells when the frame is set up
    emit->n_cell = 0;
    bool cell_overflow = false;
    for (size_t i = 0; i < emit->scope->id_info_len; i++) {
        id_info_t *id = &emit->scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            // A cell's slot is stored in one byte, so slot 256 and up cannot be expressed; the
            // error is raised when the emit pass finishes.
            if (id->local_num > 255) {
                cell_overflow = true;
            }
            emit_write_code_info_byte(emit, (uint8_t)id->local_num);
            emit->n_cell += 1;
        }
    }

    // Both regions are measured now, so one buffer can hold the code info followed directly by the
    // bytecode.
    if (emit->pass == KS_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        emit->code_base = (uint8_t *)m_malloc_without_collect(emit->code_alloc > 0 ? emit->code_alloc : 1);
    } else if (emit->pass == KS_PASS_EMIT) {
        // A changed length means that bytes were placed, or jumps computed, from outdated sizes.
        // If the bytecode shrank from 100 to 98 bytes, 98 becomes the expected size and the whole
        // pass is repeated.
        if (emit->code_info_offset != emit->code_info_size || emit->bytecode_offset != emit->bytecode_size) {
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            size_t need = emit->code_info_size + emit->bytecode_size;
            // Growing need not preserve a valid image, since the next pass rewrites every byte; a
            // smaller result keeps the old buffer.
            if (need > emit->code_alloc) {
                emit->code_base = (uint8_t *)m_realloc(emit->code_base, need);
                emit->code_alloc = need;
            }
            return false;
        }
        if (emit->overflow || cell_overflow) {
            ks_raise_RuntimeError(KS_ERROR_TEXT("bytecode overflow"));
        }
        ks_emit_common_t *ec = emit->emit_common;
        // By now ct_cur_child is the number of children whose opcodes were written in this pass.
        ks_emit_glue_assign_bytecode(emit->scope->raw_code, emit->code_base,
            emit->code_info_size + emit->bytecode_size, ec->children, ec->ct_cur_child, emit->scope->scope_flags);
        // The raw code now holds the buffer; clearing the pointer keeps the emitter from writing
        // to it while it works on the next scope.
        emit->code_base = nullptr;
        emit->code_alloc = 0;
    }
    return true;
}

bool ks_emit_bc_last_emit_was_return_value(ks_emit_t *emit) {
    return emit->suppress;
}

void ks_emit_bc_adjust_stack_size(ks_emit_t *emit, ks_int_t delta) {
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    emit->stack_size += delta;
    // Records the high-water mark only. The signed comparison keeps a negative depth from passing
    // for a huge one.
    if (emit->stack_size > (ks_int_t)emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
}

void ks_emit_bc_set_source_line(ks_emit_t *emit, size_t source_line) {
    if (emit->pass == KS_PASS_SCOPE || KS_STATE_VM(ks_optimise_value) > 2) {
        return;
    }
    if (source_line > emit->last_source_line) {
        size_t bytes_to_skip = emit->bytecode_offset - emit->last_source_line_offset;
        size_t lines_to_skip = source_line - emit->last_source_line;
        emit_write_code_info_bytes_lines(emit, bytes_to_skip, lines_to_skip);
        emit->last_source_line_offset = emit->bytecode_offset;
        emit->last_source_line = source_line;
    }
}

void ks_emit_bc_label_assign(ks_emit_t *emit, size_t l) {
    // Any label ends dead code, whether or not a jump to it was written.
    emit->suppress = false;
    if (emit->pass == KS_PASS_SCOPE) {
        return;
    }
    // Jumps index label_offsets directly, so label numbers must be below the maximum given to
    // emit_bc_set_max_num_labels.
    if (l < emit->max_num_labels) {
        emit->label_offsets[l] = emit->bytecode_offset;
    }
}

// ---- names

void ks_emit_bc_load_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == KS_EMIT_IDOP_LOCAL_FAST) {
        // Low slots are folded into the opcode and take one byte; higher ones need an operand.
        if (local_num < KS_BC_LOAD_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, 1, (uint8_t)(KS_BC_LOAD_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, 1, KS_BC_LOAD_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, 1, KS_BC_LOAD_DEREF, local_num);
    }
}

void ks_emit_bc_load_global(ks_emit_t *emit, qstr qst, int kind) {
    // The kind is added to the opcode, so the global form must directly follow the name form, in
    // the order of ks_emit_idop_global_kind_t. Storing and deleting rely on the same layout.
    emit_write_bytecode_byte_qstr(emit, 1, (uint8_t)(KS_BC_LOAD_NAME + kind), qst);
}

void ks_emit_bc_store_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind) {
    if (kind == KS_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < KS_BC_STORE_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, -1, (uint8_t)(KS_BC_STORE_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, -1, KS_BC_STORE_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, -1, KS_BC_STORE_DEREF, local_num);
    }
}

void ks_emit_bc_store_global(ks_emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, -1, (uint8_t)(KS_BC_STORE_NAME + kind), qst);
}

void ks_emit_bc_delete_local(ks_emit_t *emit, qstr qst, size_t local_num, int kind) {
    emit_write_bytecode_byte_uint(emit, 0, (uint8_t)(KS_BC_DELETE_FAST + kind), local_num);
}

void ks_emit_bc_delete_global(ks_emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 0, (uint8_t)(KS_BC_DELETE_NAME + kind), qst);
}

// Each table is initialised by position: the local operation first, then the global one.
const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_load_id_ops = {ks_emit_bc_load_local, ks_emit_bc_load_global};
const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_store_id_ops = {ks_emit_bc_store_local, ks_emit_bc_store_global};
const ks_emit_method_table_id_ops_t ks_emit_bc_method_table_delete_id_ops = {ks_emit_bc_delete_local, ks_emit_bc_delete_global};

// ---- constants

void ks_emit_bc_import(ks_emit_t *emit, qstr qst, int kind) {
    // A plain import replaces two entries by the module. Importing a name from it leaves the
    // module in place for the next name, and the star form consumes it.
    if (kind == KS_EMIT_IMPORT_NAME) {
        emit_write_bytecode_byte_qstr(emit, -1, KS_BC_IMPORT_NAME, qst);
    } else if (kind == KS_EMIT_IMPORT_FROM) {
        emit_write_bytecode_byte_qstr(emit, 1, KS_BC_IMPORT_FROM, qst);
    } else {
        emit_write_bytecode_byte(emit, -1, KS_BC_IMPORT_STAR);
    }
}

void ks_emit_bc_load_const_tok(ks_emit_t *emit, ks_token_kind_t tok) {
    switch (tok) {
        case KS_TOKEN_KW_FALSE:
        case KS_TOKEN_KW_NONE:
        case KS_TOKEN_KW_TRUE:
            // Relies on the tokens for False, None and True having the same order and spacing as
            // their opcodes.
            emit_write_bytecode_byte(emit, 1, (uint8_t)(tok + (KS_BC_LOAD_CONST_FALSE - KS_TOKEN_KW_FALSE)));
            break;
        case KS_TOKEN_KW___DEBUG__:
            // Resolved at compile time: the constant is true only at optimisation level 0.
            emit_write_bytecode_byte(emit, 1,
                KS_STATE_VM(ks_optimise_value) == 0 ? KS_BC_LOAD_CONST_TRUE : KS_BC_LOAD_CONST_FALSE);
            break;
        default:  // the ellipsis
            emit_write_bytecode_byte_obj(emit, 1, KS_BC_LOAD_CONST_OBJ, KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj));
            break;
    }
}

void ks_emit_bc_load_const_small_int(ks_emit_t *emit, ks_int_t arg) {
    // Values from -EXCESS to NUM - EXCESS - 1 are folded into a one-byte opcode; others carry a
    // signed operand.
    if (arg >= -KS_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS
        && arg < KS_BC_LOAD_CONST_SMALL_INT_MULTI_NUM - KS_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS) {
        emit_write_bytecode_byte(emit, 1,
            (uint8_t)(KS_BC_LOAD_CONST_SMALL_INT_MULTI + KS_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS + arg));
    } else {
        emit_write_bytecode_byte_sint(emit, 1, KS_BC_LOAD_CONST_SMALL_INT, arg);
    }
}

void ks_emit_bc_load_const_str(ks_emit_t *emit, qstr qst) {
    emit_write_bytecode_byte_qstr(emit, 1, KS_BC_LOAD_CONST_STRING, qst);
}

void ks_emit_bc_load_const_obj(ks_emit_t *emit, ks_obj_t obj) {
    emit_write_bytecode_byte_obj(emit, 1, KS_BC_LOAD_CONST_OBJ, obj);
}

void ks_emit_bc_load_null(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, KS_BC_LOAD_NULL);
}

void ks_emit_bc_load_method(ks_emit_t *emit, qstr qst, bool is_super) {
    // super form: super, class, self -> method, self
    emit_write_bytecode_byte_qstr(emit, is_super ? -1 : 1, is_super ? KS_BC_LOAD_SUPER_METHOD : KS_BC_LOAD_METHOD, qst);
}

void ks_emit_bc_load_build_class(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, KS_BC_LOAD_BUILD_CLASS);
}

void ks_emit_bc_subscr(ks_emit_t *emit, int kind) {
    if (kind == KS_EMIT_SUBSCR_LOAD) {
        emit_write_bytecode_byte(emit, -1, KS_BC_LOAD_SUBSCR);
    } else {
        // Deleting is storing null. The null arrives on top of base and index, and the rotation
        // moves it below them, where a store expects its value. The net effect is -2, against -3
        // for a real store.
        if (kind == KS_EMIT_SUBSCR_DELETE) {
            ks_emit_bc_load_null(emit);
            ks_emit_bc_rot_three(emit);
        }
        emit_write_bytecode_byte(emit, -3, KS_BC_STORE_SUBSCR);
    }
}

void ks_emit_bc_attr(ks_emit_t *emit, qstr qst, int kind) {
    if (kind == KS_EMIT_ATTR_LOAD) {
        emit_write_bytecode_byte_qstr(emit, 0, KS_BC_LOAD_ATTR, qst);
    } else {
        // Same scheme as for subscripts: object, null becomes null, object before the store.
        if (kind == KS_EMIT_ATTR_DELETE) {
            ks_emit_bc_load_null(emit);
            ks_emit_bc_rot_two(emit);
        }
        emit_write_bytecode_byte_qstr(emit, -2, KS_BC_STORE_ATTR, qst);
    }
}

// ---- stack

void ks_emit_bc_dup_top(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, KS_BC_DUP_TOP);
}

void ks_emit_bc_dup_top_two(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 2, KS_BC_DUP_TOP_TWO);
}

void ks_emit_bc_pop_top(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, KS_BC_POP_TOP);
}

void ks_emit_bc_rot_two(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, KS_BC_ROT_TWO);
}

void ks_emit_bc_rot_three(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, KS_BC_ROT_THREE);
}

// ---- control flow

void ks_emit_bc_jump(ks_emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 0, KS_BC_JUMP, label);
    emit->suppress = true;
}

void ks_emit_bc_pop_jump_if(ks_emit_t *emit, bool cond, size_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? KS_BC_POP_JUMP_IF_TRUE : KS_BC_POP_JUMP_IF_FALSE, label);
}

void ks_emit_bc_jump_if_or_pop(ks_emit_t *emit, bool cond, size_t label) {
    // The -1 describes falling through; when the jump is taken the value stays on the stack.
    emit_write_bytecode_byte_label(emit, -1, cond ? KS_BC_JUMP_IF_TRUE_OR_POP : KS_BC_JUMP_IF_FALSE_OR_POP, label);
}

void ks_emit_bc_unwind_jump(ks_emit_t *emit, size_t label, size_t except_depth) {
    // The flag shares the label argument, so label numbers must stay below 0x8000 and the bit must
    // be masked off before the offset lookup. 0x8005 means label 5, leaving a for loop.
    bool from_for = (label & KS_EMIT_BREAK_FROM_FOR) != 0;
    label &= ~(size_t)KS_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (from_for) {
            // drop the four iterator slots
            for (size_t i = 0; i < KS_OBJ_ITER_BUF_NSLOTS; i++) {
                // Written raw, without touching the depth: the code after this jump is still
                // inside the loop, where the iterator is on the stack.
                emit_write_bytecode_raw_byte(emit, KS_BC_POP_TOP);
            }
        }
        emit_write_bytecode_byte_label(emit, 0, KS_BC_JUMP, label);
    } else {
        emit_write_bytecode_byte_label(emit, 0, KS_BC_UNWIND_JUMP, label);
        // This byte follows the jump operand and is not counted in the jump's offset. It carries
        // the number of exception blocks to unwind, with the drop-iterator flag in the same byte,
        // so the depth must not reach that bit.
        emit_write_bytecode_raw_byte(emit, (uint8_t)((from_for ? KS_BC_UNWIND_DROP_ITER : 0) | except_depth));
    }
    emit->suppress = true;
}

void ks_emit_bc_setup_block(ks_emit_t *emit, size_t label, int kind) {
    // SETUP_WITH replaces the manager by __exit__, the manager and __enter__'s result
    int stack_adj = kind == KS_EMIT_SETUP_BLOCK_WITH ? 2 : 0;
    // The with, except and finally opcodes must be adjacent and in the order of the
    // KS_EMIT_SETUP_BLOCK values.
    emit_write_bytecode_byte_label(emit, stack_adj, (uint8_t)(KS_BC_SETUP_WITH + kind), label);
}

void ks_emit_bc_with_cleanup(ks_emit_t *emit, size_t label) {
    // Leaving the body normally pushes None where an exception would otherwise be, so both paths
    // can share the cleanup at label.
    ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_label_assign(emit, label);
    // as though the unwind state (two more entries) were on the stack
    emit_write_bytecode_byte(emit, 2, KS_BC_WITH_CLEANUP);
    // With __exit__ and the manager on the stack, the depth goes 2, 3 (None), 5 (room for the
    // unwind state), then 1, and ks_emit_bc_end_finally takes the last one.
    ks_emit_bc_adjust_stack_size(emit, -4);
}

void ks_emit_bc_async_with_setup_finally(ks_emit_t *emit, size_t label_aexit_no_exc, size_t label_finally_block,
    size_t label_ret_unwind_jump) {
    // Normal exit: None is slipped under the top entry and the exception path is jumped over.
    ks_emit_bc_load_const_tok(emit, KS_TOKEN_KW_NONE);
    ks_emit_bc_rot_two(emit);
    ks_emit_bc_jump(emit, label_aexit_no_exc);
    ks_emit_bc_label_assign(emit, label_finally_block);
    // Here the top entry may be an exception or an unwind's state. A copy is matched against
    // BaseException, and anything that does not match goes to label_ret_unwind_jump with the
    // original still on the stack.
    ks_emit_bc_dup_top(emit);
    ks_emit_bc_load_global(emit, KS_QSTR_BaseException, KS_EMIT_IDOP_GLOBAL_GLOBAL);
    ks_emit_bc_binary_op(emit, KS_BINARY_OP_EXCEPTION_MATCH);
    ks_emit_bc_pop_jump_if(emit, false, label_ret_unwind_jump);
}

void ks_emit_bc_end_finally(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, KS_BC_END_FINALLY);
}

void ks_emit_bc_get_iter(ks_emit_t *emit, bool use_stack) {
    if (use_stack) {
        // The iterable's own slot becomes part of the iterator buffer, so with four slots the
        // depth grows by 3.
        emit_write_bytecode_byte(emit, (int)KS_OBJ_ITER_BUF_NSLOTS - 1, KS_BC_GET_ITER_STACK);
    } else {
        emit_write_bytecode_byte(emit, 0, KS_BC_GET_ITER);
    }
}

void ks_emit_bc_for_iter(ks_emit_t *emit, size_t label) {
    // The +1 is the item pushed for the loop body; an exhausted iterator takes the jump instead.
    emit_write_bytecode_byte_label(emit, 1, KS_BC_FOR_ITER, label);
}

void ks_emit_bc_for_iter_end(ks_emit_t *emit) {
    // Accounting only, no byte is written: at the loop's end the iterator's slots are already gone
    // at run time, while a break drops them in ks_emit_bc_unwind_jump.
    ks_emit_bc_adjust_stack_size(emit, -(ks_int_t)KS_OBJ_ITER_BUF_NSLOTS);
}

void ks_emit_bc_pop_except_jump(ks_emit_t *emit, size_t label, bool within_exc_handler) {
    emit_write_bytecode_byte_label(emit, 0, KS_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

// ---- operators and builders

void ks_emit_bc_unary_op(ks_emit_t *emit, ks_unary_op_t op) {
    emit_write_bytecode_byte(emit, 0, (uint8_t)(KS_BC_UNARY_OP_MULTI + op));
}

void ks_emit_bc_binary_op(ks_emit_t *emit, ks_binary_op_t op) {
    bool invert = false;
    // "not in" and "is not" are written as the positive test followed by a NOT, which leaves the
    // depth unchanged.
    if (op == KS_BINARY_OP_NOT_IN) {
        invert = true;
        op = KS_BINARY_OP_IN;
    } else if (op == KS_BINARY_OP_IS_NOT) {
        invert = true;
        op = KS_BINARY_OP_IS;
    }
    emit_write_bytecode_byte(emit, -1, (uint8_t)(KS_BC_BINARY_OP_MULTI + op));
    if (invert) {
        emit_write_bytecode_byte(emit, 0, (uint8_t)(KS_BC_UNARY_OP_MULTI + KS_UNARY_OP_NOT));
    }
}

void ks_emit_bc_build(ks_emit_t *emit, size_t n_args, int kind) {
    // A map starts without taking entries from the stack, which ks_emit_bc_store_map adds pair by
    // pair. The other kinds consume their arguments: a tuple of 3 gives -2.
    int stack_adj = kind == KS_EMIT_BUILD_MAP ? 1 : 1 - (int)n_args;
    emit_write_bytecode_byte_uint(emit, stack_adj, (uint8_t)(KS_BC_BUILD_TUPLE + kind), n_args);
}

void ks_emit_bc_store_map(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, -2, KS_BC_STORE_MAP);
}

void ks_emit_bc_store_comp(ks_emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    size_t n, t;
    if (kind == SCOPE_LIST_COMP) {
        n = 0;
        t = KS_BC_STORE_COMP_LIST;
    } else if (kind == SCOPE_DICT_COMP) {
        n = 1;
        t = KS_BC_STORE_COMP_DICT;
    } else {
        n = 0;
        t = KS_BC_STORE_COMP_SET;
    }
    // The low two bits select the collection type and the rest is its distance down the stack. A
    // dict has a key and a value above it instead of one value, so its index is one higher and two
    // entries are popped.
    emit_write_bytecode_byte_uint(emit, -1 - (int)n, KS_BC_STORE_COMP, ((collection_stack_index + n) << 2) | t);
}

void ks_emit_bc_unpack_sequence(ks_emit_t *emit, size_t n_args) {
    // One sequence is replaced by its items, so three targets give +2.
    emit_write_bytecode_byte_uint(emit, (int)n_args - 1, KS_BC_UNPACK_SEQUENCE, n_args);
}

void ks_emit_bc_unpack_ex(ks_emit_t *emit, size_t n_left, size_t n_right) {
    // The starred target receives one entry too, which offsets the sequence consumed. For "a, *b,
    // c" the operand is 1 | (1 << 8) = 257 and the depth grows by 2. n_left must fit in eight
    // bits.
    emit_write_bytecode_byte_uint(emit, (int)(n_left + n_right), KS_BC_UNPACK_EX, n_left | (n_right << 8));
}

void ks_emit_bc_make_function(ks_emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1, KS_BC_MAKE_FUNCTION, scope->raw_code);
    } else {
        // Positional and keyword defaults take one stack entry each, and both must be there even
        // if only one kind is used; the counts are not encoded.
        emit_write_bytecode_byte_child(emit, -1, KS_BC_MAKE_FUNCTION_DEFARGS, scope->raw_code);
    }
}

void ks_emit_bc_make_closure(ks_emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
    size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        int stack_adj = -(int)n_closed_over + 1;
        emit_write_bytecode_byte_child(emit, stack_adj, KS_BC_MAKE_CLOSURE, scope->raw_code);
    } else {
        // The two default entries and the closed-over cells are replaced by one function: two
        // cells give -3, or -1 without defaults.
        int stack_adj = -2 - (int)n_closed_over + 1;
        emit_write_bytecode_byte_child(emit, stack_adj, KS_BC_MAKE_CLOSURE_DEFARGS, scope->raw_code);
    }
    // The cell count follows the child index as a single byte, so it is limited to 255.
    emit_write_bytecode_raw_byte(emit, (uint8_t)n_closed_over);
}

static void emit_bc_call_helper(ks_emit_t *emit, int stack_adj, uint8_t opcode_base, size_t n_positional,
    size_t n_keyword, size_t star_flags) {
    // Each keyword argument takes two entries, name and value. A call with 2 positional and 1
    // keyword argument has the operand 2 | (1 << 8) = 258 and pops 4 entries, the result taking
    // the function's place. n_positional must stay below 256.
    stack_adj -= (int)n_positional + 2 * (int)n_keyword;
    if (star_flags) {
        stack_adj -= 1;  // the star bit set
        // The star form of each call opcode must directly follow its plain form.
        opcode_base += 1;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, opcode_base, n_positional | (n_keyword << 8));
}

void ks_emit_bc_call_function(ks_emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags) {
    emit_bc_call_helper(emit, 0, KS_BC_CALL_FUNCTION, n_positional, n_keyword, star_flags);
}

void ks_emit_bc_call_method(ks_emit_t *emit, size_t n_positional, size_t n_keyword, size_t star_flags) {
    // The extra -1 is for self, which lies above the method.
    emit_bc_call_helper(emit, -1, KS_BC_CALL_METHOD, n_positional, n_keyword, star_flags);
}

void ks_emit_bc_return_value(ks_emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, KS_BC_RETURN_VALUE);
    emit->suppress = true;
}

void ks_emit_bc_raise_varargs(ks_emit_t *emit, size_t n_args) {
    // Raising with 0, 1 or 2 arguments uses three consecutive opcodes, starting at the re-raise.
    emit_write_bytecode_byte(emit, -(int)n_args, (uint8_t)(KS_BC_RAISE_LAST + n_args));
    emit->suppress = true;
}

void ks_emit_bc_yield(ks_emit_t *emit, int kind) {
    // The kind doubles as the stack effect: a plain yield swaps the value for the one sent in,
    // while yield-from uses up one of its two entries.
    emit_write_bytecode_byte(emit, -kind, (uint8_t)(KS_BC_YIELD_VALUE + kind));
    // Set in every pass and even in dead code, so an unreachable yield still makes the function a
    // generator. The signature is written at the start of a pass, so the flag appears there from
    // the next one on.
    emit->scope->scope_flags |= KS_SCOPE_FLAG_GENERATOR;
}

void ks_emit_bc_start_except_handler(ks_emit_t *emit) {
    // the exception, and room for an unwind's state
    ks_emit_bc_adjust_stack_size(emit, 4);
}

void ks_emit_bc_end_except_handler(ks_emit_t *emit) {
    // Takes back three of the four entries added at the start; the fourth is matched by the one
    // ks_emit_bc_end_finally pops.
    ks_emit_bc_adjust_stack_size(emit, -3);
}
