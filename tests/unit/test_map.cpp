// Maps and sets: growth sequence, deleted markers, ordered removal, interned
// and plain string keys, True/1, and lookups whose key comparison changes the
// map under them.
#include "objmodel_support.h"

// Maps and sets are driven through their lookup functions in the different lookup modes, and the
// tests then read the table itself: slot contents, alloc, used and the flags. Small ints serve as
// keys because they hash to their own value, so the slot of each key can be worked out by hand.
// The last tests use a key type whose equality operator inserts into the container being searched,
// chosen through the victim pointers; these are set only around the one lookup under test.
class MapTest : public ObjModelTest {};

static ks_obj_t I(ks_int_t v) {
    return KS_OBJ_NEW_SMALL_INT(v);
}

static ks_obj_t Q(const char *s) {
    return KS_OBJ_NEW_QSTR(qstr_from_str(s));
}

static void store(ks_map_t *map, ks_obj_t key, ks_obj_t value) {
    // The add mode returns the slot of the key whether it was there or not, so storing an existing
    // key replaces its value.
    ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
}

TEST(MapSizes, SizeSequenceAndBeyondTheTable) {
    // The result is the smallest table size that is at least x, as 13 gives 17. 54907 is the last
    // entry; beyond it the size is x plus half of x, made odd: 60000 + 30000 = 90000 gives 90001.
    struct { size_t x, want; } cases[] = {
        {0, 0}, {1, 2}, {3, 4}, {7, 8}, {11, 12}, {13, 17}, {18, 23}, {54907, 54907},
        {54908, (54908 + 27454) | 1}, {60000, 90001},
    };
    for (auto &c : cases) {
        EXPECT_EQ(ks_map_hash_size_for(c.x), c.want) << c.x;
    }
}

TEST_F(MapTest, GrowsOnlyWhenFull) {
    ks_map_t map;
    ks_map_init(&map, 0);
    EXPECT_EQ(map.alloc, 0u);
    // Entry i is the capacity after i + 1 insertions. The table is filled to its last slot before
    // it grows: the 12th key still fits in 12 and the 13th brings 17.
    size_t want[] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 17, 17, 17, 17, 17, 23};
    for (size_t i = 0; i < KS_ARRAY_SIZE(want); i++) {
        store(&map, I((ks_int_t)i * 7), I((ks_int_t)i));
        EXPECT_EQ(map.alloc, want[i]) << "after " << i + 1 << " insertions";
        EXPECT_EQ(map.used, i + 1);
    }
    // Every key must have survived all the rehashes with its value.
    for (size_t i = 0; i < KS_ARRAY_SIZE(want); i++) {
        ks_map_elem_t *e = ks_map_lookup(&map, I((ks_int_t)i * 7), KS_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, I((ks_int_t)i));
    }
    EXPECT_FALSE(map.all_keys_are_qstrs);
}

TEST_F(MapTest, DeletedMarkerKeepsChainAndIsReused) {
    // Small ints hash to their value: 1, 5 and 9 share slot 1 of a 4-slot table.
    ks_map_t map;
    ks_map_init(&map, 4);
    store(&map, I(1), I(10));
    store(&map, I(5), I(50));
    store(&map, I(9), I(90));
    EXPECT_EQ(map.table[1].key, I(1));
    EXPECT_EQ(map.table[2].key, I(5));
    EXPECT_EQ(map.table[3].key, I(9));
    ks_map_elem_t *e = ks_map_lookup(&map, I(5), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    // The returned slot still holds the removed value, although its key has already been replaced.
    EXPECT_EQ(e->value, I(50));
    EXPECT_EQ(map.table[2].key, KS_OBJ_SENTINEL);  // the next slot is occupied
    EXPECT_EQ(map.used, 2u);
    ASSERT_NE(ks_map_lookup(&map, I(9), KS_MAP_LOOKUP), nullptr);  // found past the marker
    EXPECT_EQ(ks_map_lookup(&map, I(5), KS_MAP_LOOKUP), nullptr);
    // 13 also hashes to slot 1, which is taken, so the probe goes on to the marker in slot 2. No
    // growth is needed.
    store(&map, I(13), I(130));  // reuses the marker
    EXPECT_EQ(map.table[2].key, I(13));
    EXPECT_EQ(map.alloc, 4u);
    // Removing the last of a chain leaves an empty slot, not a marker.
    ks_map_lookup(&map, I(9), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(map.table[3].key, KS_OBJ_NULL);
}

TEST_F(MapTest, SlotOrderAfterInsertAndDelete) {
    ks_map_t map;
    ks_map_init(&map, 0);
    // In the 2-slot table 5 goes to slot 1, and 1 finds that taken and wraps to slot 0. The rehash
    // reads the old slots in order, so 1 is placed first and gets slot 1, 5 moves on to slot 2,
    // and 3 takes slot 3. This order is visible when a map is iterated.
    store(&map, I(5), I(0));
    store(&map, I(1), I(0));
    store(&map, I(3), I(0));  // full: rehash to 4, re-added in old slot order
    ks_obj_t want1[] = {KS_OBJ_NULL, I(1), I(5), I(3)};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(map.table[i].key, want1[i]) << i;
    }
    ks_map_lookup(&map, I(5), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    // 9 hashes to slot 1, which 1 holds, and takes the place that 5 left in slot 2.
    store(&map, I(9), I(0));
    ks_obj_t want2[] = {KS_OBJ_NULL, I(1), I(9), I(3)};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(map.table[i].key, want2[i]) << i;
    }
}

TEST_F(MapTest, OrderedRemovalShiftsAndReturnsValue) {
    ks_map_t map;
    ks_map_init(&map, 0);
    map.is_ordered = 1;
    const char *names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++) {
        store(&map, Q(names[i]), I(i));
    }
    EXPECT_EQ(map.alloc, 8u);  // grows 4 at a time
    ks_map_elem_t *e = ks_map_lookup(&map, Q("b"), KS_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(1));
    EXPECT_EQ(e->key, KS_OBJ_NULL);
    // The later entries move down one place, and the removed one is handed back in the slot freed
    // behind them, with its key cleared and its value intact. The next insertion uses that slot,
    // so the value must be read before then.
    EXPECT_EQ(e, &map.table[4]);
    EXPECT_EQ(map.used, 4u);
    const char *left[] = {"a", "c", "d", "e"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(map.table[i].key, Q(left[i]));
    }
    store(&map, Q("b"), I(9));
    EXPECT_EQ(map.table[4].key, Q("b"));
    EXPECT_TRUE(map.all_keys_are_qstrs);
    store(&map, I(3), I(3));
    EXPECT_FALSE(map.all_keys_are_qstrs);
}

TEST_F(MapTest, QstrMapFindsPlainStrAndRejectsOthersWithoutHashing) {
    ks_map_t map;
    ks_map_init(&map, 0);
    store(&map, Q("hello"), I(1));
    store(&map, Q("world"), I(2));
    ASSERT_TRUE(map.all_keys_are_qstrs);
    static const char text[] = "world";
    // A string object that is not interned, so comparing pointers cannot find it; the lookup has
    // to compare hash and contents.
    ks_obj_str_t *s = (ks_obj_str_t *)m_malloc(sizeof(ks_obj_str_t));
    s->base.type = &ks_type_str;
    s->len = 5;
    s->data = (const uint8_t *)text;
    s->hash = qstr_compute_hash((const uint8_t *)text, 5);
    ks_map_elem_t *e = ks_map_lookup(&map, KS_OBJ_FROM_PTR(s), KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, I(2));
    // A list key is unhashable, but a lookup in a qstr-only map never hashes it.
    ks_obj_list_t fake = {{&ks_type_list}, 0, 0, nullptr};
    EXPECT_EQ(ks_map_lookup(&map, KS_OBJ_FROM_PTR(&fake), KS_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ks_map_lookup(&map, I(1), KS_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
}

TEST_F(MapTest, TrueFindsOne) {
    ks_map_t map;
    ks_map_init(&map, 0);
    store(&map, I(1), Q("one"));
    ks_map_elem_t *e = ks_map_lookup(&map, ks_const_true, KS_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, Q("one"));
}

TEST_F(MapTest, ClearAndFixedTables) {
    static const ks_rom_map_elem_t rom[] = {{KS_ROM_QSTR(KS_QSTR_object), KS_ROM_INT(1)}, {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_INT(2)}};
    ks_map_t map;
    ks_map_init_fixed_table(&map, 2, (const ks_obj_t *)rom);
    // The lowest three bits are flags, all set here (7), and the used count sits above them: 2
    // entries add 8 * 2, giving 23.
    EXPECT_EQ(*(uint32_t *)&map, 8u * 2 + 7);  // the flag word of a read-only table
    EXPECT_EQ(ks_map_lookup(&map, KS_OBJ_NEW_QSTR(KS_QSTR_append), KS_MAP_LOOKUP)->value, I(2));
    ks_map_clear(&map);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_FALSE(map.is_fixed);
    EXPECT_TRUE(map.is_ordered);
    EXPECT_EQ(map.table, nullptr);
}

TEST_F(MapTest, SetToggleAndRemoveFirst) {
    ks_set_t set;
    ks_set_init(&set, 0);
    EXPECT_EQ(ks_set_lookup(&set, I(4), KS_MAP_LOOKUP), KS_OBJ_NULL);
    // The toggle mode returns the key both when it adds and when it removes, so only the used
    // count tells the two apart.
    EXPECT_EQ(ks_set_lookup(&set, I(4), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(4));
    EXPECT_EQ(set.used, 1u);
    EXPECT_EQ(ks_set_lookup(&set, I(4), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(4));
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(ks_set_lookup(&set, I(4), KS_MAP_LOOKUP), KS_OBJ_NULL);
    for (int i = 0; i < 30; i++) {
        ks_set_lookup(&set, I(i * 3), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    EXPECT_EQ(set.used, 30u);
    EXPECT_EQ(set.alloc, 37u);
    size_t n = 0;
    // The set contains the int 0, whose object differs from KS_OBJ_NULL, so the loop does not stop
    // early at it.
    while (ks_set_remove_first(&set) != KS_OBJ_NULL) {
        n++;
    }
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(set.used, 0u);
}

// A key type whose equality test stuffs the map it is being looked up in, so
// that the map is rehashed while the lookup still holds its table.
static ks_map_t *victim_map;
static ks_set_t *victim_set;
static int stuffed;

static ks_obj_t meddler_unary_op(ks_unary_op_t op, ks_obj_t self) {
    // All objects of this type hash to 3, so looking up a second one meets the first in its slot
    // and has to call the equality operator.
    return op == KS_UNARY_OP_HASH ? I(3) : KS_OBJ_NULL;
}

static ks_obj_t meddler_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op != KS_BINARY_OP_EQUAL) {
        return KS_OBJ_NULL;
    }
    for (int i = 0; i < 40; i++) {
        if (victim_map) {
            store(victim_map, I(1000 + stuffed), I(0));
        }
        if (victim_set) {
            ks_set_lookup(victim_set, I(1000 + stuffed), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
        stuffed++;
    }
    // Answering "not equal" makes the lookup want to go on along the chain, in a table that the
    // insertions have replaced by now. stuffed is never reset here, so the keys stay distinct over
    // repeated calls.
    return ks_const_false;
}

extern const ks_obj_type_t meddler_type;
KS_DEFINE_CONST_OBJ_TYPE(meddler_type, KS_QSTR_object, KS_TYPE_FLAG_NONE,
    unary_op, meddler_unary_op, binary_op, meddler_binary_op);

TEST_F(MapTest, RehashDuringLookupRaisesRuntimeError) {
    static ks_obj_base_t a = {&meddler_type}, b = {&meddler_type};
    ks_map_t map;
    ks_map_init(&map, 0);
    store(&map, KS_OBJ_FROM_PTR(&a), I(1));
    // Armed only after the first key is stored, and disarmed before the checks below, whose own
    // lookups might otherwise call the operator and insert again.
    victim_map = &map;
    stuffed = 0;
    ks_obj_t exc = raised_by([&] { ks_map_lookup(&map, KS_OBJ_FROM_PTR(&b), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND); });
    victim_map = nullptr;
    EXPECT_EQ(raised_type(exc), &ks_type_RuntimeError);
    // The map is still whole: the original key and every stuffed key are there.
    EXPECT_EQ(map.used, 1u + stuffed);
    ASSERT_NE(ks_map_lookup(&map, KS_OBJ_FROM_PTR(&a), KS_MAP_LOOKUP), nullptr);
    for (int i = 0; i < stuffed; i++) {
        ASSERT_NE(ks_map_lookup(&map, I(1000 + i), KS_MAP_LOOKUP), nullptr) << i;
    }
}

TEST_F(MapTest, SetRehashDuringLookupRaisesRuntimeError) {
    static ks_obj_base_t a = {&meddler_type}, b = {&meddler_type};
    ks_set_t set;
    ks_set_init(&set, 0);
    ks_set_lookup(&set, KS_OBJ_FROM_PTR(&a), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    victim_set = &set;
    stuffed = 0;
    // A plain lookup adds nothing itself, but must raise all the same when the set is rehashed
    // under it.
    ks_obj_t exc = raised_by([&] { ks_set_lookup(&set, KS_OBJ_FROM_PTR(&b), KS_MAP_LOOKUP); });
    victim_set = nullptr;
    EXPECT_EQ(raised_type(exc), &ks_type_RuntimeError);
    EXPECT_EQ(set.used, 1u + stuffed);
}
