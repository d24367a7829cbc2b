// Precompiled modules (.ksb files): a compiled module written out as bytes and
// read back into a module context and a tree of raw codes.
//
// Layout (every integer an unsigned varint of py/bc.h):
//   header      'O', version 6, feature byte (sub-version in bits 0-1, native
//               architecture in bits 2-5 and 7, bit 6 unsupported), bits of a
//               small integer on the compiling system;
//   counts      number of qstrs Q, number of constant objects N;
//   qstrs       Q entries: (number << 1) | 1 for a qstr of the fixed static pool,
//               or (length << 1) followed by the text and a 0 byte;
//   objects     N entries, a kind byte and its data (KS_KSB_OBJ_*);
//   raw codes   the module's code, depth first: varint (size << 3) | (has
//               children << 2) | kind (0, bytecode), the function data, and when
//               it has children their count and the children themselves.
//
// The loader trusts nothing it reads: every count, length, qstr number and
// table index is checked against what was read, and a file that is truncated or
// damaged anywhere raises ValueError "incompatible .ksb file"; tables grow only
// as their data actually arrives, so a damaged count cannot ask for memory the
// file does not back. The saver is the exact inverse of the loader.
#pragma once

#include "py/obj.h"
#include "py/emitglue.h"
#include "py/reader.h"
#include "py/mpprint.h"

#define KS_KSB_MAGIC ('O')
#define KS_KSB_MAGIC_KESTROW ('K')
#define KS_KSB_VERSION (6)
#define KS_KSB_SUB_VERSION (3)
#define KS_KSB_FEATURE_ARCH_FLAGS (0x40)  // architecture-flags marker: not supported
#define KS_KSB_FEATURE_ARCH(feature) (((feature) >> 2) & 0x2f)
#define KS_KSB_SMALL_INT_BITS (31)

// Kinds of the constant objects.
#define KS_KSB_OBJ_NONE (1)
#define KS_KSB_OBJ_FALSE (2)
#define KS_KSB_OBJ_TRUE (3)
#define KS_KSB_OBJ_ELLIPSIS (4)
#define KS_KSB_OBJ_STR (5)
#define KS_KSB_OBJ_BYTES (6)
#define KS_KSB_OBJ_INT (7)
#define KS_KSB_OBJ_FLOAT (8)
#define KS_KSB_OBJ_COMPLEX (9)
#define KS_KSB_OBJ_TUPLE (10)

// Raw-code header bits.
#define KS_KSB_RC_KIND_MASK (3)  // 0: bytecode, the only kind loaded
#define KS_KSB_RC_HAS_CHILDREN (4)
#define KS_KSB_RC_SIZE_SHIFT (3)

// Loads a .ksb stream into cm: cm->context must be allocated with its module
// part filled (a null context gets a fresh one over the current globals); its
// tables and cm->rc are set. The reader is closed at the end, also when loading
// raises.
void ks_raw_code_load(ks_reader_t *reader, ks_compiled_module_t *cm);
// The same over a file opened through the file layer.
void ks_raw_code_load_file(qstr filename, ks_compiled_module_t *cm);
// The same over bytes in memory (the caller keeps the buffer).
void ks_raw_code_load_mem(const uint8_t *buf, size_t len, ks_compiled_module_t *cm);

// Writes cm in .ksb form to print. Qstrs of the fixed static pool go by
// number, every other one as text, so that the file loads in any build.
// Raises ValueError for a constant the format cannot hold.
void ks_raw_code_save(const ks_compiled_module_t *cm, const ks_print_t *print);

// The shape of one function's data, as the structural check reads it.
typedef struct _ks_fun_data_shape_t {
    size_t n_state;
    size_t n_exc_stack;
    size_t scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_cell;
} ks_fun_data_shape_t;

// One more than the largest qstr, constant and child index the data uses.
typedef struct _ks_fun_data_refs_t {
    size_t n_qstr;
    size_t n_obj;
    size_t n_children;
} ks_fun_data_refs_t;

// Walks one function's data without reading outside data[0..len): the
// prelude, the code info and the cells lie inside it, every instruction ends
// inside it, local slots are inside the frame and jump targets inside the
// bytecode. Fills shape and refs; returns false on the first fault.
bool ks_fun_data_scan(const uint8_t *data, size_t len, ks_fun_data_shape_t *shape, ks_fun_data_refs_t *refs);
