// Hash maps against a model of their rules: the model below probes exactly
// as the rules say (start slot hash mod alloc, linear probe, first deleted
// slot reused, a removed slot empty or deleted by the next slot, growth only
// when every slot is live, rehash in old slot order), and after every step of
// a random run the real map must hold the same slots. The key mixes lean on
// small ints, which have their own short path, met with interned names,
// bools, floats equal to ints, big ints and plain strings.
#include "objmodel_support.h"
#include "py/map_index.h"

namespace {

alignas(16) uint8_t model_heap[4 * 1024 * 1024];

class MapModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&ks_state_ctx, 0, sizeof(ks_state_ctx));
        gc_init(model_heap, model_heap + sizeof(model_heap));
        qstr_init();
        ks_stack_ctrl_init();
        ks_stack_set_limit(512 * 1024);
    }
    void TearDown() override {
        KS_STATE_THREAD(nlr_top) = nullptr;
    }
};

ks_obj_t I(ks_int_t v) {
    return KS_OBJ_NEW_SMALL_INT(v);
}

// The model: a table of keys and values in static storage.
const size_t MODEL_MAX = 8192;
struct model_t {
    size_t alloc, used;
    bool all_qstrs;
    ks_obj_t keys[MODEL_MAX], values[MODEL_MAX];
};
model_t model, spare;

size_t model_hash(ks_obj_t key) {
    if (ks_obj_is_qstr(key)) {
        return qstr_hash(KS_OBJ_QSTR_VALUE(key));
    }
    if (ks_obj_is_small_int(key)) {
        return (size_t)KS_OBJ_SMALL_INT_VALUE(key);
    }
    return (size_t)KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, key));
}

ptrdiff_t model_lookup(model_t &m, ks_obj_t key, ks_map_lookup_kind_t kind);

void model_rehash(model_t &m) {
    spare.alloc = ks_map_hash_size_for(m.alloc + 1);
    spare.used = 0;
    spare.all_qstrs = true;
    for (size_t i = 0; i < spare.alloc; i++) {
        spare.keys[i] = spare.values[i] = KS_OBJ_NULL;
    }
    for (size_t i = 0; i < m.alloc; i++) {
        if (m.keys[i] != KS_OBJ_NULL && m.keys[i] != KS_OBJ_SENTINEL) {
            ptrdiff_t s = model_lookup(spare, m.keys[i], KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            spare.values[s] = m.values[i];
        }
    }
    m = spare;
}

ptrdiff_t model_store(model_t &m, size_t slot, ks_obj_t key) {
    m.keys[slot] = key;
    m.values[slot] = KS_OBJ_NULL;
    m.used++;
    m.all_qstrs = m.all_qstrs && ks_obj_is_qstr(key);
    return (ptrdiff_t)slot;
}

// The slot found or added, or -1.
ptrdiff_t model_lookup(model_t &m, ks_obj_t key, ks_map_lookup_kind_t kind) {
    bool words_only = m.all_qstrs;
    if (words_only && !ks_obj_is_qstr(key)) {
        if (ks_obj_is_exact_type(key, &ks_type_str)) {
            words_only = false;
        } else if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return -1;
        }
    }
    if (m.alloc == 0) {
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return -1;
        }
        model_rehash(m);
    }
    for (;;) {
        size_t start = model_hash(key) % m.alloc, pos = start;
        ptrdiff_t avail = -1;
        do {
            ks_obj_t k = m.keys[pos];
            if (k == KS_OBJ_NULL) {
                if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return -1;
                }
                return model_store(m, avail >= 0 ? (size_t)avail : pos, key);
            }
            if (k == KS_OBJ_SENTINEL) {
                avail = avail >= 0 ? avail : (ptrdiff_t)pos;
            } else if (k == key || (!words_only && ks_obj_equal(k, key))) {
                if (kind == KS_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    m.used--;
                    m.keys[pos] = m.keys[(pos + 1) % m.alloc] == KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_SENTINEL;
                }
                return (ptrdiff_t)pos;
            }
            pos = (pos + 1) % m.alloc;
        } while (pos != start);
        if (kind != KS_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return -1;
        }
        if (avail >= 0) {
            return model_store(m, (size_t)avail, key);
        }
        model_rehash(m);
    }
}

struct rng_t {
    uint32_t x;
    uint32_t next(uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    }
};

// Mostly small ints (some colliding, some negative), with a share of others.
ks_obj_t draw_key(rng_t &r, unsigned others, unsigned range) {
    unsigned v = r.next(range);
    if (r.next(100) >= others) {
        switch (v % 3) {
            case 0:
                return I((ks_int_t)v);
            case 1:
                return I((ks_int_t)(v % 40) * 97);  // collides in most sizes
            default:
                return I(-(ks_int_t)v);
        }
    }
    char text[16];
    switch (v % 6) {
        case 0:
            snprintf(text, sizeof(text), "n%u", v % 50);
            return KS_OBJ_NEW_QSTR(qstr_from_str(text));
        case 1:
            return ks_obj_new_bool(v & 8);
        case 2:
            return ks_obj_new_float((ks_float_t)(v % 30));  // equal to the int of that value
        case 3:
            return ks_obj_new_int_from_ll((1LL << 40) + v % 20);
        case 4:
            return ks_obj_new_float((ks_float_t)(v % 30) + 0.5f);
        default:
            return I((ks_int_t)v & 3);
    }
}

// A str object (not interned) with one of range texts.
ks_obj_t draw_str(rng_t &r, unsigned range) {
    char text[16];
    int n = snprintf(text, sizeof(text), "s%u", r.next(range));
    return ks_obj_new_str(text, (size_t)n);
}

// strs: share (percent) of str objects among the keys, which makes the large
// tables keep a lookup index; repeat: share of steps that use the previous
// step's key word again (as d.get(k) followed by d[k] = v does).
void run(unsigned others, unsigned range, uint32_t seed, int steps, unsigned strs = 0, unsigned repeat = 0) {
    rng_t r = {seed};
    ks_obj_t prev = KS_OBJ_NULL;
    ks_map_t map;
    ks_map_init(&map, 0);
    model.alloc = model.used = 0;
    model.all_qstrs = true;
    for (int step = 0; step < steps; step++) {
        ks_obj_t key;
        if (repeat != 0 && prev != KS_OBJ_NULL && r.next(100) < repeat) {
            key = prev;
        } else if (strs != 0 && r.next(100) < strs) {
            key = draw_str(r, range);
        } else {
            key = draw_key(r, others, range);
        }
        prev = key;
        unsigned op = r.next(100);
        ks_map_lookup_kind_t kind = op < 50 ? KS_MAP_LOOKUP_ADD_IF_NOT_FOUND
            : op < 75                      ? KS_MAP_LOOKUP
            : op < 95                      ? KS_MAP_LOOKUP_REMOVE_IF_FOUND
                                           : KS_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND;
        ptrdiff_t want = model_lookup(model, key, kind);
        ks_map_elem_t *elem = ks_map_lookup(&map, key, kind);
        ASSERT_EQ(elem == nullptr ? -1 : elem - map.table, want) << "step " << step << " kind " << kind;
        if (kind == KS_MAP_LOOKUP_ADD_IF_NOT_FOUND && elem->value == KS_OBJ_NULL) {
            elem->value = model.values[want] = I(step);
        }
        ASSERT_EQ(map.alloc, model.alloc) << "step " << step;
        ASSERT_EQ(map.used, model.used) << "step " << step;
        ASSERT_EQ((bool)map.all_keys_are_qstrs, model.all_qstrs) << "step " << step;
        for (size_t i = 0; i < map.alloc; i++) {
            ASSERT_EQ(map.table[i].key, model.keys[i]) << "step " << step << " slot " << i;
            ASSERT_EQ(map.table[i].value, model.values[i]) << "step " << step << " slot " << i;
        }
    }
}

TEST_F(MapModelTest, SmallIntKeysOnly) {
    run(0, 3000, 99, 9000);
}

TEST_F(MapModelTest, SmallIntKeysWithOthers) {
    run(3, 2000, 12345, 9000);
    run(30, 400, 777, 6000);
}

// Large tables of str keys keep an index and remember their last lookup: a
// key word looked up again right after being found, missed, added or removed
// (with removals, other additions and growth between) lands as the rules say.
TEST_F(MapModelTest, RepeatedLookupsOfStrKeys) {
    run(0, 3000, 4242, 12000, 70, 40);
    run(5, 600, 31337, 9000, 50, 60);
    run(0, 250, 2024, 6000, 90, 50);
}

}  // namespace
