// Classes made by Python code and their instances: the instance record, the
// class lookup request, and the entry points that the runtime, the builtins and
// the subclassable native types share.
#pragma once

#include "py/obj.h"
#include "py/weakstub_obj.h"

// An instance: its class, its attribute map, then one word per native base
// (the native part, or native_base_init_wrapper_obj until it is constructed).
typedef ks_instance_layout_t ks_obj_instance_t;

// Which slot (if any) lets a native type answer a class lookup on its own.
typedef enum {
    KS_CLASS_SLOT_NONE = 0,
    KS_CLASS_SLOT_MAKE_NEW,
    KS_CLASS_SLOT_PRINT,
    KS_CLASS_SLOT_CALL,
    KS_CLASS_SLOT_UNARY_OP,
    KS_CLASS_SLOT_BINARY_OP,
    KS_CLASS_SLOT_SUBSCR,
    KS_CLASS_SLOT_ITER,
    KS_CLASS_SLOT_BUFFER,
} ks_class_slot_t;

typedef struct _ks_class_lookup_t {
    ks_obj_instance_t *obj;  // the instance, or with is_type the class itself
    qstr attr;
    ks_class_slot_t slot;
    ks_obj_t *dest;          // two words, as in the attribute protocol
    bool is_type;
} ks_class_lookup_t;

typedef struct _ks_obj_super_t {
    ks_obj_base_t base;
    ks_const_obj_t type;
    ks_obj_t obj;
} ks_obj_super_t;

typedef struct _ks_obj_static_class_method_t {
    ks_obj_base_t base;
    ks_obj_t fun;
} ks_obj_static_class_method_t;

typedef struct _ks_obj_bound_meth_t {
    ks_obj_base_t base;
    ks_obj_t meth;
    ks_obj_t self;
} ks_obj_bound_meth_t;

// The checked wrapper for a built-in method read from its class.
typedef struct _ks_obj_checked_fun_t {
    ks_obj_base_t base;
    const ks_obj_type_t *type;
    ks_obj_t fun;
} ks_obj_checked_fun_t;

static inline bool ks_obj_is_type_obj(ks_const_obj_t o) {
    return ks_obj_is_exact_type(o, &ks_type_type);
}

// A class made at run time (KS_TYPE_FLAG_INSTANCE_TYPE) always holds its slot
// words in the same places: the namespace is always present, the parent only
// when the class has bases. The class walk reads them there directly.
enum { KS_CLASS_POS_MAKE_NEW = 0, KS_CLASS_POS_LOCALS_DICT = 9, KS_CLASS_POS_PARENT = 10 };

static inline ks_map_t *ks_class_namespace_map(const ks_obj_type_t *cls) {
    return &cls->slots[KS_CLASS_POS_LOCALS_DICT].locals_dict->map;
}

void ks_obj_class_lookup(ks_class_lookup_t *lookup, const ks_obj_type_t *type);
ks_obj_t ks_obj_instance_make_new(const ks_obj_type_t *self, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_obj_instance_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest);
ks_obj_t ks_obj_instance_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf);
void ks_obj_assert_native_inited(ks_obj_t native_object);
ks_obj_t ks_obj_is_subclass(ks_obj_t object, ks_obj_t classinfo);
ks_obj_t ks_builtin_isinstance(ks_obj_t object, ks_obj_t classinfo);
ks_obj_t ks_builtin_issubclass(ks_obj_t object, ks_obj_t classinfo);
ks_obj_t ks_obj_new_checked_fun(const ks_obj_type_t *type, ks_obj_t fun);
const ks_obj_t *ks_obj_property_get(ks_obj_t self_in, size_t *n_proxy);

extern const ks_obj_fun_builtin_var_t native_base_init_wrapper_obj;
extern const ks_obj_fun_builtin_var_t ks_builtin___build_class___obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_isinstance_obj;
extern const ks_obj_fun_builtin_fixed_t ks_builtin_issubclass_obj;

// The native base type of a class (the last one found), or null.
const ks_obj_type_t *ks_obj_instance_native_base(const ks_obj_type_t *cls);
size_t ks_obj_instance_count_native_bases(const ks_obj_type_t *cls, const ks_obj_type_t **last);

// Slot guesses. For each (owner, name) pair, folded into a small table, the
// slot where the name was last found: owner is a class, standing either for
// the member maps of its instances (instances built by the same code share one
// layout) or for its own namespace. A search first checks the guessed slot of
// a map whose keys are all interned: a key is present at most once, so a slot
// holding the name is the name's entry, whatever else changed in the map. A
// wrong or outdated guess (another pair folded onto it, a regrown table) only
// costs that check; nothing is trusted without it.
extern uint8_t ks_instance_slot_guesses[1 << 10];

enum { KS_SLOT_GUESS_FOR_INSTANCES = 0, KS_SLOT_GUESS_FOR_NAMESPACE = 1 };

static inline uint8_t *ks_instance_slot_guess(const void *owner, qstr attr, size_t kind) {
    uint32_t mix = ((uint32_t)(uintptr_t)owner ^ ((uint32_t)attr << 17 | (uint32_t)kind << 16)) * 0x9E3779B1u;
    return &ks_instance_slot_guesses[mix >> 22];
}

// Names ever stored into the member map of any instance, one bit per interned
// string number (folded). Every store into an instance's map sets its bit
// first (ks_obj_instance_note_member_name), and bits are never cleared, so a
// clear bit proves that no instance holds the name: loads of method names skip
// the member search. A bit set by an earlier run or by a folded neighbour only
// costs a search.
#define KS_INSTANCE_MEMBER_NAME_WORDS (128)
extern uint32_t ks_instance_member_names[KS_INSTANCE_MEMBER_NAME_WORDS];

static inline bool ks_instance_may_hold_name(qstr attr) {
    size_t bit = attr & (32 * KS_INSTANCE_MEMBER_NAME_WORDS - 1);
    return (ks_instance_member_names[bit >> 5] >> (bit & 31)) & 1;
}

// The entry of attr in an instance's members when it sits at its guessed
// slot, else null (the caller then searches, through the class's attr slot).
// An instance's map is never ordered, so every slot of its table counts, and a
// slot holding the name is the name's entry whatever the other keys are: a key
// equal to the name would have been matched instead of the name being added.
// The interpreter loop may use it for loads on instances whose class has the
// instance attr slot (other than __class__ and __next__, answered before that
// slot), and for stores when the class also lacks the special-accessor flag.
// The name bit is not consulted: the slot test proves the entry on its own,
// and a hit (the usual outcome for a field) is settled without it.
static inline ks_map_elem_t *ks_obj_instance_guessed_member(ks_obj_instance_t *self, qstr attr) {
    const ks_map_t *map = &self->members;
    size_t at = *ks_instance_slot_guess(self->base.type, attr, KS_SLOT_GUESS_FOR_INSTANCES);
    if (at < map->alloc && map->table[at].key == KS_OBJ_NEW_QSTR(attr)) {
        return &map->table[at];
    }
    return nullptr;
}

// Every store of a new name into an instance's member map calls this first:
// it lets attribute loads skip the member search for names no instance holds.
void ks_obj_instance_note_member_name(qstr attr);
// The new entry for attr (absent so far) in an instance's member map; the
// caller sets its value.
ks_map_elem_t *ks_obj_instance_add_member(ks_obj_t self_in, qstr attr);

// The class slots (py/objinstance.cpp).
void ks_obj_instance_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind);
ks_obj_t ks_obj_instance_unary_op(ks_unary_op_t op, ks_obj_t self_in);
ks_obj_t ks_obj_instance_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in);
ks_obj_t ks_obj_instance_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value);
int ks_obj_instance_get_buffer(ks_obj_t self_in, ks_buffer_info_t *bufinfo, ks_uint_t flags);

// A class made at run time from a name, a bases tuple and a namespace dict.
ks_obj_t ks_obj_new_type(qstr name, ks_obj_t bases_tuple, ks_obj_t locals_dict);
