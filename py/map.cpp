// Maps and sets. A map is either an open-addressing hash table with linear
// probing (key 0 = empty slot, key 4 = deleted slot that keeps probe chains
// intact) or, when is_ordered, an array of `used` entries in insertion order
// searched linearly. Tables grow only when an insertion finds every slot live.
// Interned-string keys hash with their stored 8-bit hash and, while every key
// is interned, compare as words.
//
// A key's __hash__ or __eq__ may run Python code that changes the very map
// being searched. After every such call the lookup checks that the map still
// has the same table (address and size) and that the slot just compared still
// holds the same key; if not, it raises RuntimeError rather than touching a
// table that may have been freed or carrying on with a stale probe. A rehash
// builds the new table privately (it never compares keys, which are distinct)
// and installs it only once every key has been placed.
#include "py/obj.h"
#include "py/runtime.h"

static const uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389, 521, 691, 919,
    1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};

size_t ks_map_hash_size_for(size_t x) {
    for (size_t i = 0; i < KS_ARRAY_SIZE(hash_allocation_sizes); i++) {
        if (hash_allocation_sizes[i] >= x) {
            return hash_allocation_sizes[i];
        }
    }
    return (x + (x >> 1)) | 1;
}

KS_NORETURN static void map_changed(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("dictionary changed during lookup"));
}

KS_NORETURN static void set_changed(void) {
    ks_raise_RuntimeError(KS_ERROR_TEXT("set changed during lookup"));
}

// The hash of an arbitrary key; may run Python code.
static size_t key_hash(ks_obj_t key) {
    if (ks_obj_is_qstr(key)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(key));
    }
    return (size_t)KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, key));
}

// Whether two keys certainly differ without asking their types.
static bool keys_certainly_differ(ks_obj_t a, ks_obj_t b) {
    return (ks_obj_is_qstr(a) && ks_obj_is_qstr(b)) || (ks_obj_is_small_int(a) && ks_obj_is_small_int(b));
}

void ks_map_init(ks_map_t *map, size_t n) {
    if (n == 0) {
        map->alloc = 0;
        map->table = nullptr;
    } else {
        map->table = m_new0(ks_map_elem_t, n);
        map->alloc = n;
    }
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void ks_map_init_fixed_table(ks_map_t *map, size_t n, const ks_obj_t *table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (ks_map_elem_t *)table;
}

ks_map_t *ks_map_new(size_t n) {
    ks_map_t *map = m_new_obj(ks_map_t);
    ks_map_init(map, n);
    return map;
}

void ks_map_deinit(ks_map_t *map) {
    if (!map->is_fixed) {
        m_del(ks_map_elem_t, map->table, map->alloc);
    }
    map->used = 0;
    map->alloc = 0;
}

void ks_map_free(ks_map_t *map) {
    ks_map_deinit(map);
    m_del_obj(ks_map_t, map);
}

void ks_map_clear(ks_map_t *map) {
    if (!map->is_fixed) {
        m_del(ks_map_elem_t, map->table, map->alloc);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

// Places a key known to be absent into the first empty slot of its chain.
static ks_map_elem_t *place_new_key(ks_map_elem_t *table, size_t alloc, size_t hash) {
    size_t pos = hash % alloc;
    while (table[pos].key != KS_OBJ_NULL) {
        pos = (pos + 1) % alloc;
    }
    return &table[pos];
}

void ks_map_rehash(ks_map_t *map) {
    size_t old_alloc = map->alloc;
    size_t old_used = map->used;
    ks_map_elem_t *old_table = map->table;
    size_t new_alloc = ks_map_hash_size_for(old_alloc + 1);
    ks_map_elem_t *new_table = m_new0(ks_map_elem_t, new_alloc);
    bool all_qstrs = true;
    for (size_t i = 0; i < old_alloc; i++) {
        ks_obj_t key = old_table[i].key;
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        size_t hash = key_hash(key);
        if (map->table != old_table || map->alloc != old_alloc || map->used != old_used || old_table[i].key != key) {
            map_changed();
        }
        ks_map_elem_t *slot = place_new_key(new_table, new_alloc, hash);
        slot->key = key;
        slot->value = old_table[i].value;
        all_qstrs = all_qstrs && ks_obj_is_qstr(key);
    }
    map->alloc = new_alloc;
    map->table = new_table;
    map->all_keys_are_qstrs = all_qstrs;
    m_del(ks_map_elem_t, old_table, old_alloc);
}

static void note_new_key(ks_map_t *map, ks_obj_t key) {
    map->used++;
    if (!ks_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
}

static ks_map_elem_t *ordered_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind, bool words_only) {
    ks_map_elem_t *table = map->table;
    size_t alloc = map->alloc;
    for (size_t i = 0; i < map->used; i++) {
        ks_map_elem_t *elem = &table[i];
        ks_obj_t key = elem->key;
        bool match = key == index;
        if (!match && !words_only && !keys_certainly_differ(key, index)) {
            match = ks_obj_equal(key, index);
            if (map->table != table || map->alloc != alloc || i >= map->used || elem->key != key) {
                map_changed();
            }
        }
        if (!match) {
            continue;
        }
        if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
            ks_obj_t value = elem->value;
            map->used--;
            memmove(elem, elem + 1, (map->used - i) * sizeof(ks_map_elem_t));
            elem = &table[map->used];
            elem->key = KS_OBJ_NULL;
            elem->value = value;
        }
        return elem;
    }
    if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        map->table = m_renew(ks_map_elem_t, map->table, map->alloc, map->alloc + 4);
        memset(map->table + map->alloc, 0, 4 * sizeof(ks_map_elem_t));
        map->alloc += 4;
    }
    ks_map_elem_t *elem = &map->table[map->used];
    elem->key = index;
    elem->value = KS_OBJ_NULL;
    note_new_key(map, index);
    return elem;
}

ks_map_elem_t *ks_map_lookup(ks_map_t *map, ks_obj_t index, ks_map_lookup_kind_t kind) {
    bool words_only = map->all_keys_are_qstrs;
    if (words_only && !ks_obj_is_qstr(index)) {
        if (ks_obj_is_exact_type(index, &ks_type_str)) {
            words_only = false;
        } else if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
    }
    if (map->is_ordered) {
        return ordered_lookup(map, index, kind, words_only);
    }
    if (map->alloc == 0 && kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    size_t hash = key_hash(index);
    // The hash may have run code that changed the map: read it afresh.
    words_only = words_only && map->all_keys_are_qstrs;
    if (map->alloc == 0) {
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        ks_map_rehash(map);
    }
    for (;;) {
        ks_map_elem_t *table = map->table;
        size_t alloc = map->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        ks_map_elem_t *avail = nullptr;
        do {
            ks_map_elem_t *elem = &table[pos];
            ks_obj_t key = elem->key;
            if (key == KS_OBJ_NULL) {
                if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                if (avail == nullptr) {
                    avail = elem;
                }
                avail->key = index;
                avail->value = KS_OBJ_NULL;
                note_new_key(map, index);
                return avail;
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = elem;
                }
            } else {
                bool match = key == index;
                if (!match && !words_only && !keys_certainly_differ(key, index)) {
                    match = ks_obj_equal(key, index);
                    if (map->table != table || map->alloc != alloc || elem->key != key) {
                        map_changed();
                    }
                }
                if (match) {
                    if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                        map->used--;
                        elem->key = table[(pos + 1) % alloc].key == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
                    }
                    return elem;
                }
            }
            pos = (pos + 1) % alloc;
        } while (pos != start);
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        if (avail != nullptr) {
            avail->key = index;
            avail->value = KS_OBJ_NULL;
            note_new_key(map, index);
            return avail;
        }
        ks_map_rehash(map);
    }
}

// ---------------------------------------------------------------------------
// Sets: the same probing over keys only.

void ks_set_init(ks_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : m_new0(ks_obj_t, n);
}

void ks_set_clear(ks_set_t *set) {
    m_del(ks_obj_t, set->table, set->alloc);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

void ks_set_rehash(ks_set_t *set) {
    size_t old_alloc = set->alloc;
    size_t old_used = set->used;
    ks_obj_t *old_table = set->table;
    size_t new_alloc = ks_map_hash_size_for(old_alloc + 1);
    ks_obj_t *new_table = m_new0(ks_obj_t, new_alloc);
    for (size_t i = 0; i < old_alloc; i++) {
        ks_obj_t key = old_table[i];
        if (key == KS_OBJ_NULL || key == KS_OBJ_SENTINEL) {
            continue;
        }
        size_t hash = key_hash(key);
        if (set->table != old_table || set->alloc != old_alloc || set->used != old_used || old_table[i] != key) {
            set_changed();
        }
        size_t pos = hash % new_alloc;
        while (new_table[pos] != KS_OBJ_NULL) {
            pos = (pos + 1) % new_alloc;
        }
        new_table[pos] = key;
    }
    set->alloc = new_alloc;
    set->table = new_table;
    m_del(ks_obj_t, old_table, old_alloc);
}

// Marks a removed slot empty when the chain ends after it, else deleted.
static void set_vacate(ks_set_t *set, size_t pos) {
    set->table[pos] = set->table[(pos + 1) % set->alloc] == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
    set->used--;
}

ks_obj_t ks_set_lookup(ks_set_t *set, ks_obj_t index, ks_map_lookup_kind_t kind) {
    bool add = (kind & KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (kind & KS_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    if (set->alloc == 0 && !add) {
        return KS_OBJ_NULL;
    }
    size_t hash = (size_t)KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, index));
    if (set->alloc == 0) {
        if (!add) {
            return KS_OBJ_NULL;
        }
        ks_set_rehash(set);
    }
    for (;;) {
        ks_obj_t *table = set->table;
        size_t alloc = set->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        ks_obj_t *avail = nullptr;
        do {
            ks_obj_t key = table[pos];
            if (key == KS_OBJ_NULL) {
                if (!add) {
                    return KS_OBJ_NULL;
                }
                if (avail == nullptr) {
                    avail = &table[pos];
                }
                *avail = index;
                set->used++;
                return index;
            }
            if (key == KS_OBJ_SENTINEL) {
                if (avail == nullptr) {
                    avail = &table[pos];
                }
            } else {
                bool match = ks_obj_equal(key, index);
                if (set->table != table || set->alloc != alloc || table[pos] != key) {
                    set_changed();
                }
                if (match) {
                    if (remove) {
                        set_vacate(set, pos);
                    }
                    return key;
                }
            }
            pos = (pos + 1) % alloc;
        } while (pos != start);
        if (!add) {
            return KS_OBJ_NULL;
        }
        if (avail != nullptr) {
            *avail = index;
            set->used++;
            return index;
        }
        ks_set_rehash(set);
    }
}

ks_obj_t ks_set_remove_first(ks_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (ks_set_slot_is_filled(set, pos)) {
            ks_obj_t key = set->table[pos];
            set_vacate(set, pos);
            return key;
        }
    }
    return KS_OBJ_NULL;
}
