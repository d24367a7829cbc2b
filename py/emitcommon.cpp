// State shared by the scopes of one module: the qstr table (index 0 is the
// source file; others numbered on first use), the de-duplicated constant
// table, and name operations dispatched by an identifier's final kind.
#include "py/emit.h"
#include "py/runtime.h"

// Gathers the names and constants that a module's scopes refer to and hands out the index each one
// keeps in the module's tables. Initialisation must come first, since registering the source file
// in the empty map is what gives it index 0. While scopes are processed, repeated requests for the
// same name or constant return the index given earlier. Populating the module context then copies
// both collections into their final arrays, so anything registered later is absent from them. The
// identifier functions work on a scope instead: one settles a name's kind on assignment, the other
// picks the emit call from that kind.
void ks_emit_common_init(ks_emit_common_t *emit, qstr source_file) {
    memset(emit, 0, sizeof(*emit));
    ks_map_init(&emit->qstr_map, 1);
    emit->const_obj_list.base.type = &ks_type_list;
    ks_emit_common_use_qstr(emit, source_file);
}

size_t ks_emit_common_use_qstr(ks_emit_common_t *emit, qstr qst) {
    // The lookup has already counted a new entry in used, so used - 1 is the next free index: the
    // second distinct name gets 2 - 1 = 1.
    ks_map_elem_t *elem = ks_map_lookup(&emit->qstr_map, KS_OBJ_NEW_QSTR(qst), KS_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == KS_OBJ_NULL) {
        elem->value = KS_OBJ_NEW_SMALL_INT(emit->qstr_map.used - 1);
    }
    return (size_t)KS_OBJ_SMALL_INT_VALUE(elem->value);
}

// Equal for the constant table: same type and equal value, tuples item by
// item, and float words compared exactly (so 0.0 and -0.0 stay apart).
static bool strictly_equal(ks_obj_t a, ks_obj_t b) {
    if (a == b) {
        return true;
    }
    if (ks_obj_is_float(a) || ks_obj_is_float(b) || !ks_obj_is_obj(a) || !ks_obj_is_obj(b)) {
        return false;  // immediate words are equal only as the same word
    }
    const ks_obj_type_t *ta = ks_obj_get_type(a);
    if (ta != ks_obj_get_type(b)) {
        return false;
    }
    if (ta == &ks_type_tuple) {
        ks_obj_tuple_t *ta_ = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(a);
        ks_obj_tuple_t *tb_ = (ks_obj_tuple_t *)KS_OBJ_TO_PTR(b);
        if (ta_->len != tb_->len) {
            return false;
        }
        for (size_t i = 0; i < ta_->len; i++) {
            // Recursion applies the exact float rule inside tuples too, so (1, 0.0) and (1, -0.0)
            // keep separate entries.
            if (!strictly_equal(ta_->items[i], tb_->items[i])) {
                return false;
            }
        }
        return true;
    }
    if (ta == &ks_type_complex) {
        ks_float_t ar, ai, br, bi;
        ks_obj_get_complex(a, &ar, &ai);
        ks_obj_get_complex(b, &br, &bi);
        return memcmp(&ar, &br, sizeof(ar)) == 0 && memcmp(&ai, &bi, sizeof(ai)) == 0;
    }
    return ks_obj_equal(a, b);
}

size_t ks_emit_common_use_const_obj(ks_emit_common_t *emit, ks_obj_t const_obj) {
    ks_obj_list_t *list = &emit->const_obj_list;
    // A linear search keeps entries in insertion order; indices already returned stay valid
    // because entries are only appended.
    for (size_t i = 0; i < list->len; i++) {
        if (strictly_equal(const_obj, list->items[i])) {
            return i;
        }
    }
    if (list->len >= list->alloc) {
        // Capacity grows 0, 4, 10, 19: the constant 4 gets an empty list started, the half keeps
        // reallocations rare.
        size_t new_alloc = list->alloc + 4 + list->alloc / 2;
        list->items = m_renew(ks_obj_t, list->items, list->alloc, new_alloc);
        list->alloc = new_alloc;
    }
    list->items[list->len++] = const_obj;
    return list->len - 1;
}

void ks_emit_common_populate_module_context(ks_emit_common_t *emit, ks_module_context_t *context) {
    size_t nq = emit->qstr_map.used;
    size_t no = emit->const_obj_list.len;
    // 16-bit qstrs rounded up to whole words, then one word per object
    size_t qwords = (nq * sizeof(qstr_short_t) + sizeof(ks_obj_t) - 1) / sizeof(ks_obj_t);
    // One block holds both tables, so obj_table points into its middle and is not an allocation of
    // its own. With 4-byte words, 3 qstrs take (6 + 3) / 4 = 2 words and the objects start at word
    // 2.
    ks_obj_t *mem = m_new(ks_obj_t, qwords + no + 1);
    context->constants.qstr_table = (qstr_short_t *)mem;
    context->constants.obj_table = mem + qwords;
    // Walks alloc rather than used because filled slots may have gaps between them; the stored
    // value, not the slot position, decides the place in the table.
    for (size_t i = 0; i < emit->qstr_map.alloc; i++) {
        if (ks_map_slot_is_filled(&emit->qstr_map, i)) {
            size_t idx = (size_t)KS_OBJ_SMALL_INT_VALUE(emit->qstr_map.table[i].value);
            context->constants.qstr_table[idx] = (qstr_short_t)KS_OBJ_QSTR_VALUE(emit->qstr_map.table[i].key);
        }
    }
    for (size_t i = 0; i < no; i++) {
        context->constants.obj_table[i] = emit->const_obj_list.items[i];
    }
}

id_info_t *ks_emit_common_get_id_for_modification(scope_t *scope, qstr qst) {
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    // A name just added also arrives here as implicit global, so first assignment and assignment
    // after a read are handled alike. Other kinds, such as explicit global, pass through
    // unchanged.
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        if (SCOPE_IS_FUNC_LIKE(scope->kind)) {
            id->kind = ID_INFO_KIND_LOCAL;
        } else {
            id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
        }
    }
    return id;
}

void ks_emit_common_id_op(ks_emit_t *emit, const ks_emit_method_table_id_ops_t *emit_method_table,
    scope_t *scope, qstr qst) {
    id_info_t *id = scope_find(scope, qst);
    if (id == nullptr) {
        // only reachable after an earlier error left the scope incomplete
        emit_method_table->global(emit, qst, KS_EMIT_IDOP_GLOBAL_NAME);
        return;
    }
    switch (id->kind) {
        case ID_INFO_KIND_GLOBAL_IMPLICIT:
        case ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED:
        case ID_INFO_KIND_UNDECIDED:
            emit_method_table->global(emit, qst, KS_EMIT_IDOP_GLOBAL_NAME);
            break;
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            emit_method_table->global(emit, qst, KS_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            emit_method_table->local(emit, qst, id->local_num, KS_EMIT_IDOP_LOCAL_FAST);
            break;
        default:
            // Every kind not listed above lands here, so a newly added kind would be emitted as a
            // dereference unless it gets its own case.
            emit_method_table->local(emit, qst, id->local_num, KS_EMIT_IDOP_LOCAL_DEREF);
            break;
    }
}
