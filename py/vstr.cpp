// The growable byte buffer. A heap buffer grows in steps rounded to 8 bytes; a
// fixed buffer belongs to the caller and raises RuntimeError rather than grow.
// A local buffer also starts in the caller's memory but grows like a heap
// one: its first growth copies it into a heap block.
#include <string.h>

#include "py/misc.h"
#include "py/mpprint.h"
#include "py/runtime.h"
#include "py/gc.h"

// Appends bytes to a buffer described by buf, alloc (capacity) and len (bytes in use). Text and
// characters get their room from vstr_add_len, which turns to vstr_ensure_extra when the spare
// space is too small; that takes a larger block from vstr_regrow or raises for a fixed buffer.
// Growth can move buf, so a pointer into it holds only until the next growth. Cutting shortens len
// and keeps the capacity. A capacity of 0 becomes 1 here.
void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = (char *)m_malloc_without_collect(alloc);
    vstr->fixed_buf = false;
}

// Counts len bytes as content without writing them, so the caller has to fill them. The extra byte
// lets vstr_null_terminated_str add its terminator without growing.
void vstr_init_len(vstr_t *vstr, size_t len) {
    // Here len + 1 would wrap to 0 and leave a one-byte buffer with a huge len.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

void vstr_init_local(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = false;
}

// The buffer resized to new_alloc bytes: a heap buffer is reallocated, the
// caller's memory of a local vstr is copied into a fresh heap block.
static char *vstr_regrow(vstr_t *vstr, size_t new_alloc) {
    // fixed_buf is false for local and heap buffers alike, so the address tells them apart; a
    // local buffer must not reach m_realloc.
    if (vstr->buf != nullptr && !gc_ptr_on_heap(vstr->buf)) {
        char *p = (char *)m_malloc_without_collect(new_alloc);
        memcpy(p, vstr->buf, vstr->alloc < new_alloc ? vstr->alloc : new_alloc);
        return p;
    }
    return (char *)m_realloc(vstr->buf, new_alloc);
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn((vstr_t *)data, str, len);
}

void vstr_init_print(vstr_t *vstr, size_t alloc, ks_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new_obj(vstr_t);
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        if (!vstr->fixed_buf) {
            m_free(vstr->buf);
        }
        m_free(vstr);
    }
}

static KS_NORETURN void vstr_fixed_full(void) {
    ks_raise_msg(&ks_type_RuntimeError, nullptr);
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    // Compared by subtraction because len + size could wrap; this relies on len <= alloc.
    if (size <= vstr->alloc - vstr->len) {
        return;
    }
    if (vstr->fixed_buf) {
        vstr_fixed_full();
    }
    // The margin of 32 covers the at most 24 bytes that the rounding adds.
    if (size > SIZE_MAX - vstr->len - 32) {
        m_malloc_fail(SIZE_MAX);
    }
    // Leaves 17 to 24 bytes beyond the need: len 10 and size 5 give 31, rounded down to 24, plus 8
    // is 32.
    size_t new_alloc = ((vstr->len + size + 16) & ~(size_t)7) + 8;
    vstr->buf = vstr_regrow(vstr, new_alloc);
    vstr->alloc = new_alloc;
}

void vstr_hint_size(vstr_t *vstr, size_t size) {
    vstr_ensure_extra(vstr, size);
}

// Adds exactly size bytes of capacity, unrounded, and returns where they start: at the old alloc,
// not at len, which stays unchanged.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        vstr_fixed_full();
    }
    char *p = vstr_regrow(vstr, vstr->alloc + size);
    vstr->buf = p;
    char *added = p + vstr->alloc;
    vstr->alloc += size;
    return added;
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    if (len > vstr->alloc - vstr->len) {
        vstr_ensure_extra(vstr, len);
    }
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

// The terminator is not counted in len, so the next append overwrites it. A full fixed buffer
// raises, as it has no byte left for it.
char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len == vstr->alloc) {
        if (vstr->fixed_buf) {
            vstr_fixed_full();
        }
        vstr_extend(vstr, 1);
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, uint8_t b) {
    *vstr_add_len(vstr, 1) = (char)b;
}

void vstr_add_char(vstr_t *vstr, unichar c) {
    uint8_t *p;
    if (c < 0x80) {
        vstr_add_byte(vstr, (uint8_t)c);
    } else if (c < 0x800) {
        p = (uint8_t *)vstr_add_len(vstr, 2);
        p[0] = (uint8_t)(0xC0 | (c >> 6));
        p[1] = (uint8_t)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC comes here and becomes E2 82 AC: the top 4 bits, then two groups of 6.
        p = (uint8_t *)vstr_add_len(vstr, 3);
        p[0] = (uint8_t)(0xE0 | (c >> 12));
        p[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        p[2] = (uint8_t)(0x80 | (c & 0x3F));
    } else {
        p = (uint8_t *)vstr_add_len(vstr, 4);
        p[0] = (uint8_t)(0xF0 | ((c >> 18) & 0x07));
        p[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
        p[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        p[3] = (uint8_t)(0x80 | (c & 0x3F));
    }
}

void vstr_add_str(vstr_t *vstr, const char *str) {
    vstr_add_strn(vstr, str, strlen(str));
}

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    if (len == 0) {
        return;
    }
    char *p = vstr_add_len(vstr, len);
    ks_copy_bytes(p, str, len);
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b) {
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    // Done before the move because growth may replace buf. len is then one higher, hence the - 1
    // below: inserting at 2 into 3 bytes moves 4 - 1 - 2 = 1 byte.
    vstr_add_len(vstr, 1);
    memmove(vstr->buf + byte_pos + 1, vstr->buf + byte_pos, vstr->len - 1 - byte_pos);
    vstr->buf[byte_pos] = (char)b;
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr) {
    vstr_ins_byte(vstr, char_pos, (uint8_t)chr);
}

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr_cut_out_bytes(vstr, 0, bytes_to_cut);
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr->len = bytes_to_cut > vstr->len ? 0 : vstr->len - bytes_to_cut;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    if (bytes_to_cut >= vstr->len - byte_pos) {
        vstr->len = byte_pos;
        return;
    }
    // Cutting 2 bytes at 1 from "abcdef" moves the last 6 - 1 - 2 = 3 bytes down and leaves
    // "adef".
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    ks_print_t print = {vstr, vstr_print_strn};
    va_list ap;
    va_start(ap, fmt);
    ks_vprintf(&print, fmt, ap);
    va_end(ap);
}
