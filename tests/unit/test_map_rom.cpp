// Lookups in read-only member tables: the cache of answers for tables in the
// image's read-only data gives what a scan gives (first match, absent names,
// a map over part of a table), and fixed tables elsewhere (keyword arguments
// on the stack, tables in the heap) are never answered from it, even when one
// is rewritten or freed and its address reused.
#include "objmodel_support.h"
#include "py/map_index.h"

class MapRomTest : public ObjModelTest {};

static ks_obj_t Q(qstr q) {
    return KS_OBJ_NEW_QSTR(q);
}

// A table with a repeated name (the first one counts) and a name that is
// neither first nor last.
static const ks_rom_map_elem_t rom_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_INT(1)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_INT(2)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_INT(3)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_INT(4)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_INT(5)},
};
static KS_DEFINE_CONST_MAP(rom_map, rom_table);

// What a plain scan of the first n entries answers: the slot, or -1.
static int scan(const ks_map_elem_t *table, size_t n, ks_obj_t key) {
    for (size_t i = 0; i < n; i++) {
        if (table[i].key == key) {
            return (int)i;
        }
    }
    return -1;
}

static int slot_of(ks_map_t *map, ks_obj_t key) {
    ks_map_elem_t *e = ks_map_lookup(map, key, KS_MAP_LOOKUP);
    return e == nullptr ? -1 : (int)(e - map->table);
}

TEST_F(MapRomTest, WhereTablesLie) {
    static int writable;
    int on_stack[4];
    void *in_heap = m_malloc(16);
    EXPECT_TRUE(ks_map_table_is_rom(rom_table));
    EXPECT_FALSE(ks_map_table_is_rom(&writable));
    EXPECT_FALSE(ks_map_table_is_rom(on_stack));
    EXPECT_FALSE(ks_map_table_is_rom(in_heap));
}

TEST_F(MapRomTest, CachedAnswersAreTheScanAnswers) {
    qstr names[] = {KS_QSTR_append, KS_QSTR_clear, KS_QSTR_copy, KS_QSTR_pop, KS_QSTR_sort, KS_QSTR_extend};
    ks_map_t *map = (ks_map_t *)&rom_map;
    // Twice over: the first pass fills the cache, the second is answered from it.
    for (int pass = 0; pass < 2; pass++) {
        for (qstr q : names) {
            EXPECT_EQ(slot_of(map, Q(q)), scan(map->table, 5, Q(q))) << qstr_str(q) << " pass " << pass;
        }
    }
    EXPECT_EQ(slot_of(map, Q(KS_QSTR_clear)), 1);  // the first of two
    EXPECT_EQ(ks_map_lookup(map, Q(KS_QSTR_pop), KS_MAP_LOOKUP)->value, KS_OBJ_NEW_SMALL_INT(5));
    // A map over the first three entries of the same table has its own answers.
    ks_map_t part;
    ks_map_init_fixed_table(&part, 3, (const ks_obj_t *)rom_table);
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_EQ(slot_of(&part, Q(KS_QSTR_pop)), -1);
        EXPECT_EQ(slot_of(&part, Q(KS_QSTR_copy)), 2);
        EXPECT_EQ(slot_of(map, Q(KS_QSTR_pop)), 4);
    }
    // A name interned at run time, and a str object with a name's text.
    EXPECT_EQ(slot_of(map, Q(qstr_from_str("not_a_member_name"))), -1);
    static const char text[] = "copy";
    ks_obj_str_t *s = (ks_obj_str_t *)m_malloc(sizeof(ks_obj_str_t));
    s->base.type = &ks_type_str;
    s->len = 4;
    s->data = (const uint8_t *)text;
    s->hash = qstr_compute_hash((const uint8_t *)text, 4);
    EXPECT_EQ(slot_of(map, KS_OBJ_FROM_PTR(s)), 2);
    EXPECT_EQ(slot_of(map, KS_OBJ_NEW_SMALL_INT(3)), -1);
}

TEST_F(MapRomTest, TablesOutsideTheImageAreNeverCached) {
    // Keyword arguments: a fixed table wrapped where it lies, reused for the
    // next call with other names at the same address.
    ks_obj_t args[6] = {Q(KS_QSTR_key), KS_OBJ_NEW_SMALL_INT(1), Q(KS_QSTR_reverse), KS_OBJ_NEW_SMALL_INT(2)};
    ks_map_t kw;
    ks_map_init_fixed_table(&kw, 2, args);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_reverse)), 1);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_key)), 0);
    args[0] = Q(KS_QSTR_reverse);
    args[2] = Q(KS_QSTR_key);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_reverse)), 0);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_key)), 1);
    args[0] = Q(KS_QSTR_sep);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_reverse)), -1);
    ks_map_init_fixed_table(&kw, 3, args);
    args[4] = Q(KS_QSTR_reverse);
    EXPECT_EQ(slot_of(&kw, Q(KS_QSTR_reverse)), 2);
    // A fixed table in the heap, freed and its block taken by another.
    for (int round = 0; round < 3; round++) {
        ks_obj_t *table = m_new(ks_obj_t, 4);
        table[0] = Q(round == 1 ? KS_QSTR_end : KS_QSTR_sep);
        table[1] = KS_OBJ_NEW_SMALL_INT(round);
        table[2] = Q(round == 1 ? KS_QSTR_sep : KS_QSTR_end);
        table[3] = KS_OBJ_NEW_SMALL_INT(round);
        ks_map_t m;
        ks_map_init_fixed_table(&m, 2, table);
        EXPECT_EQ(slot_of(&m, Q(KS_QSTR_sep)), round == 1 ? 1 : 0) << round;
        EXPECT_EQ(slot_of(&m, Q(KS_QSTR_file)), -1);
        m_del(ks_obj_t, table, 4);
    }
}
