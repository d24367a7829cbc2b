// The methods shared by str, bytes and bytearray. They work on bytes; for str
// the positions that Python sees (find results, start/end arguments) are
// code-point counts, converted at the edges. Results have self's type.
#include <string.h>

#include "py/objstr.h"
#include "py/runtime.h"

// The empty qstr, shared by the str results that need no buffer of their own.
#define EMPTY_STR KS_OBJ_NEW_QSTR(KS_QSTR_)

// Reduces self to one of three type objects: str, bytearray, or bytes for whatever else the lookup
// returns. The methods below pick behaviour by comparing this pointer, and pass it on so that the
// result gets the matching type. A qstr is a str that is answered at once, before the object's
// type is looked up.
static const ks_obj_type_t *self_kind(ks_obj_t o) {
    if (ks_obj_is_qstr(o)) {
        return &ks_type_str;
    }
    const ks_obj_type_t *t = ks_str_type_of(o);
    return (t == &ks_type_str || t == &ks_type_bytearray) ? t : &ks_type_bytes;
}

static bool is_str_kind(const ks_obj_type_t *t) {
    return t == &ks_type_str;
}

// An empty result of self's type. Empty str and bytes are shared constants because they cannot
// change; a bytearray can be modified by whoever receives it, so each call makes a new one.
static ks_obj_t empty_like(const ks_obj_type_t *t) {
    if (t == &ks_type_str) {
        return EMPTY_STR;
    }
    if (t == &ks_type_bytearray) {
        return ks_obj_new_bytearray(0, NULL);
    }
    return ks_const_empty_bytes;
}

static ks_obj_t new_of(const ks_obj_type_t *t, const uint8_t *data, size_t len) {
    return ks_obj_new_str_of_type(t, data, len);
}

// A piece of self's text that starts and ends at code-point boundaries: it
// starts at the start of self or right after a match of a whole (valid) str
// or an ASCII separator, and ends at the end of self or at such a match.
static ks_obj_t piece_of(const ks_obj_type_t *t, const uint8_t *data, size_t len) {
    // Both branches take the constructors for text already known to be valid, so a new caller must
    // keep the boundary rule above: a slice cut inside a UTF-8 character must not come here.
    if (t == &ks_type_str) {
        return ks_obj_new_str_valid((const char *)data, len);
    }
    return ks_obj_new_str_of_type_valid(t, data, len);
}

// The text between optional start and end arguments (args[first], args[first+1]).
static void text_range(const ks_obj_type_t *t, const uint8_t *data, size_t len, size_t n_args,
    const ks_obj_t *args, size_t first, const uint8_t **start, const uint8_t **end) {
    *start = data;
    *end = data + len;
    // None counts as absent, so find(x, None, 3) keeps the start of the data and moves only the
    // end. The two bounds are set independently, which means start may end up after end; callers
    // must test for that before they subtract.
    if (n_args > first && args[first] != ks_const_none) {
        *start = ks_str_index_to_ptr(t, data, len, args[first], true);
    }
    if (n_args > first + 1 && args[first + 1] != ks_const_none) {
        *end = ks_str_index_to_ptr(t, data, len, args[first + 1], true);
    }
}

// Shared body of find, rfind, index and rindex. A direction of 1 gives the first match and -1 the
// last; is_index decides whether a miss raises ValueError or returns -1.
static ks_obj_t str_finder(size_t n_args, const ks_obj_t *args, int direction, bool is_index) {
    const ks_obj_type_t *t = self_kind(args[0]);
    size_t len, nlen;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *needle = ks_str_arg_data(t, args[1], &nlen);
    const uint8_t *start, *end;
    text_range(t, data, len, n_args, args, 2, &start, &end);
    // With start after end, the size_t length end - start would wrap to a huge value, so a
    // reversed range is a miss without searching, even for an empty needle.
    const uint8_t *p = end < start ? NULL : ks_str_find_bytes(start, end - start, needle, nlen, direction);
    if (p == NULL) {
        if (is_index) {
            ks_raise_ValueError(KS_ERROR_TEXT("substring not found"));
        }
        return KS_OBJ_NEW_SMALL_INT(-1);
    }
    // The result counts from the start of self, not from the start argument. For a str the byte
    // offset becomes a character count: in "éab" the "b" is at byte 3, since "é" takes two bytes,
    // but the result is 2.
    if (is_str_kind(t)) {
        return KS_OBJ_NEW_SMALL_INT(utf8_ptr_to_index(data, p));
    }
    return KS_OBJ_NEW_SMALL_INT(p - data);
}

static ks_obj_t str_find(size_t n_args, const ks_obj_t *args) {
    return str_finder(n_args, args, 1, false);
}
static ks_obj_t str_rfind(size_t n_args, const ks_obj_t *args) {
    return str_finder(n_args, args, -1, false);
}
static ks_obj_t str_index(size_t n_args, const ks_obj_t *args) {
    return str_finder(n_args, args, 1, true);
}
static ks_obj_t str_rindex(size_t n_args, const ks_obj_t *args) {
    return str_finder(n_args, args, -1, true);
}
// The counts include self: two arguments are self and the needle, and the optional third and
// fourth are start and end, which text_range reads from index 2.
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_find_obj, 2, 4, str_find);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_rfind_obj, 2, 4, str_rfind);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_index_obj, 2, 4, str_index);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_rindex_obj, 2, 4, str_rindex);

// Joins in two passes over an array of items. The first checks each item and adds up the exact
// size, the second copies into a result of that size, so a wrong item raises before the result
// buffer is created.
static ks_obj_t str_join(ks_obj_t self_in, ks_obj_t arg) {
    const ks_obj_type_t *t = self_kind(self_in);
    size_t sep_len;
    const uint8_t *sep = ks_str_data_of(self_in, &sep_len);
    // The items are walked twice, but an iterator can be consumed only once, so anything other
    // than a list or tuple is first drained into a temporary list.
    if (!ks_obj_is_type(arg, &ks_type_list) && !ks_obj_is_type(arg, &ks_type_tuple)) {
        ks_obj_t list = ks_obj_new_list(0, NULL);
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(arg, &iter_buf);
        ks_obj_t item;
        while ((item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
            ks_obj_list_append(list, item);
        }
        arg = list;
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(arg, &n, &items);
    bool copied = false;
    size_t total = 0;
    // Sizing pass. A str accepts only str items; bytes and bytearray accept both bytes and
    // bytearray, in any mix.
    for (size_t i = 0; i < n; i++) {
        bool ok = is_str_kind(t) ? ks_obj_is_str(items[i])
            : (ks_obj_is_type(items[i], &ks_type_bytes) || ks_obj_is_type(items[i], &ks_type_bytearray));
        if (!ok && ks_obj_is_obj(items[i]) && (ks_obj_get_type(items[i])->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
            // an item of a str (bytes) subclass joins with its native part
            ks_obj_t native = ks_obj_cast_to_native_base(items[i], is_str_kind(t) ? &ks_type_str : &ks_type_bytes);
            if (native != KS_OBJ_NULL) {
                // The native part replaces the item in the array, and that array may belong to the
                // caller's list or tuple. The first replacement therefore moves to a private copy,
                // and items must be fetched again to point into it. The copy has the same length
                // and order, so i and total stay correct.
                if (!copied) {
                    arg = ks_obj_new_list(n, items);
                    ks_obj_get_array(arg, &n, &items);
                    copied = true;
                }
                items[i] = native;
                ok = true;
            }
        }
        if (!ok) {
            ks_raise_TypeError(KS_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t l;
        if (is_str_kind(t)) {
            GET_STR_LEN(items[i], sl);  // a qstr or a str object
            l = sl;
        } else {
            ks_str_data_of(items[i], &l);
        }
        // The separator is counted before every item except the first. Joining "ab" and "c" with
        // ", " gives 2, then 1 + 2, for a total of 5 bytes.
        total += l + (i > 0 ? sep_len : 0);
    }
    ks_str_result_t res;
    uint8_t *p = ks_str_result_init(&res, t, total);
    // Copying pass. It has to mirror the sizing pass exactly, with the same items and a separator
    // only from the second item on, because p advances without any bounds check.
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            ks_copy_bytes(p, sep, sep_len);
            p += sep_len;
        }
        size_t l;
        const uint8_t *d;
        if (is_str_kind(t)) {
            GET_STR_DATA_LEN(items[i], sd, sl);
            d = sd;
            l = sl;
        } else {
            d = ks_str_data_of(items[i], &l);
        }
        ks_copy_bytes(p, d, l);
        p += l;
    }
    return ks_str_result_finish(&res);  // str items joined by a str
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_str_join_obj, str_join);

static bool is_ws(uint8_t c) {
    return unichar_isspace(c);
}

// Splits by one of three scans: whitespace runs when sep is None, a left-to-right search for sep,
// or a right-to-left search when from_right comes with a limit. A negative splits means no limit.
static ks_obj_t str_split_impl(size_t n_args, const ks_obj_t *args, bool from_right) {
    const ks_obj_type_t *t = self_kind(args[0]);
    size_t len;
    const uint8_t *s = ks_str_data_of(args[0], &len);
    const uint8_t *top = s + len;
    ks_int_t splits = -1;
    ks_obj_t sep = ks_const_none;
    if (n_args > 1) {
        sep = args[1];
    }
    if (n_args > 2) {
        splits = ks_obj_get_int(args[2]);
    }
    ks_obj_t res = ks_obj_new_list(0, NULL);
    if (sep == ks_const_none) {
        if (from_right && splits >= 0) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("rsplit(None,n)"));
        }
        // Runs of whitespace; the rest after the last split is kept as it stands.
        while (s < top && is_ws(*s)) {
            s++;
        }
        // Each turn starts on a non-space byte, because the leading run and the run after each
        // piece have been skipped, so no empty pieces arise here. For "a b  c" with a limit of 1
        // the loop yields "a", stops at "b", and the remainder "b  c" is appended below.
        while (s < top && splits != 0) {
            const uint8_t *start = s;
            while (s < top && !is_ws(*s)) {
                s++;
            }
            ks_obj_list_append(res, piece_of(t, start, s - start));
            while (s < top && is_ws(*s)) {
                s++;
            }
            // Only a positive limit counts down. A negative one is left alone, so it never reaches
            // the zero that ends the loop.
            if (splits > 0) {
                splits--;
            }
        }
        // Reached with text left only when the limit ran out. Empty or all-whitespace input never
        // gets a piece, so the result is an empty list.
        if (s < top) {
            ks_obj_list_append(res, piece_of(t, s, top - s));
        }
        return res;
    }
    size_t sep_len;
    const uint8_t *sep_data = ks_str_arg_data(t, sep, &sep_len);
    // An empty separator would match at the current position without moving it forward, and the
    // loops below would not end.
    if (sep_len == 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("empty separator"));
    }
    if (!from_right || splits < 0) {
        for (;;) {
            // A spent limit is treated like a miss, so both cases append the rest as the last
            // piece and stop. Adjacent separators give empty pieces: "a,,b" becomes "a", "" and
            // "b". Empty input gives one empty piece, unlike the whitespace scan.
            const uint8_t *p = splits == 0 ? NULL : ks_str_find_bytes(s, top - s, sep_data, sep_len, 1);
            if (p == NULL) {
                ks_obj_list_append(res, piece_of(t, s, top - s));
                break;
            }
            ks_obj_list_append(res, piece_of(t, s, p - s));
            s = p + sep_len;
            if (splits > 0) {
                splits--;
            }
        }
        return res;
    }
    // From the right with a limit: collect backwards, then reverse.
    const uint8_t *end = top;
    // Here s stays at the start and end moves left. For "a,b,c" with a limit of 1, the last comma
    // is at offset 3, so "c" is added and end becomes 3; the limit is then 0 and "a,b" is added as
    // the rest.
    for (;;) {
        const uint8_t *p = splits == 0 ? NULL : ks_str_find_bytes(s, end - s, sep_data, sep_len, -1);
        if (p == NULL) {
            ks_obj_list_append(res, piece_of(t, s, end - s));
            break;
        }
        ks_obj_list_append(res, piece_of(t, p + sep_len, end - p - sep_len));
        end = p;
        // No sign test is needed: this path is entered only with splits of zero or more, and zero
        // stops the loop before this line.
        splits--;
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_list_get(res, &n, &items);
    // Swaps the pieces in place from both ends, so "c", "a,b" becomes "a,b", "c". With an odd
    // count the middle piece already stands where it belongs.
    for (size_t i = 0; i < n / 2; i++) {
        ks_obj_t x = items[i];
        items[i] = items[n - 1 - i];
        items[n - 1 - i] = x;
    }
    return res;
}

static ks_obj_t str_split(size_t n_args, const ks_obj_t *args) {
    return str_split_impl(n_args, args, false);
}
static ks_obj_t str_rsplit(size_t n_args, const ks_obj_t *args) {
    if (n_args < 3) {
        return str_split_impl(n_args, args, false);
    }
    return str_split_impl(n_args, args, true);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_split_obj, 1, 3, str_split);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_rsplit_obj, 1, 3, str_rsplit);

// Cuts at "\n", "\r" or "\r\n". A line is added only while bytes remain, so a final line break
// adds no empty line: "a\n" gives just "a", while "a\n\nb" gives "a", "" and "b". Empty input
// gives an empty list.
static ks_obj_t str_splitlines(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_keepends, KS_ARG_BOOL, {.u_bool = false}},
    };
    ks_arg_val_t args[1];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed_args, args);
    const ks_obj_type_t *t = self_kind(pos_args[0]);
    size_t len;
    const uint8_t *s = ks_str_data_of(pos_args[0], &len);
    const uint8_t *top = s + len;
    ks_obj_t res = ks_obj_new_list(0, NULL);
    while (s < top) {
        const uint8_t *start = s;
        while (s < top && *s != '\n' && *s != '\r') {
            s++;
        }
        // Two ends are kept: line_end is before the break and s moves past it. The keepends flag
        // only chooses which of them closes the piece, while the scan goes on from s either way.
        const uint8_t *line_end = s;
        if (s < top) {
            // "\r\n" is a single break and must be taken in one step, otherwise the "\n" would
            // produce an extra empty line. The bounds test comes before s[1] because "\r" may be
            // the last byte.
            if (*s == '\r' && s + 1 < top && s[1] == '\n') {
                s += 2;
            } else {
                s++;
            }
        }
        ks_obj_list_append(res, piece_of(t, start, (args[0].u_bool ? s : line_end) - start));
    }
    return res;
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_str_splitlines_obj, 1, str_splitlines);

// Tests one prefix or suffix, or each member of a tuple until one fits; an empty tuple gives
// False. The start and end arguments narrow the text first, so a suffix is compared against the
// end of the range, not the end of self.
static ks_obj_t str_starts_ends(size_t n_args, const ks_obj_t *args, bool ends) {
    const ks_obj_type_t *t = self_kind(args[0]);
    size_t len;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *start, *end;
    text_range(t, data, len, n_args, args, 2, &start, &end);
    ks_obj_t one = args[1];
    size_t n = 1;
    ks_obj_t *cands = &one;
    if (ks_obj_is_type(args[1], &ks_type_tuple)) {
        ks_obj_tuple_get(args[1], &n, &cands);
    }
    for (size_t i = 0; i < n; i++) {
        size_t plen;
        const uint8_t *p = ks_str_arg_data(t, cands[i], &plen);
        // The order matters: the range must not be reversed before its length is taken, and the
        // candidate must fit before end - plen is formed, or memcmp would read outside the range.
        // An empty candidate matches any range that is not reversed.
        if (end >= start && plen <= (size_t)(end - start)
            && memcmp(ends ? end - plen : start, p, plen) == 0) {
            return ks_const_true;
        }
    }
    return ks_const_false;
}
static ks_obj_t str_startswith(size_t n_args, const ks_obj_t *args) {
    return str_starts_ends(n_args, args, false);
}
static ks_obj_t str_endswith(size_t n_args, const ks_obj_t *args) {
    return str_starts_ends(n_args, args, true);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_startswith_obj, 2, 4, str_startswith);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_endswith_obj, 2, 4, str_endswith);

// Byte length of the UTF-8 character that starts with lead.
static size_t utf8_char_len(uint8_t lead) {
    // Only the lead byte is looked at: 0xC3 gives 2 and 0xE2 gives 3. A continuation byte falls
    // under the first case and gives 1, so a scan that steps by this value always moves forward.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether the character c (clen bytes) is one of the characters of set.
static bool utf8_char_in(const uint8_t *c, size_t clen, const uint8_t *set, size_t n) {
    // Steps through the set by whole characters, so a comparison never begins in the middle of
    // one. The bound i + clen <= n keeps memcmp inside the set.
    for (size_t i = 0; i < n; i += utf8_char_len(set[i])) {
        if (utf8_char_len(set[i]) == clen && i + clen <= n && memcmp(set + i, c, clen) == 0) {
            return true;
        }
    }
    return false;
}

// Strips whole characters of a str whose set has non-ASCII characters (a byte
// at a time would cut a character in two).
static void strip_chars_utf8(const uint8_t *data, size_t *a, size_t *b, const uint8_t *chars, size_t nchars,
    int which) {
    // which selects the sides: negative for left only, positive for right only, zero for both. a
    // and b are offsets that enclose the text to keep, and the right scan stops at the a that the
    // left scan reached.
    if (which <= 0) {
        while (*a < *b) {
            size_t clen = utf8_char_len(data[*a]);
            if (*a + clen > *b || !utf8_char_in(data + *a, clen, chars, nchars)) {
                break;
            }
            *a += clen;
        }
    }
    if (which >= 0) {
        while (*b > *a) {
            // Walks back over continuation bytes (10xxxxxx) to the lead byte of the last
            // character. For "aé", b is 3 and start goes from 2 to 1; if "é" is in the set, b
            // becomes 1 and the next turn looks at "a".
            size_t start = *b - 1;
            while (start > *a && (data[start] & 0xC0) == 0x80) {
                start--;
            }
            if (!utf8_char_in(data + start, *b - start, chars, nchars)) {
                break;
            }
            *b = start;
        }
    }
}

static bool has_non_ascii(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (p[i] >= 0x80) {
            return true;
        }
    }
    return false;
}

// Narrows [a, b) from one or both sides and copies only what is left. If nothing was stripped,
// self itself is returned, which also covers an empty self.
static ks_obj_t str_strip_impl(size_t n_args, const ks_obj_t *args, int which) {
    const ks_obj_type_t *t = self_kind(args[0]);
    size_t len;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *chars = (const uint8_t *)" \t\n\r\v\f";
    // The count leaves out the literal's terminating zero; with 7, zero bytes would be stripped
    // too.
    size_t nchars = 6;
    if (n_args > 1 && args[1] != ks_const_none) {
        chars = ks_str_arg_data(t, args[1], &nchars);
    }
    size_t a = 0, b = len;
    // Working byte by byte is enough for bytes, and also for a str with an ASCII set, since each
    // byte of a multi-byte UTF-8 character is 0x80 or above and cannot equal an ASCII one. An
    // empty set also goes that way and strips nothing, as memchr over zero bytes finds no match.
    if (t == &ks_type_str && has_non_ascii(chars, nchars)) {
        strip_chars_utf8(data, &a, &b, chars, nchars, which);
    } else {
        if (which <= 0) {
            while (a < b && memchr(chars, data[a], nchars)) {
                a++;
            }
        }
        if (which >= 0) {
            while (b > a && memchr(chars, data[b - 1], nchars)) {
                b--;
            }
        }
    }
    if (a == 0 && b == len) {
        return args[0];
    }
    if (a == b) {
        return empty_like(t);
    }
    return new_of(t, data + a, b - a);
}
static ks_obj_t str_strip(size_t n_args, const ks_obj_t *args) {
    return str_strip_impl(n_args, args, 0);
}
static ks_obj_t str_lstrip(size_t n_args, const ks_obj_t *args) {
    return str_strip_impl(n_args, args, -1);
}
static ks_obj_t str_rstrip(size_t n_args, const ks_obj_t *args) {
    return str_strip_impl(n_args, args, 1);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_strip_obj, 1, 2, str_strip);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_lstrip_obj, 1, 2, str_lstrip);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_rstrip_obj, 1, 2, str_rstrip);

// replace with a non-empty old string: the matches are found once, left to
// right without overlap, and their offsets kept (on the stack, or in a heap
// block once there are many) while the result is sized; the result is then
// written from them.
#define REPLACE_STACK_MATCHES (64)

static ks_obj_t replace_matches(const ks_obj_type_t *t, ks_obj_t self, const uint8_t *data, size_t len,
    const uint8_t *old, size_t old_len, const uint8_t *rep, size_t new_len, ks_int_t max_rep) {
    size_t stack_at[REPLACE_STACK_MATCHES];
    size_t *at = stack_at;
    size_t cap = REPLACE_STACK_MATCHES;
    size_t n = 0;
    // The caller has already handled a limit of 0, so max_rep is positive or negative for no
    // limit. The search resumes after each match, which keeps matches apart: "aa" in "aaa" is
    // found at 0 only, as one byte is left from offset 2.
    for (size_t pos = 0; max_rep < 0 || (ks_int_t)n < max_rep;) {
        const uint8_t *p = ks_str_find_bytes(data + pos, len - pos, old, old_len, 1);
        if (p == NULL) {
            break;
        }
        // The array doubles when full, from 64 entries to 128 and so on. The first block is on the
        // stack and must not be passed to m_free, which is why at is compared with stack_at here
        // and again at the end.
        if (n == cap) {
            size_t *more = (size_t *)m_malloc_without_collect(2 * cap * sizeof(size_t));
            memcpy(more, at, n * sizeof(size_t));
            if (at != stack_at) {
                m_free(at);
            }
            at = more;
            cap *= 2;
        }
        at[n++] = (size_t)(p - data);
        pos = (size_t)(p - data) + old_len;
    }
    if (n == 0) {
        return self;
    }
    ks_str_result_t res;
    // Matches do not overlap, so n * old_len is at most len and the subtraction cannot wrap.
    // Replacing "-" by "+=" in "a-b-c" gives 5 - 2 + 4 = 7 bytes.
    uint8_t *out = ks_str_result_init(&res, t, len - n * old_len + n * new_len);
    size_t from = 0;
    // at[] is in ascending order, so the text between from and at[i] is what was kept since the
    // previous match. The copy after the loop adds the tail behind the last match.
    for (size_t i = 0; i < n; i++) {
        size_t keep = at[i] - from;
        ks_copy_bytes(out, data + from, keep);
        ks_copy_bytes(out + keep, rep, new_len);
        out += keep + new_len;
        from = at[i] + old_len;
    }
    ks_copy_bytes(out, data + from, len - from);
    if (at != stack_at) {
        m_free(at);
    }
    return ks_str_result_finish(&res);  // whole strs replaced by whole strs
}

// replace: an empty old string matches before every character and at the
// end (as many times as the count allows), so the scan always advances.
static ks_obj_t str_replace(size_t n_args, const ks_obj_t *args) {
    const ks_obj_type_t *t = self_kind(args[0]);
    ks_int_t max_rep = -1;
    if (n_args == 4) {
        max_rep = ks_obj_get_int(args[3]);
        if (max_rep == 0) {
            return args[0];
        }
    }
    size_t len, old_len, new_len;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *old = ks_str_arg_data(t, args[1], &old_len);
    const uint8_t *rep = ks_str_arg_data(t, args[2], &new_len);
    // A longer string cannot occur in self. Past this point an empty self can only meet an empty
    // old string.
    if (old_len > len) {
        return args[0];
    }
    if (old_len > 0) {
        return replace_matches(t, args[0], data, len, old, old_len, rep, new_len, max_rep);
    }
    // First pass measures, second pass writes.
    ks_str_result_t res;
    uint8_t *out = NULL;
    size_t total = 0;
    // The same walk runs twice: out is null in the first pass, so only w grows, and it is set
    // between the passes from that total. Any change to what is written must change w in the same
    // way, or the buffer will not fit.
    for (int pass = 0; pass < 2; pass++) {
        size_t n = 0, pos = 0, w = 0;
        while (max_rep < 0 || (ks_int_t)n < max_rep) {
            const uint8_t *p;
            if (old_len == 0) {
                if (pos > len) {
                    break;
                }
                p = data + pos;
            } else {
                p = ks_str_find_bytes(data + pos, len - pos, old, old_len, 1);
                if (p == NULL) {
                    break;
                }
            }
            size_t keep = p - (data + pos);
            if (out) {
                ks_copy_bytes(out + w, data + pos, keep);
                ks_copy_bytes(out + w + keep, rep, new_len);
            }
            w += keep + new_len;
            pos = (p - data) + old_len;
            n++;
            // For "ab" with "-" inserted, the matches at 0, 1 and 2 give "-a-b-", 5 bytes. With a
            // limit of 1 only the first is made, and the rest "ab" follows it: "-", then "a"
            // copied here, then "b" as the tail.
            if (old_len == 0) {
                // Step over one whole character before the next match.
                if (pos < len) {
                    size_t step = 1;
                    if (is_str_kind(t)) {
                        // In a str the step takes in the continuation bytes, so nothing is
                        // inserted inside a character; bytes and bytearray advance one byte at a
                        // time.
                        while (pos + step < len && UTF8_IS_CONT(data[pos + step])) {
                            step++;
                        }
                    }
                    if (out) {
                        memcpy(out + w, data + pos, step);
                    }
                    w += step;
                    pos += step;
                } else {
                    // The match at the end of the text has been made. Moving one past len makes
                    // the next turn stop, where staying at len would match there forever.
                    pos = len + 1;
                }
            }
        }
        if (n == 0) {
            return args[0];
        }
        // pos can be len + 1 here, and a plain len - pos would then wrap.
        size_t rest = pos < len ? len - pos : 0;
        if (out) {
            ks_copy_bytes(out + w, data + pos, rest);
        }
        w += rest;
        if (pass == 0) {
            total = w;
            out = ks_str_result_init(&res, t, total);
        }
    }
    return ks_str_result_finish(&res);  // whole strs replaced, or inserted between characters
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_replace_obj, 3, 4, str_replace);

// Counts matches that do not overlap, inside the optional range: "aa" occurs twice in "aaaa". A
// reversed range counts as 0.
static ks_obj_t str_count(size_t n_args, const ks_obj_t *args) {
    const ks_obj_type_t *t = self_kind(args[0]);
    size_t len, nlen;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *needle = ks_str_arg_data(t, args[1], &nlen);
    const uint8_t *start, *end;
    text_range(t, data, len, n_args, args, 2, &start, &end);
    if (end < start) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    // An empty needle fits before each character and at the end, so the count is the length of the
    // range plus one, in characters for a str. It is handled apart because the loop below moves by
    // nlen and would never advance.
    if (nlen == 0) {
        size_t n = is_str_kind(t) ? utf8_charlen(start, end - start) : (size_t)(end - start);
        return KS_OBJ_NEW_SMALL_INT(n + 1);
    }
    size_t n = 0;
    // After the last match p may equal end, which leaves an empty range to search.
    for (const uint8_t *p = start; (p = ks_str_find_bytes(p, end - p, needle, nlen, 1)) != NULL; p += nlen) {
        n++;
    }
    return KS_OBJ_NEW_SMALL_INT(n);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_count_obj, 2, 4, str_count);

// Gives a 3-tuple split at the first or last separator: "a=b=c" becomes "a", "=", "b=c" from the
// left and "a=b", "=", "c" from the right.
static ks_obj_t str_partitioner(ks_obj_t self_in, ks_obj_t arg, int direction) {
    const ks_obj_type_t *t = self_kind(self_in);
    size_t len, sep_len;
    const uint8_t *data = ks_str_data_of(self_in, &len);
    const uint8_t *sep = ks_str_arg_data(t, arg, &sep_len);
    if (sep_len == 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("empty separator"));
    }
    ks_obj_t items[3];
    const uint8_t *p = ks_str_find_bytes(data, len, sep, sep_len, direction);
    if (p == NULL) {
        // On a miss self goes first for partition and last for rpartition. The two empty parts
        // come from separate calls so that a bytearray result does not hold the same mutable
        // object twice.
        ks_obj_t e = empty_like(t);
        if (direction > 0) {
            items[0] = self_in;
            items[1] = e;
            items[2] = empty_like(t);
        } else {
            items[0] = e;
            items[1] = empty_like(t);
            items[2] = self_in;
        }
    } else {
        items[0] = piece_of(t, data, p - data);
        // The middle part is built with self's type, whatever type the separator argument had.
        items[1] = piece_of(t, sep, sep_len);
        items[2] = piece_of(t, p + sep_len, data + len - p - sep_len);
    }
    return ks_obj_new_tuple(3, items);
}
static ks_obj_t str_partition(ks_obj_t self_in, ks_obj_t arg) {
    return str_partitioner(self_in, arg, 1);
}
static ks_obj_t str_rpartition(ks_obj_t self_in, ks_obj_t arg) {
    return str_partitioner(self_in, arg, -1);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_str_partition_obj, str_partition);
KS_DEFINE_CONST_FUN_OBJ_2(ks_str_rpartition_obj, str_rpartition);

static ks_obj_t str_center(ks_obj_t self_in, ks_obj_t width_in) {
    const ks_obj_type_t *t = self_kind(self_in);
    size_t len;
    const uint8_t *data = ks_str_data_of(self_in, &len);
    ks_int_t width = ks_obj_get_int(width_in);
    // the width counts characters of a str, bytes of a bytes object
    ks_int_t chars = t == &ks_type_str ? (ks_int_t)utf8_charlen(data, len) : (ks_int_t)len;
    // Text that is already wide enough is returned as it is. This also rules out a negative pad,
    // since width may be zero or negative.
    if (chars >= width) {
        return self_in;
    }
    size_t pad = (size_t)(width - chars);
    ks_str_result_t res;
    // The size is in bytes: each space is one byte, so pad is added to the byte length, not to the
    // width. "é" centred to 3 has a pad of 2 and takes 4 bytes.
    uint8_t *out = ks_str_result_init(&res, t, pad + len);
    memset(out, ' ', pad + len);
    // The buffer is already all spaces, so only the position of the text matters. An odd pad
    // leaves the extra space on the right: "ab" in width 5 has 1 space before it and 2 after.
    memcpy(out + pad / 2, data, len);
    return ks_str_result_finish_checked(&res);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_str_center_obj, str_center);

// ASCII letters only: the letters from `from` to `from` + 25 move by `shift`
// (what unichar_tolower / unichar_toupper do), every other byte stays.
static ks_obj_t str_case(ks_obj_t self_in, uint8_t from, int shift) {
    const ks_obj_type_t *t = self_kind(self_in);
    size_t len;
    const uint8_t *data = ks_str_data_of(self_in, &len);
    ks_str_result_t res;
    uint8_t *out = ks_str_result_init(&res, t, len);
    for (size_t i = 0; i < len; i++) {
        uint8_t c = data[i];
        // The cast to uint8_t makes one comparison test both ends of the range. For from = 'A'
        // (65), 'Z' gives 25 and is shifted to 'z', while '@' gives -1, which wraps to 255 and
        // stays. Bytes from 0x80 up also fall outside for both values of from, so multi-byte
        // characters are left intact.
        out[i] = (uint8_t)((uint8_t)(c - from) < 26 ? c + shift : c);
    }
    return ks_str_result_finish(&res);  // only ASCII bytes change
}
static ks_obj_t str_lower(ks_obj_t self_in) {
    return str_case(self_in, 'A', 32);
}
static ks_obj_t str_upper(ks_obj_t self_in) {
    return str_case(self_in, 'a', -32);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_lower_obj, str_lower);
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_upper_obj, str_upper);

// True when cls accepts every byte, stopping at the first refusal. Empty text needs its own
// answer, because the loop would otherwise pass it as True.
static ks_obj_t str_every(ks_obj_t self_in, bool (*cls)(unichar)) {
    size_t len;
    const uint8_t *data = ks_str_data_of(self_in, &len);
    if (len == 0) {
        return ks_const_false;
    }
    for (size_t i = 0; i < len; i++) {
        if (!cls(data[i])) {
            return ks_const_false;
        }
    }
    return ks_const_true;
}
static ks_obj_t str_isspace(ks_obj_t self_in) {
    return str_every(self_in, unichar_isspace);
}
static ks_obj_t str_isalpha(ks_obj_t self_in) {
    return str_every(self_in, unichar_isalpha);
}
static ks_obj_t str_isdigit(ks_obj_t self_in) {
    return str_every(self_in, unichar_isdigit);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_isspace_obj, str_isspace);
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_isalpha_obj, str_isalpha);
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_isdigit_obj, str_isdigit);

// Every letter has the case and at least one letter exists.
static ks_obj_t str_case_test(ks_obj_t self_in, bool upper) {
    size_t len;
    const uint8_t *data = ks_str_data_of(self_in, &len);
    bool any = false;
    // Bytes that are not letters are skipped, so "A1" counts as upper case. Without a letter any
    // stays false, and "12" or empty text is neither upper nor lower.
    for (size_t i = 0; i < len; i++) {
        if (unichar_isalpha(data[i])) {
            if (upper ? !unichar_isupper(data[i]) : !unichar_islower(data[i])) {
                return ks_const_false;
            }
            any = true;
        }
    }
    return ks_obj_new_bool(any);
}
static ks_obj_t str_isupper(ks_obj_t self_in) {
    return str_case_test(self_in, true);
}
static ks_obj_t str_islower(ks_obj_t self_in) {
    return str_case_test(self_in, false);
}
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_isupper_obj, str_isupper);
KS_DEFINE_CONST_FUN_OBJ_1(ks_str_islower_obj, str_islower);

// encode and decode share the data (the encoding is always UTF-8).
static ks_obj_t str_encode(size_t n_args, const ks_obj_t *args) {
    ks_obj_t a[2] = {args[0], KS_OBJ_NEW_QSTR(KS_QSTR_utf_dash_8)};
    return ks_obj_bytes_make_new(&ks_type_bytes, 2, 0, a);
}
static ks_obj_t str_decode(size_t n_args, const ks_obj_t *args) {
    ks_obj_t a[2] = {args[0], KS_OBJ_NEW_QSTR(KS_QSTR_utf_dash_8)};
    return ks_obj_str_make_new(&ks_type_str, 2, 0, a);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_encode_obj, 1, 3, str_encode);
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_str_decode_obj, 1, 3, str_decode);

static ks_obj_t bytes_hex(size_t n_args, const ks_obj_t *args) {
    size_t len, sep_len = 0;
    const uint8_t *data = ks_str_data_of(args[0], &len);
    const uint8_t *sep = NULL;
    if (n_args > 1) {
        sep = ks_str_data_of(args[1], &sep_len);
    }
    // Besides saving a buffer, this return protects the size below: len - 1 would wrap for a
    // length of zero.
    if (len == 0) {
        return EMPTY_STR;
    }
    ks_str_result_t res;
    // Two digits per byte and a separator between bytes, not after the last: 3 bytes with ":" take
    // 6 + 2 = 8.
    uint8_t *p = ks_str_result_init(&res, &ks_type_str, len * 2 + (len - 1) * sep_len);
    static const char hexd[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        if (i > 0 && sep_len) {
            memcpy(p, sep, sep_len);
            p += sep_len;
        }
        *p++ = hexd[data[i] >> 4];
        *p++ = hexd[data[i] & 15];
    }
    return ks_str_result_finish_checked(&res);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ks_bytes_hex_obj, 1, 2, bytes_hex);

// Builds a bytes or bytearray object from pairs of hex digits. Whitespace may stand between pairs
// but not within one: "0a ff" gives two bytes, while "a b" raises ValueError.
static ks_obj_t bytes_fromhex(ks_obj_t type_in, ks_obj_t arg) {
    size_t len;
    const uint8_t *s = ks_str_data_of(arg, &len);
    const uint8_t *top = s + len;
    vstr_t vstr;
    // Each byte consumes two input characters, so len / 2 is an upper bound; whitespace only makes
    // the real length smaller.
    vstr_init(&vstr, len / 2);
    while (s < top) {
        if (unichar_isspace(*s)) {
            s++;
            continue;
        }
        // The length test comes first so that s[1] is not read past the end. A single digit left
        // over is refused like a non-hex character.
        if (s + 1 >= top || !unichar_isxdigit(s[0]) || !unichar_isxdigit(s[1])) {
            ks_raise_ValueError(KS_ERROR_TEXT("non-hex digit"));
        }
        vstr_add_byte(&vstr, (uint8_t)((unichar_xdigit_value(s[0]) << 4) | unichar_xdigit_value(s[1])));
        s += 2;
    }
    // The class that the method was called on picks the result type: bytearray gives a bytearray,
    // anything else gives bytes.
    const ks_obj_type_t *t = type_in == KS_OBJ_FROM_PTR(&ks_type_bytearray) ? &ks_type_bytearray : &ks_type_bytes;
    return ks_obj_new_str_type_from_vstr(t, &vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
KS_DEFINE_CONST_CLASSMETHOD_OBJ(ks_bytes_fromhex_obj, KS_ROM_PTR(&bytes_fromhex_fun_obj));

// The method tables hold the shared methods through one macro and differ only in the conversions:
// encode is found on str alone, while hex, fromhex and decode are in the bytes table.
static const ks_rom_map_elem_t str_locals_dict_table[] = {
    KS_STR_BYTES_SHARED_METHODS,
    {KS_ROM_QSTR(KS_QSTR_encode), KS_ROM_PTR(&ks_str_encode_obj)},
};
KS_DEFINE_CONST_DICT(ks_str_locals_dict, str_locals_dict_table);

static const ks_rom_map_elem_t bytes_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_hex), KS_ROM_PTR(&ks_bytes_hex_obj)},
    {KS_ROM_QSTR(KS_QSTR_fromhex), KS_ROM_PTR(&ks_bytes_fromhex_obj)},
    {KS_ROM_QSTR(KS_QSTR_decode), KS_ROM_PTR(&ks_str_decode_obj)},
    KS_STR_BYTES_SHARED_METHODS,
};
KS_DEFINE_CONST_DICT(ks_bytes_locals_dict, bytes_locals_dict_table);
