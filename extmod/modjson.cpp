// The json module. Output reuses the print slots with PRINT_JSON through a sink
// that carries the separators. Input is a lenient one-pass reader with one byte
// of look-ahead: commas and colons are neither required nor checked, either
// closing bracket closes either container, and enclosing containers are kept
// on an explicit stack (a list), so nesting never recurses on the machine stack.
#include "py/runtime.h"
#include "py/builtin.h"
#include "py/stream.h"
#include "py/parsenum.h"
#include "py/objarray.h"

// Deeper nesting than this is refused with RuntimeError.
#define JSON_MAX_DEPTH (1000)
// Size in bytes of the buffer that a Python readinto fills; memory input and native streams do not
// use it.
#define JSON_CHUNK (64)

// Sets both separator fields, which the callers leave uninitialised, so it has to run before
// printing starts. Anything but None must unpack to exactly two strings.
static void json_separators(ks_obj_t separators, ks_print_ext_t *print_ext) {
    print_ext->item_separator = ", ";
    print_ext->key_separator = ": ";
    if (separators == ks_const_none) {
        return;
    }
    ks_obj_t items[2];
    // For (",", ":") items[1] is "," and items[0] is ":", which is why the indexes below are
    // crossed.
    ks_unpack_sequence(separators, 2, items);  // written in reverse order
    print_ext->item_separator = ks_obj_str_get_str(ks_arg_validate_type_string(items[1], KS_QSTR_separators));
    print_ext->key_separator = ks_obj_str_get_str(ks_arg_validate_type_string(items[0], KS_QSTR_separators));
}

// Prints obj to the stream while walking it, with no string in between, so text already written
// stays there if a later part of obj fails to print.
static ks_obj_t json_dump(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_separators };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_obj, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_stream, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_separators, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Called only for its check: an object that cannot be written to raises here, before there is
    // any output.
    ks_get_stream_raise(args[ARG_stream].u_obj, KS_STREAM_OP_WRITE);
    ks_print_ext_t print_ext;
    print_ext.base.data = KS_OBJ_TO_PTR(args[ARG_stream].u_obj);
    print_ext.base.print_strn = ks_stream_write_adaptor;
    json_separators(args[ARG_separators].u_obj, &print_ext);
    // Only base is passed on, but it sits inside print_ext, and that is how the print slots can
    // reach the separators stored beside it.
    ks_obj_print_helper(&print_ext.base, args[ARG_obj].u_obj, PRINT_JSON);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 2, json_dump);

static ks_obj_t json_dumps(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    enum { ARG_obj, ARG_separators };
    static const ks_arg_t allowed_args[] = {
        {KS_QSTR_obj, KS_ARG_REQUIRED | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
        {KS_QSTR_separators, KS_ARG_KW_ONLY | KS_ARG_OBJ, {.u_rom_obj = KS_ROM_NONE}},
    };
    ks_arg_val_t args[KS_ARRAY_SIZE(allowed_args)];
    ks_arg_parse_all(n_args, pos_args, kw_args, KS_ARRAY_SIZE(allowed_args), allowed_args, args);
    ks_print_ext_t print_ext;
    vstr_t vstr;
    // Makes base append to vstr, which starts with room for 8 bytes and grows as text arrives.
    vstr_init_print(&vstr, 8, &print_ext.base);
    json_separators(args[ARG_separators].u_obj, &print_ext);
    ks_obj_print_helper(&print_ext.base, args[ARG_obj].u_obj, PRINT_JSON);
    return ks_obj_new_str_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 1, json_dumps);

// The input: a memory buffer, a stream, or a Python readinto method.
typedef struct _json_stream_t {
    ks_obj_t stream_obj;
    // Null for memory and readinto input. json_read_byte tests mem first, then read, and takes
    // readinto as what remains.
    ks_uint_t (*read)(ks_obj_t obj, void *buf, ks_uint_t size, int *errcode);
    int errcode;
    ks_obj_t python_readinto[3];  // the bound readinto method, its self, the chunk buffer
    const uint8_t *mem;           // memory input (loads)
    uint8_t *chunk;
    // The unread bytes run from start up to, not including, end, in mem or in chunk. Both stay 0
    // for a native stream.
    size_t start;
    size_t end;
    uint8_t cur;  // look-ahead; 0 stands for end of input
} json_stream_t;

// Returns the next input byte, or 0 at the end. A zero byte in the data looks the same as the end,
// so it finishes the input too.
static uint8_t json_read_byte(json_stream_t *s) {
    if (s->start < s->end) {
        const uint8_t *p = s->mem != nullptr ? s->mem : s->chunk;
        return p[s->start++];
    }
    if (s->mem != nullptr) {
        return 0;
    }
    if (s->read != nullptr) {
        uint8_t c;
        // Reading one byte per call takes no more from the stream than the value and its
        // look-ahead byte, so the rest is left for the next reader.
        ks_uint_t ret = s->read(s->stream_obj, &c, 1, &s->errcode);
        if (ret == KS_STREAM_ERROR) {
            ks_raise_OSError(s->errcode);
        }
        return ret == 0 ? 0 : c;
    }
    // readinto(chunk): None means no data now (EAGAIN), n the new chunk, 0 the end
    ks_obj_t ret = ks_call_method_n_kw(1, 0, s->python_readinto);
    if (ret == ks_const_none) {
        ks_raise_OSError(11);
    }
    ks_int_t n = ks_obj_get_int(ret);
    // A negative count is treated like 0, as the end of input.
    if (n <= 0) {
        return 0;
    }
    // The reader may have resized the chunk (its storage then moved): read what
    // the bytearray holds now, never past its length.
    const ks_obj_array_t *chunk = (const ks_obj_array_t *)KS_OBJ_TO_PTR(s->python_readinto[2]);
    s->chunk = (uint8_t *)chunk->items;
    s->start = 0;
    // If the method reports 80 bytes but the bytearray holds 64, end becomes 64.
    s->end = (size_t)n > chunk->len ? chunk->len : (size_t)n;
    if (s->end == 0) {
        return 0;
    }
    return s->chunk[s->start++];
}

static void json_next(json_stream_t *s) {
    s->cur = json_read_byte(s);
}

KS_NORETURN static void json_syntax_error(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("syntax error in JSON"));
}

static bool is_number_char(uint8_t c) {
    return unichar_isdigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// json_parse has already consumed first. Collecting stops at the first byte that cannot belong to
// a number and leaves it in cur, so in 12] the bracket is still there to close the list. The order
// of the characters is not checked here: 1-2 goes to the number parser as one piece.
static ks_obj_t json_read_number(json_stream_t *s, uint8_t first) {
    vstr_t vstr;
    vstr_init(&vstr, 8);
    vstr_add_byte(&vstr, first);
    bool is_float = false;
    while (is_number_char(s->cur)) {
        if (s->cur == '.' || s->cur == 'e' || s->cur == 'E') {
            is_float = true;
        }
        vstr_add_byte(&vstr, s->cur);
        json_next(s);
    }
    // A point or an exponent selects the float parser, so 1e2 becomes a float while 100 becomes an
    // integer.
    ks_obj_t value = is_float ? ks_parse_num_decimal(vstr.buf, vstr.len, false, false, nullptr)
                              : ks_parse_num_integer(vstr.buf, vstr.len, 10, nullptr);
    vstr_clear(&vstr);
    return value;
}

// Called with the opening quote consumed and cur on the first character of the text. On return the
// closing quote is consumed and cur is the byte after it.
static ks_obj_t json_read_string(json_stream_t *s) {
    vstr_t vstr;
    vstr_init(&vstr, 8);
    for (;;) {
        uint8_t c = s->cur;
        json_next(s);
        if (c == 0) {
            json_syntax_error();
        }
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            // The escaped character is taken here, so an escaped quote or backslash never reaches
            // the tests above that end the string or begin an escape.
            c = s->cur;
            json_next(s);
            switch (c) {
                case 'b':
                    c = 0x08;
                    break;
                case 'f':
                    c = 0x0c;
                    break;
                case 'n':
                    c = 0x0a;
                    break;
                case 'r':
                    c = 0x0d;
                    break;
                case 't':
                    c = 0x09;
                    break;
                case 'u': {
                    unichar num = 0;
                    for (int i = 0; i < 4; i++) {
                        // hexadecimal digits of either case, not validated
                        num = (num << 4) + (unichar_xdigit_value(s->cur) & 0xf);
                        json_next(s);
                    }
                    vstr_add_char(&vstr, num);
                    // Goes on with the outer loop; the character is already stored, so the byte
                    // append below must be skipped.
                    continue;
                }
                default:
                    break;  // any other escaped character stands for itself
            }
        }
        vstr_add_byte(&vstr, c);
    }
    return ks_obj_new_str_from_vstr(&vstr);
}

// rest is the literal without its first letter, which json_parse consumed. On success cur is the
// byte after the word, and what that byte may be is left to the caller.
static void json_expect(json_stream_t *s, const char *rest) {
    for (; *rest; rest++) {
        if (s->cur != (uint8_t)*rest) {
            json_syntax_error();
        }
        json_next(s);
    }
}

// Reads one top-level value. With `whole`, nothing but whitespace may follow.
static ks_obj_t json_parse(json_stream_t *s, bool whole) {
    ks_obj_t stack = KS_OBJ_NULL;      // enclosing containers, a list made on first use
    ks_obj_t current = KS_OBJ_NULL;    // the container being filled
    ks_obj_t key = KS_OBJ_NULL;        // the pending key of a dict
    size_t depth = 0;
    ks_obj_t result;
    // Fills cur for the first time. Each round then moves cur into c and refills it, so the
    // helpers start one byte past c.
    json_next(s);
    for (;;) {
        uint8_t c = s->cur;
        json_next(s);
        ks_obj_t value;
        bool enter = false;
        switch (c) {
            // Reached on empty input and when the input ends inside an open container.
            case 0:
                json_syntax_error();
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ',':
            case ':':
                continue;
            case '"':
                value = json_read_string(s);
                break;
            case 't':
                json_expect(s, "rue");
                value = ks_const_true;
                break;
            case 'f':
                json_expect(s, "alse");
                value = ks_const_false;
                break;
            case 'n':
                json_expect(s, "ull");
                value = ks_const_none;
                break;
            case '[':
                value = ks_obj_new_list(0, nullptr);
                enter = true;
                break;
            case '{':
                value = ks_obj_new_dict(0);
                enter = true;
                break;
            case ']':
            case '}': {
                if (current == KS_OBJ_NULL) {
                    json_syntax_error();
                }
                // a key left without a value is dropped with its container
                key = KS_OBJ_NULL;
                size_t n_stack = 0;
                ks_obj_t *stack_items = nullptr;
                if (stack != KS_OBJ_NULL) {
                    ks_obj_list_get(stack, &n_stack, &stack_items);
                }
                if (n_stack == 0) {
                    result = current;
                    goto done;
                }
                // Back to the enclosing container. The one just closed was stored in it when it
                // was opened, so nothing has to be attached now.
                current = stack_items[n_stack - 1];
                ks_obj_list_set_len(stack, n_stack - 1);
                stack_items[n_stack - 1] = KS_OBJ_NULL;
                depth--;
                continue;
            }
            default:
                if (c == '-' || unichar_isdigit(c)) {
                    value = json_read_number(s, c);
                    break;
                }
                json_syntax_error();
        }
        // place the value
        if (current == KS_OBJ_NULL) {
            if (!enter) {
                result = value;  // a scalar at top level ends the parse
                goto done;
            }
        } else if (ks_obj_is_type(current, &ks_type_list)) {
            ks_obj_list_append(current, value);
        } else if (key == KS_OBJ_NULL) {
            if (enter) {
                json_syntax_error();  // a list or dict cannot be a key
            }
            // Any scalar will do as a key, so {1 2} reads as a dict that maps 1 to 2.
            key = value;
        } else {
            ks_obj_dict_store(current, key, value);
            key = KS_OBJ_NULL;
        }
        // A new container is already stored in its parent, still empty, and is filled in place.
        // For {"a":[1]} the list is stored under "a", key is cleared, the dict goes on the stack
        // and the list becomes current. A pending key therefore never needs stacking.
        if (enter) {
            if (current != KS_OBJ_NULL) {
                if (stack == KS_OBJ_NULL) {
                    stack = ks_obj_new_list(0, nullptr);
                }
                ks_obj_list_append(stack, current);
            }
            // The outermost container counts as depth 1, so 1000 levels are accepted and the next
            // one is refused.
            if (++depth > JSON_MAX_DEPTH) {
                ks_raise_RuntimeError(KS_ERROR_TEXT("maximum recursion depth exceeded"));
            }
            current = value;
        }
    }
done:
    // Without whole, the byte after the value is already in cur and is not given back to the
    // stream.
    if (whole) {
        while (s->cur == ' ' || s->cur == '\t' || s->cur == '\n' || s->cur == '\v' || s->cur == '\f' ||
               s->cur == '\r') {
            json_next(s);
        }
        if (s->cur != 0) {
            json_syntax_error();
        }
    }
    return result;
}

static ks_obj_t json_load(ks_obj_t stream_obj) {
    json_stream_t s;
    // The zeros matter: mem and read select the kind of input, and start equal to end makes the
    // first json_next fetch data.
    memset(&s, 0, sizeof(s));
    s.stream_obj = stream_obj;
    const ks_stream_p_t *stream_p = ks_get_stream(stream_obj);
    if (stream_p != nullptr && stream_p->read != nullptr) {
        s.read = stream_p->read;
    } else {
        // A Python readinto gets a heap chunk, never one in the machine stack.
        ks_load_method(stream_obj, KS_QSTR_readinto, s.python_readinto);
        s.chunk = (uint8_t *)m_malloc(JSON_CHUNK);
        // The bytearray refers to the storage of s.chunk, so what readinto writes there is what
        // json_read_byte returns.
        s.python_readinto[2] = ks_obj_new_bytearray_by_ref(JSON_CHUNK, s.chunk);
    }
    return json_parse(&s, false);
}
static KS_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

// Parses the object's buffer in place through s.mem, so the buffer must stay valid and unchanged
// until json_parse returns.
static ks_obj_t json_loads(ks_obj_t obj) {
    ks_buffer_info_t bufinfo;
    ks_get_buffer_raise(obj, &bufinfo, KS_BUFFER_READ);
    json_stream_t s;
    memset(&s, 0, sizeof(s));
    s.mem = (const uint8_t *)bufinfo.buf;
    s.end = bufinfo.len;
    return json_parse(&s, true);
}
static KS_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

static const ks_rom_map_elem_t json_module_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_json)},
    {KS_ROM_QSTR(KS_QSTR_dump), KS_ROM_PTR(&json_dump_obj)},
    {KS_ROM_QSTR(KS_QSTR_dumps), KS_ROM_PTR(&json_dumps_obj)},
    {KS_ROM_QSTR(KS_QSTR_load), KS_ROM_PTR(&json_load_obj)},
    {KS_ROM_QSTR(KS_QSTR_loads), KS_ROM_PTR(&json_loads_obj)},
};
static KS_DEFINE_CONST_DICT(json_module_globals, json_module_globals_table);

extern const ks_obj_module_t json_module;
const ks_obj_module_t json_module = {
    {&ks_type_module},
    (ks_obj_dict_t *)&json_module_globals,
};

KS_REGISTER_EXTENSIBLE_MODULE(KS_QSTR_json, json_module);
