// Allocation front end (m_malloc family, over the collected heap), the growable
// byte buffer vstr_t, and the ASCII/UTF-8 character helpers used everywhere.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include "py/ksconfig.h"

// Sits under the rest of the interpreter as its low-level toolbox: memory, stack checks, text
// building and character tests. Allocation has two layers: the m_malloc functions count bytes, and
// the m_new macros on top of them count elements and cast the result. A vstr_t goes through init,
// then the add, insert and cut calls that change buf and len together, and ends with clear or
// free. Frame-stack memory follows its own rule, since blocks must go back in the reverse of the
// order they were taken.
typedef uint32_t unichar;

// ---- allocation (py/malloc.cpp)
#define M_MALLOC_RAISE (2)
// The M_MALLOC flags are separate bits (2, 4, 8), so they can be combined with | in the flags
// argument of m_malloc_helper.
#define M_MALLOC_COLLECT (4)
#define M_MALLOC_FINALISER (8)

void *m_malloc_helper(size_t num_bytes, uint8_t flags);
void *m_malloc(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc_with_finaliser(size_t num_bytes);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
KS_NORETURN void m_malloc_fail(size_t num_bytes);

void *m_tracked_calloc(size_t nmemb, size_t size);
void m_tracked_free(void *ptr_in);

// Header placed in front of a tracked block. The payload starts at data, and prev and next tie the
// node into a doubly linked list, so a node can be unlinked without a search.
typedef struct _m_tracked_node_t {
    struct _m_tracked_node_t *prev;
    struct _m_tracked_node_t *next;
    uint8_t data[];
} m_tracked_node_t;

#define m_new(type, num) ((type *)(m_malloc(sizeof(type) * (num))))
#define m_new0(type, num) ((type *)(m_malloc0(sizeof(type) * (num))))
#define m_new_maybe(type, num) ((type *)(m_malloc_maybe(sizeof(type) * (num))))
#define m_new_obj(type) (m_new(type, 1))
// The size is the offset of the trailing array plus its elements, not sizeof(obj_type) plus the
// elements, so padding at the end of the struct is not paid for twice.
#define m_new_obj_var(obj_type, var_field, var_type, var_num) \
    ((obj_type *)m_malloc(offsetof(obj_type, var_field) + sizeof(var_type) * (var_num)))
// old_num is not used by the expansion; new_num counts elements, and the returned pointer must
// replace ptr because the block may have moved.
#define m_renew(type, ptr, old_num, new_num) ((type *)(m_realloc((ptr), sizeof(type) * (new_num))))
#define m_renew_maybe(type, ptr, old_num, new_num, allow_move) \
    ((type *)(m_realloc_maybe((ptr), sizeof(type) * (new_num), (allow_move))))
// Both deletion macros ignore everything but ptr, so a wrong type or count has no effect here.
#define m_del(type, ptr, num) m_free(ptr)
#define m_del_obj(type, ptr) m_free(ptr)

// ---- the Python frame stack (py/pystack.cpp)
void ks_pystack_init(void *start, void *end);
void *ks_pystack_alloc(size_t n_bytes);
void ks_pystack_free(void *ptr);  // back to a pointer it returned (last in, first out)
size_t ks_pystack_usage(void);
size_t ks_pystack_limit(void);

// ---- machine-stack depth check (py/stackctrl.cpp)
void ks_stack_ctrl_init(void);
void ks_stack_set_top(void *top);
void ks_stack_set_limit(size_t limit);
size_t ks_stack_usage(void);
void ks_cstack_check(void);
#define KS_STACK_CHECK() ks_cstack_check()

// ---- growable byte buffer (py/vstr.cpp)
typedef struct _vstr_t {
    // Capacity of buf in bytes, while len is the number of bytes in use.
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
} vstr_t;

// A vstr over a stack buffer: VSTR_FIXED(v, 32)
#define VSTR_FIXED(vstr, alloc) \
    vstr_t vstr; \
    char vstr##_buf[(alloc)]; \
    vstr_init_fixed_buf(&vstr, (alloc), vstr##_buf);

struct _ks_print_t;
void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, struct _ks_print_t *print);
void vstr_clear(vstr_t *vstr);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
// Keeps buf and alloc as they are, so the same storage can be filled again without a new
// allocation.
static inline void vstr_reset(vstr_t *vstr) {
    vstr->len = 0;
}
// Returns buf as it stands and adds no terminator; the pointer goes stale once a later call moves
// the buffer.
static inline char *vstr_str(vstr_t *vstr) {
    return vstr->buf;
}
static inline size_t vstr_len(vstr_t *vstr) {
    return vstr->len;
}
void vstr_hint_size(vstr_t *vstr, size_t size);
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_add_byte(vstr_t *vstr, uint8_t v);
void vstr_add_char(vstr_t *vstr, unichar chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr);
void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
void vstr_printf(vstr_t *vstr, const char *fmt, ...);

// ---- characters (py/unicode.cpp)
unichar utf8_get_char(const uint8_t *s);
const uint8_t *utf8_next_char(const uint8_t *s);
size_t utf8_charlen(const uint8_t *str, size_t len);
size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *ptr);
bool utf8_check(const uint8_t *p, size_t len);
#define UTF8_IS_NONASCII(ch) ((ch) & 0x80)
// Continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, so it matches, while the lead
// byte 0xC3 gives 0xC0 and does not.
#define UTF8_IS_CONT(ch) (((ch) & 0xC0) == 0x80)

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isprint(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isident(unichar c);
bool unichar_isalnum(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
ks_uint_t unichar_xdigit_value(unichar c);
