// Instances of classes made by Python code. Every slot of a class record is one
// of the functions here: each looks its special method up through the bases
// (depth first, no resolution order is built) and either calls it or, when a
// native base type implements the slot, hands the operation to the instance's
// native part. Attribute access checks the instance's own map first, then the
// class; descriptors and properties are only considered for classes that
// carry the special-accessor flag.
#include "py/runtime.h"
#include "py/objtype.h"
#include "py/map_index.h"

// ---------------------------------------------------------------------------
// Native bases.

static size_t count_native_bases(const ks_obj_type_t *type, const ks_obj_type_t **last) {
    if (type == &ks_type_object) {
        return 0;
    }
    if (!(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
        *last = type;
        return 1;
    }
    if (!KS_OBJ_TYPE_HAS_SLOT(type, parent)) {
        return 0;
    }
    const void *parent = KS_OBJ_TYPE_GET_SLOT(type, parent);
    if (ks_obj_is_exact_type(parent, &ks_type_tuple)) {
        size_t n;
        ks_obj_t *items;
        ks_obj_tuple_get((ks_obj_t)parent, &n, &items);
        size_t count = 0;
        for (size_t i = 0; i < n; i++) {
            count += count_native_bases((const ks_obj_type_t *)items[i], last);
        }
        return count;
    }
    return count_native_bases((const ks_obj_type_t *)parent, last);
}

size_t ks_obj_instance_count_native_bases(const ks_obj_type_t *cls, const ks_obj_type_t **last) {
    return count_native_bases(cls, last);
}

const ks_obj_type_t *ks_obj_instance_native_base(const ks_obj_type_t *cls) {
    const ks_obj_type_t *last = NULL;
    count_native_bases(cls, &last);
    return last;
}

bool ks_obj_is_instance_type(const ks_obj_type_t *type) {
    return (type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) != 0;
}

ks_obj_t ks_obj_new_instance(const ks_obj_type_t *cls, const ks_obj_type_t **native_base) {
    const ks_obj_type_t *last = NULL;
    size_t num_native = count_native_bases(cls, &last);
    ks_obj_instance_t *o = (ks_obj_instance_t *)ks_obj_malloc_helper(
        sizeof(ks_obj_instance_t) + num_native * sizeof(ks_obj_t), cls);
    ks_map_init(&o->members, 0);
    if (num_native > 0) {
        o->subobj[0] = KS_OBJ_FROM_PTR((void *)&native_base_init_wrapper_obj);
    }
    if (native_base != NULL) {
        *native_base = last;
    }
    return KS_OBJ_FROM_PTR(o);
}

ks_obj_t ks_obj_cast_to_native_base(ks_obj_t self_in, ks_const_obj_t native_type) {
    const ks_obj_type_t *type = ks_obj_get_type(self_in);
    if (type == native_type) {
        return self_in;
    }
    if (!ks_obj_is_subclass_fast(type, native_type)) {
        return KS_OBJ_NULL;
    }
    if (!(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
        return self_in;  // a native subtype shares its base's record
    }
    return ((ks_obj_instance_t *)KS_OBJ_TO_PTR(self_in))->subobj[0];
}

void ks_obj_assert_native_inited(ks_obj_t native_object) {
    if (native_object == KS_OBJ_FROM_PTR((void *)&native_base_init_wrapper_obj)) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// super().__init__(...) of a native base: construct the native part.
static ks_obj_t native_base_init_wrapper(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    ks_obj_instance_t *self = (ks_obj_instance_t *)KS_OBJ_TO_PTR(args[0]);
    const ks_obj_type_t *native_base = NULL;
    count_native_bases(self->base.type, &native_base);
    size_t n_pos = n_args - 1;
    size_t n_kw = kw_args != NULL ? kw_args->used : 0;
    ks_obj_t *array = m_new(ks_obj_t, n_pos + 2 * n_kw);
    memcpy(array, args + 1, n_pos * sizeof(ks_obj_t));
    size_t j = n_pos;
    for (size_t i = 0; n_kw > 0 && i < kw_args->alloc; i++) {
        if (ks_map_slot_is_filled(kw_args, i)) {
            array[j++] = kw_args->table[i].key;
            array[j++] = kw_args->table[i].value;
        }
    }
    self->subobj[0] = KS_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_pos, n_kw, array);
    m_del(ks_obj_t, array, n_pos + 2 * n_kw);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// ---------------------------------------------------------------------------
// Class lookup.

// The entry of an interned-string key in a map whose keys are all interned,
// found by comparing words; the same entry a probing lookup finds, since such
// a key is present at most once. Ordered and small tables are scanned whole,
// two slots a step (quicker than hashing and probing, and a miss in a nearly
// full table visits most slots anyway); larger ones follow the key's probe
// chain from its stored hash up to the first empty slot, which is where any
// entry for the key lies: keys are placed along their chain and a removed
// entry leaves a deleted mark unless its chain ends there.
static inline ks_map_elem_t *scan_for_key(ks_map_elem_t *elem, size_t n, ks_obj_t key) {
    ks_map_elem_t *end = elem + n;
    for (; elem + 1 < end; elem += 2) {
        if (elem[0].key == key) {
            return elem;
        }
        if (elem[1].key == key) {
            return elem + 1;
        }
    }
    return elem < end && elem->key == key ? elem : nullptr;
}

// The same for a table of at most twelve slots, every slot compared in one
// unrolled run (the order does not matter: the key is present at most once).
#define SCAN_UNROLLED_MAX (12)
static KS_ALWAYSINLINE ks_map_elem_t *scan_small_table(ks_map_elem_t *t, size_t n, ks_obj_t key) {
    switch (n) {
        case 12: if (t[11].key == key) { return t + 11; } [[fallthrough]];
        case 11: if (t[10].key == key) { return t + 10; } [[fallthrough]];
        case 10: if (t[9].key == key) { return t + 9; } [[fallthrough]];
        case 9: if (t[8].key == key) { return t + 8; } [[fallthrough]];
        case 8: if (t[7].key == key) { return t + 7; } [[fallthrough]];
        case 7: if (t[6].key == key) { return t + 6; } [[fallthrough]];
        case 6: if (t[5].key == key) { return t + 5; } [[fallthrough]];
        case 5: if (t[4].key == key) { return t + 4; } [[fallthrough]];
        case 4: if (t[3].key == key) { return t + 3; } [[fallthrough]];
        case 3: if (t[2].key == key) { return t + 2; } [[fallthrough]];
        case 2: if (t[1].key == key) { return t + 1; } [[fallthrough]];
        case 1: if (t[0].key == key) { return t; } [[fallthrough]];
        default: return nullptr;
    }
}

#define SCAN_WHOLE_TABLE_MAX (16)

static inline ks_map_elem_t *find_qstr_key(ks_map_t *map, qstr attr) {
    if (map->all_keys_are_qstrs) {
        if (map->is_ordered) {
            return scan_for_key(map->table, map->used, KS_OBJ_NEW_QSTR(attr));
        }
        if (map->alloc <= SCAN_WHOLE_TABLE_MAX) {
            return scan_for_key(map->table, map->alloc, KS_OBJ_NEW_QSTR(attr));
        }
        return ks_qstr_table_probe(map, attr, nullptr);
    }
    return ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP);
}

// Slot guesses and member-name bits: see py/objtype.h.
uint8_t ks_instance_slot_guesses[1 << 10];
uint32_t ks_instance_member_names[KS_INSTANCE_MEMBER_NAME_WORDS];

// The search after a failed guess; a found slot becomes the new guess.
static inline ks_map_elem_t *search_member(ks_map_t *map, uint8_t *guess, qstr attr) {
    ks_map_elem_t *elem = find_qstr_key(map, attr);
    if (elem != nullptr) {
        size_t at = (size_t)(elem - map->table);
        if (at <= UINT8_MAX) {
            *guess = (uint8_t)at;
        }
    }
    return elem;
}

static inline ks_map_elem_t *find_member(ks_map_t *map, uint8_t *guess, qstr attr) {
    if (map->all_keys_are_qstrs) {
        size_t at = *guess;
        if (at < (map->is_ordered ? map->used : map->alloc) && map->table[at].key == KS_OBJ_NEW_QSTR(attr)) {
            return &map->table[at];
        }
    }
    return search_member(map, guess, attr);
}

void ks_obj_instance_note_member_name(qstr attr) {
    size_t bit = attr & (32 * KS_ARRAY_SIZE(ks_instance_member_names) - 1);
    ks_instance_member_names[bit >> 5] |= (uint32_t)1 << (bit & 31);
}

static ks_obj_instance_t *as_instance(ks_obj_t o) {
    return (ks_obj_instance_t *)KS_OBJ_TO_PTR(o);
}

// Member tables. An instance's map grows as any map does (to the next size
// only when every slot is live, rehashing the live entries in slot order, each
// into the first empty slot from its hash), and its layout, which __dict__
// shows, must stay exactly that. What can be saved is the allocation: a new
// instance's first table is made as large as its class's instances have
// needed so far (remembered per class, folded into a small table; a wrong
// hint only costs memory or a later reallocation), and while the next size
// fits that block the table regrows in place by the same rehashing steps
// instead of moving to a new block. Only small tables are handled here, well
// below the size from which the map layer keeps a lookup index beside them.
#define MEMBER_TABLE_MAX_HINT (32)
static_assert(MEMBER_TABLE_MAX_HINT + MEMBER_TABLE_MAX_HINT / 2 < KS_MAP_INDEX_MIN_ALLOC,
    "member tables regrown in place never carry a lookup index");

static struct {
    const ks_obj_type_t *cls;
    size_t alloc;
} member_table_hints[64];

static inline size_t member_hint_index(const ks_obj_type_t *cls) {
    return ((uintptr_t)cls >> 4) & (KS_ARRAY_SIZE(member_table_hints) - 1);
}

// Rehashes a full table of interned-string keys into new_alloc slots of the
// same block, placing the entries as the map's own rehash does.
static void member_table_regrow_in_place(ks_map_t *map, size_t new_alloc) {
    ks_map_elem_t live[MEMBER_TABLE_MAX_HINT];
    size_t n = 0;
    for (size_t i = 0; i < map->alloc; i++) {
        if (ks_map_slot_is_filled(map, i)) {
            live[n++] = map->table[i];
        }
    }
    memset(map->table, 0, new_alloc * sizeof(ks_map_elem_t));
    for (size_t i = 0; i < n; i++) {
        size_t pos = qstr_hash(KS_OBJ_QSTR_VALUE(live[i].key)) % new_alloc;
        while (map->table[pos].key != KS_OBJ_NULL) {
            pos = (pos + 1) % new_alloc;
        }
        map->table[pos] = live[i];
    }
    map->alloc = new_alloc;
}

// The entry for attr in a small member table that has a free slot, placed as
// the map's own insertion places it: along the key's probe chain from its
// stored hash, in the first deleted slot met before the first empty one, else
// in that empty one. Null when the table is not such a table (no slot free,
// keys that are not all interned, a lookup index beside it): the map then
// inserts.
static ks_map_elem_t *place_member_key(ks_map_t *map, qstr attr) {
    size_t alloc = map->alloc;
    if (map->used >= alloc || alloc >= KS_MAP_INDEX_MIN_ALLOC || !map->all_keys_are_qstrs || map->is_ordered
        || map->is_fixed) {
        return nullptr;
    }
    ks_map_elem_t *avail;
    ks_map_elem_t *elem = ks_qstr_table_probe(map, attr, &avail);
    if (elem != nullptr) {
        return elem;
    }
    avail->key = KS_OBJ_NEW_QSTR(attr);
    avail->value = KS_OBJ_NULL;
    map->used++;
    return avail;
}

// The map's next table size after alloc slots (ks_map_hash_size_for(alloc + 1)):
// up to twelve slots the sizes are the even numbers.
static inline size_t member_table_next_size(size_t alloc) {
    return alloc < 12 ? (alloc + 2) & ~(size_t)1 : ks_map_hash_size_for(alloc + 1);
}

// After attr was entered at elem of an instance of cls: the name's guessed
// slot, and the class's table size hint.
static inline void member_added(const ks_obj_type_t *cls, ks_map_t *map, ks_map_elem_t *elem, qstr attr) {
    size_t at = (size_t)(elem - map->table);
    if (at <= UINT8_MAX) {
        *ks_instance_slot_guess(cls, attr, KS_SLOT_GUESS_FOR_INSTANCES) = (uint8_t)at;
    }
    size_t hint_at = member_hint_index(cls);
    if (map->alloc <= MEMBER_TABLE_MAX_HINT
        && (member_table_hints[hint_at].cls != cls || member_table_hints[hint_at].alloc < map->alloc)) {
        member_table_hints[hint_at].cls = cls;
        member_table_hints[hint_at].alloc = map->alloc;
    }
}

ks_map_elem_t *ks_obj_instance_add_member(ks_obj_t self_in, qstr attr) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_map_t *map = &self->members;
    const ks_obj_type_t *cls = self->base.type;
    size_t hint_at = member_hint_index(cls);
    ks_obj_instance_note_member_name(attr);
    if (map->used == map->alloc && map->all_keys_are_qstrs && !map->is_ordered && !map->is_fixed) {
        // Every slot is live: the insertion would regrow the table.
        size_t new_alloc = member_table_next_size(map->alloc);
        if (map->alloc == 0) {
            size_t hint = member_table_hints[hint_at].cls == cls ? member_table_hints[hint_at].alloc : 0;
            if (hint > new_alloc) {
                map->table = m_new0(ks_map_elem_t, hint);
                map->alloc = new_alloc;
            }
        } else if (map->alloc <= MEMBER_TABLE_MAX_HINT
            && new_alloc * sizeof(ks_map_elem_t) <= gc_nbytes(map->table)) {
            member_table_regrow_in_place(map, new_alloc);
        }
    }
    ks_map_elem_t *elem = place_member_key(map, attr);
    if (elem == nullptr) {
        elem = ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    member_added(cls, map, elem, attr);
    return elem;
}

// The entry that a plain store of attr into self's members sets: the name's
// entry, or a new one. While the small table has a free slot, one probe along
// the name's chain finds either the entry or the slot that the insertion
// takes (what the search and place_member_key would find one after the
// other); a full table is searched and then regrown as the map grows it.
static inline ks_map_elem_t *member_for_store(ks_obj_instance_t *self, qstr attr) {
    ks_map_t *map = &self->members;
    if (map->used < map->alloc && map->alloc < KS_MAP_INDEX_MIN_ALLOC && map->all_keys_are_qstrs
        && !map->is_ordered && !map->is_fixed) {
        ks_map_elem_t *avail;
        ks_map_elem_t *elem = ks_qstr_table_probe(map, attr, &avail);
        if (elem != nullptr) {
            size_t at = (size_t)(elem - map->table);
            if (at <= UINT8_MAX) {
                *ks_instance_slot_guess(self->base.type, attr, KS_SLOT_GUESS_FOR_INSTANCES) = (uint8_t)at;
            }
            return elem;
        }
        ks_obj_instance_note_member_name(attr);
        avail->key = KS_OBJ_NEW_QSTR(attr);
        avail->value = KS_OBJ_NULL;
        map->used++;
        member_added(self->base.type, map, avail, attr);
        return avail;
    }
    ks_map_elem_t *elem = nullptr;
    if (ks_instance_may_hold_name(attr)) {
        elem = search_member(map, ks_instance_slot_guess(self->base.type, attr, KS_SLOT_GUESS_FOR_INSTANCES), attr);
    }
    if (elem == nullptr) {
        elem = ks_obj_instance_add_member(KS_OBJ_FROM_PTR(self), attr);
    }
    return elem;
}

// The entry of attr in an instance's own members, or null.
static inline ks_map_elem_t *find_instance_member(ks_obj_instance_t *self, qstr attr) {
    if (!ks_instance_may_hold_name(attr)) {
        return nullptr;
    }
    return find_member(&self->members, ks_instance_slot_guess(self->base.type, attr, KS_SLOT_GUESS_FOR_INSTANCES), attr);
}

// The native part of an instance once it is constructed, else the instance.
static inline ks_obj_t native_or_self(ks_obj_instance_t *self) {
    ks_obj_t native = self->subobj[0];
    return native == KS_OBJ_FROM_PTR((void *)&native_base_init_wrapper_obj) ? KS_OBJ_FROM_PTR(self) : native;
}

// The value types whose methods take their own records only (str, bytes, int,
// float, complex, sets, bytearray): a method of theirs found for an instance
// of a subclass is bound to the instance's native part.
static bool binds_native_part(const ks_obj_type_t *type) {
    return type == &ks_type_str || type == &ks_type_bytes || type == &ks_type_int || type == &ks_type_set
        || type == &ks_type_frozenset || type == &ks_type_bytearray || type == &ks_type_float
        || type == &ks_type_complex;
}

// ks_convert_member_lookup with the common case (a Python function, bound to
// self) answered here.
static inline void convert_member(ks_obj_t self, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest) {
    if (ks_obj_is_obj(member)) {
        uint16_t flags = ((ks_obj_base_t *)KS_OBJ_TO_PTR(member))->type->flags;
        if ((flags & (KS_TYPE_FLAG_BINDS_SELF | KS_TYPE_FLAG_BUILTIN_FUN)) == KS_TYPE_FLAG_BINDS_SELF) {
            dest[0] = member;
            dest[1] = self;
            return;
        }
    }
    ks_convert_member_lookup(self, type, member, dest);
}

static bool native_has_slot(const ks_obj_type_t *type, ks_class_slot_t slot) {
    switch (slot) {
        case KS_CLASS_SLOT_MAKE_NEW:
            return KS_OBJ_TYPE_HAS_SLOT(type, make_new);
        case KS_CLASS_SLOT_PRINT:
            return KS_OBJ_TYPE_HAS_SLOT(type, print);
        case KS_CLASS_SLOT_CALL:
            return KS_OBJ_TYPE_HAS_SLOT(type, call);
        case KS_CLASS_SLOT_UNARY_OP:
            return KS_OBJ_TYPE_HAS_SLOT(type, unary_op);
        case KS_CLASS_SLOT_BINARY_OP:
            return KS_OBJ_TYPE_HAS_SLOT(type, binary_op);
        case KS_CLASS_SLOT_SUBSCR:
            return KS_OBJ_TYPE_HAS_SLOT(type, subscr);
        case KS_CLASS_SLOT_ITER:
            return KS_OBJ_TYPE_HAS_SLOT(type, iter)
                || (type->flags & (KS_TYPE_FLAG_ITER_IS_ITERNEXT | KS_TYPE_FLAG_ITER_IS_CUSTOM));
        case KS_CLASS_SLOT_BUFFER:
            return KS_OBJ_TYPE_HAS_SLOT(type, buffer);
        default:
            return false;
    }
}

// Each element of a bases tuple in order (object skipped), until one finds it.
static void lookup_in_bases(ks_class_lookup_t *lookup, ks_obj_t bases) {
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(bases, &n, &items);
    for (size_t i = 0; i < n; i++) {
        if (items[i] == KS_OBJ_FROM_PTR((void *)&ks_type_object)) {
            continue;
        }
        ks_obj_class_lookup(lookup, (const ks_obj_type_t *)items[i]);
        if (lookup->dest[0] != KS_OBJ_NULL) {
            return;
        }
    }
}

void ks_obj_class_lookup(ks_class_lookup_t *lookup, const ks_obj_type_t *type) {
    ks_obj_t *dest = lookup->dest;
    for (;;) {
        bool is_native = !(type->flags & KS_TYPE_FLAG_INSTANCE_TYPE);
        if (lookup->slot != KS_CLASS_SLOT_NONE && is_native && native_has_slot(type, lookup->slot)) {
            dest[0] = KS_OBJ_SENTINEL;
            return;
        }
        if (KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            ks_map_t *map = &KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            ks_map_elem_t *elem = find_member(map, ks_instance_slot_guess(type, lookup->attr, KS_SLOT_GUESS_FOR_NAMESPACE), lookup->attr);
            if (elem != NULL) {
                if (lookup->is_type) {
                    ks_convert_member_lookup(KS_OBJ_NULL, (const ks_obj_type_t *)lookup->obj, elem->value, dest);
                } else if (ks_obj_is_exact_type(elem->value, &ks_type_property)) {
                    dest[0] = elem->value;
                } else if (is_native && lookup->obj != NULL && binds_native_part(type)
                           && (lookup->obj->base.type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
                    convert_member(native_or_self(lookup->obj), type, elem->value, dest);
                } else {
                    convert_member(KS_OBJ_FROM_PTR(lookup->obj), type, elem->value, dest);
                }
                return;
            }
        }
        if (lookup->obj != NULL && !lookup->is_type && is_native && type != &ks_type_object
            && ks_obj_is_obj(KS_OBJ_FROM_PTR(lookup->obj))
            && (lookup->obj->base.type->flags & KS_TYPE_FLAG_INSTANCE_TYPE)) {
            // Attributes that a native type serves through its attr slot.
            ks_load_method_maybe(lookup->obj->subobj[0], lookup->attr, dest);
            if (dest[0] != KS_OBJ_NULL) {
                return;
            }
        }
        if (!KS_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return;
        }
        const void *parent = KS_OBJ_TYPE_GET_SLOT(type, parent);
        if (ks_obj_is_exact_type(parent, &ks_type_tuple)) {
            lookup_in_bases(lookup, (ks_obj_t)parent);
            return;
        }
        if (parent == &ks_type_object) {
            return;
        }
        type = (const ks_obj_type_t *)parent;
    }
}

// A lookup of attr from type on behalf of obj (an instance of type, or null
// when the class itself asks, as for __new__). The Python classes along a
// chain of single bases are searched here directly (the slot test and the
// native-part search concern native types only); at a native base or a bases
// tuple the general walk takes over from that point, so the order and the
// result are those of ks_obj_class_lookup.
static KS_ALWAYSINLINE void lookup_from_class_inline(ks_obj_instance_t *obj, const ks_obj_type_t *type, qstr attr,
    ks_class_slot_t slot, ks_obj_t *dest) {
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
    while (type->flags & KS_TYPE_FLAG_INSTANCE_TYPE) {
        ks_map_t *map = ks_class_namespace_map(type);
        ks_map_elem_t *elem;
        if (map->alloc <= SCAN_UNROLLED_MAX && map->all_keys_are_qstrs && !map->is_ordered) {
            // A small namespace: comparing every slot costs about what a
            // guess does, and a miss (a name the class leaves to its bases)
            // costs no more.
            elem = scan_small_table(map->table, map->alloc, KS_OBJ_NEW_QSTR(attr));
        } else {
            elem = find_member(map, ks_instance_slot_guess(type, attr, KS_SLOT_GUESS_FOR_NAMESPACE), attr);
        }
        if (elem != nullptr) {
            if (ks_obj_is_exact_type(elem->value, &ks_type_property)) {
                dest[0] = elem->value;
            } else {
                convert_member(KS_OBJ_FROM_PTR(obj), type, elem->value, dest);
            }
            return;
        }
        if (type->slot_index_parent == 0) {
            return;
        }
        const void *parent = type->slots[KS_CLASS_POS_PARENT].parent;
        if (parent == &ks_type_object) {
            return;
        }
        // The parent is a type record or a bases tuple, either an object
        // whose first word is its type.
        if (((const ks_obj_base_t *)parent)->type == &ks_type_tuple) {
            ks_class_lookup_t lookup = {obj, attr, slot, dest, false};
            lookup_in_bases(&lookup, (ks_obj_t)parent);
            return;
        }
        type = (const ks_obj_type_t *)parent;
    }
    ks_class_lookup_t lookup = {obj, attr, slot, dest, false};
    ks_obj_class_lookup(&lookup, type);
}

static KS_ALWAYSINLINE void lookup_on_instance_inline(ks_obj_instance_t *self, qstr attr, ks_class_slot_t slot,
    ks_obj_t *dest) {
    lookup_from_class_inline(self, self->base.type, attr, slot, dest);
}

static void lookup_on_instance(ks_obj_instance_t *self, qstr attr, ks_class_slot_t slot, ks_obj_t *dest) {
    lookup_on_instance_inline(self, attr, slot, dest);
}

// ---------------------------------------------------------------------------
// Creation.

// Longest [__init__, self, arguments...] array built on the machine stack.
#define INIT_ARGS_ON_STACK (8)

ks_obj_t ks_obj_instance_make_new(const ks_obj_type_t *self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_type_t *native_base = NULL;
    ks_obj_t dest[2];
    lookup_from_class_inline(NULL, self, KS_QSTR___new__, KS_CLASS_SLOT_MAKE_NEW, dest);
    size_t n = n_args + 2 * n_kw;
    ks_obj_t o;
    if (dest[0] != KS_OBJ_NULL && dest[0] != KS_OBJ_SENTINEL) {
        ks_obj_t cls = KS_OBJ_FROM_PTR((void *)self);
        ks_obj_t res;
        if (n == 0) {
            res = ks_call_function_n_kw(dest[0], 1, 0, &cls);
        } else {
            ks_obj_t *array = m_new(ks_obj_t, 1 + n);
            array[0] = cls;
            memcpy(array + 1, args, n * sizeof(ks_obj_t));
            res = ks_call_function_n_kw(dest[0], n_args + 1, n_kw, array);
            m_del(ks_obj_t, array, 1 + n);
        }
        if (ks_obj_get_type(res) != self) {
            return res;
        }
        o = res;
    } else {
        o = ks_obj_new_instance(self, &native_base);
    }

    ks_obj_t init_fn[2];
    lookup_on_instance_inline(as_instance(o), KS_QSTR___init__, KS_CLASS_SLOT_NONE, init_fn);
    if (init_fn[0] != KS_OBJ_NULL) {
        ks_obj_t ret;
        if (n == 0) {
            ret = ks_call_method_n_kw(0, 0, init_fn);
        } else if (2 + n <= INIT_ARGS_ON_STACK) {
            // The usual few arguments: the array lives on the machine stack.
            ks_obj_t array[INIT_ARGS_ON_STACK];
            array[0] = init_fn[0];
            array[1] = init_fn[1];
            memcpy(array + 2, args, n * sizeof(ks_obj_t));
            ret = ks_call_method_n_kw(n_args, n_kw, array);
        } else {
            ks_obj_t *array = m_new(ks_obj_t, 2 + n);
            array[0] = init_fn[0];
            array[1] = init_fn[1];
            memcpy(array + 2, args, n * sizeof(ks_obj_t));
            ret = ks_call_method_n_kw(n_args, n_kw, array);
            m_del(ks_obj_t, array, 2 + n);
        }
        if (ret != ks_const_none) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("__init__() should return None, not '%s'"),
                ks_obj_get_type_str(ret));
        }
    }

    if (native_base != NULL
        && as_instance(o)->subobj[0] == KS_OBJ_FROM_PTR((void *)&native_base_init_wrapper_obj)) {
        as_instance(o)->subobj[0] = KS_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return o;
}

// ---------------------------------------------------------------------------
// Printing and calling.

void ks_obj_instance_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_obj_t dest[2];
    lookup_on_instance(self, kind == PRINT_STR ? KS_QSTR___str__ : KS_QSTR___repr__, KS_CLASS_SLOT_PRINT, dest);
    if (dest[0] == KS_OBJ_NULL && kind == PRINT_STR) {
        lookup_on_instance(self, KS_QSTR___repr__, KS_CLASS_SLOT_NONE, dest);
    }
    if (dest[0] == KS_OBJ_SENTINEL) {
        ks_obj_t native = self->subobj[0];
        int k = kind;
        if (ks_obj_is_native_exception_instance(native)) {
            if ((kind & ~PRINT_EXC_SUBCLASS) != PRINT_STR) {
                ks_print_str(print, qstr_str(self->base.type->name));
            }
            k |= PRINT_EXC_SUBCLASS;
        } else {
            k &= ~PRINT_EXC_SUBCLASS;
        }
        ks_obj_print_helper(print, native, (ks_print_kind_t)k);
        return;
    }
    if (dest[0] != KS_OBJ_NULL) {
        ks_obj_t r = ks_call_method_n_kw(0, 0, dest);
        ks_obj_print_helper(print, r, PRINT_STR);
        return;
    }
    ks_printf(print, "<%q object at %p>", (qstr)self->base.type->name, self_in);
}

ks_obj_t ks_obj_instance_call(ks_obj_t self_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_obj_t dest[2];
    lookup_on_instance(self, KS_QSTR___call__, KS_CLASS_SLOT_CALL, dest);
    if (dest[0] == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't callable"), (qstr)self->base.type->name);
    }
    if (dest[0] == KS_OBJ_SENTINEL) {
        return ks_call_function_n_kw(self->subobj[0], n_args, n_kw, args);
    }
    if (dest[1] == KS_OBJ_NULL) {
        return ks_call_function_n_kw(dest[0], n_args, n_kw, args);
    }
    return ks_call_method_self_n_kw(dest[0], dest[1], n_args, n_kw, args);
}

bool ks_obj_instance_is_callable(ks_obj_t self_in) {
    ks_obj_t dest[2];
    lookup_on_instance(as_instance(self_in), KS_QSTR___call__, KS_CLASS_SLOT_CALL, dest);
    return dest[0] != KS_OBJ_NULL;
}

// ---------------------------------------------------------------------------
// Operators.

ks_obj_t ks_obj_instance_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_obj_t dest[2];
    lookup_on_instance(self, ks_unary_op_method_name[op], KS_CLASS_SLOT_UNARY_OP, dest);
    if (dest[0] == KS_OBJ_SENTINEL) {
        return ks_unary_op(op, self->subobj[0]);
    }
    if (dest[0] != KS_OBJ_NULL) {
        ks_obj_t val = ks_call_method_n_kw(0, 0, dest);
        switch (op) {
            case KS_UNARY_OP_HASH:
                return KS_OBJ_NEW_SMALL_INT(ks_obj_get_int_truncated(val));
            case KS_UNARY_OP_INT_MAYBE:
                if (!ks_obj_is_int(val)) {
                    ks_raise_TypeError(NULL);
                }
                return val;
            default:
                return val;
        }
    }
    if (op == KS_UNARY_OP_HASH) {
        lookup_on_instance(self, KS_QSTR___eq__, KS_CLASS_SLOT_NONE, dest);
        if (dest[0] == KS_OBJ_NULL) {
            return KS_OBJ_NEW_SMALL_INT((ks_uint_t)self_in);
        }
    }
    return KS_OBJ_NULL;
}

ks_obj_t ks_obj_instance_binary_op(ks_binary_op_t op, ks_obj_t lhs_in, ks_obj_t rhs_in) {
    ks_obj_instance_t *lhs = as_instance(lhs_in);
    ks_obj_t dest[3];
    lookup_on_instance(lhs, ks_binary_op_method_name[op], KS_CLASS_SLOT_BINARY_OP, dest);
    ks_obj_t res;
    if (dest[0] == KS_OBJ_SENTINEL) {
        res = ks_binary_op(op, lhs->subobj[0], rhs_in);
    } else if (dest[0] != KS_OBJ_NULL) {
        dest[2] = rhs_in;
        res = ks_call_method_n_kw(1, 0, dest);
    } else {
        return KS_OBJ_NULL;
    }
    if (res == KS_OBJ_FROM_PTR((void *)&ks_const_notimplemented_obj)) {
        return KS_OBJ_NULL;
    }
    if (op == KS_BINARY_OP_CONTAINS) {
        return ks_obj_new_bool(ks_obj_is_true(res));
    }
    return res;
}

ks_obj_t ks_obj_instance_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_instance_t *self = as_instance(self_in);
    qstr name = value == KS_OBJ_NULL ? KS_QSTR___delitem__
        : value == KS_OBJ_SENTINEL ? KS_QSTR___getitem__ : KS_QSTR___setitem__;
    ks_obj_t dest[4];
    lookup_on_instance(self, name, KS_CLASS_SLOT_SUBSCR, dest);
    if (dest[0] == KS_OBJ_SENTINEL) {
        const ks_obj_type_t *native = ks_obj_instance_native_base(self->base.type);
        // value types read only their own records: they get the native part
        ks_obj_t target = binds_native_part(native) ? native_or_self(self) : self_in;
        return KS_OBJ_TYPE_GET_SLOT(native, subscr)(target, index, value);
    }
    if (dest[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    dest[2] = index;
    if (value == KS_OBJ_SENTINEL) {
        return ks_call_method_n_kw(1, 0, dest);
    }
    if (value == KS_OBJ_NULL) {
        ks_call_method_n_kw(1, 0, dest);
    } else {
        dest[3] = value;
        ks_call_method_n_kw(2, 0, dest);
    }
    return ks_const_none;
}

ks_obj_t ks_obj_instance_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_obj_t dest[2];
    lookup_on_instance(self, KS_QSTR___iter__, KS_CLASS_SLOT_ITER, dest);
    if (dest[0] == KS_OBJ_SENTINEL) {
        ks_obj_t native = self->subobj[0];
        if (ks_obj_get_type(native)->flags & KS_TYPE_FLAG_ITER_IS_ITERNEXT) {
            return native;
        }
        return ks_getiter(native, iter_buf);
    }
    if (dest[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    return ks_call_method_n_kw(0, 0, dest);
}

int ks_obj_instance_get_buffer(ks_obj_t self_in, ks_buffer_info_t *bufinfo, ks_uint_t flags) {
    ks_obj_instance_t *self = as_instance(self_in);
    ks_obj_t dest[2];
    lookup_on_instance(self, KS_QSTR_, KS_CLASS_SLOT_BUFFER, dest);
    if (dest[0] == KS_OBJ_SENTINEL) {
        ks_obj_t native = self->subobj[0];
        return KS_OBJ_TYPE_GET_SLOT(ks_obj_get_type(native), buffer)(native, bufinfo, flags);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Attributes.

static const qstr_short_t never_getattr[] = {
    KS_QSTR___getattr__, KS_QSTR___get__, KS_QSTR___set__, KS_QSTR___delete__,
    KS_QSTR___setattr__, KS_QSTR___delattr__, KS_QSTR___set_name__,
};

// The load after the instance's own members: __dict__, the class, then
// __getattr__ and descriptors. The class lookup and the plain outcome are
// inline; the rare cases have functions of their own.
static void instance_load_attr(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest);

static KS_NOINLINE void instance_load_dict(ks_obj_instance_t *self, ks_obj_t *dest) {
    ks_obj_t d = ks_obj_new_dict(self->members.used);
    for (size_t i = 0; i < self->members.alloc; i++) {
        if (ks_map_slot_is_filled(&self->members, i)) {
            ks_obj_dict_store(d, self->members.table[i].key, self->members.table[i].value);
        }
    }
    ks_obj_dict_get_map(d)->is_fixed = 1;
    dest[0] = d;
}

// Nothing found: __getattr__, for names other than the protocol ones.
static KS_NOINLINE void instance_load_missing(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    for (size_t i = 0; i < KS_ARRAY_SIZE(never_getattr); i++) {
        if (attr == never_getattr[i]) {
            return;
        }
    }
    ks_obj_t getattr[3];
    getattr[0] = getattr[1] = KS_OBJ_NULL;
    instance_load_attr(self, KS_QSTR___getattr__, getattr);
    if (getattr[0] != KS_OBJ_NULL) {
        getattr[2] = KS_OBJ_NEW_QSTR(attr);
        dest[0] = ks_call_method_n_kw(1, 0, getattr);
        dest[1] = KS_OBJ_NULL;
    }
}

// Found in a class with special accessors: properties and descriptors.
static KS_NOINLINE void instance_load_accessor(ks_obj_instance_t *self, ks_obj_t member, ks_obj_t *dest) {
    if (ks_obj_is_exact_type(member, &ks_type_property)) {
        ks_obj_t getter = ((ks_obj_property_t *)KS_OBJ_TO_PTR(member))->proxy[0];
        if (getter == ks_const_none) {
            ks_raise_AttributeError(KS_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ks_call_function_1(getter, KS_OBJ_FROM_PTR(self));
        dest[1] = KS_OBJ_NULL;
        return;
    }
    ks_obj_t get[4];
    ks_load_method_maybe(member, KS_QSTR___get__, get);
    if (get[0] != KS_OBJ_NULL) {
        get[2] = KS_OBJ_FROM_PTR(self);
        get[3] = KS_OBJ_FROM_PTR((void *)self->base.type);
        dest[0] = ks_call_method_n_kw(2, 0, get);
        dest[1] = KS_OBJ_NULL;
    }
}

static KS_ALWAYSINLINE void instance_load_attr_from_class(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    if (attr == KS_QSTR___dict__) {
        instance_load_dict(self, dest);
        return;
    }
    lookup_on_instance_inline(self, attr, KS_CLASS_SLOT_NONE, dest);
    ks_obj_t member = dest[0];
    if (member == KS_OBJ_NULL) {
        instance_load_missing(self, attr, dest);
        return;
    }
    if (self->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) {
        instance_load_accessor(self, member, dest);
    }
}

// A load whose guess failed (or was not tried): the member search, then the
// class.
static KS_NOINLINE void instance_load_attr_searching(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    if (ks_instance_may_hold_name(attr)) {
        ks_map_elem_t *elem = search_member(&self->members, ks_instance_slot_guess(self->base.type, attr, KS_SLOT_GUESS_FOR_INSTANCES), attr);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
    }
    instance_load_attr_from_class(self, attr, dest);
}

static void instance_load_attr(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    instance_load_attr_searching(self, attr, dest);
}

static KS_ALWAYSINLINE void instance_load_attr_from_class_only(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    instance_load_attr_from_class(self, attr, dest);
}

// Store (value non-null) or delete; whether it succeeded.
static KS_NOINLINE bool instance_store_attr(ks_obj_instance_t *self, qstr attr, ks_obj_t value) {
    if (self->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) {
        ks_obj_t dest[4];
        lookup_on_instance(self, attr, KS_CLASS_SLOT_NONE, dest);
        ks_obj_t member = dest[0];
        if (member != KS_OBJ_NULL) {
            if (ks_obj_is_exact_type(member, &ks_type_property)) {
                const ks_obj_t *proxy = ((ks_obj_property_t *)KS_OBJ_TO_PTR(member))->proxy;
                ks_obj_t fn = proxy[value != KS_OBJ_NULL ? 1 : 2];
                if (fn == ks_const_none) {
                    return false;
                }
                if (value != KS_OBJ_NULL) {
                    ks_call_function_2(fn, KS_OBJ_FROM_PTR(self), value);
                } else {
                    ks_call_function_1(fn, KS_OBJ_FROM_PTR(self));
                }
                return true;
            }
            ks_load_method_maybe(member, value != KS_OBJ_NULL ? KS_QSTR___set__ : KS_QSTR___delete__, dest);
            if (dest[0] != KS_OBJ_NULL) {
                dest[2] = KS_OBJ_FROM_PTR(self);
                dest[3] = value;
                ks_call_method_n_kw(value != KS_OBJ_NULL ? 2 : 1, 0, dest);
                return true;
            }
        }
        dest[0] = dest[1] = KS_OBJ_NULL;
        instance_load_attr(self, value != KS_OBJ_NULL ? KS_QSTR___setattr__ : KS_QSTR___delattr__, dest);
        if (dest[0] != KS_OBJ_NULL) {
            dest[2] = KS_OBJ_NEW_QSTR(attr);
            dest[3] = value;
            ks_call_method_n_kw(value != KS_OBJ_NULL ? 2 : 1, 0, dest);
            return true;
        }
    }
    if (value != KS_OBJ_NULL) {
        ks_map_elem_t *elem = find_instance_member(self, attr);
        if (elem == nullptr) {
            elem = ks_obj_instance_add_member(KS_OBJ_FROM_PTR(self), attr);
        }
        elem->value = value;
        return true;
    }
    return ks_map_lookup(&self->members, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP_REMOVE_IF_FOUND) != NULL;
}

// A store or delete that the guess did not settle.
static KS_NOINLINE void instance_store_attr_searching(ks_obj_instance_t *self, qstr attr, ks_obj_t *dest) {
    ks_obj_t value = dest[1];
    if (value != KS_OBJ_NULL && !(self->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        // A plain store into the members (the guessed slot has been tried).
        member_for_store(self, attr)->value = value;
        dest[0] = KS_OBJ_NULL;
        return;
    }
    if (instance_store_attr(self, attr, dest[1])) {
        dest[0] = KS_OBJ_NULL;
    }
}

// The member found at its guessed slot answers at once; everything else is
// left to the searching forms above.
void ks_obj_instance_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_instance_t *self = as_instance(self_in);
    if (dest[0] == KS_OBJ_NULL) {
        if (!ks_instance_may_hold_name(attr)) {
            // No instance holds the name (a method, usually): the class.
            instance_load_attr_from_class_only(self, attr, dest);
            return;
        }
        ks_map_elem_t *elem = ks_obj_instance_guessed_member(self, attr);
        if (KS_LIKELY(elem != nullptr)) {
            dest[0] = elem->value;
            return;
        }
        instance_load_attr_searching(self, attr, dest);
        return;
    }
    if (dest[1] != KS_OBJ_NULL && !(self->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        ks_map_elem_t *elem = ks_obj_instance_guessed_member(self, attr);
        if (KS_LIKELY(elem != nullptr)) {
            elem->value = dest[1];
            dest[0] = KS_OBJ_NULL;
            return;
        }
    }
    instance_store_attr_searching(self, attr, dest);
}
