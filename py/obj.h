// The object word and the type records.
//
// Every Python value is one 32-bit word (ks_obj_t). Small integers, interned
// strings, None/False/True and single-precision floats live in the word itself;
// everything else is a pointer to a record whose first field is its type. A type
// record is a small read-only header (flags, name, twelve one-byte slot indices)
// followed by a packed array holding only the slots the type has. Built-in types
// are defined with KS_DEFINE_CONST_OBJ_TYPE, which computes the index bytes at
// compile time so the records sit in read-only data with no start-up code.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include <string.h>
#include <stdarg.h>
#include <initializer_list>

#include "py/ksconfig.h"
#include "py/qstr.h"
#include "py/misc.h"
#include "py/mpprint.h"

// ---------------------------------------------------------------------------
// The word.

typedef void *ks_obj_t;
// Functions that only inspect a word take this form, so const records can be passed to them
// without a cast.
typedef const void *ks_const_obj_t;
// Constant tables are built from this type, which lets them hold the addresses of const records.
typedef ks_const_obj_t ks_rom_obj_t;

// Stands for "no object" and is not Python's None. Slots return it to decline an operation, and in
// a subscript call it asks for deletion.
#define KS_OBJ_NULL ((ks_obj_t)0)
// The same word as KS_OBJ_NULL, so an iternext function ends a loop by returning null and cannot
// use null to signal anything else.
#define KS_OBJ_STOP_ITERATION ((ks_obj_t)0)
// A second marker that no real object can be, as 4 is not the address of a record. Like null it
// ends in two zero bits and passes ks_obj_is_obj, so it has to be compared for before an object's
// header is read.
#define KS_OBJ_SENTINEL ((ks_obj_t)4)

#define KS_OBJ_FROM_PTR(p) ((ks_obj_t)(p))
#define KS_OBJ_TO_PTR(o) ((void *)(o))

// Bit 0 alone decides. Record addresses are at least 4-byte aligned and the other immediate forms
// end in 10, so neither can look like a small int.
static inline bool ks_obj_is_small_int(ks_const_obj_t o) {
    return ((uintptr_t)o & 1) != 0;
}
// The cast to a signed type makes the shift keep the sign: the word 0xFFFFFFFF gives -1, and the
// word 11 gives 5.
#define KS_OBJ_SMALL_INT_VALUE(o) (((ks_int_t)(o)) >> 1)
// The shift is done unsigned, so a negative value is well defined here. Nothing checks the range,
// and a value outside KS_SMALL_INT_MIN to KS_SMALL_INT_MAX would lose its top bit.
#define KS_OBJ_NEW_SMALL_INT(v) ((ks_obj_t)((((ks_uint_t)(v)) << 1) | 1))

// A signed value fits a small int when its top two bits agree.
#define KS_SMALL_INT_FITS(v) ((((v) ^ ((v) << 1)) & (((ks_uint_t)1) << (sizeof(ks_uint_t) * 8 - 1))) == 0)
// One bit of the 32 goes to the tag, which leaves 31 bits and a range from -2^30 to 2^30 - 1.
#define KS_SMALL_INT_MIN ((ks_int_t)(-0x40000000))
#define KS_SMALL_INT_MAX ((ks_int_t)0x3FFFFFFF)

static inline bool ks_small_int_fits(ks_int_t v) {
    return v >= KS_SMALL_INT_MIN && v <= KS_SMALL_INT_MAX;
}
// An unsigned value has only the upper bound to meet. 0x3FFFFFFF fits, while 0x40000000 would come
// back negative.
static inline bool ks_small_uint_fits(ks_uint_t v) {
    return v < 0x40000000u;
}

// The low four bits must be 0110 and the top nine bits zero, which leaves bits 4 to 22 for the
// index. The test on the top bits is needed because a float can also end in 0110.
static inline bool ks_obj_is_qstr(ks_const_obj_t o) {
    return ((uintptr_t)o & 0xFF80000Fu) == 0x00000006u;
}
#define KS_OBJ_QSTR_VALUE(o) (((ks_uint_t)(o)) >> 4)
// An index has 19 bits, so it must stay below 0x80000; a larger one would set a top bit and the
// word would read as a float. Index 5 becomes 0x56.
#define KS_OBJ_NEW_QSTR(q) ((ks_obj_t)((((ks_uint_t)(q)) << 4) | 0x6))

// Differs from a qstr in bit 3 only: the low four bits are 1110 here and 0110 there.
static inline bool ks_obj_is_immediate_obj(ks_const_obj_t o) {
    return ((uintptr_t)o & 0xFF80000Fu) == 0x0000000Eu;
}
#define KS_OBJ_IMMEDIATE_OBJ_VALUE(o) (((ks_uint_t)(o)) >> 4)
#define KS_OBJ_NEW_IMMEDIATE_OBJ(n) ((ks_obj_t)((((ks_uint_t)(n)) << 4) | 0xE))

// The three constants are immediate objects numbered 0, 1 and 3. Number 2 would be the word 0x2E,
// whose bits 3 and 4 select NoneType in ks_obj_get_type; with 3, True selects bool just as False
// does.
#define ks_const_none ((ks_obj_t)0x0E)
#define ks_const_false ((ks_obj_t)0x1E)
#define ks_const_true ((ks_obj_t)0x3E)

// Any nonzero x gives True, so the result of a bit test can be passed without first reducing it to
// 0 or 1.
static inline ks_obj_t ks_obj_new_bool(ks_int_t x) {
    return x ? ks_const_true : ks_const_false;
}

// A float ends in bits 10 and is told from qstrs and constants by failing their pattern: nine zero
// top bits together with low bits 110.
static inline bool ks_obj_is_float(ks_const_obj_t o) {
    return ((uintptr_t)o & 3) == 2 && ((uintptr_t)o & 0xFF800007u) != 0x00000006u;
}

// The one word used for every NaN. Its low three bits are 010, so it is read as a float, and
// decoding it gives 0x7FC00000, a quiet NaN.
#define KS_FLOAT_CANONICAL_NAN_WORD 0x00400002u

// Adds back the offset that ks_obj_new_float subtracted and clears the tag. The two lowest
// mantissa bits were not stored, so bits 2 and 3 are copied into their place: 0.1f goes in as
// 0x3DCCCCCD and comes out as 0x3DCCCCCF.
static inline ks_float_t ks_obj_float_get(ks_const_obj_t o) {
    uint32_t w = (uint32_t)(uintptr_t)o;
    uint32_t b = ((w + 0x7F800000u) & ~3u) | ((w >> 2) & 3u);
    ks_float_t f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules that a pointer
    // cast would.
    memcpy(&f, &b, sizeof(f));
    return f;
}

static inline ks_obj_t ks_obj_new_float(ks_float_t f) {
    // Only a NaN differs from itself. Stored as it is, a positive NaN with bit 2 of its payload
    // set would end up with nine zero top bits and low bits 110, the pattern of a qstr or
    // constant.
    if (f != f) {
        return (ks_obj_t)(uintptr_t)KS_FLOAT_CANONICAL_NAN_WORD;
    }
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    // The tag 10 replaces the two lowest bits, then the subtraction moves ordinary values away
    // from nine zero top bits. 1.0f is 0x3F800000 and becomes 0xC0000002. Positive infinity
    // becomes 0x00000002, which has zero top bits but ends in 010, so it still reads as a float.
    return (ks_obj_t)(uintptr_t)(((b & ~3u) | 2u) - 0x7F800000u);
}

// Float constants in read-only tables use the word form directly.
#define KS_ROM_FLOAT_WORD(w) ((ks_rom_obj_t)(uintptr_t)(w))

// Tells only that the word has the form of a pointer. KS_OBJ_NULL and KS_OBJ_SENTINEL pass too, so
// rule them out first where they can occur.
static inline bool ks_obj_is_obj(ks_const_obj_t o) {
    return ((uintptr_t)o & 3) == 0;
}

// The KS_ROM_ forms build the same words as their run-time counterparts but as const words, for
// use in initialisers of read-only tables.
#define KS_ROM_INT(i) ((ks_rom_obj_t)KS_OBJ_NEW_SMALL_INT(i))
#define KS_ROM_QSTR(q) ((ks_rom_obj_t)KS_OBJ_NEW_QSTR(q))
#define KS_ROM_PTR(p) ((ks_rom_obj_t)(p))
#define KS_ROM_NONE ((ks_rom_obj_t)ks_const_none)
#define KS_ROM_FALSE ((ks_rom_obj_t)ks_const_false)
#define KS_ROM_TRUE ((ks_rom_obj_t)ks_const_true)

// ---------------------------------------------------------------------------
// Object header and type record.

struct _ks_obj_type_t;
typedef struct _ks_obj_type_t ks_obj_type_t;

// Must be the first field of every heap record, since ks_obj_get_type reads the type through a
// cast to this struct without knowing the rest of the layout.
typedef struct _ks_obj_base_t {
    const ks_obj_type_t *type;
} ks_obj_base_t;

// Passed down unchanged to the print slots. PRINT_JSON reaches a slot only if its type has
// KS_TYPE_FLAG_PRINT_JSON.
typedef enum {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    // A separate bit, clear of the values 0 to 4, so it can be combined with one of them.
    PRINT_EXC_SUBCLASS = 0x80,
} ks_print_kind_t;

// Operations sent to a type's unary_op slot, which returns KS_OBJ_NULL for one it does not
// support; the generic functions then try something else or raise.
typedef enum {
    KS_UNARY_OP_POSITIVE = 0,
    KS_UNARY_OP_NEGATIVE = 1,
    KS_UNARY_OP_INVERT = 2,
    KS_UNARY_OP_NOT = 3,
    // The answer must be the True or False word, because ks_obj_is_true compares it with
    // ks_const_true.
    KS_UNARY_OP_BOOL = 4,
    // Expected to answer with a small int, which ks_obj_is_true and the subscript iterator rely
    // on.
    KS_UNARY_OP_LEN = 5,
    KS_UNARY_OP_HASH = 6,
    KS_UNARY_OP_ABS = 7,
    // The three _MAYBE operations ask an object for its numeric value. An unusable answer is a
    // failed conversion: the float and complex getters accept only their own kind, and the int
    // getters accept an int or a bool.
    KS_UNARY_OP_INT_MAYBE = 8,
    KS_UNARY_OP_FLOAT_MAYBE = 9,
    KS_UNARY_OP_COMPLEX_MAYBE = 10,
    KS_UNARY_OP_SIZEOF = 11,
    // The number of operations above, 0 to 11, and not an operation itself.
    KS_UNARY_OP_NUM_RUNTIME = 12,
} ks_unary_op_t;

// Groups of operators are laid out in the same order at fixed distances, so one form can be
// computed from another. Inserting or moving an entry in one group breaks that unless the others
// change with it.
typedef enum {
    KS_BINARY_OP_LESS = 0,
    KS_BINARY_OP_MORE = 1,
    KS_BINARY_OP_EQUAL = 2,
    KS_BINARY_OP_LESS_EQUAL = 3,
    KS_BINARY_OP_MORE_EQUAL = 4,
    KS_BINARY_OP_NOT_EQUAL = 5,
    KS_BINARY_OP_IN = 6,
    KS_BINARY_OP_IS = 7,
    KS_BINARY_OP_EXCEPTION_MATCH = 8,

    // Each in-place operator is 13 below its plain form: KS_BINARY_OP_INPLACE_ADD is 14 and
    // KS_BINARY_OP_ADD is 27.
    KS_BINARY_OP_INPLACE_OR = 9,
    KS_BINARY_OP_INPLACE_XOR = 10,
    KS_BINARY_OP_INPLACE_AND = 11,
    KS_BINARY_OP_INPLACE_LSHIFT = 12,
    KS_BINARY_OP_INPLACE_RSHIFT = 13,
    KS_BINARY_OP_INPLACE_ADD = 14,
    KS_BINARY_OP_INPLACE_SUBTRACT = 15,
    KS_BINARY_OP_INPLACE_MULTIPLY = 16,
    KS_BINARY_OP_INPLACE_MAT_MULTIPLY = 17,
    KS_BINARY_OP_INPLACE_FLOOR_DIVIDE = 18,
    KS_BINARY_OP_INPLACE_TRUE_DIVIDE = 19,
    KS_BINARY_OP_INPLACE_MODULO = 20,
    KS_BINARY_OP_INPLACE_POWER = 21,

    KS_BINARY_OP_OR = 22,
    KS_BINARY_OP_XOR = 23,
    KS_BINARY_OP_AND = 24,
    KS_BINARY_OP_LSHIFT = 25,
    KS_BINARY_OP_RSHIFT = 26,
    KS_BINARY_OP_ADD = 27,
    KS_BINARY_OP_SUBTRACT = 28,
    KS_BINARY_OP_MULTIPLY = 29,
    KS_BINARY_OP_MAT_MULTIPLY = 30,
    KS_BINARY_OP_FLOOR_DIVIDE = 31,
    KS_BINARY_OP_TRUE_DIVIDE = 32,
    KS_BINARY_OP_MODULO = 33,
    KS_BINARY_OP_POWER = 34,

    KS_BINARY_OP_DIVMOD = 35,
    KS_BINARY_OP_CONTAINS = 36,

    // Each reversed operator is 15 above its plain form: KS_BINARY_OP_SUBTRACT is 28 and its
    // reverse is 43. DIVMOD and CONTAINS have no reversed form.
    KS_BINARY_OP_REVERSE_OR = 37,
    KS_BINARY_OP_REVERSE_XOR = 38,
    KS_BINARY_OP_REVERSE_AND = 39,
    KS_BINARY_OP_REVERSE_LSHIFT = 40,
    KS_BINARY_OP_REVERSE_RSHIFT = 41,
    KS_BINARY_OP_REVERSE_ADD = 42,
    KS_BINARY_OP_REVERSE_SUBTRACT = 43,
    KS_BINARY_OP_REVERSE_MULTIPLY = 44,
    KS_BINARY_OP_REVERSE_MAT_MULTIPLY = 45,
    KS_BINARY_OP_REVERSE_FLOOR_DIVIDE = 46,
    KS_BINARY_OP_REVERSE_TRUE_DIVIDE = 47,
    KS_BINARY_OP_REVERSE_MODULO = 48,
    KS_BINARY_OP_REVERSE_POWER = 49,

    // These two lie at or above KS_BINARY_OP_NUM_RUNTIME, so a table of that size has no entry for
    // them.
    KS_BINARY_OP_NOT_IN = 50,
    KS_BINARY_OP_IS_NOT = 51,
} ks_binary_op_t;

// Counts the operators 0 to 49 and equals KS_BINARY_OP_NOT_IN, so the two have to change together.
#define KS_BINARY_OP_NUM_RUNTIME 50

// Buffer protocol.
typedef struct _ks_buffer_info_t {
    // Filled in by a type's buffer slot. The contents mean something only when the slot returned
    // 0, which ks_get_buffer reports as true.
    void *buf;
    size_t len;
    int typecode;
} ks_buffer_info_t;
// Read and write are separate bits, so a caller can ask for either or both, and the combined mask
// is 3.
#define KS_BUFFER_READ (1)
#define KS_BUFFER_WRITE (2)
#define KS_BUFFER_RW (KS_BUFFER_READ | KS_BUFFER_WRITE)
// Addressed to ks_get_buffer and masked off before the slot is called, so a buffer slot does not
// see it.
#define KS_BUFFER_RAISE_IF_UNSUPPORTED (4)

// A caller-supplied buffer in which a getiter slot may build its iterator.
typedef struct _ks_obj_iter_buf_t {
    // Starts with an object header so that the iterator built in this space is itself a valid
    // object. An iterator record that is placed here must fit in the header and the three words,
    // as ks_obj_generic_subscript_getiter asserts at compile time.
    ks_obj_base_t base;
    ks_obj_t buf[3];
} ks_obj_iter_buf_t;
// The size in object words, rounded up. With 4-byte words the struct takes 16 bytes, and (16 + 3)
// / 4 is 4.
#define KS_OBJ_ITER_BUF_NSLOTS ((sizeof(ks_obj_iter_buf_t) + sizeof(ks_obj_t) - 1) / sizeof(ks_obj_t))

typedef ks_obj_t (*ks_make_new_fun_t)(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args);
typedef void (*ks_print_fun_t)(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
typedef ks_obj_t (*ks_call_fun_t)(ks_obj_t fun, size_t n_args, size_t n_kw, const ks_obj_t *args);
// Returning KS_OBJ_NULL means that the type does not support the operation; the slot need not
// raise for that.
typedef ks_obj_t (*ks_unary_op_fun_t)(ks_unary_op_t op, ks_obj_t o);
// Called with the type's own object as lhs. Null declines, after which ks_obj_equal_not_equal may
// ask the other operand's type.
typedef ks_obj_t (*ks_binary_op_fun_t)(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
typedef void (*ks_attr_fun_t)(ks_obj_t self_in, qstr attr, ks_obj_t *dest);
// One function serves load, store and delete, told apart by value: KS_OBJ_SENTINEL, an object or
// KS_OBJ_NULL. Null as a result means unsupported, so a store or delete that worked has to return
// some object.
typedef ks_obj_t (*ks_subscr_fun_t)(ks_obj_t self_in, ks_obj_t index, ks_obj_t value);
// The buffer may be null, in which case the iterator needs storage of its own.
typedef ks_obj_t (*ks_getiter_fun_t)(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf);
// Returns the next item, or KS_OBJ_STOP_ITERATION at the end.
typedef ks_obj_t (*ks_iternext_fun_t)(ks_obj_t self_in);
// Returns 0 on success, the opposite of the bool that ks_get_buffer makes of it.
typedef int (*ks_buffer_fun_t)(ks_obj_t obj, ks_buffer_info_t *bufinfo, ks_uint_t flags);
// A data pointer despite its name: it leads to a protocol record, which is read and not called.
typedef const void *ks_proto_fun_t;

// What the iter slot points to when a type needs both functions, since there is only one slot for
// iteration.
typedef struct _ks_getiter_iternext_custom_t {
    ks_getiter_fun_t getiter;
    ks_iternext_fun_t iternext;
} ks_getiter_iternext_custom_t;

struct _ks_obj_dict_t;

// One slot value. The array is "untyped pointers"; the union names each use so
// that the tables can be built as constant expressions.
typedef union _ks_type_slot_t {
    // The untyped view of a slot. The named members let an initialiser such as {.print = fn} store
    // a function pointer with its own type and no cast.
    const void *ptr;
    ks_make_new_fun_t make_new;
    ks_print_fun_t print;
    ks_call_fun_t call;
    ks_unary_op_fun_t unary_op;
    ks_binary_op_fun_t binary_op;
    ks_attr_fun_t attr;
    ks_subscr_fun_t subscr;
    const void *iter;  // getiter, iternext, or a ks_getiter_iternext_custom_t*: see the flags
    ks_buffer_fun_t buffer;
    const void *protocol;
    const void *parent;  // a ks_obj_type_t* or a tuple of them
    struct _ks_obj_dict_t *locals_dict;
} ks_type_slot_t;

// Slot numbers, in the order of the index bytes.
enum {
    // Numbers start at 0 and serve only to match names while a type record is built. The bytes in
    // a record are positions in its slot array and not these numbers.
    KS_SLOT_ID_make_new,
    KS_SLOT_ID_print,
    KS_SLOT_ID_call,
    KS_SLOT_ID_unary_op,
    KS_SLOT_ID_binary_op,
    KS_SLOT_ID_attr,
    KS_SLOT_ID_subscr,
    KS_SLOT_ID_iter,
    KS_SLOT_ID_buffer,
    KS_SLOT_ID_protocol,
    KS_SLOT_ID_parent,
    KS_SLOT_ID_locals_dict,
    // The number of slot kinds, twelve, which is also the largest number of pairs the definition
    // macros accept.
    KS_SLOT_NUM,
};

// An index byte of 0 means that the slot is absent, and k means slots[k - 1]. A type with print
// and call only has two array entries, with index bytes 1 and 2 for them and ten zeros.
struct _ks_obj_type_t {
    ks_obj_base_t base;
    uint16_t flags;
    // A qstr index kept in 16 bits, so the name of a type must have an index below 65536.
    uint16_t name;
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
    // Holds only the slots that are present, so its length is not recorded and differs between
    // types; it can be reached safely only through a nonzero index byte.
    ks_type_slot_t slots[];
};

// The header alone; classes made at run time are this followed by their slots.
typedef struct _ks_obj_empty_type_t {
    // The fields repeat ks_obj_type_t up to the slot array. Any change to that header has to be
    // made here as well, or classes made at run time would be read at the wrong offsets.
    ks_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
} ks_obj_empty_type_t;

// Slot access: KS_OBJ_TYPE_GET_SLOT(t, print) etc.
#define KS_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
// Valid only after KS_OBJ_TYPE_HAS_SLOT. An index byte of 0 would read slots[-1], which is the
// header and not a slot.
#define KS_OBJ_TYPE_GET_SLOT(t, f) ((t)->slots[(t)->slot_index_##f - 1].f)
// For comparing a slot with a known function without a separate test. The decltype cast gives both
// arms the same type. The argument t is evaluated several times, so it should have no side
// effects.
#define KS_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) \
    (KS_OBJ_TYPE_HAS_SLOT(t, f) ? KS_OBJ_TYPE_GET_SLOT(t, f) : decltype(KS_OBJ_TYPE_GET_SLOT(t, f))(nullptr))
// Only for types being built at run time, whose index byte is already assigned.
#define KS_OBJ_TYPE_SET_SLOT(t, f, v, n) ((t)->slot_index_##f = (n) + 1, (t)->slots[(n)].f = (v))
// The position of an index byte inside the record, for code that picks a slot at run time instead
// of by name.
#define KS_OBJ_TYPE_OFFSETOF_SLOT(f) (offsetof(ks_obj_type_t, slot_index_##f))

// Gives the value of an index byte: one plus the place of id in the list, or 0 if it is missing.
// For the list print, unary_op the result is 2 for unary_op and 0 for call. If a slot is listed
// twice, the first place wins.
constexpr uint8_t ks_type_slot_pos(int id, std::initializer_list<int> ids) {
    uint8_t i = 1;
    for (int x : ids) {
        if (x == id) {
            return i;
        }
        i++;
    }
    return 0;
}

// Pair-wise macro machinery: KS_DEFINE_CONST_OBJ_TYPE(sym, name, flags,
//     make_new, fn, print, fn2, ...) with up to twelve (slot, value) pairs.
#define KS_PP_CAT_(a, b) a##b
// The extra level makes the preprocessor expand the arguments before they are pasted; pasting
// directly would join the text KS_PP_NPAIRS instead of the number it yields.
#define KS_PP_CAT(a, b) KS_PP_CAT_(a, b)
// Returns its 25th argument. What lands there depends on how many arguments the caller placed in
// front of the counting list.
#define KS_PP_NARG_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, N, ...) N
// Counts pairs by shifting the list. Four arguments push it along so that 2 comes 25th. An odd
// number brings up an x, which names a macro that does not exist and stops the build. A comma
// outside parentheses in a slot value counts as another argument.
#define KS_PP_NPAIRS(...) KS_PP_NARG_(__VA_ARGS__, 12, x, 11, x, 10, x, 9, x, 8, x, 7, x, 6, x, 5, x, 4, x, 3, x, 2, x, 1, x)
// Applies M to each pair by pasting the pair count onto the macro name, so three pairs start at
// KS_PP_PAIRS_3.
#define KS_PP_PAIRS(M, ...) KS_PP_CAT(KS_PP_PAIRS_, KS_PP_NPAIRS(__VA_ARGS__))(M, __VA_ARGS__)
#define KS_PP_PAIRS_1(M, s, v) M(s, v)
// Each step handles one pair and passes the rest to the macro one lower. Separate macros are
// needed because the preprocessor does not expand a macro inside its own expansion.
#define KS_PP_PAIRS_2(M, s, v, ...) M(s, v), KS_PP_PAIRS_1(M, __VA_ARGS__)
#define KS_PP_PAIRS_3(M, s, v, ...) M(s, v), KS_PP_PAIRS_2(M, __VA_ARGS__)
#define KS_PP_PAIRS_4(M, s, v, ...) M(s, v), KS_PP_PAIRS_3(M, __VA_ARGS__)
#define KS_PP_PAIRS_5(M, s, v, ...) M(s, v), KS_PP_PAIRS_4(M, __VA_ARGS__)
#define KS_PP_PAIRS_6(M, s, v, ...) M(s, v), KS_PP_PAIRS_5(M, __VA_ARGS__)
#define KS_PP_PAIRS_7(M, s, v, ...) M(s, v), KS_PP_PAIRS_6(M, __VA_ARGS__)
#define KS_PP_PAIRS_8(M, s, v, ...) M(s, v), KS_PP_PAIRS_7(M, __VA_ARGS__)
#define KS_PP_PAIRS_9(M, s, v, ...) M(s, v), KS_PP_PAIRS_8(M, __VA_ARGS__)
#define KS_PP_PAIRS_10(M, s, v, ...) M(s, v), KS_PP_PAIRS_9(M, __VA_ARGS__)
#define KS_PP_PAIRS_11(M, s, v, ...) M(s, v), KS_PP_PAIRS_10(M, __VA_ARGS__)
#define KS_PP_PAIRS_12(M, s, v, ...) M(s, v), KS_PP_PAIRS_11(M, __VA_ARGS__)

// Turns a pair into its slot number and drops the value, which yields the list that
// ks_type_slot_pos searches.
#define KS_TYPE_PAIR_ID(s, v) KS_SLOT_ID_##s
// Turns a pair into a union initialiser that sets the member named after the slot, so a function
// with the wrong signature fails to compile.
#define KS_TYPE_PAIR_VALUE(s, v) {.s = (v)}
// Searches the list of given slots for s at compile time and yields its index byte.
#define KS_TYPE_IDX(s, ...) ks_type_slot_pos(KS_SLOT_ID_##s, {KS_PP_PAIRS(KS_TYPE_PAIR_ID, __VA_ARGS__)})

// The order here must follow the index bytes of ks_obj_type_t, because the record is initialised
// by position. A swap would still compile and give types the wrong slots.
#define KS_TYPE_INDICES(...) \
    KS_TYPE_IDX(make_new, __VA_ARGS__), KS_TYPE_IDX(print, __VA_ARGS__), KS_TYPE_IDX(call, __VA_ARGS__), \
    KS_TYPE_IDX(unary_op, __VA_ARGS__), KS_TYPE_IDX(binary_op, __VA_ARGS__), KS_TYPE_IDX(attr, __VA_ARGS__), \
    KS_TYPE_IDX(subscr, __VA_ARGS__), KS_TYPE_IDX(iter, __VA_ARGS__), KS_TYPE_IDX(buffer, __VA_ARGS__), \
    KS_TYPE_IDX(protocol, __VA_ARGS__), KS_TYPE_IDX(parent, __VA_ARGS__), KS_TYPE_IDX(locals_dict, __VA_ARGS__)

// Defines the read-only type record `sym` with the given (slot, value) pairs,
// stored densely in the order given. `sym` must be declared extern first.
#define KS_DEFINE_CONST_OBJ_TYPE(sym, name_qstr, type_flags, ...) \
    const ks_obj_type_t sym = { \
        {&ks_type_type}, (uint16_t)(type_flags), (uint16_t)(name_qstr), \
        KS_TYPE_INDICES(__VA_ARGS__), \
        {KS_PP_PAIRS(KS_TYPE_PAIR_VALUE, __VA_ARGS__)}}

// A type with no slots at all.
#define KS_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(sym, name_qstr, type_flags) \
    const ks_obj_type_t sym = {{&ks_type_type}, (uint16_t)(type_flags), (uint16_t)(name_qstr), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}}

// Type flags.
#define KS_TYPE_FLAG_NONE (0x0000)
#define KS_TYPE_FLAG_SUBCLASSED (0x0001)
#define KS_TYPE_FLAG_SPECIAL_ACCESSORS (0x0002)
// Turns off the shortcut that an object equals itself. It is for types whose values can differ
// from themselves, as NaN does.
#define KS_TYPE_FLAG_EQ_NOT_REFLEXIVE (0x0004)
// Lets the equality slot receive an operand of a different type. Without it equality_ask declines
// for the type whenever the two types differ.
#define KS_TYPE_FLAG_EQ_OTHER_TYPES (0x0008)
// The slot answers KS_BINARY_OP_NOT_EQUAL itself. For other types inequality is the inverse of the
// equality answer.
#define KS_TYPE_FLAG_EQ_HAS_NEQ (0x0010)
#define KS_TYPE_FLAG_BINDS_SELF (0x0020)
#define KS_TYPE_FLAG_BUILTIN_FUN (0x0040)
// The default, as it sets no bit: the iter slot holds a getiter function.
#define KS_TYPE_FLAG_ITER_IS_GETITER (0x0000)
// The two iteration bits form one field with four values. Mask both before comparing, since a test
// of one bit alone would also match KS_TYPE_FLAG_ITER_IS_STREAM.
#define KS_TYPE_FLAG_ITER_IS_ITERNEXT (0x0080)
#define KS_TYPE_FLAG_ITER_IS_CUSTOM (0x0100)
#define KS_TYPE_FLAG_ITER_IS_STREAM (KS_TYPE_FLAG_ITER_IS_ITERNEXT | KS_TYPE_FLAG_ITER_IS_CUSTOM)
// Marks types whose objects are instances of Python classes. For these ks_obj_native has to look
// up the native part instead of using the object directly.
#define KS_TYPE_FLAG_INSTANCE_TYPE (0x0200)
#define KS_TYPE_FLAG_STACK_SLICE (0x0400)
// Without this flag ks_obj_print_helper raises a TypeError when asked for JSON.
#define KS_TYPE_FLAG_PRINT_JSON (0x0800)

// ---------------------------------------------------------------------------
// Maps (the implementation is py/map.cpp).

typedef struct _ks_map_elem_t {
    // Also tells whether the entry is in use: KS_OBJ_NULL and KS_OBJ_SENTINEL both mark one that
    // is not filled.
    ks_obj_t key;
    ks_obj_t value;
} ks_map_elem_t;

// Must keep the layout of ks_map_elem_t, because the constant map and dict macros cast an array of
// these to that type.
typedef struct _ks_rom_map_elem_t {
    ks_rom_obj_t key;
    ks_rom_obj_t value;
} ks_rom_map_elem_t;

// The three flags and the entry count share one word, which leaves 29 bits for the count when
// size_t has 32.
typedef struct _ks_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;
    size_t is_ordered : 1;
    size_t used : (8 * sizeof(size_t) - 3);
    // The number of entries in the table, used or not. Code that scans a map runs up to this and
    // skips the unfilled ones.
    size_t alloc;
    ks_map_elem_t *table;
} ks_map_t;

// The values work as bits: 1 adds a missing key, 2 removes a found one and 3 does both.
typedef enum {
    KS_MAP_LOOKUP = 0,
    KS_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    KS_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
} ks_map_lookup_kind_t;

// Needed when walking a table, whose filled entries need not be adjacent. The position must be
// below alloc, which is not checked here.
static inline bool ks_map_slot_is_filled(const ks_map_t *map, size_t pos) {
    return map->table[pos].key != KS_OBJ_NULL && map->table[pos].key != KS_OBJ_SENTINEL;
}

void ks_map_init(ks_map_t *map, size_t n);
void ks_map_init_fixed_table(ks_map_t *map, size_t n, const ks_obj_t *table);
ks_map_t *ks_map_new(size_t n);
void ks_map_deinit(ks_map_t *map);
void ks_map_free(ks_map_t *map);
ks_map_elem_t *ks_map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t lookup_kind);
void ks_map_clear(ks_map_t *map);
void ks_map_rehash(ks_map_t *map);
size_t ks_map_hash_size_for(size_t x);

// Like a map but with bare keys, so the table is an array of words. The counts are plain fields,
// and alloc comes before used.
typedef struct _ks_set_t {
    size_t alloc;
    size_t used;
    ks_obj_t *table;
} ks_set_t;

// The counterpart of ks_map_slot_is_filled, with the same two markers for an unfilled place.
static inline bool ks_set_slot_is_filled(const ks_set_t *set, size_t pos) {
    return set->table[pos] != KS_OBJ_NULL && set->table[pos] != KS_OBJ_SENTINEL;
}

void ks_set_init(ks_set_t *set, size_t n);
ks_obj_t ks_set_lookup(ks_set_t *set, ks_obj_t index, ks_map_lookup_kind_t lookup_kind);
ks_obj_t ks_set_remove_first(ks_set_t *set);
void ks_set_clear(ks_set_t *set);
void ks_set_rehash(ks_set_t *set);

// A read-only member table: a fixed, ordered map inside a constant dict.
// KS_DEFINE_CONST_DICT(sym, table) where table is a ks_rom_map_elem_t array.
#define KS_DEFINE_CONST_MAP(map_name, table_name) \
    const ks_map_t map_name = { \
        1, 1, 1, sizeof(table_name) / sizeof(ks_rom_map_elem_t), \
        sizeof(table_name) / sizeof(ks_rom_map_elem_t), (ks_map_elem_t *)(ks_rom_map_elem_t *)table_name}

// Marks the table as keyed by qstrs without looking at it, so each key must be a KS_ROM_QSTR word.
// The sizes come from sizeof, so table_name must be the array itself and not a pointer; three rows
// give used and alloc of 3.
#define KS_DEFINE_CONST_DICT(dict_name, table_name) \
    ks_obj_dict_t dict_name = { \
        {&ks_type_dict}, \
        {1, 1, 1, sizeof(table_name) / sizeof(ks_rom_map_elem_t), \
         sizeof(table_name) / sizeof(ks_rom_map_elem_t), (ks_map_elem_t *)(ks_rom_map_elem_t *)table_name}}

// ---------------------------------------------------------------------------
// Records of the core types used across the interpreter.

typedef struct _ks_obj_singleton_t {
    ks_obj_base_t base;
    qstr name;
} ks_obj_singleton_t;

// The map is embedded and not pointed to, so a pointer to it is valid only as long as the dict.
typedef struct _ks_obj_dict_t {
    ks_obj_base_t base;
    ks_map_t map;
} ks_obj_dict_t;

// The items follow the header in the same block, so a tuple cannot grow in place and its size has
// to be known when it is allocated.
typedef struct _ks_obj_tuple_t {
    ks_obj_base_t base;
    size_t len;
    ks_obj_t items[];
} ks_obj_tuple_t;

// The same layout as ks_obj_tuple_t with const words, so that a tuple can sit in read-only data
// and still be read through the ordinary record.
typedef struct _ks_rom_obj_tuple_t {
    ks_obj_base_t base;
    size_t len;
    ks_rom_obj_t items[];
} ks_rom_obj_tuple_t;

// Items live in a separate array, which lets the list grow while the address of the object stays
// the same. A pointer to items taken earlier may not outlive such a change.
typedef struct _ks_obj_list_t {
    ks_obj_base_t base;
    // The capacity of items, while len is the number in use; only the first len entries are
    // elements.
    size_t alloc;
    size_t len;
    ks_obj_t *items;
} ks_obj_list_t;

// str and bytes share this record.
typedef struct _ks_obj_str_t {
    ks_obj_base_t base;
    // The stored hash of the contents, which GET_STR_HASH returns as it stands. KS_DEFINE_STR_OBJ
    // sets it to 0.
    size_t hash;
    size_t len;
    // The bytes are held by pointer, so the record can refer to a constant literal without copying
    // it.
    const uint8_t *data;
} ks_obj_str_t;

// The length is sizeof minus the terminating zero, so "abc" gives 3. The argument must be a
// literal or an array, since sizeof of a pointer would give the wrong length.
#define KS_DEFINE_STR_OBJ(obj_name, str) \
    ks_obj_str_t obj_name = {{&ks_type_str}, 0, sizeof(str) - 1, (const uint8_t *)str}

typedef struct _ks_obj_module_t {
    ks_obj_base_t base;
    ks_obj_dict_t *globals;
} ks_obj_module_t;

// One extra level of indirection: code that shares a cell sees a value that is later stored in it.
typedef struct _ks_obj_cell_t {
    ks_obj_base_t base;
    ks_obj_t obj;
} ks_obj_cell_t;

// Both counters share one word, 16 bits each on a 32-bit build, so neither can exceed 65535 there.
typedef struct _ks_obj_traceback_t {
    ks_obj_base_t base;
    size_t alloc : (8 * sizeof(size_t) / 2);
    size_t len : (8 * sizeof(size_t) / 2);
    size_t *data;
} ks_obj_traceback_t;

typedef struct _ks_obj_exception_t {
    ks_obj_base_t base;
    ks_obj_tuple_t *args;
    ks_obj_traceback_t *traceback;
    // The cause, the context and suppress_context correspond to Python's __cause__, __context__
    // and __suppress_context__, and the two pointers link exceptions into chains.
    struct _ks_obj_exception_t *cause;
    struct _ks_obj_exception_t *context;
    bool suppress_context;
    bool marked;
} ks_obj_exception_t;

// Built-in function objects.
typedef ks_obj_t (*ks_fun_0_t)(void);
typedef ks_obj_t (*ks_fun_1_t)(ks_obj_t);
typedef ks_obj_t (*ks_fun_2_t)(ks_obj_t, ks_obj_t);
typedef ks_obj_t (*ks_fun_3_t)(ks_obj_t, ks_obj_t, ks_obj_t);
// Receives the argument count and a pointer to the arguments, so one signature covers calls of
// different lengths.
typedef ks_obj_t (*ks_fun_var_t)(size_t n, const ks_obj_t *);
// As ks_fun_var_t, with the keyword arguments in a separate map.
typedef ks_obj_t (*ks_fun_kw_t)(size_t n, const ks_obj_t *, ks_map_t *);

// Nothing in the record says which union member is set; the type in the header does. The defining
// macros pair ks_type_fun_builtin_2 with _2, and so on.
typedef struct _ks_obj_fun_builtin_fixed_t {
    ks_obj_base_t base;
    union {
        ks_fun_0_t _0;
        ks_fun_1_t _1;
        ks_fun_2_t _2;
        ks_fun_3_t _3;
    } fun;
} ks_obj_fun_builtin_fixed_t;

// Here bit 0 of sig tells the two union members apart: kw when it is set, var when it is clear.
typedef struct _ks_obj_fun_builtin_var_t {
    ks_obj_base_t base;
    uint32_t sig;  // min positional << 17 | max positional << 1 | takes keywords
    union {
        ks_fun_var_t var;
        ks_fun_kw_t kw;
    } fun;
} ks_obj_fun_builtin_var_t;

// The largest value the 16-bit maximum field can hold, used where a function sets no upper limit.
#define KS_OBJ_FUN_ARGS_MAX (0xffff)
// The maximum takes bits 1 to 16 and the minimum the 15 bits above. One to three positional
// arguments without keywords give (1 << 17) | (3 << 1), which is 0x20006.
#define KS_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw) \
    ((uint32_t)((((uint32_t)(n_args_min)) << 17) | (((uint32_t)(n_args_max)) << 1) | ((takes_kw) ? 1 : 0)))

#define KS_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_0}, {._0 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_1}, {._1 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_2}, {._2 = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    const ks_obj_fun_builtin_fixed_t obj_name = {{&ks_type_fun_builtin_3}, {._3 = fun_name}}
// For functions with a minimum but no upper limit; use the _BETWEEN form to have a maximum
// recorded.
#define KS_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name) \
    const ks_obj_fun_builtin_var_t obj_name = \
        {{&ks_type_fun_builtin_var}, KS_OBJ_FUN_MAKE_SIG(n_args_min, KS_OBJ_FUN_ARGS_MAX, false), {.var = fun_name}}
#define KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name) \
    const ks_obj_fun_builtin_var_t obj_name = \
        {{&ks_type_fun_builtin_var}, KS_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
// The function takes a map as third parameter, and the keyword bit has to agree with that. A
// minimum of 2 gives the signature 0x5FFFF.
#define KS_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name) \
    const ks_obj_fun_builtin_var_t obj_name = \
        {{&ks_type_fun_builtin_var}, KS_OBJ_FUN_MAKE_SIG(n_args_min, KS_OBJ_FUN_ARGS_MAX, true), {.kw = fun_name}}

// Objects wrapping a function for class member tables.
typedef struct _ks_rom_obj_static_class_method_t {
    // Static and class methods share this record, and only the type in the header tells which of
    // the two it is.
    ks_obj_base_t base;
    ks_rom_obj_t fun;
} ks_rom_obj_static_class_method_t;

typedef struct _ks_obj_property_t {
    ks_obj_base_t base;
    // An accessor that does not exist is stored as None and not as null, as the two macros below
    // show.
    ks_obj_t proxy[3];  // getter, setter, deleter
} ks_obj_property_t;

#define KS_DEFINE_CONST_STATICMETHOD_OBJ(obj_name, fun_obj) \
    const ks_rom_obj_static_class_method_t obj_name = {{&ks_type_staticmethod}, fun_obj}
#define KS_DEFINE_CONST_CLASSMETHOD_OBJ(obj_name, fun_obj) \
    const ks_rom_obj_static_class_method_t obj_name = {{&ks_type_classmethod}, fun_obj}
// Makes a read-only property, with None for both setter and deleter.
#define KS_DEFINE_CONST_PROP_GET(obj_name, getter_obj) \
    const ks_obj_property_t obj_name = {{&ks_type_property}, {(ks_obj_t)(getter_obj), ks_const_none, ks_const_none}}
#define KS_DEFINE_CONST_PROP_GETSET(obj_name, getter_obj, setter_obj) \
    const ks_obj_property_t obj_name = {{&ks_type_property}, {(ks_obj_t)(getter_obj), (ks_obj_t)(setter_obj), ks_const_none}}

// ---------------------------------------------------------------------------
// Built-in types.

extern const ks_obj_type_t ks_type_type;
extern const ks_obj_type_t ks_type_object;
extern const ks_obj_type_t ks_type_NoneType;
// No record of this type is needed for its values: True and False are immediate words, which
// ks_obj_get_type maps here.
extern const ks_obj_type_t ks_type_bool;
// Covers both forms of integer. Small ints have no header, so comparing a header with this type
// finds only the heap form.
extern const ks_obj_type_t ks_type_int;
// Also the type of qstr words, which have no record.
extern const ks_obj_type_t ks_type_str;
extern const ks_obj_type_t ks_type_bytes;
extern const ks_obj_type_t ks_type_bytearray;
extern const ks_obj_type_t ks_type_memoryview;
// Float values live in the word itself, so ks_obj_is_float tests bits and does not compare a
// header with this type.
extern const ks_obj_type_t ks_type_float;
extern const ks_obj_type_t ks_type_complex;
extern const ks_obj_type_t ks_type_tuple;
extern const ks_obj_type_t ks_type_list;
extern const ks_obj_type_t ks_type_map;  // the map() iterator
extern const ks_obj_type_t ks_type_enumerate;
extern const ks_obj_type_t ks_type_filter;
extern const ks_obj_type_t ks_type_deque;
extern const ks_obj_type_t ks_type_dict;
extern const ks_obj_type_t ks_type_ordereddict;
extern const ks_obj_type_t ks_type_dict_view;
extern const ks_obj_type_t ks_type_range;
extern const ks_obj_type_t ks_type_set;
extern const ks_obj_type_t ks_type_frozenset;
extern const ks_obj_type_t ks_type_slice;
extern const ks_obj_type_t ks_type_zip;
extern const ks_obj_type_t ks_type_array;
extern const ks_obj_type_t ks_type_super;
extern const ks_obj_type_t ks_type_gen_wrap;
extern const ks_obj_type_t ks_type_gen_instance;
extern const ks_obj_type_t ks_type_coro_wrap;
extern const ks_obj_type_t ks_type_coro_instance;
extern const ks_obj_type_t ks_type_fun_builtin_0;
extern const ks_obj_type_t ks_type_fun_builtin_1;
extern const ks_obj_type_t ks_type_fun_builtin_2;
extern const ks_obj_type_t ks_type_fun_builtin_3;
extern const ks_obj_type_t ks_type_fun_builtin_var;
extern const ks_obj_type_t ks_type_fun_bc;
extern const ks_obj_type_t ks_type_closure;
extern const ks_obj_type_t ks_type_cell;
extern const ks_obj_type_t ks_type_module;
extern const ks_obj_type_t ks_type_staticmethod;
extern const ks_obj_type_t ks_type_classmethod;
extern const ks_obj_type_t ks_type_bound_meth;
extern const ks_obj_type_t ks_type_property;
extern const ks_obj_type_t ks_type_stringio;
extern const ks_obj_type_t ks_type_bytesio;
extern const ks_obj_type_t ks_type_reversed;
// A shared iterator type whose objects carry their own step function;
// ks_obj_generic_subscript_getiter uses it.
extern const ks_obj_type_t ks_type_polymorph_iter;
extern const ks_obj_type_t ks_type_polymorph_iter_with_finaliser;
extern const ks_obj_type_t ks_type_singleton;
extern const ks_obj_type_t ks_type_checked_fun;
extern const ks_obj_type_t ks_type_traceback;
extern const ks_obj_type_t ks_type_code;

// Exception classes.
extern const ks_obj_type_t ks_type_BaseException;
extern const ks_obj_type_t ks_type_SystemExit;
extern const ks_obj_type_t ks_type_KeyboardInterrupt;
extern const ks_obj_type_t ks_type_ReloadException;
extern const ks_obj_type_t ks_type_GeneratorExit;
extern const ks_obj_type_t ks_type_Exception;
extern const ks_obj_type_t ks_type_StopIteration;
extern const ks_obj_type_t ks_type_StopAsyncIteration;
extern const ks_obj_type_t ks_type_ArithmeticError;
extern const ks_obj_type_t ks_type_OverflowError;
extern const ks_obj_type_t ks_type_ZeroDivisionError;
extern const ks_obj_type_t ks_type_AssertionError;
extern const ks_obj_type_t ks_type_AttributeError;
extern const ks_obj_type_t ks_type_EOFError;
extern const ks_obj_type_t ks_type_ImportError;
extern const ks_obj_type_t ks_type_MemoryError;
extern const ks_obj_type_t ks_type_NameError;
extern const ks_obj_type_t ks_type_TypeError;
extern const ks_obj_type_t ks_type_LookupError;
extern const ks_obj_type_t ks_type_IndexError;
extern const ks_obj_type_t ks_type_KeyError;
extern const ks_obj_type_t ks_type_OSError;
extern const ks_obj_type_t ks_type_ConnectionError;
extern const ks_obj_type_t ks_type_BrokenPipeError;
extern const ks_obj_type_t ks_type_TimeoutError;
extern const ks_obj_type_t ks_type_RuntimeError;
extern const ks_obj_type_t ks_type_NotImplementedError;
extern const ks_obj_type_t ks_type_SyntaxError;
extern const ks_obj_type_t ks_type_IndentationError;
extern const ks_obj_type_t ks_type_ValueError;
extern const ks_obj_type_t ks_type_UnicodeError;
extern const ks_obj_type_t ks_type_Warning;
extern const ks_obj_type_t ks_type_FutureWarning;

// Constant objects.
#define ks_const_empty_tuple (KS_OBJ_FROM_PTR(&ks_const_empty_tuple_obj))
#define ks_const_empty_bytes (KS_OBJ_FROM_PTR(&ks_const_empty_bytes_obj))
extern const ks_obj_singleton_t ks_const_ellipsis_obj;
extern const ks_obj_singleton_t ks_const_notimplemented_obj;
extern const ks_rom_obj_tuple_t ks_const_empty_tuple_obj;
extern ks_obj_dict_t ks_const_empty_dict_obj;
extern const ks_obj_str_t ks_const_empty_bytes_obj;
extern ks_obj_traceback_t ks_const_empty_traceback_obj;

// Module globals of the built-in modules that the core refers to.
extern const ks_obj_module_t ks_module_builtins;
extern ks_obj_dict_t ks_module_builtins_globals;

// ---------------------------------------------------------------------------
// Word tests.

static inline bool ks_obj_is_exact_type(ks_const_obj_t o, const ks_obj_type_t *t) {
    return ks_obj_is_obj(o) && ((const ks_obj_base_t *)o)->type == t;
}
#define ks_obj_is_type(o, t) ks_obj_is_exact_type((o), (t))

// A string may be an interned word or a heap record, and both forms have to be accepted.
static inline bool ks_obj_is_str(ks_const_obj_t o) {
    return ks_obj_is_qstr(o) || ks_obj_is_exact_type(o, &ks_type_str);
}
// Does not count True and False, although they convert to integers through ks_obj_get_int.
static inline bool ks_obj_is_int(ks_const_obj_t o) {
    return ks_obj_is_small_int(o) || ks_obj_is_exact_type(o, &ks_type_int);
}
static inline bool ks_obj_is_bool(ks_const_obj_t o) {
    return o == ks_const_false || o == ks_const_true;
}
// Recognises tuples by their getiter function, so another type that uses the same function passes.
// Such a type must therefore keep the layout of ks_obj_tuple_t, as ks_obj_get_array reads it that
// way.
#define ks_obj_is_tuple_compatible(o) \
    (ks_obj_is_obj(o) && KS_OBJ_TYPE_GET_SLOT_OR_NULL(ks_obj_get_type(o), iter) == (const void *)ks_obj_tuple_getiter)
#define ks_obj_is_list(o) ks_obj_is_exact_type((o), &ks_type_list)
// The constructor identifies the dict family, so any type with this make_new slot has to use the
// ks_obj_dict_t record.
#define ks_obj_is_dict_or_ordereddict(o) \
    (ks_obj_is_obj(o) && KS_OBJ_TYPE_GET_SLOT_OR_NULL(((ks_obj_base_t *)(o))->type, make_new) == ks_obj_dict_make_new)
// Compares the type's name and not its address, so several function types can pass if each is
// named function.
#define ks_obj_is_fun(o) (ks_obj_is_obj(o) && (ks_obj_get_type(o)->name == KS_QSTR_function))

// ---------------------------------------------------------------------------
// Generic object operations.

const ks_obj_type_t *ks_obj_get_type(ks_const_obj_t o);
const char *ks_obj_get_type_str(ks_const_obj_t o);
#define ks_obj_get_type_qstr(o) ((qstr)ks_obj_get_type(o)->name)

void ks_obj_print_helper(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind);
void ks_obj_print(ks_obj_t o, ks_print_kind_t kind);

bool ks_obj_is_true(ks_obj_t arg);
bool ks_obj_is_callable(ks_obj_t o_in);
ks_obj_t ks_obj_equal_not_equal(ks_binary_op_t op, ks_obj_t o1, ks_obj_t o2);
bool ks_obj_equal(ks_obj_t o1, ks_obj_t o2);

ks_int_t ks_obj_get_int(ks_const_obj_t arg);
ks_int_t ks_obj_get_int_truncated(ks_const_obj_t arg);
bool ks_obj_get_int_maybe(ks_const_obj_t arg, ks_int_t *value);
ks_float_t ks_obj_get_float(ks_obj_t self_in);
bool ks_obj_get_float_maybe(ks_obj_t arg, ks_float_t *value);
void ks_obj_get_complex(ks_obj_t self_in, ks_float_t *real, ks_float_t *imag);
bool ks_obj_get_complex_maybe(ks_obj_t self_in, ks_float_t *real, ks_float_t *imag);
void ks_obj_get_array(ks_obj_t o, size_t *len, ks_obj_t **items);
void ks_obj_get_array_fixed_n(ks_obj_t o, size_t len, ks_obj_t **items);
size_t ks_get_index(const ks_obj_type_t *type, size_t len, ks_obj_t index, bool is_slice);
ks_obj_t ks_obj_id(ks_obj_t o_in);
ks_obj_t ks_obj_len(ks_obj_t o_in);
ks_obj_t ks_obj_len_maybe(ks_obj_t o_in);
ks_obj_t ks_obj_subscr(ks_obj_t base, ks_obj_t index, ks_obj_t val);
ks_obj_t ks_obj_generic_subscript_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf);
bool ks_get_buffer(ks_obj_t obj, ks_buffer_info_t *bufinfo, ks_uint_t flags);
void ks_get_buffer_raise(ks_obj_t obj, ks_buffer_info_t *bufinfo, ks_uint_t flags);
ks_obj_t ks_identity(ks_obj_t self);
ks_obj_t ks_identity_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf);
const void *ks_proto_get(uint16_t name, ks_const_obj_t obj);
const void *ks_proto_get_or_throw(uint16_t name, ks_const_obj_t obj);

void *ks_obj_malloc_helper(size_t num_bytes, const ks_obj_type_t *type);
void *ks_obj_malloc_with_finaliser_helper(size_t num_bytes, const ks_obj_type_t *type);
// The helper receives the type as well as the size, and the macro casts the result to the record
// asked for. Fields after the header are the caller's to fill in.
#define ks_obj_malloc(struct_type, obj_type) ((struct_type *)ks_obj_malloc_helper(sizeof(struct_type), obj_type))
// Sized from the offset of the trailing array, not from sizeof, so no padding is counted. A tuple
// of three items with 4-byte words takes 8 + 3 * 4, which is 20 bytes.
#define ks_obj_malloc_var(struct_type, var_field, var_type, var_num, obj_type) \
    ((struct_type *)ks_obj_malloc_helper(offsetof(struct_type, var_field) + sizeof(var_type) * (var_num), obj_type))
#define ks_obj_malloc_with_finaliser(struct_type, obj_type) \
    ((struct_type *)ks_obj_malloc_with_finaliser_helper(sizeof(struct_type), obj_type))

// ---------------------------------------------------------------------------
// Constructors and accessors of the core types (implemented with each type).

// int
ks_obj_t ks_obj_new_int(ks_int_t value);
ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value);
ks_obj_t ks_obj_new_int_from_ll(long long val);
ks_obj_t ks_obj_new_int_from_ull(unsigned long long val);
ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);
ks_obj_t ks_obj_new_int_from_float(ks_float_t val);
ks_int_t ks_obj_int_get_truncated(ks_const_obj_t self_in);
ks_int_t ks_obj_int_get_checked(ks_const_obj_t self_in);
ks_obj_t ks_obj_int_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);
ks_obj_t ks_obj_int_binary_op_extra_cases(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);
ks_obj_t ks_obj_int_unary_op(ks_unary_op_t op, ks_obj_t o_in);
ks_float_t ks_obj_int_as_float_impl(ks_obj_t self_in);
int ks_obj_int_sign(ks_obj_t self_in);
char *ks_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ks_const_obj_t self_in,
    int base, const char *prefix, char base_char, char comma);
ks_obj_t ks_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf);
void ks_obj_int_to_bytes_impl(ks_obj_t self_in, bool big_endian, size_t len, uint8_t *buf);
ks_int_t ks_small_int_floor_divide(ks_int_t num, ks_int_t denom);
ks_int_t ks_small_int_modulo(ks_int_t dividend, ks_int_t divisor);
bool ks_small_int_mul_overflow(ks_int_t x, ks_int_t y);

// float and complex
ks_obj_t ks_obj_float_binary_op(ks_binary_op_t op, ks_float_t lhs_val, ks_obj_t rhs);
ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag);
ks_obj_t ks_obj_complex_binary_op(ks_binary_op_t op, ks_float_t lhs_real, ks_float_t lhs_imag, ks_obj_t rhs_in);

// str and bytes
ks_obj_t ks_obj_new_str(const char *data, size_t len);
ks_obj_t ks_obj_new_str_via_qstr(const char *data, size_t len);
ks_obj_t ks_obj_new_str_from_cstr(const char *str);
ks_obj_t ks_obj_new_str_from_vstr(vstr_t *vstr);
ks_obj_t ks_obj_new_str_type_from_vstr(const ks_obj_type_t *type, vstr_t *vstr);
ks_obj_t ks_obj_new_bytes(const uint8_t *data, size_t len);
ks_obj_t ks_obj_new_bytes_from_vstr(vstr_t *vstr);
ks_obj_t ks_obj_new_bytearray(size_t n, const void *items);
ks_obj_t ks_obj_new_bytearray_by_ref(size_t n, void *items);
// Both arguments must be strings, as ks_obj_equal_not_equal makes sure before calling it.
bool ks_obj_str_equal(ks_obj_t s1, ks_obj_t s2);
qstr ks_obj_str_get_qstr(ks_obj_t self_in);  // intern the string if needed
const char *ks_obj_str_get_str(ks_obj_t self_in);  // returns a NUL-terminated string
const char *ks_obj_str_get_data(ks_obj_t self_in, size_t *len);
ks_obj_t ks_obj_str_intern(ks_obj_t str);
ks_obj_t ks_obj_str_intern_checked(ks_obj_t obj);
ks_obj_t ks_obj_str_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_str_print_quoted(const ks_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes);
void ks_str_print_json(const ks_print_t *print, const uint8_t *str_data, size_t str_len);

// Read the data and length of any str or bytes word (qstr or heap object).
#define GET_STR_HASH(str_obj_in, str_hash) \
    size_t str_hash; \
    if (ks_obj_is_qstr(str_obj_in)) { \
        str_hash = qstr_hash(KS_OBJ_QSTR_VALUE(str_obj_in)); \
    } else { \
        str_hash = ((ks_obj_str_t *)KS_OBJ_TO_PTR(str_obj_in))->hash; \
    }
// Declares str_len in the caller's scope, so it cannot be the sole statement of an if and the name
// must be free there. A qstr's length comes from the string pool and that of other words from the
// record, so the object must already be known to be str or bytes.
#define GET_STR_LEN(str_obj_in, str_len) \
    size_t str_len; \
    if (ks_obj_is_qstr(str_obj_in)) { \
        str_len = qstr_len(KS_OBJ_QSTR_VALUE(str_obj_in)); \
    } else { \
        str_len = ((ks_obj_str_t *)KS_OBJ_TO_PTR(str_obj_in))->len; \
    }
// Gets pointer and length together, which for a qstr takes a single lookup. The data is not a
// copy, and its end is given by the length. The object argument is evaluated more than once.
#define GET_STR_DATA_LEN(str_obj_in, str_data, str_len) \
    const uint8_t *str_data; \
    size_t str_len; \
    if (ks_obj_is_qstr(str_obj_in)) { \
        str_data = qstr_data(KS_OBJ_QSTR_VALUE(str_obj_in), &str_len); \
    } else { \
        str_len = ((ks_obj_str_t *)KS_OBJ_TO_PTR(str_obj_in))->len; \
        str_data = ((ks_obj_str_t *)KS_OBJ_TO_PTR(str_obj_in))->data; \
    }

// tuple
ks_obj_t ks_obj_new_tuple(size_t n, const ks_obj_t *items);
void ks_obj_tuple_get(ks_obj_t self_in, size_t *len, ks_obj_t **items);
void ks_obj_tuple_del(ks_obj_t self_in);
ks_int_t ks_obj_tuple_hash(ks_obj_t self_in);
// Its address also serves as the mark of tuple-like types in ks_obj_is_tuple_compatible.
ks_obj_t ks_obj_tuple_getiter(ks_obj_t o_in, ks_obj_iter_buf_t *iter_buf);

// list
ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items);
ks_obj_t ks_obj_list_append(ks_obj_t self_in, ks_obj_t arg);
ks_obj_t ks_obj_list_remove(ks_obj_t self_in, ks_obj_t value);
void ks_obj_list_get(ks_obj_t self_in, size_t *len, ks_obj_t **items);
void ks_obj_list_set_len(ks_obj_t self_in, size_t len);
void ks_obj_list_store(ks_obj_t self_in, ks_obj_t index, ks_obj_t value);
void ks_obj_list_init(ks_obj_list_t *o, size_t n);
ks_obj_t ks_obj_list_sort(size_t n_args, const ks_obj_t *args, ks_map_t *kwargs);

// dict
ks_obj_t ks_obj_dict_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_obj_dict_init(ks_obj_dict_t *dict, size_t n_args);
ks_obj_t ks_obj_new_dict(size_t n_args);
size_t ks_obj_dict_len(ks_obj_t self_in);
ks_obj_t ks_obj_dict_get(ks_obj_t self_in, ks_obj_t index);
ks_obj_t ks_obj_dict_store(ks_obj_t self_in, ks_obj_t key, ks_obj_t value);
ks_obj_t ks_obj_dict_delete(ks_obj_t self_in, ks_obj_t key);
ks_obj_t ks_obj_dict_copy(ks_obj_t self_in);
// Gives access to the dict's own map, so changes made through it change the dict. The type is not
// checked here.
static inline ks_map_t *ks_obj_dict_get_map(ks_obj_t dict) {
    return &((ks_obj_dict_t *)KS_OBJ_TO_PTR(dict))->map;
}

// set
ks_obj_t ks_obj_new_set(size_t n_args, ks_obj_t *items);
void ks_obj_set_store(ks_obj_t self_in, ks_obj_t item);

// slice
typedef struct _ks_bound_slice_t {
    // Plain machine integers, ready for arithmetic, unlike the object words of ks_obj_slice_t.
    ks_int_t start;
    ks_int_t stop;
    ks_int_t step;
} ks_bound_slice_t;
// Keeps the three parts as the objects they were given as. They turn into numbers only once a
// length is known, in ks_obj_slice_indices.
typedef struct _ks_obj_slice_t {
    ks_obj_base_t base;
    ks_obj_t start;
    ks_obj_t stop;
    ks_obj_t step;
} ks_obj_slice_t;
ks_obj_t ks_obj_new_slice(ks_obj_t start, ks_obj_t stop, ks_obj_t step);
void ks_obj_slice_indices(ks_obj_t self_in, ks_int_t length, ks_bound_slice_t *result);

// functions
ks_obj_t ks_obj_new_cell(ks_obj_t obj);
ks_obj_t ks_obj_cell_get(ks_obj_t self_in);
void ks_obj_cell_set(ks_obj_t self_in, ks_obj_t obj);
ks_obj_t ks_obj_new_bound_meth(ks_obj_t meth, ks_obj_t self);
ks_obj_t ks_obj_new_closure(ks_obj_t fun, size_t n_closed, const ks_obj_t *closed);
qstr ks_obj_fun_get_name(ks_const_obj_t fun);

// module
ks_obj_t ks_obj_new_module(qstr module_name);
// The caller must already know that this is a module, as the cast is not checked. The result is
// the module's own dict and not a copy.
static inline ks_obj_dict_t *ks_obj_module_get_globals(ks_obj_t module) {
    return ((ks_obj_module_t *)KS_OBJ_TO_PTR(module))->globals;
}
void ks_module_generic_attr(qstr attr, ks_obj_t *dest, const uint16_t *keys, ks_obj_t *values);

// exceptions (py/objexcept.cpp)
ks_obj_t ks_obj_exception_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_obj_new_exception(const ks_obj_type_t *exc_type);
ks_obj_t ks_obj_new_exception_args(const ks_obj_type_t *exc_type, size_t n_args, const ks_obj_t *args);
ks_obj_t ks_obj_new_exception_arg1(const ks_obj_type_t *exc_type, ks_obj_t arg);
ks_obj_t ks_obj_new_exception_msg(const ks_obj_type_t *exc_type, ks_rom_error_text_t msg);
ks_obj_t ks_obj_new_exception_msg_varg(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, ...);
ks_obj_t ks_obj_new_exception_msg_vlist(const ks_obj_type_t *exc_type, ks_rom_error_text_t fmt, va_list arg);
void ks_obj_exception_initialize0(ks_obj_exception_t *o_exc, const ks_obj_type_t *type);
bool ks_obj_is_exception_type(ks_obj_t self_in);
bool ks_obj_is_exception_instance(ks_obj_t self_in);
bool ks_obj_is_native_exception_instance(ks_obj_t self_in);
bool ks_obj_exception_match(ks_obj_t exc, ks_const_obj_t exc_type);
ks_obj_exception_t *ks_obj_exception_get_native(ks_obj_t self_in);
void ks_obj_exception_clear_traceback(ks_obj_t self_in);
void ks_obj_exception_add_traceback(ks_obj_t self_in, qstr file, size_t line, qstr block);
void ks_obj_exception_get_traceback(ks_obj_t self_in, size_t *n, size_t **values);
ks_obj_t ks_obj_exception_get_value(ks_obj_t self_in);
void ks_obj_exception_print(const ks_print_t *print, ks_obj_t o_in, ks_print_kind_t kind);
void ks_obj_exception_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest);
void ks_obj_print_exception(const ks_print_t *print, ks_obj_t exc);
void ks_obj_print_exception_with_limit(const ks_print_t *print, ks_obj_t exc, ks_int_t limit);
ks_obj_t ks_make_raise_obj(ks_obj_t o);

// classes and instances (py/objtype.cpp)
bool ks_obj_is_subclass_fast(ks_const_obj_t object, ks_const_obj_t classinfo);  // classinfo is a type
ks_obj_t ks_obj_cast_to_native_base(ks_obj_t self_in, ks_const_obj_t native_type);  // null if not derived
bool ks_obj_is_instance_type(const ks_obj_type_t *type);

// iterators (py/objgetitemiter.cpp): args = {__getitem__ method, its self, unused}
ks_obj_t ks_obj_new_getitem_iter(ks_obj_t *args, ks_obj_iter_buf_t *iter_buf);

// The record of a built-in type's object: o itself, or, when o is an instance
// of a Python class derived from that type, its native part.
static inline void *ks_obj_native(ks_obj_t o, const ks_obj_type_t *native) {
    // Reads the header directly, so o must be a heap object and not a small int, qstr or float
    // word.
    if (!(((ks_obj_base_t *)o)->type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
        return o;
    }
    // Null if the instance's class does not derive from native. An object that is not an instance
    // is returned above without any check against native, so its type has to be known beforehand.
    return KS_OBJ_TO_PTR(ks_obj_cast_to_native_base(o, native));
}
