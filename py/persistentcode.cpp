// Precompiled modules: the structural check of function data, the loader of
// .ksb streams and the saver that writes them (see py/persistentcode.h).
//
// The loader reads through a byte reader and never trusts a number it reads:
// counts and lengths only bound how far the tables and buffers may grow, and
// they grow as their bytes arrive; nested tuples and the raw-code tree are
// read with explicit stacks on the heap rather than by recursion. Every fault
// is ValueError "incompatible .ksb file".
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "py/persistentcode.h"
#include "py/bc.h"
#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// The longest qstr text: its length must fit a qstr_len_t.
#define KS_KSB_QSTR_MAX_LEN ((size_t)(qstr_len_t)~0)

// ---------------------------------------------------------------------------
// Structural check of one function's data, shared by the loader (which
// rejects a block that fails it) and the saver (which takes from the same walk
// how many qstr and constant entries the code refers to).

namespace {

struct cursor {
    const uint8_t *p;
    const uint8_t *end;
};

bool get_byte(cursor *c, uint8_t *b) {
    if (c->p >= c->end) {
        return false;
    }
    *b = *c->p++;
    return true;
}

// An unsigned varint of at most 32 bits.
bool get_uint(cursor *c, size_t *out) {
    size_t v = 0;
    uint8_t b;
    do {
        if (!get_byte(c, &b) || v > (SIZE_MAX >> 7)) {
            return false;
        }
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    *out = v;
    return true;
}

// A signed varint (LOAD_CONST_SMALL_INT): only its extent matters here.
bool skip_sint(cursor *c) {
    uint8_t b;
    unsigned n = 0;
    do {
        if (!get_byte(c, &b) || ++n > 6) {
            return false;
        }
    } while (b & 0x80);
    return true;
}

void note(size_t *max_plus_one, size_t index) {
    if (index + 1 > *max_plus_one) {
        *max_plus_one = index + 1;
    }
}

bool scan_signature(cursor *c, ks_fun_data_shape_t *shape) {
    uint8_t z;
    if (!get_byte(c, &z)) {
        return false;
    }
    size_t s = (z >> 3) & 0xf, e = (z >> 2) & 1, f = 0, a = z & 3, k = 0, d = 0;
    for (unsigned n = 0; z & 0x80; ++n) {
        if (n >= 12 || !get_byte(c, &z)) {
            return false;
        }
        f |= (size_t)((z >> 6) & 1) << n;
        s |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        k |= (size_t)((z >> 3) & 1) << n;
        a |= (size_t)((z >> 2) & 1) << (2 + n);
        e |= (size_t)((z >> 1) & 1) << (1 + n);
        d |= (size_t)(z & 1) << n;
    }
    if (s >= 0xffff || e > 0xffff || a > 0xffff || k > 0xffff || d > a || f > KS_SCOPE_FLAG_SIG_MASK) {
        return false;
    }
    shape->n_state = s + 1;
    shape->n_exc_stack = e;
    shape->scope_flags = f;
    shape->n_pos_args = a;
    shape->n_kwonly_args = k;
    // every parameter is a local of the frame
    size_t n_params = a + k + ((f & KS_SCOPE_FLAG_VARARGS) ? 1 : 0) + ((f & KS_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    return n_params <= shape->n_state;
}

bool scan_size_header(cursor *c, size_t *info_size, size_t *n_cell) {
    uint8_t z;
    if (!get_byte(c, &z)) {
        return false;
    }
    size_t i = (z >> 1) & 0x3f, n = z & 1;
    for (unsigned m = 0; z & 0x80; ++m) {
        if (m >= 4 || !get_byte(c, &z)) {
            return false;
        }
        i |= (size_t)((z >> 1) & 0x3f) << (6 + 6 * m);
        n |= (size_t)(z & 1) << (1 + m);
    }
    *info_size = i;
    *n_cell = n;
    return true;
}

bool scan_code_info(cursor info, const ks_fun_data_shape_t *shape, ks_fun_data_refs_t *refs) {
    size_t q;
    if (!get_uint(&info, &q)) {
        return false;
    }
    note(&refs->n_qstr, q);
    for (size_t i = 0; i < shape->n_pos_args + shape->n_kwonly_args; i++) {
        if (!get_uint(&info, &q)) {
            return false;
        }
        note(&refs->n_qstr, q);
    }
    // line table: one- and two-byte entries, the last one complete
    while (info.p < info.end) {
        uint8_t b = *info.p++;
        if ((b & 0x80) && !get_byte(&info, &b)) {
            return false;
        }
    }
    return true;
}

bool is_local_operand(uint8_t op) {
    return op == KS_BC_LOAD_FAST_N || op == KS_BC_LOAD_DEREF || op == KS_BC_STORE_FAST_N
           || op == KS_BC_STORE_DEREF || op == KS_BC_DELETE_FAST || op == KS_BC_DELETE_DEREF;
}

bool is_child_operand(uint8_t op) {
    return op == KS_BC_MAKE_FUNCTION || op == KS_BC_MAKE_FUNCTION_DEFARGS || op == KS_BC_MAKE_CLOSURE
           || op == KS_BC_MAKE_CLOSURE_DEFARGS;
}

bool scan_bytecode(cursor code, const ks_fun_data_shape_t *shape, ks_fun_data_refs_t *refs) {
    const uint8_t *start = code.p;
    while (code.p < code.end) {
        uint8_t op = *code.p++;
        size_t v;
        switch (ks_bc_opcode_format(op)) {
            case KS_BC_FORMAT_QSTR:
                if (!get_uint(&code, &v)) {
                    return false;
                }
                note(&refs->n_qstr, v);
                break;
            case KS_BC_FORMAT_VAR_UINT:
                if (op == KS_BC_LOAD_CONST_SMALL_INT) {
                    if (!skip_sint(&code)) {
                        return false;
                    }
                    break;
                }
                if (!get_uint(&code, &v)) {
                    return false;
                }
                if (op == KS_BC_LOAD_CONST_OBJ) {
                    note(&refs->n_obj, v);
                } else if (is_child_operand(op)) {
                    note(&refs->n_children, v);
                } else if (is_local_operand(op) && v >= shape->n_state) {
                    return false;
                }
                break;
            case KS_BC_FORMAT_OFFSET: {
                uint8_t b0, b1 = 0;
                if (!get_byte(&code, &b0) || ((b0 & 0x80) && !get_byte(&code, &b1))) {
                    return false;
                }
                ptrdiff_t off = (b0 & 0x80) ? (ptrdiff_t)((b0 & 0x7f) | ((size_t)b1 << 7)) : (ptrdiff_t)b0;
                if (ks_bc_jump_is_signed(op)) {
                    off -= (b0 & 0x80) ? 0x4000 : 0x40;
                }
                ptrdiff_t target = (code.p - start) + off;
                if (target < 0 || target >= code.end - start) {
                    return false;
                }
                break;
            }
            default:
                if (op >= KS_BC_LOAD_FAST_MULTI && op < KS_BC_STORE_FAST_MULTI + KS_BC_STORE_FAST_MULTI_NUM
                    && (size_t)(op & 0x0f) >= shape->n_state) {
                    return false;
                }
                break;
        }
        if (ks_bc_has_extra_byte(op)) {
            uint8_t extra;
            if (!get_byte(&code, &extra)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool ks_fun_data_scan(const uint8_t *data, size_t len, ks_fun_data_shape_t *shape, ks_fun_data_refs_t *refs) {
    refs->n_qstr = 0;
    refs->n_obj = 0;
    refs->n_children = 0;
    cursor c = {data, data + len};
    size_t info_size, n_cell;
    if (!scan_signature(&c, shape) || !scan_size_header(&c, &info_size, &n_cell)) {
        return false;
    }
    size_t room = (size_t)(c.end - c.p);
    // the code info holds at least the simple name
    if (info_size == 0 || info_size > room || n_cell > room - info_size) {
        return false;
    }
    shape->n_cell = n_cell;
    cursor info = {c.p, c.p + info_size};
    if (!scan_code_info(info, shape, refs)) {
        return false;
    }
    const uint8_t *cells = c.p + info_size;
    for (size_t i = 0; i < n_cell; i++) {
        if (cells[i] >= shape->n_state) {
            return false;
        }
    }
    cursor code = {cells + n_cell, c.end};
    if (code.p >= code.end) {
        return false;  // no bytecode at all
    }
    return scan_bytecode(code, shape, refs);
}

// ---------------------------------------------------------------------------
// Loading

namespace {

KS_NORETURN void raise_incompatible(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("incompatible .ksb file"));
}

uint8_t read_byte(ks_reader_t *r) {
    ks_uint_t c = r->readbyte(r->data);
    if (c == KS_READER_EOF) {
        raise_incompatible();
    }
    return (uint8_t)c;
}

size_t read_uint(ks_reader_t *r) {
    size_t v = 0;
    uint8_t b;
    do {
        b = read_byte(r);
        if (v > (SIZE_MAX >> 7)) {
            raise_incompatible();
        }
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return v;
}

// Grows a heap array of n_alloc items of item_size bytes so that it holds one
// more, doubling up to the count the file announced.
void *grow_for_one(void *items, size_t item_size, size_t used, size_t *n_alloc, size_t announced) {
    if (used < *n_alloc) {
        return items;
    }
    size_t n = *n_alloc < 8 ? 8 : *n_alloc * 2;
    if (n > announced) {
        n = announced;
    }
    items = m_realloc(items, n * item_size);
    *n_alloc = n;
    return items;
}

// Reads len bytes into a new heap block of len + extra bytes. The block grows
// as the bytes arrive, so a damaged length ends at the end of the file, not in
// an allocation the file never fills.
uint8_t *read_block(ks_reader_t *r, size_t len, size_t extra) {
    if (len > SIZE_MAX - extra - 1) {
        raise_incompatible();
    }
    size_t want = len + extra;
    size_t alloc = want < 256 ? want : 256;
    uint8_t *buf = (uint8_t *)m_malloc(alloc > 0 ? alloc : 1);
    for (size_t i = 0; i < len; i++) {
        if (i == alloc) {
            size_t n = alloc * 2 > want ? want : alloc * 2;
            buf = (uint8_t *)m_realloc(buf, n);
            alloc = n;
        }
        buf[i] = read_byte(r);
    }
    if (alloc < want) {
        buf = (uint8_t *)m_realloc(buf, want);
    }
    return buf;
}

qstr read_qstr(ks_reader_t *r) {
    size_t v = read_uint(r);
    if (v & 1) {
        size_t q = v >> 1;
        if (q == KS_QSTRnull || q >= KS_QSTRnumber_of) {
            raise_incompatible();
        }
        return q;
    }
    size_t len = v >> 1;
    if (len > KS_KSB_QSTR_MAX_LEN) {
        raise_incompatible();
    }
    uint8_t text[KS_KSB_QSTR_MAX_LEN];
    for (size_t i = 0; i < len; i++) {
        text[i] = read_byte(r);
    }
    if (read_byte(r) != 0 || !utf8_check(text, len)) {
        raise_incompatible();
    }
    qstr q = qstr_from_strn((const char *)text, len);
    if (q > 0xffff) {
        raise_incompatible();  // beyond what a qstr table entry holds
    }
    return q;
}

// A number constant; a text the number readers refuse is a damaged file.
ks_obj_t parse_number(uint8_t kind, const uint8_t *text, size_t len) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_obj_t o;
        if (kind == KS_KSB_OBJ_INT) {
            o = ks_parse_num_integer((const char *)text, len, 10, NULL);
        } else {
            bool cplx = kind == KS_KSB_OBJ_COMPLEX;
            o = ks_parse_num_decimal((const char *)text, len, cplx, cplx, NULL);
        }
        nlr_pop();
        return o;
    }
    if (ks_obj_exception_match((ks_obj_t)nlr.ret_val, &ks_type_ValueError)) {
        raise_incompatible();
    }
    nlr_jump(nlr.ret_val);
}

// One object that is not a tuple (kind already read).
ks_obj_t read_scalar_obj(ks_reader_t *r, uint8_t kind) {
    switch (kind) {
        case KS_KSB_OBJ_NONE:
            return ks_const_none;
        case KS_KSB_OBJ_FALSE:
            return ks_const_false;
        case KS_KSB_OBJ_TRUE:
            return ks_const_true;
        case KS_KSB_OBJ_ELLIPSIS:
            return KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj);
        case KS_KSB_OBJ_STR:
        case KS_KSB_OBJ_BYTES: {
            size_t len = read_uint(r);
            uint8_t *buf = read_block(r, len, 0);
            if (read_byte(r) != 0) {
                raise_incompatible();
            }
            ks_obj_t o;
            if (kind == KS_KSB_OBJ_STR) {
                if (!utf8_check(buf, len)) {
                    raise_incompatible();
                }
                o = ks_obj_new_str((const char *)buf, len);
            } else {
                o = len == 0 ? ks_const_empty_bytes : ks_obj_new_bytes(buf, len);
            }
            m_del(uint8_t, buf, len);
            return o;
        }
        case KS_KSB_OBJ_INT:
        case KS_KSB_OBJ_FLOAT:
        case KS_KSB_OBJ_COMPLEX: {
            size_t len = read_uint(r);
            uint8_t *buf = read_block(r, len, 0);
            ks_obj_t o = parse_number(kind, buf, len);
            m_del(uint8_t, buf, len);
            return o;
        }
        default:
            raise_incompatible();
    }
}

// A tuple being read: its items so far and the count the file gave.
struct tuple_frame {
    ks_obj_t *items;
    size_t alloc;
    size_t len;
    size_t count;
};

// One constant object, tuples included. Nested tuples are read with an
// explicit stack on the heap, so that no nesting depth can exhaust the
// machine stack.
ks_obj_t read_obj(ks_reader_t *r) {
    tuple_frame *stack = NULL;
    size_t depth = 0, stack_alloc = 0;
    for (;;) {
        uint8_t kind = read_byte(r);
        ks_obj_t o;
        if (kind != KS_KSB_OBJ_TUPLE) {
            o = read_scalar_obj(r, kind);
        } else {
            size_t count = read_uint(r);
            if (count > 0) {
                stack = (tuple_frame *)grow_for_one(stack, sizeof(tuple_frame), depth, &stack_alloc, SIZE_MAX / 2);
                stack[depth++] = {NULL, 0, 0, count};
                continue;
            }
            o = ks_obj_new_tuple(0, NULL);
        }
        // o completes items of the open tuples, innermost first
        for (;;) {
            if (depth == 0) {
                if (stack != NULL) {
                    m_del(tuple_frame, stack, stack_alloc);
                }
                return o;
            }
            tuple_frame *t = &stack[depth - 1];
            t->items = (ks_obj_t *)grow_for_one(t->items, sizeof(ks_obj_t), t->len, &t->alloc, t->count);
            t->items[t->len++] = o;
            if (t->len < t->count) {
                break;
            }
            o = ks_obj_new_tuple(t->len, t->items);
            m_del(ks_obj_t, t->items, t->alloc);
            depth -= 1;
        }
    }
}

// Fills the module's qstr and object tables: one block, the 16-bit qstrs
// rounded up to whole words, then one word per object. The block grows with
// the entries actually read.
void read_tables(ks_reader_t *r, ks_module_constants_t *constants, size_t *n_qstr_out, size_t *n_obj_out) {
    size_t n_qstr = read_uint(r);
    size_t n_obj = read_uint(r);
    if (n_qstr == 0 || n_qstr > SIZE_MAX / 8 || n_obj > SIZE_MAX / 8) {
        raise_incompatible();  // index 0, the source file, always exists
    }
    size_t alloc_words = 0;
    ks_obj_t *mem = NULL;
    for (size_t i = 0; i < n_qstr; i++) {
        size_t need = (i + 1 + 1) / 2;  // words for i + 1 qstrs
        if (need > alloc_words) {
            mem = (ks_obj_t *)grow_for_one(mem, sizeof(ks_obj_t), alloc_words, &alloc_words, (n_qstr + 1) / 2);
        }
        ((qstr_short_t *)mem)[i] = (qstr_short_t)read_qstr(r);
    }
    size_t qwords = (n_qstr * sizeof(qstr_short_t) + sizeof(ks_obj_t) - 1) / sizeof(ks_obj_t);
    for (size_t i = 0; i < n_obj; i++) {
        mem = (ks_obj_t *)grow_for_one(mem, sizeof(ks_obj_t), qwords + i, &alloc_words, qwords + n_obj);
        ks_obj_t o = read_obj(r);  // may collect: mem stays reachable from here
        mem[qwords + i] = o;
    }
    constants->qstr_table = (qstr_short_t *)mem;
    constants->obj_table = mem + qwords;
    *n_qstr_out = n_qstr;
    *n_obj_out = n_obj;
}

// A raw code whose children are being read.
struct rc_frame {
    ks_raw_code_t *rc;
    ks_raw_code_t **children;
    size_t alloc;
    size_t len;
    size_t count;
};

// The limits every function of the module is checked against.
struct table_sizes {
    size_t n_qstr;
    size_t n_obj;
};

// Reads one raw code's header and function data; *count gets the number of
// children that follow (0 when it has none).
ks_raw_code_t *read_raw_code_head(ks_reader_t *r, size_t *count) {
    size_t head = read_uint(r);
    if ((head & KS_KSB_RC_KIND_MASK) != 0) {
        raise_incompatible();  // only bytecode is loaded
    }
    size_t len = head >> KS_KSB_RC_SIZE_SHIFT;
    ks_raw_code_t *rc = ks_emit_glue_new_raw_code();
    rc->fun_data = read_block(r, len, 0);
    rc->fun_data_len = len;
    *count = 0;
    if (head & KS_KSB_RC_HAS_CHILDREN) {
        *count = read_uint(r);
        if (*count > 0xffff) {
            raise_incompatible();
        }
    }
    return rc;
}

// Checks a raw code's data against the tables and its children, then makes it
// a bytecode raw code with the scope flags of its signature.
void finish_raw_code(ks_raw_code_t *rc, ks_raw_code_t **children, size_t n_children, const table_sizes *sizes) {
    ks_fun_data_shape_t shape;
    ks_fun_data_refs_t refs;
    if (!ks_fun_data_scan((const uint8_t *)rc->fun_data, rc->fun_data_len, &shape, &refs)
        || refs.n_qstr > sizes->n_qstr || refs.n_obj > sizes->n_obj || refs.n_children > n_children) {
        raise_incompatible();
    }
    ks_emit_glue_assign_bytecode(rc, (const uint8_t *)rc->fun_data, rc->fun_data_len, children, n_children,
        (uint16_t)shape.scope_flags);
}

// The raw-code tree, depth first, with an explicit stack on the heap.
ks_raw_code_t *read_raw_code_tree(ks_reader_t *r, const table_sizes *sizes) {
    rc_frame *stack = NULL;
    size_t depth = 0, stack_alloc = 0;
    for (;;) {
        size_t count;
        ks_raw_code_t *rc = read_raw_code_head(r, &count);
        if (count > 0) {
            stack = (rc_frame *)grow_for_one(stack, sizeof(rc_frame), depth, &stack_alloc, SIZE_MAX / 2);
            stack[depth++] = {rc, NULL, 0, 0, count};
            continue;
        }
        finish_raw_code(rc, NULL, 0, sizes);
        // rc completes the child tables of the open raw codes, innermost first
        for (;;) {
            if (depth == 0) {
                if (stack != NULL) {
                    m_del(rc_frame, stack, stack_alloc);
                }
                return rc;
            }
            rc_frame *f = &stack[depth - 1];
            f->children = (ks_raw_code_t **)grow_for_one(f->children, sizeof(ks_raw_code_t *), f->len, &f->alloc,
                f->count);
            f->children[f->len++] = rc;
            if (f->len < f->count) {
                break;
            }
            finish_raw_code(f->rc, f->children, f->len, sizes);
            rc = f->rc;
            depth -= 1;
        }
    }
}

void check_header(ks_reader_t *r) {
    uint8_t header[4];
    for (size_t i = 0; i < 4; i++) {
        header[i] = read_byte(r);
    }
    if (header[0] == KS_KSB_MAGIC_KESTROW) {
        ks_raise_ValueError(KS_ERROR_TEXT("Kestrow .ksb file; use Ombrix ksb-cross"));
    }
    uint8_t feature = header[2];
    size_t arch = KS_KSB_FEATURE_ARCH(feature);
    if (header[0] != KS_KSB_MAGIC || header[1] != KS_KSB_VERSION
        || (arch != 0 && (feature & 3) != KS_KSB_SUB_VERSION) || header[3] > KS_KSB_SMALL_INT_BITS) {
        raise_incompatible();
    }
    if (arch != 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("native code in .ksb unsupported"));
    }
    if (feature & KS_KSB_FEATURE_ARCH_FLAGS) {
        raise_incompatible();
    }
}

void load(ks_reader_t *r, ks_compiled_module_t *cm) {
    check_header(r);
    if (cm->context == NULL) {
        ks_module_context_t *context = m_new0(ks_module_context_t, 1);
        context->module.base.type = &ks_type_module;
        context->module.globals = ks_globals_get();
        cm->context = context;
    }
    table_sizes sizes;
    read_tables(r, &cm->context->constants, &sizes.n_qstr, &sizes.n_obj);
    ks_raw_code_t *rc = read_raw_code_tree(r, &sizes);
    if (r->readbyte(r->data) != KS_READER_EOF) {
        raise_incompatible();  // nothing follows the module's code
    }
    cm->rc = rc;
}

}  // namespace

void ks_raw_code_load(ks_reader_t *reader, ks_compiled_module_t *cm) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        load(reader, cm);
        nlr_pop();
        reader->close(reader->data);
    } else {
        reader->close(reader->data);
        nlr_jump(nlr.ret_val);
    }
}

void ks_raw_code_load_mem(const uint8_t *buf, size_t len, ks_compiled_module_t *cm) {
    ks_reader_t reader;
    ks_reader_new_mem(&reader, buf, len, 0);
    ks_raw_code_load(&reader, cm);
}

void ks_raw_code_load_file(qstr filename, ks_compiled_module_t *cm) {
    ks_reader_t reader;
    ks_reader_new_file(&reader, filename);
    ks_raw_code_load(&reader, cm);
}

// ---------------------------------------------------------------------------
// Saving

namespace {

void put_bytes(const ks_print_t *print, const void *data, size_t len) {
    print->print_strn(print->data, (const char *)data, len);
}

void put_byte(const ks_print_t *print, uint8_t b) {
    put_bytes(print, &b, 1);
}

void put_uint(const ks_print_t *print, size_t v) {
    uint8_t buf[8];
    size_t n = ks_encode_uint(buf, v);
    put_bytes(print, buf, n);
}

// Length, the bytes and a terminating 0.
void put_counted(const ks_print_t *print, const uint8_t *data, size_t len, bool terminated) {
    put_uint(print, len);
    put_bytes(print, data, len);
    if (terminated) {
        put_byte(print, 0);
    }
}

// Digits that the loader's decimal reader turns back into f: the shortest
// form when that keeps what the object word keeps (or, with exact, every
// bit, as the parts of a complex need); otherwise nine significant digits,
// which always read back exactly.
bool same_float(ks_float_t back, ks_float_t f, bool exact) {
    if (!exact) {
        return ks_float_same_word(back, f);
    }
    return memcmp(&back, &f, sizeof(f)) == 0 || (f != f && back != back);
}

size_t float_text(ks_float_t f, char *buf, size_t size, bool exact) {
    int n = ks_format_float(f, buf, size, 'g', 99, 0);
    ks_float_t back;
    if (ks_parse_float_internal(buf, buf + n, &back) == buf + n && same_float(back, f, exact)) {
        return (size_t)n;
    }
    return (size_t)snprintf(buf, size, "%.9g", (double)f);
}

void save_obj(const ks_print_t *print, ks_obj_t o) {
    KS_STACK_CHECK();
    if (o == ks_const_none) {
        put_byte(print, KS_KSB_OBJ_NONE);
    } else if (o == ks_const_false) {
        put_byte(print, KS_KSB_OBJ_FALSE);
    } else if (o == ks_const_true) {
        put_byte(print, KS_KSB_OBJ_TRUE);
    } else if (o == KS_OBJ_FROM_PTR(&ks_const_ellipsis_obj)) {
        put_byte(print, KS_KSB_OBJ_ELLIPSIS);
    } else if (ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes)) {
        GET_STR_DATA_LEN(o, data, len);
        put_byte(print, ks_obj_is_str(o) ? KS_KSB_OBJ_STR : KS_KSB_OBJ_BYTES);
        put_counted(print, data, len, true);
    } else if (ks_obj_is_int(o)) {
        vstr_t vstr;
        ks_print_t vprint;
        vstr_init_print(&vstr, 16, &vprint);
        ks_obj_print_helper(&vprint, o, PRINT_REPR);
        put_byte(print, KS_KSB_OBJ_INT);
        put_counted(print, (const uint8_t *)vstr.buf, vstr.len, false);
        vstr_clear(&vstr);
    } else if (ks_obj_is_float(o)) {
        char buf[40];
        size_t n = float_text(ks_obj_float_get(o), buf, sizeof(buf), false);
        put_byte(print, KS_KSB_OBJ_FLOAT);
        put_counted(print, (const uint8_t *)buf, n, false);
    } else if (ks_obj_is_exact_type(o, &ks_type_complex)) {
        ks_float_t re, im;
        ks_obj_complex_get(o, &re, &im);
        char buf[90];
        size_t n = float_text(re, buf, 40, true);
        if (!(im < 0 || (im == 0 && signbit(im)))) {
            buf[n++] = '+';  // the imaginary part's own sign follows otherwise
        }
        n += float_text(im, buf + n, 40, true);
        buf[n++] = 'j';
        put_byte(print, KS_KSB_OBJ_COMPLEX);
        put_counted(print, (const uint8_t *)buf, n, false);
    } else if (ks_obj_is_exact_type(o, &ks_type_tuple)) {
        size_t len;
        ks_obj_t *items;
        ks_obj_get_array(o, &len, &items);
        put_byte(print, KS_KSB_OBJ_TUPLE);
        put_uint(print, len);
        for (size_t i = 0; i < len; i++) {
            save_obj(print, items[i]);
        }
    } else {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("can't save constant of type %s"), ks_obj_get_type_str(o));
    }
}

// How many table entries the tree refers to.
void count_refs(const ks_raw_code_t *rc, ks_fun_data_refs_t *total) {
    KS_STACK_CHECK();
    ks_fun_data_shape_t shape;
    ks_fun_data_refs_t refs;
    if (rc->kind != KS_CODE_BYTECODE
        || !ks_fun_data_scan((const uint8_t *)rc->fun_data, rc->fun_data_len, &shape, &refs)
        || refs.n_children > rc->n_children) {
        ks_raise_ValueError(KS_ERROR_TEXT("can't save malformed bytecode"));
    }
    total->n_qstr = refs.n_qstr > total->n_qstr ? refs.n_qstr : total->n_qstr;
    total->n_obj = refs.n_obj > total->n_obj ? refs.n_obj : total->n_obj;
    for (size_t i = 0; i < rc->n_children; i++) {
        count_refs(rc->children[i], total);
    }
}

void save_raw_code(const ks_print_t *print, const ks_raw_code_t *rc) {
    KS_STACK_CHECK();
    size_t head = (rc->fun_data_len << KS_KSB_RC_SIZE_SHIFT) | (rc->n_children > 0 ? KS_KSB_RC_HAS_CHILDREN : 0);
    put_uint(print, head);
    put_bytes(print, rc->fun_data, rc->fun_data_len);
    if (rc->n_children > 0) {
        put_uint(print, rc->n_children);
        for (size_t i = 0; i < rc->n_children; i++) {
            save_raw_code(print, rc->children[i]);
        }
    }
}

}  // namespace

void ks_raw_code_save(const ks_compiled_module_t *cm, const ks_print_t *print) {
    ks_fun_data_refs_t total = {1, 0, 0};  // the source file is always entry 0
    count_refs(cm->rc, &total);
    const uint8_t header[4] = {KS_KSB_MAGIC, KS_KSB_VERSION, KS_KSB_SUB_VERSION, KS_KSB_SMALL_INT_BITS};
    put_bytes(print, header, sizeof(header));
    put_uint(print, total.n_qstr);
    put_uint(print, total.n_obj);
    const ks_module_constants_t *constants = &cm->context->constants;
    for (size_t i = 0; i < total.n_qstr; i++) {
        qstr q = constants->qstr_table[i];
        if (q < KS_QSTRnumber_of_static) {
            put_uint(print, (q << 1) | 1);
        } else {
            size_t len;
            const uint8_t *text = qstr_data(q, &len);
            put_uint(print, len << 1);
            put_bytes(print, text, len);
            put_byte(print, 0);
        }
    }
    for (size_t i = 0; i < total.n_obj; i++) {
        save_obj(print, constants->obj_table[i]);
    }
    save_raw_code(print, cm->rc);
}
