// The lookup index beside large tables must never change what a table holds:
// random operation sequences run on two maps (and two sets) side by side, one
// with the index switched off (the plain chain walk) and one with it on, and
// after every step the two tables must agree slot for slot, as must every
// result. Key mixes cover interned and plain strings, ints that collide,
// bools, big ints, None, and keys the index cannot hash (floats and a type
// whose hashes collide), which switch a table's index off.
#include "objmodel_support.h"
#include "py/map_index.h"

namespace {

// A heap big enough for tables of tens of thousands of slots.
alignas(16) uint8_t big_heap[6 * 1024 * 1024];

class MapIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        gc_init(big_heap, big_heap + sizeof(big_heap));
        qstr_init();
        ks_stack_ctrl_init();
        ks_stack_set_limit(512 * 1024);
        ks_map_index_off = false;
    }
    void TearDown() override {
        ks_map_index_off = false;
        KS_STATE_THREAD(nlr_top) = nullptr;
    }
};

ks_obj_t I(ks_int_t v) {
    return KS_OBJ_NEW_SMALL_INT(v);
}

// A str object that is not interned, whatever its text; hash 0 lets the
// hash be computed on demand, as for strings built at run time.
ks_obj_t plain_str(const char *text, bool with_hash) {
    size_t len = strlen(text);
    char *data = (char *)m_malloc(len + 1);
    memcpy(data, text, len + 1);
    ks_obj_str_t *s = (ks_obj_str_t *)m_malloc(sizeof(ks_obj_str_t));
    s->base.type = &ks_type_str;
    s->len = len;
    s->data = (const uint8_t *)data;
    s->hash = with_hash ? qstr_compute_hash((const uint8_t *)data, len) : 0;
    return KS_OBJ_FROM_PTR(s);
}

// A key type only its own code can hash and compare: hash n % 7, equal when n is.
struct collider_t {
    ks_obj_base_t base;
    ks_int_t n;
};

ks_obj_t collider_unary_op(ks_unary_op_t op, ks_obj_t self) {
    return op == KS_UNARY_OP_HASH ? I(((collider_t *)self)->n % 7) : KS_OBJ_NULL;
}

extern const ks_obj_type_t collider_type;

ks_obj_t collider_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    bool same = ks_obj_is_exact_type(rhs, &collider_type) && ((collider_t *)lhs)->n == ((collider_t *)rhs)->n;
    return ks_obj_new_bool(same);
}

KS_DEFINE_CONST_OBJ_TYPE(collider_type, KS_QSTR_object, KS_TYPE_FLAG_NONE,
    unary_op, collider_unary_op, binary_op, collider_binary_op);

ks_obj_t collider(ks_int_t n) {
    collider_t *c = (collider_t *)m_malloc(sizeof(collider_t));
    c->base.type = &collider_type;
    c->n = n;
    return KS_OBJ_FROM_PTR(c);
}

struct rng_t {
    uint32_t x;
    uint32_t next(uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    }
};

// Which keys a run draws from, in percent (the rest are small ints).
struct mix_t {
    const char *name;
    unsigned interned, plain, colliding_ints, odd;  // odd: bools, big ints, None
    unsigned unindexable;  // floats and colliders
    unsigned range;  // distinct texts and values
};

const mix_t mixes[] = {
    {"strings", 50, 50, 0, 0, 0, 3000},
    {"strings-and-ints", 30, 20, 10, 5, 0, 2000},
    {"ints-one-string", 1, 0, 30, 5, 0, 4000},
    {"ints-only", 0, 0, 40, 4, 0, 4000},
    {"with-unindexable", 30, 20, 10, 5, 2, 1500},
};

ks_obj_t draw_key(rng_t &r, const mix_t &m) {
    unsigned p = r.next(100);
    unsigned v = r.next(m.range);
    char text[16];
    snprintf(text, sizeof(text), "k%u", v);
    if (p < m.interned) {
        return KS_OBJ_NEW_QSTR(qstr_from_str(text));
    }
    p -= m.interned;
    if (p < m.plain) {
        return plain_str(text, (v & 1) != 0);
    }
    p -= m.plain;
    if (p < m.colliding_ints) {
        return I((ks_int_t)(v % 50) * 4831 + (ks_int_t)(v / 50) * 3229);
    }
    p -= m.colliding_ints;
    if (p < m.odd) {
        switch (v % 4) {
            case 0:
                return ks_obj_new_bool(v & 4);
            case 1:
                return ks_obj_new_int_from_ll((1LL << 40) + v);
            case 2:
                return ks_const_none;
            default:
                return I(v & 1);  // meets True and False
        }
    }
    p -= m.odd;
    if (p < m.unindexable) {
        return (v & 1) ? ks_obj_new_float((ks_float_t)(v % 100)) : collider(v % 60);
    }
    return I((ks_int_t)v - 100);
}

// Both tables hold the same slots (keys compared as words: the same objects
// go into both), and the same counts and flags.
void expect_same_map(const ks_map_t &a, const ks_map_t &b, const char *what, int step) {
    ASSERT_EQ(a.alloc, b.alloc) << what << " step " << step;
    ASSERT_EQ(a.used, b.used) << what << " step " << step;
    ASSERT_EQ(a.all_keys_are_qstrs, b.all_keys_are_qstrs) << what << " step " << step;
    for (size_t i = 0; i < a.alloc; i++) {
        ASSERT_EQ(a.table[i].key, b.table[i].key) << what << " step " << step << " slot " << i;
        ASSERT_EQ(a.table[i].value, b.table[i].value) << what << " step " << step << " slot " << i;
    }
}

void expect_same_set(const ks_set_t &a, const ks_set_t &b, const char *what, int step) {
    ASSERT_EQ(a.alloc, b.alloc) << what << " step " << step;
    ASSERT_EQ(a.used, b.used) << what << " step " << step;
    for (size_t i = 0; i < a.alloc; i++) {
        ASSERT_EQ(a.table[i], b.table[i]) << what << " step " << step << " slot " << i;
    }
}

ptrdiff_t slot_of(const ks_map_t &m, const ks_map_elem_t *e) {
    return e == nullptr ? -1 : e - m.table;
}

// Whether a large table carries a built index in its tail.
bool has_index(const ks_obj_t *table, size_t alloc, size_t stride) {
    if (alloc < KS_MAP_INDEX_MIN_ALLOC || table == nullptr) {
        return false;
    }
    uintptr_t tail = *(const uintptr_t *)&table[alloc * stride];
    return tail != KS_MAP_INDEX_UNKNOWN && tail != KS_MAP_INDEX_OFF && tail != KS_MAP_INDEX_NO_STR;
}

// Runs one map operation on the plain map (index off) and the indexed one.
template <typename F>
auto on_both(ks_map_t *plain, ks_map_t *indexed, F f) {
    ks_map_index_off = true;
    auto r1 = f(plain);
    ks_map_index_off = false;
    auto r2 = f(indexed);
    return std::make_pair(r1, r2);
}

}  // namespace

TEST_F(MapIndexTest, MapsMatchThePlainProbeSlotForSlot) {
    for (const mix_t &m : mixes) {
        rng_t r = {12345};
        ks_map_t plain, indexed;
        ks_map_init(&plain, 0);
        ks_map_init(&indexed, 0);
        size_t indexed_steps = 0;
        for (int step = 0; step < 12000; step++) {
            ks_obj_t key = draw_key(r, m);
            unsigned op = r.next(100);
            if (op < 45) {
                auto e = on_both(&plain, &indexed, [&](ks_map_t *map) {
                    ks_map_elem_t *elem = ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
                    if (elem->value == KS_OBJ_NULL) {
                        elem->value = I(step);
                    }
                    return slot_of(*map, elem);
                });
                ASSERT_EQ(e.first, e.second) << m.name << " add, step " << step;
            } else if (op < 75) {
                ks_map_lookup_kind_t kind = (ks_map_lookup_kind_t)(op % 4 == 1 ? 0 : op % 4);
                if (kind == KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    kind = KS_MAP_LOOKUP;
                }
                auto e = on_both(&plain, &indexed, [&](ks_map_t *map) {
                    ks_map_elem_t *elem = ks_map_lookup(map, key, kind);
                    return std::make_pair(slot_of(*map, elem), elem == nullptr ? KS_OBJ_NULL : elem->value);
                });
                ASSERT_EQ(e.first, e.second) << m.name << " kind " << kind << ", step " << step;
            } else if (op < 78) {
                auto e = on_both(&plain, &indexed, [&](ks_map_t *map) {
                    ks_obj_t k = KS_OBJ_NULL, v = KS_OBJ_NULL;
                    bool got = ks_map_pop_item(map, &k, &v);
                    return std::make_tuple(got, k, v);
                });
                ASSERT_EQ(e.first, e.second) << m.name << " popitem, step " << step;
            } else if (op < 80) {
                // Replace both by copies, as dict.copy does.
                auto e = on_both(&plain, &indexed, [&](ks_map_t *map) {
                    ks_map_t *copy = ks_map_new(map->alloc);
                    ks_map_copy_table(copy, map);
                    *map = *copy;
                    return 0;
                });
                (void)e;
            } else if (op == 80 && r.next(30) == 0) {
                on_both(&plain, &indexed, [&](ks_map_t *map) {
                    ks_map_clear(map);
                    return 0;
                });
            }
            expect_same_map(plain, indexed, m.name, step);
            if (HasFatalFailure()) {
                return;
            }
            indexed_steps += has_index((const ks_obj_t *)indexed.table, indexed.alloc, 2);
            EXPECT_FALSE(has_index((const ks_obj_t *)plain.table, plain.alloc, 2)) << m.name << " step " << step;
        }
        // The runs with string keys must have used the index, the others not.
        if (m.interned + m.plain > 0 && m.unindexable == 0) {
            EXPECT_GT(indexed_steps, 3000u) << m.name;
        }
        if (m.interned + m.plain == 0) {
            EXPECT_EQ(indexed_steps, 0u) << m.name;
        }
    }
}

TEST_F(MapIndexTest, SetsMatchThePlainProbeSlotForSlot) {
    for (const mix_t &m : mixes) {
        rng_t r = {777};
        ks_set_t plain, indexed;
        ks_set_init(&plain, 0);
        ks_set_init(&indexed, 0);
        size_t indexed_steps = 0;
        for (int step = 0; step < 12000; step++) {
            ks_obj_t key = draw_key(r, m);
            unsigned op = r.next(100);
            bool clear = op == 85 && r.next(30) == 0;
            ks_obj_t got[2];
            ks_set_t *sets[2] = {&plain, &indexed};
            for (int side = 0; side < 2; side++) {
                ks_map_index_off = side == 0;
                ks_set_t *set = sets[side];
                if (op < 45) {
                    got[side] = ks_set_lookup(set, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
                } else if (op < 80) {
                    got[side] = ks_set_lookup(set, key, (ks_map_lookup_kind_t)(op % 4));
                } else if (op < 83) {
                    got[side] = ks_set_remove_first(set);
                } else if (op < 85) {
                    ks_set_t copy;
                    ks_set_init(&copy, set->alloc);
                    ks_set_copy_table(&copy, set);
                    got[side] = I((ks_int_t)copy.used);
                    if (op == 84) {
                        ks_set_move_table(set, &copy);  // as the in-place operators do
                    }
                } else if (clear) {
                    ks_set_clear(set);
                    got[side] = KS_OBJ_NULL;
                } else {
                    got[side] = KS_OBJ_NULL;
                }
            }
            ks_map_index_off = false;
            ASSERT_EQ(got[0], got[1]) << m.name << " op " << op << ", step " << step;
            expect_same_set(plain, indexed, m.name, step);
            if (HasFatalFailure()) {
                return;
            }
            indexed_steps += has_index(indexed.table, indexed.alloc, 1);
        }
        if (m.interned + m.plain > 0 && m.unindexable == 0) {
            EXPECT_GT(indexed_steps, 3000u) << m.name;
        }
    }
}

// Tables past 65534 slots keep 32-bit entries; one string key among tens of
// thousands of ints makes the table indexed.
TEST_F(MapIndexTest, HugeTablesUseWideEntries) {
    ks_map_t plain, indexed;
    ks_map_init(&plain, 0);
    ks_map_init(&indexed, 0);
    ks_obj_t marker = KS_OBJ_NEW_QSTR(qstr_from_str("marker"));
    on_both(&plain, &indexed, [&](ks_map_t *map) {
        ks_map_lookup(map, marker, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(0);
        return 0;
    });
    rng_t r = {99};
    for (int i = 0; i < 70000; i++) {
        ks_obj_t key = I((ks_int_t)(i * 7919 % 100003));
        auto e = on_both(&plain, &indexed, [&](ks_map_t *map) {
            return slot_of(*map, ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND));
        });
        ASSERT_EQ(e.first, e.second) << i;
    }
    ASSERT_GT(indexed.alloc, 65534u);
    EXPECT_TRUE(has_index((const ks_obj_t *)indexed.table, indexed.alloc, 2));
    for (int i = 0; i < 30000; i++) {
        ks_obj_t key = I((ks_int_t)r.next(100003));
        ks_map_lookup_kind_t kind = (i & 1) ? KS_MAP_LOOKUP_REMOVE_IF_FOUND : KS_MAP_LOOKUP;
        auto e = on_both(&plain, &indexed, [&](ks_map_t *map) { return slot_of(*map, ks_map_lookup(map, key, kind)); });
        ASSERT_EQ(e.first, e.second) << i;
    }
    expect_same_map(plain, indexed, "huge", 0);
}

// An index that does not describe its table (a tail copied with the slots, or
// left from another table) is not used; the table is looked up correctly and
// gets an index of its own.
TEST_F(MapIndexTest, StaleTailIsIgnored) {
    ks_map_t a, b;
    ks_map_init(&a, 0);
    for (int i = 0; i < 200; i++) {
        char text[8];
        snprintf(text, sizeof(text), "s%d", i);
        ks_map_lookup(&a, KS_OBJ_NEW_QSTR(qstr_from_str(text)), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
    }
    ASSERT_TRUE(has_index((const ks_obj_t *)a.table, a.alloc, 2));
    ks_map_init(&b, a.alloc);
    memcpy(b.table, a.table, a.alloc * sizeof(ks_map_elem_t) + sizeof(uintptr_t));  // tail too
    b.used = a.used;
    b.all_keys_are_qstrs = a.all_keys_are_qstrs;
    // Change a so that its index no longer matches b's slots.
    ks_map_lookup(&a, KS_OBJ_NEW_QSTR(qstr_from_str("s7")), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ks_map_elem_t *e = ks_map_lookup(&b, KS_OBJ_NEW_QSTR(qstr_from_str("s7")), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(7));
    EXPECT_TRUE(has_index((const ks_obj_t *)b.table, b.alloc, 2));
    EXPECT_NE(*(uintptr_t *)&b.table[b.alloc], *(uintptr_t *)&a.table[a.alloc]);
    EXPECT_EQ(ks_map_lookup(&a, KS_OBJ_NEW_QSTR(qstr_from_str("s7")), KS_MAP_LOOKUP), nullptr);
}

// The bitmap search: first free slot from a start, wrapping, and the first
// live slot, across word and summary boundaries.
TEST_F(MapIndexTest, BitmapSearches) {
    static const size_t sizes[] = {59, 64, 1023, 1024, 1025, 4831, 70000};
    for (size_t alloc : sizes) {
        ks_map_index_t *idx = ks_map_index_new(nullptr, alloc, false);
        ASSERT_NE(idx, nullptr);
        EXPECT_EQ(ks_map_index_first_live(idx), KS_MAP_INDEX_NO_SLOT);
        EXPECT_EQ(ks_map_index_first_free(idx, alloc - 1), alloc - 1);
        for (size_t s = 0; s < alloc; s++) {
            ks_map_index_set_live(idx, s);
        }
        EXPECT_EQ(ks_map_index_first_free(idx, 0), KS_MAP_INDEX_NO_SLOT) << alloc;
        EXPECT_EQ(ks_map_index_first_live(idx), 0u);
        size_t holes[] = {alloc / 3, alloc - 1};
        ks_map_index_clear_live(idx, holes[0]);
        EXPECT_EQ(ks_map_index_first_free(idx, 0), holes[0]) << alloc;
        EXPECT_EQ(ks_map_index_first_free(idx, holes[0] + 1), holes[0]) << alloc << " wraps";
        EXPECT_EQ(ks_map_index_first_free(idx, alloc - 1), holes[0]) << alloc << " wraps from the end";
        ks_map_index_clear_live(idx, holes[1]);
        EXPECT_EQ(ks_map_index_first_free(idx, holes[0] + 1), holes[1]) << alloc;
        EXPECT_EQ(ks_map_index_first_free(idx, holes[1]), holes[1]) << alloc;
        for (size_t s = 0; s < alloc / 2; s++) {
            ks_map_index_clear_live(idx, s);
        }
        EXPECT_EQ(ks_map_index_first_live(idx), alloc / 2) << alloc;
        ks_map_index_set_live(idx, holes[0]);
        EXPECT_EQ(ks_map_index_first_free(idx, holes[0]), holes[0] + 1) << alloc;
        m_del(ks_map_index_t, idx, 1);
    }
}

// A copy of an indexed table gets its own copy of the index at once: changing
// either table afterwards leaves the other's lookups right.
TEST_F(MapIndexTest, CopiesCarryTheirOwnIndex) {
    ks_map_t src;
    ks_map_init(&src, 0);
    ks_set_t set;
    ks_set_init(&set, 0);
    ks_obj_t keys[400];
    for (int i = 0; i < 400; i++) {
        char text[8];
        snprintf(text, sizeof(text), "c%d", i);
        keys[i] = (i % 3 == 0) ? KS_OBJ_NEW_QSTR(qstr_from_str(text)) : plain_str(text, (i & 1) != 0);
        ks_map_lookup(&src, keys[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
        ks_set_lookup(&set, keys[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    ASSERT_TRUE(has_index((const ks_obj_t *)src.table, src.alloc, 2));
    ASSERT_TRUE(has_index(set.table, set.alloc, 1));
    ks_map_t *copy = ks_map_new(src.alloc);
    ks_map_copy_table(copy, &src);
    ks_set_t set_copy;
    ks_set_init(&set_copy, set.alloc);
    ks_set_copy_table(&set_copy, &set);
    ASSERT_TRUE(has_index((const ks_obj_t *)copy->table, copy->alloc, 2));
    ASSERT_TRUE(has_index(set_copy.table, set_copy.alloc, 1));
    EXPECT_NE(*(uintptr_t *)&copy->table[copy->alloc], *(uintptr_t *)&src.table[src.alloc]);
    EXPECT_NE(*(uintptr_t *)&set_copy.table[set_copy.alloc], *(uintptr_t *)&set.table[set.alloc]);
    // Remove the even keys from the sources, add new keys to the copies.
    for (int i = 0; i < 400; i += 2) {
        ASSERT_NE(ks_map_lookup(&src, keys[i], KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr) << i;
        ASSERT_NE(ks_set_lookup(&set, keys[i], KS_MAP_LOOKUP_REMOVE_IF_FOUND), KS_OBJ_NULL) << i;
    }
    ks_obj_t extra = plain_str("extra", true);
    ks_map_lookup(copy, extra, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(-1);
    ks_set_lookup(&set_copy, extra, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    for (int i = 0; i < 400; i++) {
        ks_map_elem_t *e = ks_map_lookup(copy, keys[i], KS_MAP_LOOKUP);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->value, I(i));
        EXPECT_NE(ks_set_lookup(&set_copy, keys[i], KS_MAP_LOOKUP), KS_OBJ_NULL) << i;
        EXPECT_EQ(ks_map_lookup(&src, keys[i], KS_MAP_LOOKUP) != nullptr, i % 2 == 1) << i;
        EXPECT_EQ(ks_set_lookup(&set, keys[i], KS_MAP_LOOKUP) != KS_OBJ_NULL, i % 2 == 1) << i;
    }
    EXPECT_EQ(ks_map_lookup(&src, extra, KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_set_lookup(&set, extra, KS_MAP_LOOKUP), KS_OBJ_NULL);
}
