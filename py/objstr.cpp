// str and bytes: creation (interned strings preferred, buffers adopted or
// shared), printing in str, repr and JSON form, the operators, the method
// table shared with bytearray, and the bytes type record. Code-point indexing
// of str lives in objstrunicode.cpp, the two formatting mini-languages in
// objstrformat.cpp.
#include <string.h>

#include "py/objstr.h"
#include "py/runtime.h"
#include "py/objint.h"
#include "py/sequence.h"
#include "py/gc.h"

// Creates, prints, compares and searches text and byte strings, which share one record of hash,
// length and data pointer. Creation of a str first looks for an existing interned string with the
// same text and makes a heap record only if there is none, so code must accept both forms. Results
// of known length are written through the ks_str_result_init and ks_str_result_finish pair, while
// results of unknown length grow in a vstr that str_from_vstr then turns into an object. A stored
// hash of 0 means not yet computed, and the readers of hashes here allow for it.
#define EMPTY_STR KS_OBJ_NEW_QSTR(KS_QSTR_)

// ---------------------------------------------------------------------------
// Creation and access.

// Text longer than any interned string cannot be a qstr, so it is not looked
// up, and its hash is left 0 ("not computed yet": the hash function never
// gives 0) for whoever needs it to compute then. Long texts are mostly built
// to be printed, cut or searched, rarely hashed.
#define STR_LONGEST_QSTR (255)

// The limit is inclusive: 255 bytes are hashed now, 256 bytes get 0.
static size_t str_hash_at_creation(const uint8_t *data, size_t len) {
    return len > STR_LONGEST_QSTR ? 0 : qstr_compute_hash(data, len);
}

// The existing qstr with this text (null if none), and the hash the new
// object gets otherwise.
static qstr str_find_qstr(const char *data, size_t len, size_t *hash) {
    if (len > STR_LONGEST_QSTR) {
        *hash = 0;
        return KS_QSTRnull;
    }
    return qstr_find_strn_hash(data, len, hash);
}

// A str or bytes record and its data block, data uninitialised but for the
// terminator. The data is raw bytes, so the collector does not scan it.
static ks_obj_str_t *str_alloc(const ks_obj_type_t *type, size_t len) {
    // One more byte is needed for the terminator, and at SIZE_MAX the sum len + 1 would wrap to 0
    // and allocate far too little.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    ks_obj_str_t *o = ks_obj_malloc(ks_obj_str_t, type);
    uint8_t *p = (uint8_t *)m_malloc_without_collect(len + 1);
    p[len] = '\0';
    o->len = len;
    o->data = p;
    return o;
}

static ks_obj_str_t *str_new_copy_hashed(const ks_obj_type_t *type, const uint8_t *data, size_t len, size_t hash) {
    ks_obj_str_t *o = str_alloc(type, len);
    // With length 0 data is not touched, so it may be null.
    if (len) {
        ks_copy_bytes((uint8_t *)o->data, data, len);
    }
    o->hash = hash;
    return o;
}

static ks_obj_str_t *str_new_copy(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    return str_new_copy_hashed(type, data, len, str_hash_at_creation(data, len));
}

// First half of building a string of known length: the caller gets a buffer for len bytes, must
// write all of them because they start uninitialised, and then calls a finish function. A str is
// written straight into its final record. Other types go through a vstr, and obj is set to null to
// tell the finish function which path was taken.
uint8_t *ks_str_result_init(ks_str_result_t *r, const ks_obj_type_t *type, size_t len) {
    r->type = type;
    if (type == &ks_type_str) {
        r->obj = str_alloc(type, len);
        return (uint8_t *)r->obj->data;
    }
    r->obj = nullptr;
    vstr_init_len(&r->vstr, len);
    return (uint8_t *)r->vstr.buf;
}

// Second half of the pair. The pointer handed out by ks_str_result_init must not be used
// afterwards, because the buffer may have been freed in favour of an interned string or moved.
ks_obj_t ks_str_result_finish(ks_str_result_t *r) {
    ks_obj_str_t *o = r->obj;
    if (o == nullptr) {
        return ks_obj_new_str_type_from_vstr_valid(r->type, &r->vstr);
    }
    size_t hash;
    if (r->type == &ks_type_str) {
        qstr q = str_find_qstr((const char *)o->data, o->len, &hash);
        if (q != KS_QSTRnull) {
            // The data goes first, since its address is read from the record that is freed next.
            m_free((void *)o->data);
            m_free(o);
            return KS_OBJ_NEW_QSTR(q);
        }
    } else {
        hash = str_hash_at_creation(o->data, o->len);
    }
    o->hash = hash;
    return KS_OBJ_FROM_PTR(o);
}

KS_NORETURN static void raise_unicode_error(void) {
    nlr_jump(ks_obj_new_exception(&ks_type_UnicodeError));
}

// For text whose bytes may not be valid UTF-8. The check has to come before finishing, which may
// look the text up as an interned string and free the buffer. Types other than str are not
// checked.
ks_obj_t ks_str_result_finish_checked(ks_str_result_t *r) {
    const uint8_t *data = r->obj != nullptr ? r->obj->data : (const uint8_t *)r->vstr.buf;
    size_t len = r->obj != nullptr ? r->obj->len : r->vstr.len;
    if (r->type == &ks_type_str && !utf8_check(data, len)) {
        raise_unicode_error();
    }
    return ks_str_result_finish(r);
}

ks_obj_t ks_obj_new_str(const char *data, size_t len) {
    if (!utf8_check((const uint8_t *)data, len)) {
        raise_unicode_error();
    }
    return ks_obj_new_str_valid(data, len);
}

// Does no UTF-8 check, so the caller must know that the bytes are valid. An existing interned
// string is reused, but a new one is not created.
ks_obj_t ks_obj_new_str_valid(const char *data, size_t len) {
    size_t hash;
    qstr q = str_find_qstr(data, len, &hash);
    if (q != KS_QSTRnull) {
        return KS_OBJ_NEW_QSTR(q);
    }
    return KS_OBJ_FROM_PTR(str_new_copy_hashed(&ks_type_str, (const uint8_t *)data, len, hash));
}

// Unlike ks_obj_new_str, this interns short text even when it was not known before. Above 255
// bytes text cannot be interned and becomes an ordinary object.
ks_obj_t ks_obj_new_str_via_qstr(const char *data, size_t len) {
    if (len > 255) {
        return ks_obj_new_str(data, len);
    }
    return KS_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}

ks_obj_t ks_obj_new_str_from_cstr(const char *str) {
    return ks_obj_new_str(str, strlen(str));
}

ks_obj_t ks_obj_new_str_from_vstr(vstr_t *vstr) {
    return ks_obj_new_str_type_from_vstr(&ks_type_str, vstr);
}

// Rounds up to whole heap blocks. If a block had 16 bytes, 16 bytes would need one block and 17
// would need two.
static size_t blocks_for(size_t bytes) {
    return (bytes + GC_BLOCK_BYTES - 1) / GC_BLOCK_BYTES;
}

// A heap buffer is adopted by the new object; a fixed one, or the caller's
// memory that a local vstr began in (`local`, or null), is copied.
static ks_obj_t str_from_vstr(const ks_obj_type_t *type, vstr_t *vstr, bool check_utf8, const char *local) {
    // A vstr that began in the caller's local memory has moved to the heap once its buffer pointer
    // differs from local. With local null, any buffer that is not fixed counts as heap memory.
    bool on_heap = !vstr->fixed_buf && vstr->buf != local;
    // A bytearray is mutable, so it never takes the interned path. A heap buffer passes to it by
    // reference; other memory is copied.
    if (type == &ks_type_bytearray) {
        if (!on_heap) {
            ks_obj_t o = ks_obj_new_bytearray(vstr->len, vstr->buf);
            if (!vstr->fixed_buf) {
                vstr->buf = NULL;  // the caller's own memory
                vstr->alloc = 0;
            }
            return o;
        }
        ks_obj_t o = ks_obj_new_bytearray_by_ref(vstr->len, vstr->buf);
        // Ownership has moved to the bytearray. Detaching the vstr keeps a later use or clearing
        // of it from touching the same memory.
        vstr->buf = NULL;
        vstr->alloc = 0;
        return o;
    }
    size_t hash;
    if (type == &ks_type_str) {
        if (check_utf8 && !utf8_check((const uint8_t *)vstr->buf, vstr->len)) {
            raise_unicode_error();
        }
        qstr q = str_find_qstr(vstr->buf, vstr->len, &hash);
        if (q != KS_QSTRnull) {
            // An interned string already has this text, so the heap buffer is no longer needed and
            // is released. The caller's own memory must not be freed, only detached.
            if (on_heap) {
                vstr_clear(vstr);
            }
            vstr->buf = NULL;
            vstr->alloc = 0;
            return KS_OBJ_NEW_QSTR(q);
        }
    } else {
        hash = str_hash_at_creation((const uint8_t *)vstr->buf, vstr->len);
    }
    if (!on_heap) {
        ks_obj_str_t *o = str_new_copy_hashed(type, (const uint8_t *)vstr->buf, vstr->len, hash);
        if (!vstr->fixed_buf) {
            vstr->buf = NULL;
            vstr->alloc = 0;
        }
        return KS_OBJ_FROM_PTR(o);
    }
    ks_obj_str_t *o = ks_obj_malloc(ks_obj_str_t, type);
    o->len = vstr->len;
    // The buffer is trimmed to the text and its terminator; when that would
    // keep the same number of heap blocks the reallocation would change
    // nothing, so it is skipped.
    uint8_t *p = (uint8_t *)vstr->buf;
    // The first test forces a reallocation when the terminator has no room: with alloc 16 and
    // length 16, 17 bytes are needed. The second gives back unused blocks: if blocks had 16 bytes,
    // alloc 64 and length 10 would shrink from four blocks to one, while alloc 30 and length 20
    // need two either way and stay.
    if (vstr->alloc < vstr->len + 1 || blocks_for(vstr->alloc) != blocks_for(vstr->len + 1)) {
        p = (uint8_t *)m_realloc(vstr->buf, vstr->len + 1);
    }
    // Written after the possible reallocation, because only then is there room for it.
    p[vstr->len] = '\0';
    o->data = p;
    o->hash = hash;
    vstr->buf = NULL;
    vstr->alloc = 0;
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_new_str_type_from_vstr(const ks_obj_type_t *type, vstr_t *vstr) {
    return str_from_vstr(type, vstr, true, NULL);
}

ks_obj_t ks_obj_new_str_type_from_vstr_valid(const ks_obj_type_t *type, vstr_t *vstr) {
    return str_from_vstr(type, vstr, false, NULL);
}

// For a vstr that may still lie in the caller's memory at local. valid means the text is known to
// be UTF-8, so it is inverted into the check flag.
ks_obj_t ks_str_from_local_vstr(const ks_obj_type_t *type, vstr_t *vstr, const char *local, bool valid) {
    return str_from_vstr(type, vstr, !valid, local);
}

ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len) {
    return KS_OBJ_FROM_PTR(str_new_copy(&ks_type_bytes, data, len));
}

ks_obj_t ks_obj_new_bytes_from_vstr(vstr_t *vstr) {
    return ks_obj_new_str_type_from_vstr(&ks_type_bytes, vstr);
}

// Any type other than str and bytearray gives bytes. Only the str branch checks for UTF-8.
ks_obj_t ks_obj_new_str_of_type(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    if (type == &ks_type_str) {
        return ks_obj_new_str((const char *)data, len);
    }
    if (type == &ks_type_bytearray) {
        return ks_obj_new_bytearray(len, data);
    }
    return ks_obj_new_bytes(data, len);
}

ks_obj_t ks_obj_new_str_of_type_valid(const ks_obj_type_t *type, const uint8_t *data, size_t len) {
    if (type == &ks_type_str) {
        return ks_obj_new_str_valid((const char *)data, len);
    }
    return ks_obj_new_str_of_type(type, data, len);
}

// A str or bytes object whose data is another object's (no copy).
static ks_obj_t str_new_shared(const ks_obj_type_t *type, const uint8_t *data, size_t len, size_t hash) {
    // The data must stay unchanged and alive as long as the new object. The callers here pass the
    // data of a str or bytes object, both immutable; a bytearray would not do, since its contents
    // can change later.
    ks_obj_str_t *o = ks_obj_malloc(ks_obj_str_t, type);
    o->data = data;
    o->len = len;
    o->hash = hash;
    return KS_OBJ_FROM_PTR(o);
}

bool ks_obj_str_equal(ks_obj_t s1, ks_obj_t s2) {
    // Interned text exists once, so two interned strings are equal exactly when their words are.
    if (ks_obj_is_qstr(s1) && ks_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    GET_STR_HASH(s1, h1);
    GET_STR_HASH(s2, h2);
    // Different hashes prove different text, but only if both have been computed; 0 says nothing.
    // Equal hashes prove nothing either, so the bytes are still compared.
    if (h1 != 0 && h2 != 0 && h1 != h2) {
        return false;
    }
    GET_STR_DATA_LEN(s1, d1, l1);
    GET_STR_DATA_LEN(s2, d2, l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

// The object must be a str. Text not yet interned is added to the interned strings here.
qstr ks_obj_str_get_qstr(ks_obj_t self_in) {
    if (ks_obj_is_qstr(self_in)) {
        return KS_OBJ_QSTR_VALUE(self_in);
    }
    const ks_obj_str_t *s = (const ks_obj_str_t *)KS_OBJ_TO_PTR(self_in);
    return qstr_from_strn((const char *)s->data, s->len);
}

// Returns no length, so callers depend on the terminator, and a zero byte inside the text looks
// like its end. ks_obj_str_get_data gives the length as well.
const char *ks_obj_str_get_str(ks_obj_t self_in) {
    if (ks_obj_is_qstr(self_in)) {
        return qstr_str(KS_OBJ_QSTR_VALUE(self_in));
    }
    return (const char *)((const ks_obj_str_t *)KS_OBJ_TO_PTR(self_in))->data;
}

const char *ks_obj_str_get_data(ks_obj_t self_in, size_t *len) {
    GET_STR_DATA_LEN(self_in, data, l);
    *len = l;
    return (const char *)data;
}

ks_obj_t ks_obj_str_intern(ks_obj_t str) {
    if (ks_obj_is_qstr(str)) {
        return str;
    }
    GET_STR_DATA_LEN(str, data, len);
    return KS_OBJ_NEW_QSTR(qstr_from_strn((const char *)data, len));
}

ks_obj_t ks_obj_str_intern_checked(ks_obj_t obj) {
    if (!ks_obj_is_str(obj)) {
        nlr_jump(ks_obj_new_exception(&ks_type_TypeError));
    }
    return ks_obj_str_intern(obj);
}

const uint8_t *ks_str_buffer_data_of(ks_obj_t o, size_t *len) {
    ks_buffer_info_t info;
    ks_get_buffer_raise(o, &info, KS_BUFFER_READ);
    *len = info.len;
    return (const uint8_t *)info.buf;
}

// Any wanted type other than str is reported as bytes. For an int where text is needed the message
// reads: can't convert 'int' object to str implicitly.
KS_NORETURN void ks_str_bad_implicit_conversion(ks_obj_t arg, const ks_obj_type_t *want) {
    ks_raise_TypeError_varg(KS_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
        ks_obj_get_type_qstr(arg), want == &ks_type_str ? KS_QSTR_str : KS_QSTR_bytes);
}

// The data of a method argument that must have self's kind (str, or bytes
// where bytearray and other byte buffers count as bytes).
const uint8_t *ks_str_arg_data(const ks_obj_type_t *self_type, ks_obj_t arg, size_t *len) {
    if (self_type == &ks_type_str) {
        if (!ks_obj_is_str(arg)) {
            ks_str_bad_implicit_conversion(arg, &ks_type_str);
        }
        return ks_str_data_of(arg, len);
    }
    // Text is refused before a buffer is asked for, so str and bytes are not mixed silently.
    if (ks_obj_is_str(arg)) {
        ks_str_bad_implicit_conversion(arg, &ks_type_bytes);
    }
    ks_buffer_info_t info;
    if (!ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
        ks_str_bad_implicit_conversion(arg, &ks_type_bytes);
    }
    *len = info.len;
    return (const uint8_t *)info.buf;
}

// ---------------------------------------------------------------------------
// Printing.

void ks_str_print_quoted(const ks_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes) {
    bool has_single = memchr(str_data, '\'', str_len) != NULL;
    bool has_double = memchr(str_data, '"', str_len) != NULL;
    // Single quotes are the default. Text with a single quote and no double quote, such as it's,
    // is put in double quotes and needs no escape. If both kinds occur, single quotes are used and
    // the inner single quotes are escaped.
    char quote = (has_single && !has_double) ? '"' : '\'';
    ks_printf(print, "%c", quote);
    const uint8_t *top = str_data + str_len;
    for (const uint8_t *s = str_data; s < top;) {
        const uint8_t *start = s;
        unichar c;
        if (is_bytes) {
            c = *s++;
        } else {
            c = utf8_get_char(s);
            s = utf8_next_char(s);
            // A sequence cut off at the end could carry s past the data. Clamping it also keeps
            // the length s - start in the last branch within the text.
            if (s > top) {
                s = top;
            }
        }
        // Must come before the printable range, which contains both quotes and the backslash.
        if (c == (unichar)quote || c == '\\') {
            ks_printf(print, "\\%c", (int)c);
        } else if (c >= 0x20 && c < 0x7F) {
            ks_printf(print, "%c", (int)c);
        } else if (c == '\n') {
            ks_print_str(print, "\\n");
        } else if (c == '\r') {
            ks_print_str(print, "\\r");
        } else if (c == '\t') {
            ks_print_str(print, "\\t");
        } else if (is_bytes || c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) {
            ks_printf(print, "\\x%02x", (unsigned)c);
        } else if ((c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0xFFFF) {
            ks_printf(print, "\\u%04x", (unsigned)c);
        } else if (c == 0x1FFFF) {
            ks_printf(print, "\\U%08x", (unsigned)c);
        } else {
            // Other characters are copied as their original bytes. The character U+00E9 in a str
            // lands here and is written unchanged, while the byte 0xE9 in a bytes object took the
            // hex branch and became \xe9.
            print->print_strn(print->data, (const char *)start, s - start);
        }
    }
    ks_printf(print, "%c", quote);
}

// Collects bytes that need no escape into runs and writes each run with one call. Bytes from 0x80
// up count as plain, so multi-byte UTF-8 passes through unchanged.
void ks_str_print_json(const ks_print_t *print, const uint8_t *str_data, size_t str_len) {
    print->print_strn(print->data, "\"", 1);
    const uint8_t *top = str_data + str_len;
    const uint8_t *run = str_data;
    for (const uint8_t *s = str_data; s < top; s++) {
        uint8_t c = *s;
        if (c != '"' && c != '\\' && c >= 0x20) {
            continue;
        }
        // Writes what was collected before the byte that needs an escape; run then restarts behind
        // it. For a"b this writes a, then the escaped quote, and b is left for the final flush
        // after the loop.
        if (s > run) {
            print->print_strn(print->data, (const char *)run, s - run);
        }
        run = s + 1;
        if (c == '"' || c == '\\') {
            ks_printf(print, "\\%c", c);
        } else if (c == '\n') {
            ks_print_str(print, "\\n");
        } else if (c == '\r') {
            ks_print_str(print, "\\r");
        } else if (c == '\t') {
            ks_print_str(print, "\\t");
        } else {
            ks_printf(print, "\\u%04x", c);
        }
    }
    if (top > run) {
        print->print_strn(print->data, (const char *)run, top - run);
    }
    print->print_strn(print->data, "\"", 1);
}

// Even PRINT_STR gives the quoted form with the b prefix, as str() of bytes does in Python. Only
// PRINT_RAW writes the bare bytes.
static void bytes_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, (const char *)data, len);
        return;
    }
    print->print_strn(print->data, "b", 1);
    ks_str_print_quoted(print, data, len, true);
}

// Text is written bare for str, raw and exception printing, where the subclass flag is masked off
// before comparing. JSON has its own escapes, and other kinds give the quoted repr form.
void ks_str_uni_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    if (kind == PRINT_JSON) {
        ks_str_print_json(print, data, len);
    } else if (kind == PRINT_STR || kind == PRINT_RAW || (kind & ~PRINT_EXC_SUBCLASS) == PRINT_EXC) {
        print->print_strn(print->data, (const char *)data, len);
    } else {
        ks_str_print_quoted(print, data, len, false);
    }
}

// ---------------------------------------------------------------------------
// Constructors.

ks_obj_t ks_obj_str_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_kw != 0) {
        ks_arg_error_unimpl_kw();
    }
    ks_arg_check_num(n_args, 0, 0, 3, false);
    if (n_args == 0) {
        return EMPTY_STR;
    }
    if (n_args == 1) {
        // A str is immutable, so the same object can be returned.
        if (ks_obj_is_str(args[0])) {
            return args[0];
        }
        vstr_t vstr;
        ks_print_t print;
        // The object prints itself into a growing buffer, which the new str then adopts. That last
        // step checks UTF-8, so output that is not valid text raises UnicodeError.
        vstr_init_print(&vstr, 16, &print);
        ks_obj_print_helper(&print, args[0], PRINT_STR);
        return ks_obj_new_str_from_vstr(&vstr);
    }
    // str(bytes, encoding[, errors]): the encoding is not examined.
    if (ks_obj_is_type(args[0], &ks_type_bytes)) {
        GET_STR_DATA_LEN(args[0], data, len);
        // The bytes must be valid UTF-8 before a str may share them. After that no copy is needed,
        // as neither object can change the data.
        if (!utf8_check(data, len)) {
            raise_unicode_error();
        }
        qstr q = qstr_find_strn((const char *)data, len);
        if (q != KS_QSTRnull) {
            return KS_OBJ_NEW_QSTR(q);
        }
        GET_STR_HASH(args[0], hash);
        return str_new_shared(&ks_type_str, data, len, hash);
    }
    // Other buffers, such as a bytearray, may change later, so their contents are checked and
    // copied instead of shared.
    ks_buffer_info_t info;
    ks_get_buffer_raise(args[0], &info, KS_BUFFER_READ);
    return ks_obj_new_str((const char *)info.buf, info.len);
}

// Tries the forms of argument in a fixed order: text with an encoding, a small int as a length, an
// object with __bytes__, a buffer, and last an iterable of ints. The order matters: a buffer is
// copied as a block and does not reach the slower item loop.
ks_obj_t ks_obj_bytes_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (n_args == 0) {
        return ks_const_empty_bytes;
    }
    ks_obj_t arg = args[0];
    if (ks_obj_is_str(arg)) {
        if (n_args < 2 || n_args > 3) {
            ks_raise_TypeError(KS_ERROR_TEXT("string argument without an encoding"));
        }
        GET_STR_DATA_LEN(arg, data, len);
        GET_STR_HASH(arg, hash);
        // A long str may carry 0 as its hash; the value is computed here so that the bytes object
        // starts with a real one.
        if (hash == 0) {
            hash = qstr_compute_hash(data, len);
        }
        return str_new_shared(&ks_type_bytes, data, len, hash);
    }
    if (n_args > 1) {
        ks_raise_TypeError(KS_ERROR_TEXT("wrong number of arguments"));
    }
    if (ks_obj_is_small_int(arg)) {
        ks_int_t n = KS_OBJ_SMALL_INT_VALUE(arg);
        if (n < 0) {
            nlr_jump(ks_obj_new_exception(&ks_type_ValueError));
        }
        vstr_t vstr;
        vstr_init_len(&vstr, n);
        // bytes(3) is three zero bytes, and the new buffer is not relied on to be cleared.
        memset(vstr.buf, 0, n);
        return ks_obj_new_bytes_from_vstr(&vstr);
    }
    ks_obj_t dest[2];
    ks_load_method_maybe(arg, KS_QSTR___bytes__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        return ks_call_method_n_kw(0, 0, dest);
    }
    ks_buffer_info_t info;
    if (ks_get_buffer(arg, &info, KS_BUFFER_READ)) {
        return ks_obj_new_bytes((const uint8_t *)info.buf, info.len);
    }
    vstr_t vstr;
    ks_obj_t len_in = ks_obj_len_maybe(arg);
    // The reported length is only a starting capacity, 16 if there is none. The items actually
    // produced decide the result.
    vstr_init(&vstr, len_in == KS_OBJ_NULL ? 16 : KS_OBJ_SMALL_INT_VALUE(len_in));
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(arg, &iter_buf);
    ks_obj_t item;
    while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        // an int beyond the machine word is out of range too, not an overflow
        bool big = !ks_obj_is_small_int(item) && ks_obj_is_exact_type(item, &ks_type_int);
        ks_int_t v = big ? -1 : ks_obj_get_int(item);
        if (v < 0 || v > 255) {
            ks_raise_ValueError(KS_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (uint8_t)v);
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}

// ---------------------------------------------------------------------------
// Operators.

static const ks_obj_type_t *str_kind(ks_obj_t o) {
    return ks_str_type_of(o);
}

static ks_obj_t empty_of(const ks_obj_type_t *type) {
    return type == &ks_type_str ? EMPTY_STR : ks_const_empty_bytes;
}

ks_obj_t ks_obj_str_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    const ks_obj_type_t *lhs_type = str_kind(lhs_in);
    // Formatting comes first because its right operand can be any object, and the checks below
    // would reject it.
    if (op == KS_BINARY_OP_MODULO) {
        return ks_str_modulo_format(lhs_in, rhs_in);
    }
    size_t lhs_len;
    const uint8_t *lhs_data = ks_str_data_of(lhs_in, &lhs_len);
    if (op == KS_BINARY_OP_MULTIPLY || op == KS_BINARY_OP_INPLACE_MULTIPLY) {
        ks_int_t n;
        // A bool counts as 1 or 0, so "ab" * True is "ab" and "ab" * False is empty. A right
        // operand that is no integer gives KS_OBJ_NULL.
        if (ks_obj_is_bool(rhs_in) || !ks_obj_get_int_maybe(rhs_in, &n)) {
            if (!ks_obj_is_bool(rhs_in)) {
                return KS_OBJ_NULL;
            }
            n = rhs_in == ks_const_true;
        }
        if (n <= 0) {
            return empty_of(lhs_type);
        }
        if (n == 1) {
            return lhs_in;
        }
        ks_str_result_t res;
        uint8_t *out = ks_str_result_init(&res, lhs_type, lhs_len * n);
        for (ks_int_t i = 0; i < n; i++) {
            // Copy i starts at i times the length: "ab" * 3 writes at offsets 0, 2 and 4.
            ks_copy_bytes(out + i * lhs_len, lhs_data, lhs_len);
        }
        return ks_str_result_finish(&res);
    }
    // The other operators need an operand of the same kind.
    size_t rhs_len;
    const uint8_t *rhs_data;
    if (lhs_type == &ks_type_str) {
        if (!ks_obj_is_str(rhs_in)) {
            // Only joining and membership raise for a wrong operand. Comparisons return
            // KS_OBJ_NULL, so testing a str against an int for equality does not raise here.
            if (op == KS_BINARY_OP_ADD || op == KS_BINARY_OP_INPLACE_ADD || op == KS_BINARY_OP_CONTAINS) {
                ks_str_bad_implicit_conversion(rhs_in, &ks_type_str);
            }
            return KS_OBJ_NULL;
        }
        rhs_data = ks_str_data_of(rhs_in, &rhs_len);
    } else {
        ks_buffer_info_t info;
        if (ks_obj_is_str(rhs_in) || !ks_get_buffer(rhs_in, &info, KS_BUFFER_READ)) {
            if (op == KS_BINARY_OP_CONTAINS || op == KS_BINARY_OP_ADD || op == KS_BINARY_OP_INPLACE_ADD) {
                ks_str_bad_implicit_conversion(rhs_in, &ks_type_bytes);
            }
            return KS_OBJ_NULL;
        }
        if (op != KS_BINARY_OP_ADD && op != KS_BINARY_OP_INPLACE_ADD && op != KS_BINARY_OP_CONTAINS
            && !ks_obj_is_type(rhs_in, &ks_type_bytes) && !ks_obj_is_type(rhs_in, &ks_type_bytearray)) {
            return KS_OBJ_NULL;  // comparisons only between byte strings here
        }
        rhs_data = (const uint8_t *)info.buf;
        rhs_len = info.len;
    }
    switch (op) {
        case KS_BINARY_OP_ADD:
        case KS_BINARY_OP_INPLACE_ADD: {
            // The right operand can stand for the result only if it has the left one's kind. b""
            // plus a bytearray must give bytes, so that case is built as a new object below.
            if (lhs_len == 0 && str_kind(rhs_in) == lhs_type) {
                return rhs_in;
            }
            if (rhs_len == 0) {
                return lhs_in;
            }
            ks_str_result_t res;
            uint8_t *out = ks_str_result_init(&res, lhs_type, lhs_len + rhs_len);
            ks_copy_bytes(out, lhs_data, lhs_len);
            ks_copy_bytes(out + lhs_len, rhs_data, rhs_len);
            return ks_str_result_finish(&res);
        }
        case KS_BINARY_OP_CONTAINS:
            return ks_obj_new_bool(ks_str_find_bytes(lhs_data, lhs_len, rhs_data, rhs_len, 1) != NULL);
        case KS_BINARY_OP_EQUAL:
            if (lhs_type == &ks_type_str) {
                return ks_obj_new_bool(ks_obj_str_equal(lhs_in, rhs_in));
            }
            return ks_obj_new_bool(lhs_len == rhs_len && memcmp(lhs_data, rhs_data, lhs_len) == 0);
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL: {
            // Compares the common length first, and on a tie the shorter string sorts first: for
            // "ab" and "abc" n is 2, memcmp gives 0, and the lengths make c equal to -1. For UTF-8
            // text, byte order is also code-point order.
            size_t n = lhs_len < rhs_len ? lhs_len : rhs_len;
            int c = n ? memcmp(lhs_data, rhs_data, n) : 0;
            if (c == 0) {
                c = lhs_len < rhs_len ? -1 : lhs_len > rhs_len ? 1 : 0;
            }
            switch (op) {
                case KS_BINARY_OP_LESS: return ks_obj_new_bool(c < 0);
                case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(c <= 0);
                case KS_BINARY_OP_MORE: return ks_obj_new_bool(c > 0);
                default: return ks_obj_new_bool(c >= 0);
            }
        }
        default:
            return KS_OBJ_NULL;
    }
}

// a[0, n) equals b[0, n): short runs (most needles) in a few word compares.
static inline bool bytes_equal(const uint8_t *a, const uint8_t *b, size_t n) {
    // From 8 to 16 bytes, two 8-byte loads that may overlap cover everything: for 11 bytes they
    // read 0 to 7 and 3 to 10. From 4 to 7 bytes, two 4-byte loads do the same. memcpy makes the
    // loads valid at any alignment.
    if (n >= 8) {
        if (n > 16) {
            return memcmp(a, b, n) == 0;
        }
        uint64_t a0, a1, b0, b1;
        memcpy(&a0, a, 8);
        memcpy(&a1, a + n - 8, 8);
        memcpy(&b0, b, 8);
        memcpy(&b1, b + n - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    if (n >= 4) {
        uint32_t a0, a1, b0, b1;
        memcpy(&a0, a, 4);
        memcpy(&a1, a + n - 4, 4);
        memcpy(&b0, b, 4);
        memcpy(&b1, b + n - 4, 4);
        return a0 == b0 && a1 == b1;
    }
    // up to three bytes: the first, middle and last cover them all
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

const uint8_t *ks_str_find_bytes(const uint8_t *hay, size_t hlen, const uint8_t *needle, size_t nlen, int direction) {
    // Also keeps hlen - nlen below from wrapping around.
    if (nlen > hlen) {
        return NULL;
    }
    if (direction > 0) {
        // An empty needle matches at the start when searching forwards and at the end when
        // searching backwards.
        if (nlen == 0) {
            return hay;
        }
        // Has to be handled apart, because the comparison below uses nlen - 2 and needs at least
        // two bytes.
        if (nlen == 1) {
            return (const uint8_t *)memchr(hay, needle[0], hlen);
        }
        // Candidate positions are those of the needle's first byte; the last
        // byte is checked before the rest is compared.
        const uint8_t *last = hay + (hlen - nlen);
        uint8_t tail = needle[nlen - 1];
        for (const uint8_t *p = hay; p <= last; p++) {
            // Searches up to and including last, the final place where the needle fits. For "abd"
            // in "abcabd" last is offset 3: offset 0 fails on its third byte, the search from
            // offset 1 covers three bytes and finds offset 3, and there the tail and the middle b
            // match.
            p = (const uint8_t *)memchr(p, needle[0], (size_t)(last - p) + 1);
            if (p == NULL) {
                return NULL;
            }
            if (p[nlen - 1] == tail && bytes_equal(p + 1, needle + 1, nlen - 2)) {
                return p;
            }
        }
    } else {
        if (nlen == 0) {
            return hay + hlen;
        }
        uint8_t head = needle[0];
        // Counts down without letting the unsigned index go below 0. With lengths 6 and 3, i
        // starts at 4 and the body sees 3, 2, 1 and 0, so the last match is found first.
        for (size_t i = hlen - nlen + 1; i-- > 0;) {
            if (hay[i] == head && bytes_equal(hay + i + 1, needle + 1, nlen - 1)) {
                return hay + i;
            }
        }
    }
    return NULL;
}

static ks_obj_t bytes_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    GET_STR_LEN(self_in, len);
    switch (op) {
        case KS_UNARY_OP_BOOL:
            return ks_obj_new_bool(len != 0);
        case KS_UNARY_OP_LEN:
            return KS_OBJ_NEW_SMALL_INT(len);
        case KS_UNARY_OP_HASH: {
            GET_STR_HASH(self_in, h);
            // The hash was left open at creation. It is computed here but not stored back, so each
            // request for such an object computes it again.
            if (h == 0) {
                GET_STR_DATA_LEN(self_in, data, l);
                h = qstr_compute_hash(data, l);
            }
            return KS_OBJ_NEW_SMALL_INT(h);
        }
        default:
            return KS_OBJ_NULL;
    }
}

static ks_obj_t bytes_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    // The sentinel marks a read. Any other value means a store or a delete, which immutable bytes
    // do not support.
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;
    }
    GET_STR_DATA_LEN(self_in, data, len);
    if (ks_obj_is_type(index, &ks_type_slice)) {
        ks_bound_slice_t s;
        ks_obj_slice_indices(index, len, &s);
        if (s.step != 1) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // A reversed slice is empty. For b"abcd"[3:1] stop is raised from 1 to 3 and the length
        // becomes 0; without this the subtraction would not give a valid length.
        if (s.stop < s.start) {
            s.stop = s.start;
        }
        return ks_obj_new_bytes(data + s.start, s.stop - s.start);
    }
    size_t i = ks_get_index(&ks_type_bytes, len, index, false);
    return KS_OBJ_NEW_SMALL_INT(data[i]);
}

// Gives ints rather than one-byte strings, and leaves cur at the length once the end is reached,
// so further calls keep reporting the end.
static ks_obj_t bytes_it_iternext(ks_obj_t self_in) {
    ks_obj_seq_iter_t *it = (ks_obj_seq_iter_t *)KS_OBJ_TO_PTR(self_in);
    GET_STR_DATA_LEN(it->seq, data, len);
    if (it->cur < len) {
        return KS_OBJ_NEW_SMALL_INT(data[it->cur++]);
    }
    return KS_OBJ_STOP_ITERATION;
}

static ks_obj_t bytes_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    return ks_seq_iter_new(iter_buf, bytes_it_iternext, self_in);
}

int ks_str_get_buffer(ks_obj_t self_in, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    // A writable view is refused with a nonzero result, since the data is immutable and may be
    // shared with another object or an interned string.
    if (flags & KS_BUFFER_WRITE) {
        return 1;
    }
    GET_STR_DATA_LEN(self_in, data, len);
    // Hands out the object's own bytes without copying. The cast only fits the field's type; users
    // of the buffer must not write through it.
    bufinfo->buf = (void *)data;
    bufinfo->len = len;
    bufinfo->typecode = 'B';
    return 0;
}

const ks_obj_str_t ks_const_empty_bytes_obj = {{&ks_type_bytes}, 0x0005, 0, (const uint8_t *)""};

// The operators and the buffer function are the exported ones that also accept str data, while
// length, indexing and iteration are the versions here that count single bytes.
KS_DEFINE_CONST_OBJ_TYPE(ks_type_bytes, KS_QSTR_bytes, KS_TYPE_FLAG_NONE,
    make_new, ks_obj_bytes_make_new,
    print, bytes_print,
    unary_op, bytes_unary_op,
    binary_op, ks_obj_str_binary_op,
    subscr, bytes_subscr,
    iter, (const void *)bytes_getiter,
    buffer, ks_str_get_buffer,
    locals_dict, &ks_bytes_locals_dict);
